/*
 * Walks trees below a start node, each parent before its children, and compares the order with
 * lists written by hand or built by recursion. The start node and its own pieces are never
 * returned. A traverser is used up by one walk, so each check makes a new one. No property
 * database is set up for these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/traverser.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

// Collects names until next() returns null. Skipping applies to the node just returned, so
// skipChildren() has to come before the following next() call. A null start gives an empty list.
std::vector<std::string> walk(zuNode* start, const char* skipAfter = nullptr) {
  std::vector<std::string> out;
  zuTraverser t(start);
  while (zuNode* n = t.next()) {
    out.emplace_back(n->name().str());
    if (skipAfter && out.back() == skipAfter) t.skipChildren();
  }
  return out;
}

TEST(Traverser, PreOrderAndSkipping) {
  zuGrab<zuNode> s = zuNode::create();
  EXPECT_TRUE(walk(s.get()).empty());
  EXPECT_TRUE(walk(nullptr).empty());
  zuNode* a = sgChild(s.get(), "A");
  sgChild(s.get(), "B");
  sgChild(a, "C");
  EXPECT_EQ(walk(s.get()), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(walk(s.get(), "A"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(walk(a), (std::vector<std::string>{"C"}));  // the start's siblings are not visited
}

// Pieces come node by node, and within a node in list order. The plain piece is attached to A
// after ta and so stands at the head, which is why it is expected first; a walk for transforms
// passes over it.
TEST(Traverser, PiecesOfAKindInOrderWithoutTheStartsOwn) {
  zuGrab<zuNode> s = zuNode::create();
  zuTransformPiece::create()->setOwner(s.get());
  zuTraverser none(s.get());
  EXPECT_EQ(none.nextPiece<zuPiece>(), nullptr);
  zuNode* a = sgChild(s.get(), "A");
  zuNode* b = sgChild(s.get(), "B");
  zuGrab<zuTransformPiece> ta = zuTransformPiece::create();
  ta->setOwner(a);
  zuGrab<zuPiece>(new zuPiece)->setOwner(a);
  zuGrab<zuTransformPiece> tb = zuTransformPiece::create();
  tb->setOwner(b);
  zuTraverser all(s.get());
  EXPECT_EQ(all.nextPiece<zuPiece>(), a->firstPiece());
  EXPECT_EQ(all.nextPiece<zuPiece>(), ta.get());
  EXPECT_EQ(all.nextPiece<zuPiece>(), tb.get());
  EXPECT_EQ(all.nextPiece<zuPiece>(), nullptr);
  zuTraverser transforms(s.get());
  EXPECT_EQ(transforms.nextPiece<zuTransformPiece>(), ta.get());
  EXPECT_EQ(transforms.nextPiece<zuTransformPiece>(), tb.get());
  EXPECT_EQ(transforms.nextPiece<zuTransformPiece>(), nullptr);
}

// Deep trees: a single chain never uses the stack; nested nodes that each have a following sibling
// push one entry per level, beyond the 32 kept inline.
TEST(Traverser, DeepTreesAreWalkedCompletely) {
  // At depth 33 the nodes n0 to n32 each have both children and a following sibling, which makes
  // 33 open levels, just over the 32 kept inline.
  for (int depth : {40, 33, 100}) {
    zuGrab<zuNode> s = zuNode::create();
    zuNode* chain = s.get();
    zuNode* nested = sgChild(s.get(), "n0");
    sgChild(s.get(), "sib0");
    // The first "c" goes under n0 and each later one under the one before it, giving a single
    // chain beside the nested levels.
    for (int i = 0; i < depth; ++i) chain = sgChild(chain == s.get() ? nested : chain, "c");
    zuNode* level = nested;
    // Counts n0, sib0 and the chain; each level below adds two more. Depth 40 therefore expects 2
    // + 40 + 80 = 122 nodes.
    int expected = 2 + depth;
    for (int i = 1; i <= depth; ++i) {
      zuNode* next = sgChild(level, ("n" + std::to_string(i)).c_str());
      sgChild(level, ("sib" + std::to_string(i)).c_str());
      expected += 2;
      level = next;
    }
    zuTraverser t(s.get());
    int visited = 0;
    int deepest = 0;
    while (t.next()) {
      ++visited;
      deepest = std::max(deepest, t.stackDepth());
    }
    EXPECT_EQ(visited, expected) << depth;
    EXPECT_GT(deepest, 32) << depth;
  }
}

// A plain recursive version of the same order, used as the reference for the traverser.
void preOrder(zuNode* n, std::vector<zuNode*>& out) {
  for (zuNode* c = n->firstChild(); c; c = c->nextSibling()) {
    out.push_back(c);
    preOrder(c, out);
  }
}

TEST(Traverser, TenThousandNodesInRecursivePreOrder) {
  zuGrab<zuNode> s = zuNode::create();
  std::vector<zuNode*> nodes{s.get()};
  // Gives each node up to four children: nodes 0 to 3 go under the start, 4 to 7 under the first
  // of those. The parent index i / 4 always refers to a node already in the list. The tree stays
  // shallow, so the recursion is cheap, and creation order differs from walk order.
  for (int i = 0; i < 10000; ++i) nodes.push_back(sgChild(nodes[size_t(i) / 4], "n"));
  std::vector<zuNode*> expected;
  preOrder(s.get(), expected);
  std::vector<zuNode*> walked;
  zuTraverser t(s.get());
  while (zuNode* n = t.next()) walked.push_back(n);
  EXPECT_EQ(walked.size(), 10000u);
  EXPECT_EQ(walked, expected);
}

}  // namespace
