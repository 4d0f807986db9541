// The host's actor calls against the same calls made on the engine's actor piece, over the baker's
// hero: a world-matrix set with its hierarchy update, a joint-matrix read by path, and a material
// setter over every material. Goal: each host call within 1.5x of the piece's own.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/framework/tests/actor_scene.h"
#include "bench/engine_allocator_main.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/log.h"
#include "zu/tov/actor.h"

namespace {

using zu::amf::zuActorPiece;

// The tests' actor scene, quiet, with one hero.
class ActorBenchHero {
public:
  // The current sink is saved before it is replaced, so the destructor can put it back. If the
  // scene does not start or the node is not made, piece_ stays null, which is why each benchmark
  // tests piece() before its loop.
  ActorBenchHero() : savedSink_(zuGetLogSink()) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    if (scene_.start()) node_ = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/hero.fbx").c_str());
    piece_ = node_ ? node_->getPiece<zuActorPiece>() : nullptr;
  }
  // Teardown runs in reverse: the node is destroyed and its handle dropped while the scene still
  // runs, and the sink returns last, so messages logged on the way down stay silent too.
  ~ActorBenchHero() {
    if (node_) node_->destroy();
    node_ = nullptr;
    scene_.stop();
    zuSetLogSink(savedSink_);
  }
  zuActorPiece* piece() const { return piece_; }
  // The cast to zuMatter comes first because reinterpret_cast does not adjust the address; the
  // host's type must start from the piece's zuMatter base.
  tov::Actor2* actor() const { return reinterpret_cast<tov::Actor2*>(static_cast<zu::sg::zuMatter*>(piece_)); }

private:
  zuLogSink savedSink_;
  amf::testing::ActorScene scene_;
  zuGrab<zu::sg::zuNode> node_;
  // Borrowed from node_, so it is valid only until the destructor destroys the node.
  zuActorPiece* piece_ = nullptr;
};

constexpr float kStep = 0.001f;

void PieceSetWorldMatrix(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
  for (auto _ : state) {
    // Element 12 is the x translation: 0.001 on the first pass, 0.002 on the second, so no two
    // neighbouring calls set the same matrix.
    m.m[12] += kStep;
    hero.piece()->setWorldMatrix(m);
    hero.piece()->updateHierarchyNodeTransforms();
  }
}
BENCHMARK(PieceSetWorldMatrix);

void HostSetWorldMatrix(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  // Identity, as on the piece's side, so both benchmarks step through the same values.
  tov::Matrix m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  for (auto _ : state) {
    m.m[12] += kStep;
    hero.actor()->setWorldMatrix(m);
    hero.actor()->updateHierarchyNodeTransforms();
  }
}
BENCHMARK(HostSetWorldMatrix);

void PieceJointMatrix(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  for (auto _ : state) {
    // The lookup stays inside the loop because the host's call also takes the path each time. The
    // path must exist in the hero, as the result is used without a test.
    zu::sg::zuNode* node = hero.piece()->owner()->getNodeByPath("hero/root/hips/arm/hand");
    zu::sg::zuMatrix m = node->getPiece<zu::amf::zuJointPiece>()->worldMatrix();
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(PieceJointMatrix);

void HostJointMatrix(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  for (auto _ : state) {
    tov::Matrix m = hero.actor()->getJointMatrix("hero/root/hips/arm/hand");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(HostJointMatrix);

void PieceEmissiveScale(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  float s = 1.0f;
  // The setter receives the value after the addition, so the first call passes 1.001.
  for (auto _ : state) hero.piece()->setEmissiveScale(s += kStep);
}
BENCHMARK(PieceEmissiveScale);

void HostEmissiveScale(benchmark::State& state) {
  ActorBenchHero hero;
  if (!hero.piece()) return state.SkipWithError("the hero could not be loaded");
  float s = 1.0f;
  for (auto _ : state) hero.actor()->setEmissiveScale(s += kStep);
}
BENCHMARK(HostEmissiveScale);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
