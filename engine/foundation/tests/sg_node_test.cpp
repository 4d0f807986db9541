/*
 * Tests the node tree: insertion order, moves, refusal of cycles, naming rules, active state,
 * teardown order, and the list properties and methods. The fixture builds a small scene whose root
 * piece records the hooks it hears, and most structural tests compare that event list with the
 * resulting sibling order. Since building a tree also fires hooks, the tests clear the list right
 * before the step they examine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/rootpiece.h"

using namespace zu::sg;

namespace {

// Records the hooks it hears, as "removed:<name>", "added:<name>", "pieces:<name>".
class RecordingRoot : public zuMatterTrait<RecordingRoot, zuRootPiece> {
public:
  void onNodeRemoved(zuNode* n) override { events.push_back(std::string("removed:") + n->name().str()); }
  void onNodeAdded(zuNode* n) override { events.push_back(std::string("added:") + n->name().str()); }
  void onPiecesChanged(zuNode* n) override { events.push_back(std::string("pieces:") + n->name().str()); }
  std::vector<std::string> events;
};

// Follows the sibling links from the first child, so the result shows list order as well as
// membership.
std::vector<std::string> childNames(zuNode* n) {
  std::vector<std::string> out;
  for (zuNode* c = n->firstChild(); c; c = c->nextSibling()) out.emplace_back(c->name().str());
  return out;
}

// A scene: top "scene" with a recording root piece, children "a" and "b".
class NodeTree : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    top_ = zuNode::create();
    top_->setName(zuInternedString("scene"));
    root_ = zuGrab<RecordingRoot>(new RecordingRoot);
    // The root piece is attached before the children, so it hears them being added.
    root_->setOwner(top_.get());
    a_ = sgChild(top_.get(), "a");
    b_ = sgChild(top_.get(), "b");
    // Drops the events of the setup itself; each test starts with an empty list.
    root_->events.clear();
  }
  void TearDown() override {
    // The scene goes before the base fixture is torn down, the reverse of SetUp().
    top_.reset();
    root_.reset();
    SgDatabaseTest::TearDown();
  }
  zuGrab<zuNode> top_;
  zuGrab<RecordingRoot> root_;
  // Plain pointers: the tree keeps these nodes alive, so they dangle once a test destroys or
  // releases them.
  zuNode* a_ = nullptr;
  zuNode* b_ = nullptr;
};

TEST_F(NodeTree, HeadAndTailInsertion) {
  zuGrab<zuNode> p = zuNode::create();
  for (const char* n : {"A", "B", "C"}) {
    zuGrab<zuNode> c = zuNode::create();
    c->setName(zuInternedString(n));
    // By default a child goes to the head of the list, so adding A, B and C gives C, B, A.
    c->setParent(p.get());
  }
  EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"C", "B", "A"}));
  // C is unlinked and appended within the same parent, which turns C, B, A into B, A, C.
  p->firstChild()->setParent(p.get(), true);  // the first child to the end of the same list
  EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(NodeTree, MovesNotifyTheRootPieceRemovedThenAdded) {
  zuNode* x = sgChild(a_, "x");
  EXPECT_EQ(root_->events, (std::vector<std::string>{"added:x"}));
  root_->events.clear();
  x->setParent(b_);
  // A move within one scene is reported as a removal followed by an addition, not as a single
  // event.
  EXPECT_EQ(root_->events, (std::vector<std::string>{"removed:x", "added:x"}));
  EXPECT_EQ(x->parent(), b_);
  root_->events.clear();
  // Moving the top node itself reaches no root piece: its own pieces are not its listener.
  zuGrab<zuNode> other = zuNode::create();
  top_->setParent(other.get());
  top_->setParent(nullptr);
  EXPECT_TRUE(root_->events.empty());
  // Detaching a detached node does nothing.
  zuGrab<zuNode> loose = zuNode::create();
  EXPECT_TRUE(loose->setParent(nullptr));
}

TEST_F(NodeTree, RefusesCyclesAndKeepsTheTree) {
  zuNode* x = sgChild(a_, "x");
  zuNode* y = sgChild(x, "y");
  root_->events.clear();
  CapturedLog log;
  // The three attempts cover the node itself, a grandchild and a direct child. All must fail
  // before anything is unlinked, so order, parents and the event list stay unchanged.
  EXPECT_FALSE(a_->setParent(a_));
  EXPECT_FALSE(a_->setParent(y));
  EXPECT_FALSE(a_->setParent(x));
  EXPECT_EQ(a_->parent(), top_.get());
  EXPECT_EQ(y->parent(), x);
  EXPECT_EQ(childNames(top_.get()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(root_->events.empty());
  // The path in the message is "/a": the name of the top node, "scene", does not appear in paths.
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "<zuNode::setParent()> refused: the new parent is the node itself or one of its descendants </a>"),
            3);
  EXPECT_TRUE(y->setParent(b_));  // moving down into a sibling's subtree is fine
}

TEST_F(NodeTree, NamesRefuseSeparators) {
  CapturedLog log;
  EXPECT_FALSE(a_->setName(zuInternedString("bad.name")));
  // A refused name leaves the old one standing.
  EXPECT_STREQ(a_->name().str(), "a");
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "<zuNode::setName('bad.name')> 名前に使用できない文字([]/.:\\|)が使われたので処理をキャンセルします"),
            1);
  EXPECT_FALSE(a_->setUid(zuInternedString("x/y")));
  EXPECT_TRUE(a_->uid().isNull());
  EXPECT_EQ(log.count(zuLOG_ERROR, "uidに使用できない文字([]/.:\\|)が使われたので処理をキャンセルします"), 1);
  // A null name is accepted and clears the current one.
  EXPECT_TRUE(a_->setName(zuInternedString()));
  EXPECT_TRUE(a_->name().isNull());
  b_->setProperty(zuKey("name"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString(""); }));
  EXPECT_TRUE(b_->name().isNull());
  EXPECT_EQ(b_->getProperty(zuKey("name")).cursor(), nullptr);
}

TEST_F(NodeTree, ActiveInHierarchy) {
  zuNode* x = sgChild(a_, "x");
  zuNode* y = sgChild(x, "y");
  a_->setActive(false);
  // The node's own flag stays true; only activeInHierarchy() takes the switched-off ancestor a_
  // into account.
  EXPECT_TRUE(y->isActive());
  EXPECT_FALSE(y->activeInHierarchy());
  EXPECT_TRUE(b_->activeInHierarchy());
  const zuPackVar dump = zuMatter::dumpToPack(y, 1);
  EXPECT_TRUE(dump.findValue(zuKey("active")).toBool());
  EXPECT_FALSE(dump.findValue(zuKey("activeInHierarchy")).toBool(true));
}

// Counts destructions in order.
class TracePiece : public zuMatterTrait<TracePiece, zuPiece> {
public:
  explicit TracePiece(std::vector<std::string>* trace) : trace_(trace) {}
  // Writes to the trace when the piece really dies, so a piece still held elsewhere would be
  // missing from it.
  ~TracePiece() override { trace_->push_back(std::string("piece:") + tag); }
  std::string tag;

private:
  std::vector<std::string>* trace_;
};

TEST_F(NodeTree, DestroyTearsDownChildrenFirstThenPieces) {
  std::vector<std::string> trace;
  auto addPiece = [&](zuNode* n, const char* tag) {
    // The local reference ends with the lambda, leaving the node as the only holder, so the piece
    // dies with its node.
    zuGrab<TracePiece> p(new TracePiece(&trace));
    p->tag = tag;
    p->setOwner(n);
  };
  zuNode* x = sgChild(a_, "x");
  sgChild(x, "x1");
  zuNode* y = sgChild(a_, "y");
  addPiece(x, "x");
  addPiece(y, "y");
  addPiece(a_, "a");
  zuGrab<zuNode> survivor(y);  // held elsewhere: survives detached and empty
  root_->events.clear();
  a_->destroy();
  // The pieces of the children x and y go first, in child order, and the piece of the destroyed
  // node goes last.
  EXPECT_EQ(trace, (std::vector<std::string>{"piece:x", "piece:y", "piece:a"}));
  // The root piece hears one removal for the whole subtree; x, x1 and y are not reported
  // separately.
  EXPECT_EQ(root_->events, (std::vector<std::string>{"removed:a"}));
  // Holding a node does not keep its place: it loses its parent, its pieces and its name, and only
  // the empty object remains.
  EXPECT_EQ(survivor->parent(), nullptr);
  EXPECT_EQ(survivor->firstPiece(), nullptr);
  EXPECT_TRUE(survivor->name().isNull());
  EXPECT_EQ(childNames(top_.get()), (std::vector<std::string>{"b"}));
}

TEST_F(NodeTree, DumpToYaml) {
  zuGrab<zuPiece> p(new zuPiece);
  p->setOwner(a_);
  const zuPackVar dump = zuMatter::dumpToPack(a_, 1);
  EXPECT_STREQ(dump.tag().text, "Node");
  EXPECT_STREQ(dump.findValue(zuKey("path")).toString(), "/a");
  EXPECT_STREQ(dump.findValue(zuKey("parent")).findValue(zuKey("path")).toString(), "/");
  EXPECT_EQ(dump.findValue(zuKey("pieces")).size(), 1);
  // The node has no children, and the entry is left out instead of being written as an empty list.
  EXPECT_FALSE(dump.findValue(zuKey("children")).isok());
  const std::string yaml = zuPackYamlSerializer::dumpToString(dump);
  EXPECT_NE(yaml.find("!Node"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("activeInHierarchy"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("/a:piece"), std::string::npos) << yaml;
  // The node is a temporary that dies at the end of this statement, so the dump has to stand on
  // its own.
  const zuPackVar detached = zuMatter::dumpToPack(zuNode::create().get(), 1);
  EXPECT_STREQ(detached.findValue(zuKey("path")).toString(), "/");
  EXPECT_FALSE(detached.findValue(zuKey("parent")).isok());
}

TEST_F(NodeTree, ListPropertiesAndMethods) {
  zuNode* x = sgChild(a_, "x");
  const zuPackVar children = top_->getProperty(zuKey("children"));
  ASSERT_EQ(children.size(), 2);
  zuGrab<zuMatter> first;
  EXPECT_EQ(zuMatter::fromPack(children.at(0), &first), 0);
  EXPECT_EQ(first.get(), a_);
  const zuPackVar all = top_->getProperty(zuKey("allchildren"));
  // The whole subtree is listed depth first as a, x, b, so index 1 is the grandchild x and not the
  // second child.
  ASSERT_EQ(all.size(), 3);
  zuGrab<zuMatter> second;
  zuMatter::fromPack(all.at(1), &second);
  EXPECT_EQ(second.get(), x);
  // The path is relative to the node the method is called on and starts with the name of its
  // child.
  const zuPackVar arg = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("a/x"); });
  zuGrab<zuMatter> found;
  EXPECT_EQ(zuMatter::fromPack(top_->findPropertyHandle(zuKey("getNodeByPath")).call(arg), &found), 0);
  EXPECT_EQ(found.get(), x);
  EXPECT_EQ(top_->getProperty(zuKey("pieces")).size(), 1);
  // "parent" moves the node by reference; anything else detaches it.
  x->setProperty(zuKey("parent"), zuMatterRefValue(b_));
  EXPECT_EQ(x->parent(), b_);
  // The next step detaches x from its parent, so this reference keeps it alive for the last check.
  zuGrab<zuNode> hold(x);
  x->setProperty(zuKey("parent"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("b"); }));
  EXPECT_EQ(x->parent(), nullptr);
}

}  // namespace
