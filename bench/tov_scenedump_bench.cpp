// The scene dump's document of 1,000 and 10,000 transform nodes (100 or 1,000 below the root, nine
// below each) against a pack write of the same tree: every node and piece written with its own dump,
// nested as the tree is, without the dump's anchors, aliases and merged keys. Goal: within 2x.
#include <benchmark/benchmark.h>

#include "runtime/tov/src/tov_scenedump.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

namespace {

struct DumpTree {
  explicit DumpTree(int64_t count) {
    db = new zu::sg::zuPropertyDatabase();
    root = zu::sg::zuNode::create();
    for (int64_t i = 0; i < count / 10; ++i) {
      zuGrab<zu::sg::zuNode> top = zu::sg::zuTransformPiece::createTransformNode();
      top->setParent(root.get(), true);
      for (int k = 0; k < 9; ++k) zu::sg::zuTransformPiece::createTransformNode()->setParent(top.get(), true);
    }
  }
  ~DumpTree() {
    root->destroy();
    root = nullptr;
    db->destroy();
  }
  zu::sg::zuPropertyDatabase* db = nullptr;
  zuGrab<zu::sg::zuNode> root;
};

void writeTree(zuPackWriter& w, zu::sg::zuNode* node) {
  w.beginDict();
  w.writeKey(zuKey("node"));
  zu::sg::zuMatter::writeToPack(w, node, 2);
  w.writeKey(zuKey("pieces"));
  w.beginList();
  for (zu::sg::zuPiece* p = node->firstPiece(); p; p = p->next()) zu::sg::zuMatter::writeToPack(w, p, 2);
  w.end();
  w.writeKey(zuKey("children"));
  w.beginList();
  for (zu::sg::zuNode* c = node->firstChild(); c; c = c->nextSibling()) writeTree(w, c);
  w.end();
  w.end();
}

void BM_SceneDump(benchmark::State& state) {
  DumpTree tree(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const zuPackVar doc = zuPackVar::fromWriter([&](zuPackWriter& w) { tovWriteSceneGraph(tree.root.get(), w); });
    bytes = size_t(doc.end() - doc.cursor());
    benchmark::DoNotOptimize(doc.cursor());
  }
  state.counters["bytes"] = double(bytes);
}

void BM_PackWriteOfTheTree(benchmark::State& state) {
  DumpTree tree(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const zuPackVar doc = zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginList();
      for (zu::sg::zuNode* c = tree.root->firstChild(); c; c = c->nextSibling()) writeTree(w, c);
      w.end();
    });
    bytes = size_t(doc.end() - doc.cursor());
    benchmark::DoNotOptimize(doc.cursor());
  }
  state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_SceneDump)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackWriteOfTheTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
