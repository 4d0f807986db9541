/*
 * Looks up nodes, pieces and properties by text path in one small tree and prints paths back from
 * it. The fixture creates the property database first and then the tree, so nodes and pieces live
 * and die while a database exists. The tests call the lookups on different start nodes, since a
 * relative path depends on where it starts and a path with a leading slash does not. A failed
 * lookup shows up as a null pointer, or for properties as a value with a null cursor.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

// r ─ a[2] ─ b (with a transform piece)
//   ├ a[7] ─ c          (a second child named a, uid 7)
//   └ (no name) ─ d
class NodePathTest : public SgDatabaseTest {
protected:
  // Only r_ is a counted reference. The other members are plain pointers to nodes that their
  // parents keep alive, so they are valid just as long as the tree is.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    r_ = zuNode::create();
    r_->setName(zuInternedString("r"));
    a2_ = sgChild(r_.get(), "a");
    a2_->setUid(zuInternedString("2"));
    b_ = sgChild(a2_, "b");
    a7_ = sgChild(r_.get(), "a");
    a7_->setUid(zuInternedString("7"));
    c_ = sgChild(a7_, "c");
    blank_ = sgChild(r_.get(), "blank");
    blank_->setName(zuInternedString());
    d_ = sgChild(blank_, "d");
    // The local reference ends with this function; from then on b_ alone keeps the piece alive.
    zuGrab<zuTransformPiece> t = zuTransformPiece::create();
    t->setOwner(b_);
  }
  // The tree has to go before the base class destroys the database.
  void TearDown() override {
    r_.reset();
    SgDatabaseTest::TearDown();
  }
  zuGrab<zuNode> r_;
  zuNode *a2_, *b_, *a7_, *c_, *blank_, *d_;
};

// Without a uid the first child of that name wins and the search does not go back: "a/c" enters
// a[2], finds no c there and gives null, although a[7] has one. Empty brackets ask for no
// particular uid, text after a closing bracket is ignored, and a trailing slash changes nothing.
// Climbing past the root gives null, as "../../../.." does from b_.
TEST_F(NodePathTest, ResolvesThePathForms) {
  struct Case {
    zuNode* from;
    const char* path;
    zuNode* expected;
  };
  const Case cases[] = {
      {b_, "", b_},           {b_, "/", r_.get()},     {r_.get(), "/", r_.get()}, {b_, ".", b_},
      {b_, "..", a2_},        {b_, "../..", r_.get()}, {b_, "../../", r_.get()},  {r_.get(), "..", nullptr},
      {b_, "../../../..", nullptr}, {r_.get(), "a/b", b_},  {r_.get(), "a[2]/b", b_}, {r_.get(), "a[7]/c", c_},
      {r_.get(), "a[]/b", b_}, {r_.get(), "a/c", nullptr}, {r_.get(), "a/", a2_},   {r_.get(), "./a[7]", a7_},
      {c_, "/a[2]/b", b_},    {r_.get(), "/a[2]x/b", b_}, {r_.get(), "/d", nullptr}, {r_.get(), "[]/d", d_},
      {a2_, "../a[7]", a7_},  {r_.get(), ".x", nullptr}, {r_.get(), "a//b", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.from->getNodeByPath(c.path), c.expected) << c.path;
  // A null path finds nothing, whereas the empty path in the table gives the start node itself.
  EXPECT_EQ(r_->getNodeByPath(nullptr), nullptr);
}

TEST_F(NodePathTest, BracketErrorsAreLogged) {
  zuGrab<zuNode> s = zuNode::create();
  s->setName(zuInternedString("s"));
  s->setParent(r_.get());
  // "x/y" cannot come through setUid; a uid only has to match by hash, so use one that can.
  s->setUid(zuInternedString("xy"));
  CapturedLog log;
  EXPECT_EQ(r_->getNodeByPath("a]"), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuNode::getNode()> ノードパスの構文が不正（名前に角括弧が含まれる） <a]>"), 1);
  EXPECT_EQ(r_->getNodeByPath("a[1"), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuNode::getNode()> ノードパスの構文が不正（角括弧が閉じていない） <a[1>"), 1);
  // A slash inside brackets belongs to the uid and does not split the path.
  EXPECT_EQ(r_->getNodeByPath("s[x/y]/z"), nullptr);  // read as uid "x/y", which s does not have
  EXPECT_EQ(r_->getNodeByPath("s[xy]"), s.get());
}

// A uid is printed in brackets when the node has one, and the root's own name is left out. The
// unnamed node adds nothing after its slash, so its path is "/" just like the root's. That path
// would lead back to r_, which is why blank_ is not in the round trip below.
TEST_F(NodePathTest, PathTextRoundTrips) {
  EXPECT_STREQ(b_->path().str(), "/a[2]/b");
  EXPECT_STREQ(r_->path().str(), "/");
  EXPECT_STREQ(blank_->path().str(), "/");
  EXPECT_STREQ(d_->path().str(), "//d");
  // Starting from d_, in another branch, shows that these paths are resolved from the root.
  for (zuNode* n : {b_, c_, a7_}) EXPECT_EQ(d_->getNodeByPath(n->path().str()), n) << n->path().str();
}

TEST_F(NodePathTest, PiecesByPathAndType) {
  zuPiece* t = b_->firstPiece();
  zuGrab<zuPiece> unnamed(new zuPiece);
  unnamed->setName(zuInternedString());
  unnamed->setOwner(a7_);
  EXPECT_EQ(r_->getPieceByPath("a/b:transform"), t);
  EXPECT_EQ(b_->getPieceByPath(":transform"), t);
  // Without a colon the path names no piece, so the result is null even though the node exists.
  // With a colon and nothing after it, as in the next check, the unnamed piece is found.
  EXPECT_EQ(r_->getPieceByPath("a/b"), nullptr);
  EXPECT_EQ(r_->getPieceByPath("a[7]:"), unnamed.get());
  EXPECT_EQ(r_->getPieceByPath(nullptr), nullptr);
  EXPECT_EQ(b_->getPieceByType(zuKey("TransformPiece")), t);
  // The type search accepts base types too: a transform piece also answers to "Piece".
  EXPECT_EQ(b_->getPieceByType(zuKey("Piece")), t);
  EXPECT_EQ(b_->getPieceByType(zuKey("NoSuchType")), nullptr);
  EXPECT_EQ(b_->getPiece<zuTransformPiece>(), t);
}

TEST_F(NodePathTest, PropertiesByPath) {
  zuMatrix m = zuMatrix::identity();
  // Row 3 holds the translation, so this value is element 3 * 4 + 0 = 12 of the flat array read
  // below. No node above b_ has a transform, so the world matrix equals the local one.
  m.at(3, 0) = 5.0f;
  static_cast<zuTransformPiece*>(b_->firstPiece())->setLocalMatrix(m);
  EXPECT_STREQ(b_->getPropertyByPath("name").toString(), "b");
  EXPECT_STREQ(r_->getPropertyByPath("a[7]/c:name").toString(), "c");
  EXPECT_STREQ(r_->getPropertyByPath("a/b:transform.path").toString(), "/a[2]/b:transform");
  float world[16] = {};
  EXPECT_EQ(r_->getPropertyByPath("a:transform.world").cursor(), nullptr);  // a[2] has no transform
  EXPECT_EQ(r_->getPropertyByPath("a/b:transform.world").copyTo(world, 0, 16), 16);
  EXPECT_EQ(world[12], 5.0f);
  // A chain through a MATTER property: the piece's owner, then the owner's name.
  EXPECT_STREQ(r_->getPropertyByPath("a/b:transform.owner.name").toString(), "b");
  // Each path fails at a different step: the node, the piece, a property in the middle of a chain,
  // and the bracket syntax.
  for (const char* missing : {"a/zz:name", "a/b:nopiece.world", "a/b:transform.nothing.name", "a]:name"}) {
    EXPECT_EQ(r_->getPropertyByPath(missing).cursor(), nullptr) << missing;
  }
}

}  // namespace
