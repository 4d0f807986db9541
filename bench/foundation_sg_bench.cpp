/*
 * Times four scene graph operations: reading and writing one transform property by key, updating a
 * whole hierarchy, and walking its nodes. Each benchmark calls database() first, so that the
 * property database exists before any node or piece is made, and then builds its nodes outside the
 * timed loop. The two hierarchy benchmarks each build their own tree of the same shape with
 * makeTree.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"

using namespace zu::sg;

namespace {

// The property database lives for the whole program, as under a runtime instance.
zuPropertyDatabase* database() {
  static zuPropertyDatabase* db = new zuPropertyDatabase();
  return db;
}

// A tree of `count` nodes below a top node, four children per node, each with a transform piece.
zuGrab<zuNode> makeTree(int count) {
  zuGrab<zuNode> top = zuTransformPiece::createTransformNode();
  std::vector<zuNode*> nodes{top.get()};
  for (int i = 0; i < count; ++i) {
    zuGrab<zuNode> n = zuTransformPiece::createTransformNode();
    // Nodes 0 to 3 go below the top node, 4 to 7 below nodes[1], and so on. The list already holds
    // i + 1 entries, so i / 4 is in range. The raw pointers rely on the parent keeping the child
    // alive once n is gone.
    n->setParent(nodes[size_t(i) / 4]);
    nodes.push_back(n.get());
  }
  return top;
}

void BM_PropertyGetByKey(benchmark::State& state) {
  database();
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  zuTransformPiece* t = node->getPiece<zuTransformPiece>();
  const zuKey key("local");
  for (auto _ : state) benchmark::DoNotOptimize(t->getProperty(key));
}
BENCHMARK(BM_PropertyGetByKey);

void BM_PropertySetByKey(benchmark::State& state) {
  database();
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  zuTransformPiece* t = node->getPiece<zuTransformPiece>();
  // An identity matrix whose last row carries the translation 1, 2, 3.
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const zuPackVar value = zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(m, 16); });
  const zuKey key("local");
  for (auto _ : state) benchmark::DoNotOptimize(t->setProperty(key, value));
}
BENCHMARK(BM_PropertySetByKey);

void BM_UpdateHierarchy10k(benchmark::State& state) {
  database();
  zuGrab<zuNode> top = makeTree(10000);
  zuTransformPiece* t = top->getPiece<zuTransformPiece>();
  for (auto _ : state) t->updateHierarchy();
  // The 10000 nodes of makeTree plus the top node.
  state.SetItemsProcessed(state.iterations() * 10001);
}
BENCHMARK(BM_UpdateHierarchy10k)->Unit(benchmark::kMicrosecond);

void BM_TraverserNodes10k(benchmark::State& state) {
  database();
  zuGrab<zuNode> top = makeTree(10000);
  for (auto _ : state) {
    zuTraverser walk(top.get());
    int n = 0;
    while (walk.next()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TraverserNodes10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
