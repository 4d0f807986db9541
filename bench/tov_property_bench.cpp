// Flat property round trips (read then write through a handle and a key text) against the object's
// own property get and set, with the render thread idle and beside unpaced frames.
#include <benchmark/benchmark.h>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/rendererwithoutpass.h"   // TOV_RODUVA: the full build's interface
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"

namespace {

// A windowless instance without a GPU; range 1 runs its frames unpaced, range 0 one a second.
struct Running {
  explicit Running(bool unpaced) {
    // Set before tovCreateInstance, so that the factory is already in place when the instance is
    // made.
    tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new zu::gfw::zuRendererWithoutPass(); });
    tovCreateInstanceArgs a{};
    a.version = tovCREATE_INSTANCE_ARGS_VERSION;
    a.width = 64;
    a.height = 64;
    a.asyncLoaderWorkers = 0;
    a.asyncLoaderQueueCapacity = 16;
    tovCreateInstance(&a, &in);
    in->m.targetFramerate.store(unpaced ? 0 : 1);
    // Held until the constructor returns, so it covers the scene change and both handle look-ups
    // below.
    tovFrameLockGuard frame(in);
    node = zu::sg::zuNode::create();
    // The names "a" here and "transform" on the piece are what the key text "a:transform.local" in
    // flatRoundTrip refers to; change them together.
    node->setName(zuInternedString("a"));
    piece = zu::sg::zuTransformPiece::create();
    piece->setName(zuInternedString("transform"));
    piece->setOwner(node.get());
    in->m.sceneManager->addNode(node.get());
    root = tovHandleOf(in, tovResourceKind::ANYTHING, in->m.sceneManager->getRoot(), false);
    tovResourceArgs args{tovRESOURCE_ARGS_VERSION, nullptr, -2, nullptr, nullptr};
    tovGetNode(in, &args, &self);
  }
  // Handles and grabs are given up while the instance still exists, and the factory is reset only
  // after the instance is gone.
  ~Running() {
    tovReleaseReference(root);
    tovReleaseReference(self);
    piece.reset();
    node.reset();
    tovDestroyInstance(in);
    tovSetRendererFactoryForTesting({});
  }
  tovInstanceData* in = nullptr;
  tovHandleData* self = nullptr;
  tovHandleData* root = nullptr;
  zuGrab<zu::sg::zuNode> node;
  zuGrab<zu::sg::zuTransformPiece> piece;
};

// instanceKey picks handle and key as a pair: self with ".timeScale", or root with
// "a:transform.local". The instance is built before the loop, so its start-up is not timed.
void flatRoundTrip(benchmark::State& state, bool instanceKey) {
  Running run(state.range(0) != 0);
  tovHandleData* h = instanceKey ? run.self : run.root;
  const char* key = instanceKey ? ".timeScale" : "a:transform.local";
  for (auto _ : state) {
    tov::Memory* value = nullptr;
    tovGetPropertyValue(h, key, &value);
    // The pointer is obtained from value, so value is released only after the set has used it.
    void* bytes = nullptr;
    tovGetMemoryPointer(value, &bytes);
    tovSetPropertyValue(h, key, bytes);
    tovMemoryRelease(value);
  }
}

// Reads and writes the properties flatRoundTrip names, but on the object directly. The zuKey is
// built once before the loop, whereas the flat calls receive the key as text each time, so the gap
// between the two includes handling that text.
void matterRoundTrip(benchmark::State& state, bool instanceKey) {
  Running run(state.range(0) != 0);
  zu::sg::zuMatter* object = instanceKey ? static_cast<zu::sg::zuMatter*>(run.in->matter.get()) : run.piece.get();
  const zuKey key(instanceKey ? "timeScale" : "local");
  for (auto _ : state) {
    zuPackVar value = object->getProperty(key);
    object->setProperty(key, value);
  }
}

// Each Flat and Matter pair passes the same flag, which keeps both on one property and makes their
// times comparable.
void BM_FlatTimeScale(benchmark::State& state) { flatRoundTrip(state, true); }
void BM_MatterTimeScale(benchmark::State& state) { matterRoundTrip(state, true); }
void BM_FlatTransformLocal(benchmark::State& state) { flatRoundTrip(state, false); }
void BM_MatterTransformLocal(benchmark::State& state) { matterRoundTrip(state, false); }

BENCHMARK(BM_FlatTimeScale)->Arg(0)->Arg(1);
BENCHMARK(BM_MatterTimeScale)->Arg(0)->Arg(1);
BENCHMARK(BM_FlatTransformLocal)->Arg(0)->Arg(1);
BENCHMARK(BM_MatterTransformLocal)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
