// Contact dispatch through collision pieces: 1000 pairs of touching spheres (2000 active collision
// objects, each pair 0.8 apart, the pairs 4 apart on a 40 x 25 grid), so every frame reports 2000
// contacts that continue. A frame of the physics world (new objects, the step with its contact
// reports, the frame's end) with each object owned by a collision piece on a transform node, with one
// callback counting what it receives, against the same world whose objects report to plain owners that
// count in their own contact call (the world's own report; goal 1.5x). And one report alone, as the
// world makes it (the object's contact call): to a piece with its callback, and to a plain owner.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine_allocator_main.h"
#include "zu/amf/collisionpiece.h"
#include "zu/phy/world.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuCollisionPiece;
using zu::sg::zuMatrix;

constexpr int kPairs = 1000;

zuMatrix placeOf(int object) {
  const int pair = object / 2;
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = float(pair % 40) * 4.0f + (object % 2 ? 0.8f : 0.0f);
  m.at(3, 2) = float(pair / 40) * 4.0f;
  return m;
}

const zuPhyCreateShapeArgs kSphere{zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()};

void frame() {
  zuPhyPrepareStep(1000);
  zuPhyStep();
  zuPhyFinishFrame();
}

// Collision pieces on transform nodes, each with a counting callback.
struct PieceScene {
  std::vector<zuGrab<zu::sg::zuNode>> nodes;
  int64_t reports = 0;
  PieceScene() {
    zuPhyCreateWorld();
    for (int i = 0; i < 2 * kPairs; ++i) {
      zuGrab<zu::sg::zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
      node->getPiece<zu::sg::zuTransformPiece>()->setWorldMatrix(placeOf(i));
      zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
      piece->addShape(kSphere);
      piece->setActive(true);
      piece->addCallback(this, [this](const tov::tovContactResult& r) { reports += r.kind; });
      nodes.push_back(node);
    }
  }
  ~PieceScene() {
    for (auto& node : nodes) node->destroy();
    nodes.clear();
    zuPhyDestroyWorld();
  }
};

// The world's own report: plain owners holding their matrix and counting in their contact call.
struct Owner final : zuPhyObjectListener {
  zuMatrix matrix = zuMatrix::identity();
  int64_t* reports = nullptr;
  void onContactBegin(const zuPhyContactInfo&) override { *reports += 1; }
  void onContactStay(const zuPhyContactInfo&) override { *reports += 2; }
  void onContactEnd(const zuPhyContactInfo&) override { *reports += 3; }
  zuMatrix getWorldMatrix() override { return matrix; }
};

struct OwnerScene {
  std::vector<Owner> owners{size_t(2 * kPairs)};
  std::vector<zuGrab<zuPhyObject>> objects;
  int64_t reports = 0;
  OwnerScene() {
    zuPhyCreateWorld();
    for (int i = 0; i < 2 * kPairs; ++i) {
      owners[i].matrix = placeOf(i);
      owners[i].reports = &reports;
      zuPhyCreateObjectArgs args;
      args.listener = &owners[i];
      zuGrab<zuPhyObject> object = zuPhyCreateObject(args);
      object->createShape(kSphere);
      object->setActive(true);
      objects.push_back(object);
    }
  }
  ~OwnerScene() {
    for (auto& object : objects) zuPhyReleaseObject(object.get());
    objects.clear();
    zuPhyDestroyWorld();
  }
};

template <class Scene>
void runFrames(benchmark::State& state) {
  Scene scene;
  frame();
  frame();
  const int64_t before = scene.reports;
  frame();
  // Every pair keeps touching: 2000 reports of kind 2 a frame.
  if (scene.reports - before != 2 * 2 * kPairs) state.SkipWithError("the pairs do not all touch");
  for (auto _ : state) frame();
  state.counters["reports/frame"] = 2 * kPairs;
  benchmark::DoNotOptimize(scene.reports);
}

void BM_FramePieces(benchmark::State& state) { runFrames<PieceScene>(state); }
BENCHMARK(BM_FramePieces)->Unit(benchmark::kMicrosecond);

void BM_FrameOwners(benchmark::State& state) { runFrames<OwnerScene>(state); }
BENCHMARK(BM_FrameOwners)->Unit(benchmark::kMicrosecond);

// One continuing contact reported to the first object of the first pair.
template <class Scene>
void runReports(benchmark::State& state, zuPhyObject* (*firstOf)(Scene&), zuPhyObject* (*secondOf)(Scene&)) {
  Scene scene;
  zuPhyContactInfo info;
  info.self = firstOf(scene);
  info.other = secondOf(scene);
  for (auto _ : state) info.self->onContactStay(info);
  benchmark::DoNotOptimize(scene.reports);
}

zuPhyObject* pieceObject(PieceScene& s, int i) { return s.nodes[size_t(i)]->getPiece<zuCollisionPiece>()->object(); }

void BM_ReportToPiece(benchmark::State& state) {
  runReports<PieceScene>(
      state, [](PieceScene& s) { return pieceObject(s, 0); }, [](PieceScene& s) { return pieceObject(s, 1); });
}
BENCHMARK(BM_ReportToPiece);

void BM_ReportToOwner(benchmark::State& state) {
  runReports<OwnerScene>(
      state, [](OwnerScene& s) { return s.objects[0].get(); }, [](OwnerScene& s) { return s.objects[1].get(); });
}
BENCHMARK(BM_ReportToOwner);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
