/*
 * Attaches pieces to nodes, moves them and drops them, checking list order, lifetime, change
 * notices and the properties that mirror this state. The fixture puts a recording root piece on
 * the top node, and piece changes on the nodes x and y below it arrive there as text events. An
 * attached piece is kept alive by its node, so many tests create one through a temporary reference
 * and let that go at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/piece.h"
#include "zu/sg/rootpiece.h"

using namespace zu::sg;

namespace {

// Stores one entry per notice, in the order of arrival. Tests clear the list after their setup so
// that it holds just the step being checked.
class RecordingRoot : public zuMatterTrait<RecordingRoot, zuRootPiece> {
public:
  void onPiecesChanged(zuNode* n) override { events.push_back(std::string("pieces:") + n->name().str()); }
  std::vector<std::string> events;
};

// Counts its own destruction through a pointer to the caller's variable, which must therefore
// outlive the piece.
class Destroyed : public zuMatterTrait<Destroyed, zuPiece> {
public:
  explicit Destroyed(int* count) : count_(count) {}
  ~Destroyed() override { ++*count_; }

private:
  int* count_;
};

std::vector<std::string> pieceNames(zuNode* n) {
  std::vector<std::string> out;
  for (zuPiece* p = n->firstPiece(); p; p = p->next()) out.emplace_back(p->name().str());
  return out;
}

// The returned reference is the only one. Used as a temporary, as in named("D")->setOwner(x_,
// true), the piece survives the statement because its new owner holds it.
zuGrab<zuPiece> named(const char* name) {
  zuGrab<zuPiece> p(new zuPiece);
  p->setName(zuInternedString(name));
  return p;
}

class PieceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    top_ = zuNode::create();
    top_->setName(zuInternedString("top"));
    root_ = zuGrab<RecordingRoot>(new RecordingRoot);
    root_->setOwner(top_.get());
    x_ = sgChild(top_.get(), "x");
    y_ = sgChild(top_.get(), "y");
  }
  // Nodes go first, then the fixture's own reference to the root piece, and the database last.
  void TearDown() override {
    top_.reset();
    root_.reset();
    SgDatabaseTest::TearDown();
  }
  zuGrab<zuNode> top_;
  zuGrab<RecordingRoot> root_;
  zuNode* x_ = nullptr;
  zuNode* y_ = nullptr;
};

TEST_F(PieceTest, NewPieceIsDetachedNamedPiece) {
  zuGrab<zuPiece> p(new zuPiece);
  EXPECT_STREQ(p->name().str(), "piece");
  EXPECT_EQ(p->owner(), nullptr);
  EXPECT_EQ(p->next(), nullptr);
  // With no owner there is no node part, so the path begins with the colon.
  EXPECT_STREQ(p->path().str(), ":piece");
  const zuPackVar dump = zuMatter::dumpToPack(p.get(), 1);
  EXPECT_EQ(dump.size(), 2);  // only "this" and "name"
  EXPECT_STREQ(dump.tag().text, "Piece");
}

// By default a piece goes to the head of the list, so adding A, B, C reads back as C, B, A;
// passing true adds at the tail. A move takes the piece out of the old list, puts it in the new
// one and notifies the old node before the new one.
TEST_F(PieceTest, AttachOrderAndMovesNotifyOldThenNew) {
  for (const char* n : {"A", "B", "C"}) named(n)->setOwner(x_);
  EXPECT_EQ(pieceNames(x_), (std::vector<std::string>{"C", "B", "A"}));
  named("D")->setOwner(x_, true);
  EXPECT_EQ(pieceNames(x_), (std::vector<std::string>{"C", "B", "A", "D"}));
  root_->events.clear();
  zuPiece* b = x_->getPiece(zuKey("B"));
  b->setOwner(y_);
  EXPECT_EQ(pieceNames(x_), (std::vector<std::string>{"C", "A", "D"}));
  EXPECT_EQ(pieceNames(y_), (std::vector<std::string>{"B"}));
  EXPECT_EQ(root_->events, (std::vector<std::string>{"pieces:x", "pieces:y"}));
  EXPECT_STREQ(b->path().str(), "/y:B");
  // Setting the same owner again is not a no-op: C, A, D becomes D, C, A.
  x_->getPiece(zuKey("D"))->setOwner(x_);  // to the head of its own owner
  EXPECT_EQ(pieceNames(x_), (std::vector<std::string>{"D", "C", "A"}));
  root_->events.clear();
  named("E")->setOwner(top_.get());  // the root piece's own node does not notify it
  EXPECT_TRUE(root_->events.empty());
}

// The temporaries are gone after each line, so the node holds the last reference. Detaching the
// first piece raises the count to 1, and destroy() on the other both unlinks it and raises the
// count to 2. A plain pointer to such a piece is dead after either call.
TEST_F(PieceTest, DetachDestroysAPieceNobodyElseHolds) {
  int destroyed = 0;
  zuGrab<Destroyed>(new Destroyed(&destroyed))->setOwner(x_);
  zuGrab<Destroyed>(new Destroyed(&destroyed))->setOwner(x_);
  EXPECT_EQ(destroyed, 0);
  x_->firstPiece()->setOwner(nullptr);
  EXPECT_EQ(destroyed, 1);
  x_->firstPiece()->destroy();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(x_->firstPiece(), nullptr);
}

TEST_F(PieceTest, OwnerPropertyMovesOrDetaches) {
  // This reference keeps the piece alive through the detaching below, which would otherwise
  // destroy it.
  zuGrab<zuPiece> p = named("p");
  p->setOwner(x_);
  const zuPackVar toY = zuMatterRefValue(y_);
  const zuPackVar toPiece = zuMatterRefValue(root_.get());
  const zuPackVar text = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("y"); });
  const zuPackVar null = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeNull(); });
  EXPECT_TRUE(p->setProperty(zuKey("owner"), toY));
  EXPECT_EQ(p->owner(), y_);
  zuGrab<zuMatter> owner;
  EXPECT_EQ(zuMatter::fromPack(p->getProperty(zuKey("owner")), &owner), 0);
  EXPECT_EQ(owner.get(), y_);
  // A reference to something that is not a node, a string and a null all detach the piece. It is
  // attached to x_ again before each round, so the null owner can only come from the property
  // write.
  for (const zuPackVar* v : {&toPiece, &text, &null}) {
    p->setOwner(x_);
    p->setProperty(zuKey("owner"), *v);
    EXPECT_EQ(p->owner(), nullptr);
  }
  EXPECT_TRUE(p->getProperty(zuKey("owner")).isNull());
}

TEST_F(PieceTest, NameAndPathProperties) {
  zuGrab<zuPiece> p = named("body");
  p->setOwner(x_);
  EXPECT_STREQ(p->getProperty(zuKey("name")).toString(), "body");
  EXPECT_STREQ(p->getProperty(zuKey("path")).toString(), "/x:body");
  // Writing an empty text leaves a null name, not an empty one. The name property then has no
  // value at all, while the path keeps its colon.
  p->setProperty(zuKey("name"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString(""); }));
  EXPECT_TRUE(p->name().isNull());
  EXPECT_EQ(p->getProperty(zuKey("name")).cursor(), nullptr);
  EXPECT_STREQ(p->path().str(), "/x:");
  const zuPackVar dump = zuMatter::dumpToPack(p.get(), 1);
  EXPECT_STREQ(dump.findValue(zuKey("owner")).tag().text, "Node");
  // The owner appears in the dump as a "Node" entry that carries its path.
  EXPECT_STREQ(dump.findValue(zuKey("owner")).findValue(zuKey("path")).toString(), "/x");
}

// Uses plain TEST, so names and type information are read here without a property database.
TEST(RootPiece, NamedRootAndKind) {
  zuGrab<zuRootPiece> r(new zuRootPiece);
  zuGrab<RecordingRoot> sub(new RecordingRoot);
  EXPECT_STREQ(r->name().str(), "root");
  EXPECT_STREQ(sub->getTypeInfo()->name(), "RecordingRoot");
  EXPECT_TRUE(zuIsKindOf(sub.get(), zuRootPiece::getTypeInfoStatic()));
}

}  // namespace
