// The engine's whole frame with effects on a windowless instance on the software GPU (llvmpipe) at
// 1280 x 720: the scene update, the kit's update and every effect phase of the renderer, against the
// same frame without effects. 64 effects of the baker's "sprite_field" fixture (a burst of 500
// additive sprites of 0.05 units, living 60 s) stand on an 8 x 8 grid 5.4 units in front of the
// camera, where a sprite is about 8 x 8 pixels. Frames run unpaced by the fixed delta from a fixed
// kit seed, so both runs draw the same frames; a frame's time is the gap between the starts of two
// frames' updates. Goal: at most 4 ms more than the plain frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "qel_build_paths.h"
#include "platform/os/clock.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"
#include "zu/amf/behavior.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/tov/camera.h"
#include "zu/tov/effect.h"
#include "zu/tov/instance.h"

namespace {

constexpr uint16_t kWidth = 1280, kHeight = 720;
constexpr int kEffects = 64;
constexpr int kWarmFrames = 30;
constexpr int32_t kSeed = 20261228;

// The host: its camera, and a behaviour that notes when each frame's update starts.
struct EffectFrameHost {
  std::atomic<tovInstanceData*> instance{nullptr};
  tovHandleData* camera = nullptr;
  std::atomic<int> frames{0};
  std::atomic<int64_t> lastStart{0}, lastGap{0};
};

void effectFrameReady(tovInstanceData* in, void* user) {
  auto* host = static_cast<EffectFrameHost*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  if (tovCreateNode(in, 1, &host->camera) == tovSUCCESS) {
    auto* view = reinterpret_cast<tov::Camera2*>(tovHandle_node(host->camera)->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    view->lookAt({0, 1.5f, 5.4f, 1}, {0, 1.5f, 0, 1}, {0, 1, 0, 0});
    instance->getSceneRenderer()->setCurrentCamera(view);
  }
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> clock(new zu::amf::zuBehavior());
  clock->setOnUpdate([host](int32_t) {
    const int64_t now = platform::os::performanceCounter();
    const int64_t last = host->lastStart.exchange(now);
    if (last) host->lastGap = now - last;
    ++host->frames;
  });
  clock->setExecutionOrder(0);
  clock->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
  in->m.targetFramerate.store(0);   // unpaced
  host->instance = in;
}

template <class F>
bool effectFrameWait(F&& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A windowless instance with the render and effect modules on, running on the fixed delta; with
// `effects`, the 64 effects playing.
class EffectFrameInstance {
public:
  explicit EffectFrameInstance(bool effects) : savedSink_(zuGetLogSink()) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    SPFXEngine::fixSeedForTesting(&kSeed);
    namespace fs = std::filesystem;
    workspace_ = fs::temp_directory_path() / ("tov_effectframe_" + std::to_string(::getpid())) / "ws";
    fs::create_directories(workspace_ / "vfx");
    for (const char* suffix : {".vfxb", ".desktop.vfxt"})
      fs::copy_file(fs::path(QEL_BAKED_SCENES_DIR) / "effects" / (std::string("sprite_field") + suffix),
                    workspace_ / "vfx" / (std::string("sprite_field") + suffix), fs::copy_options::overwrite_existing);
    workspaceText_ = workspace_.string();
    runner_ = std::thread([this] {
      tovExecuteInstantArgs a{};
      a.create.version = 1013;
      a.create.workspaceDir = workspaceText_.c_str();
      a.create.width = kWidth;
      a.create.height = kHeight;
      a.create.asyncLoaderWorkers = 0;
      a.create.asyncLoaderQueueCapacity = 16;
      a.userData = &host_;
      a.onReady = &effectFrameReady;
      tovExecuteInstant(&a);
    });
    if (!effectFrameWait([&] { return host_.instance.load() != nullptr; })) return;
    in_ = host_.instance.load();
    tov::Instance::castTo(in_)->enableEffectModule();
    if (!effectFrameWait([] { return zu::fx::spfx::isInitialized(); })) return;
    {
      tovFrameLockGuard lock(in_);
      in_->m.deltaTickFixed.store(1);
      if (effects) {
        for (int i = 0; i < kEffects; ++i) {
          zuGrab<tov::Node> node = tov::Effect::loadFromFile("ws://vfx/sprite_field.vfxb", 0, 0);
          if (!node) continue;
          auto* n = static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(node.get()));
          in_->m.sceneManager->addNode(n);
          n->grab();
          nodes_.push_back(n);
          auto* effect = reinterpret_cast<tov::Effect*>(static_cast<zu::sg::zuMatter*>(n->getPiece<zu::amf::zuFXPiece>()));
          const float x = (float(i % 8) - 3.5f) * 0.5f, y = 0.5f + float(i / 8) * 0.3f;
          effect->setWorldMatrix(tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}});
          effect->play(true, false, 1.0f);
        }
      }
    }
    ready_ = frames(kWarmFrames);
  }
  ~EffectFrameInstance() {
    if (in_) {
      {
        tovFrameLockGuard lock(in_);
        for (zu::sg::zuNode* n : nodes_) n->release();
      }
      if (host_.camera) tovReleaseReference(host_.camera);
      tovDestroyInstance(in_);
    }
    if (runner_.joinable()) runner_.join();
    SPFXEngine::fixSeedForTesting(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(workspace_.parent_path(), ec);
    zuSetLogSink(savedSink_);
  }
  bool ready() const { return ready_; }
  // Waits for `n` more frame starts.
  bool frames(int n) {
    const int from = host_.frames.load();
    return effectFrameWait([&] { return host_.frames.load() >= from + n; });
  }
  // Nanoseconds from the start of the frame before the last to the start of the last.
  double lastFrameSeconds() const { return double(host_.lastGap.load()) * 1e-9; }

  int playing() const {
    tovFrameLockGuard lock(in_);
    int n = 0;
    for (zu::sg::zuNode* node : nodes_) n += node->getPiece<zu::amf::zuFXPiece>()->isPlaying();
    return n;
  }

private:
  zuLogSink savedSink_;
  EffectFrameHost host_;
  std::filesystem::path workspace_;
  std::string workspaceText_;
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  std::vector<zu::sg::zuNode*> nodes_;
  bool ready_ = false;
};

void runFrames(benchmark::State& state, bool effects) {
  EffectFrameInstance instance(effects);
  if (!instance.ready()) return state.SkipWithError("the instance or the effects kit did not start");
  for (auto _ : state) {
    if (!instance.frames(1)) return state.SkipWithError("a frame did not end");
    state.SetIterationTime(instance.lastFrameSeconds());
  }
  state.counters["effects playing"] = instance.playing();
}

void EngineFrameWithoutEffects(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(EngineFrameWithoutEffects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

void EngineFrameWith64EffectsOf500Sprites(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(EngineFrameWith64EffectsOf500Sprites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

}  // namespace

BENCHMARK_MAIN();
