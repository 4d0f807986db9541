// The scene's update pass with eight actors of the baked 40-bone chain ("skinned_chain.scn") playing
// its sway, one update of 2000 ticks per iteration, inline (no global job manager): the actors as the
// cast of the baked cut-scene "eight_chains" (the cut-scene places them and seeks their clips, each
// actor's timeline player drives its animator) against the same eight actors, loaded by the actor
// loader alike, updated without it (each animator playing the sway itself). Goal: the cut-scene's pass within 1.2x of the bare one.
// Under them, the cut-scene piece's own update alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/framework/tests/actor_scene.h"
#include "bench/engine_allocator_main.h"
#include "zu/amf/animator.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;

constexpr int kActors = 8;

// The scene with the eight chains, as the cast of the cut-scene or bare; "ws://" is the baked scenes'
// folder while it lives.
class CutSceneBenchScene {
public:
  explicit CutSceneBenchScene(bool asCutScene) : savedSink_(zuGetLogSink()), savedWs_(zuPath::schemeDir("ws")) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuPath::setSchemeDir("ws", QEL_BAKED_SCENES_DIR.c_str());
    provider_ = std::make_unique<zu::amf::zuResourceFileProvider>(false);
    started_ = ready_ = scene_.start();
    if (!ready_) return;
    manager_ = std::make_unique<zu::amf::zuSceneManager>();
    if (asCutScene) {
      zuGrab<zu::sg::zuNode> node = zu::cs::zuCutScenePiece::createCutSceneNode("ws://cutscene/eight_chains.zucutscene");
      piece_ = node ? node->getPiece<zu::cs::zuCutScenePiece>() : nullptr;
      ready_ = piece_ && piece_->actors().size() == kActors;
      if (ready_) manager_->addNode(node.get());
      return;
    }
    sway_ = zu::gfw::zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/skinned_chain_sway.take").c_str());
    ready_ = bool(sway_);
    for (int k = 0; k < kActors && ready_; ++k) {
      // The same actors as the cast: loaded by the actor loader, shown, placed as the cut places them.
      zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode("ws://skinned_chain");
      zuActorPiece* actor = node ? node->getPiece<zuActorPiece>() : nullptr;
      ready_ = actor != nullptr;
      if (!ready_) break;
      zu::sg::zuMatrix at = zu::sg::zuMatrix::identity();
      at.at(3, 0) = float(k) * 200.0f;
      actor->setLocalMatrix(at);
      manager_->addNode(node.get());
      actor->setHide(false);
      zuAnimator* animator = actor->getAnimator(true);
      zuShortName16 name;
      name.assign("sway");
      zuAnimator::MotionDesc d;
      d.source = sway_.get();
      d.repeat = 1;   // round and round, as the repeating cut-scene plays it
      animator->registerMotion(name, d);
      animator->playMotion(name, 0, -1.0f, 1.0f);
    }
  }
  ~CutSceneBenchScene() {
    manager_.reset();   // the actors go with the scene's tree
    if (started_) scene_.stop();
    sway_ = nullptr;
    provider_.reset();
    zuAnimator::releaseThreadScratch();
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    zuSetLogSink(savedSink_);
  }

  bool ready() const { return ready_; }
  // Every actor below the scene's root has an animator that plays.
  bool allAnimated() {
    int playing = 0;
    zu::sg::zuTraverser walk(manager_->getRoot());
    while (zuActorPiece* actor = walk.nextPiece<zuActorPiece>()) {
      const zuAnimator* animator = actor->getAnimator(false);
      if (!animator || !animator->isAnimationPlaying() || actor->isHide()) return false;
      ++playing;
    }
    return playing == kActors;
  }
  zu::amf::zuSceneManager& manager() { return *manager_; }
  zu::cs::zuCutScenePiece* piece() const { return piece_; }

private:
  zuLogSink savedSink_;
  std::string savedWs_;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider_;
  amf::testing::ActorScene scene_;
  bool started_ = false, ready_ = false;
  zuGrab<zu::gfw::zuMotionSource> sway_;
  std::unique_ptr<zu::amf::zuSceneManager> manager_;
  zu::cs::zuCutScenePiece* piece_ = nullptr;
};

// The whole pass; range(0) 1: the actors are the cut-scene's cast, 0: bare.
void CutSceneUpdate(benchmark::State& state) {
  const bool asCutScene = state.range(0) != 0;
  CutSceneBenchScene scene(asCutScene);
  if (!scene.ready()) {
    state.SkipWithError("the chain scene could not be made");
    return;
  }
  if (asCutScene) scene.piece()->setRepeat(true);   // the cut is the sway's 30 frames, played again and again
  // The players' first frames make the animators, one a frame (each new piece ends that frame's walk
  // over the players).
  scene.manager().update(0);
  for (int i = 0; i < 2 * kActors; ++i) scene.manager().update(2000);
  if (!scene.allAnimated()) {
    state.SkipWithError("an actor plays nothing");
    return;
  }
  for (auto _ : state) scene.manager().update(2000);
  state.SetLabel(asCutScene ? "cut-scene" : "bare actors");
  state.SetItemsProcessed(int64_t(state.iterations()) * kActors);
}
BENCHMARK(CutSceneUpdate)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Step: the cut-scene piece's update alone (placement of nothing new, hide and pause, clip seeks).
void CutScenePieceAlone(benchmark::State& state) {
  CutSceneBenchScene scene(true);
  if (!scene.ready()) {
    state.SkipWithError("the chain scene could not be made");
    return;
  }
  scene.piece()->setRepeat(true);
  scene.piece()->update(0);
  for (auto _ : state) scene.piece()->update(2000);
  state.SetItemsProcessed(int64_t(state.iterations()) * kActors);
}
BENCHMARK(CutScenePieceAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
