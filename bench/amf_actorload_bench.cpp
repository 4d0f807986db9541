// Loading an actor of the baker's hero ("hero.fbx.scn": five joints, two meshes, a light, a camera, a
// movie material and two collisions) through zuActorPiece::createActorNode, against the model-unit
// build alone (what any actor of the model costs: the unit and its model from the cached resource).
// Cached: the resource stays in the model cache (another actor holds it), so a load makes the unit and
// the node tree. Uncached: the cache is emptied between loads (outside the timing), so each load also
// reads the file and builds the resource. Goal: the cached load within 1.3x of the unit build.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/framework/tests/actor_scene.h"
#include "bench/engine_allocator_main.h"
#include "zu/foundation/log.h"

namespace {

using zu::amf::zuActorPiece;

const std::string& heroName() {
  static const std::string name = std::string(QEL_BAKED_SCENES_DIR) + "/hero.fbx";
  return name;
}

// The tests' actor scene, quiet.
class QuietScene {
public:
  QuietScene() : savedSink_(zuGetLogSink()) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    ready_ = scene_.start();
  }
  ~QuietScene() {
    scene_.stop();
    zuSetLogSink(savedSink_);
  }
  bool ready() const { return ready_; }
  amf::testing::ActorScene& scene() { return scene_; }

private:
  zuLogSink savedSink_;
  amf::testing::ActorScene scene_;
  bool ready_ = false;
};

void CreateActorNodeCached(benchmark::State& state) {
  QuietScene quiet;
  zuGrab<zu::sg::zuNode> keeper = quiet.ready() ? zuActorPiece::createActorNode(heroName().c_str()) : nullptr;
  if (!keeper) {
    state.SkipWithError("the hero could not be loaded");
    return;
  }
  for (auto _ : state) {
    zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode(heroName().c_str());
    node->destroy();
  }
  keeper->destroy();
}
BENCHMARK(CreateActorNodeCached)->Unit(benchmark::kMicrosecond);

void CreateActorNodeUncached(benchmark::State& state) {
  QuietScene quiet;
  if (!quiet.ready()) {
    state.SkipWithError("no scene");
    return;
  }
  for (auto _ : state) {
    zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode(heroName().c_str());
    state.PauseTiming();
    if (node) node->destroy();
    quiet.scene().manager().purgeModelResources();
    state.ResumeTiming();
    if (!node) {
      state.SkipWithError("the hero could not be loaded");
      break;
    }
  }
}
BENCHMARK(CreateActorNodeUncached)->Unit(benchmark::kMicrosecond);

// The unit of the cached resource alone, made and torn down.
void ModelUnitBuildAlone(benchmark::State& state) {
  QuietScene quiet;
  zuGrab<zu::gfw::zuModelUnit> keeper = quiet.ready() ? quiet.scene().unit("hero.fbx.scn") : nullptr;
  if (!keeper) {
    state.SkipWithError("the hero could not be loaded");
    return;
  }
  for (auto _ : state) {
    zuGrab<zu::gfw::zuModelUnit> unit = quiet.scene().unit("hero.fbx.scn");
    unit->destroy();
  }
  keeper->destroy();
}
BENCHMARK(ModelUnitBuildAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
