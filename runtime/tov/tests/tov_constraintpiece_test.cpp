// The attach constraint: a behaviour piece at execution order 1000 whose late update places its node
// by a target node's world matrix through an offset, or by an actor's element with or without its
// scale, onto the node's actor or else its transform; a target that leaves the scene graph detaches
// it; the "attachTo" property; one piece per node; host addresses refused unless they are live nodes
// or actors; and, in a running instance, the follower following what a host behaviour moved in the
// same frame. The same in both builds (TOV_RODUVA).
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/foundation/tests/sg_testutil.h"
#include "runtime/tov/src/tov_constraintpiece.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/behavior.h"

namespace {

using zu::sg::zuMatrix;

zuMatrix constraintTestPlace(float x, float y, float z, float scale = 1.0f) {
  zuMatrix m = zuMatrix::identity();
  for (int i = 0; i < 3; ++i) m.at(i, i) = scale;
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

// A top node with two children that carry transforms: "target" and "follower".
class ConstraintPieceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    top_ = zu::sg::zuNode::create();
    target_ = sgChild(top_.get(), "target");
    follower_ = sgChild(top_.get(), "follower");
    targetTransform_ = addTransform(target_);
    followerTransform_ = addTransform(follower_);
  }
  void TearDown() override {
    top_->destroy();
    top_ = nullptr;
    SgDatabaseTest::TearDown();
  }
  static zu::sg::zuTransformPiece* addTransform(zu::sg::zuNode* node) {
    zuGrab<zu::sg::zuTransformPiece> t = zu::sg::zuTransformPiece::create();
    t->setOwner(node);
    return t.get();
  }

  zuGrab<zu::sg::zuNode> top_;
  zu::sg::zuNode* target_ = nullptr;
  zu::sg::zuNode* follower_ = nullptr;
  zu::sg::zuTransformPiece* targetTransform_ = nullptr;
  zu::sg::zuTransformPiece* followerTransform_ = nullptr;
};

TEST_F(ConstraintPieceTest, ABehaviourNamedConstraintAtOrderOneThousandWithTwoHooks) {
  zuGrab<tov::zuConstraintPiece> piece(new tov::zuConstraintPiece);
  EXPECT_STREQ(piece->name().str(), "constraint");
  EXPECT_EQ(piece->executionOrder(), 1000);
  EXPECT_STREQ(piece->getTypeInfo()->name(), "ConstraintPiece");
  EXPECT_EQ(piece->getTypeInfo()->base(), zu::amf::zuBehavior::getTypeInfoStatic());
  EXPECT_TRUE(zu::sg::zuIsKindOf(piece.get(), zu::amf::zuBehavior::getTypeInfoStatic()));
  EXPECT_TRUE(piece->hasOnLateUpdate());
  EXPECT_FALSE(piece->hasOnStart() || piece->hasOnUpdate() || piece->hasOnPostRender() || piece->hasOnPostDraw());
  EXPECT_EQ(piece->targetNode(), nullptr);
  EXPECT_TRUE(piece->keepScale());
  EXPECT_EQ(piece->offset(), zuMatrix::identity());
  const zu::sg::zuPropertyDescriptor* d = piece->findPropertyDescription(zuKey("attachTo"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, zu::sg::zuPropertyType::STRING);
  EXPECT_STREQ(d->label.str(), "アタッチ先");
  EXPECT_TRUE(d->flags & zu::sg::zuPropertyFlags::HIDDEN);
  EXPECT_TRUE((d->flags & zu::sg::zuPropertyFlags::READABLE) && (d->flags & zu::sg::zuPropertyFlags::WRITABLE));
}

TEST_F(ConstraintPieceTest, TheFollowerTakesTheOffsetTimesTheTargetsWorldMatrix) {
  struct Case {
    const char* what;
    zuMatrix offset;
    float x, y, z;   // the follower's translation
  };
  // The target sits at (1, 2, 3), scaled by 2: an offset's translation is scaled with it.
  targetTransform_->setWorldMatrix(constraintTestPlace(1, 2, 3, 2));
  const Case cases[] = {
      {"no offset", zuMatrix::identity(), 1, 2, 3},
      {"one up", constraintTestPlace(0, 1, 0), 1, 4, 3},
      {"halved", constraintTestPlace(0, 0, 0, 0.5f), 1, 2, 3},
  };
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    piece->attachToNode(target_, c.offset);
    piece->follow();
    const zuMatrix& w = followerTransform_->worldMatrix();
    EXPECT_FLOAT_EQ(w.at(3, 0), c.x);
    EXPECT_FLOAT_EQ(w.at(3, 1), c.y);
    EXPECT_FLOAT_EQ(w.at(3, 2), c.z);
    EXPECT_FLOAT_EQ(w.at(0, 0), 2.0f * c.offset.at(0, 0));   // keep-scale is on for node targets
    EXPECT_EQ(piece->targetNode(), target_);
  }
}

TEST_F(ConstraintPieceTest, AnActorOnTheFollowerTakesTheMatrix) {
  zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
  actor->setOwner(follower_);
  targetTransform_->setWorldMatrix(constraintTestPlace(4, 5, 6));
  tov::zuConstraintPiece::findOrCreate(follower_)->attachToNode(target_, zuMatrix::identity());
  tov::zuConstraintPiece::find(follower_)->follow();
  EXPECT_EQ(actor->worldMatrix(), constraintTestPlace(4, 5, 6));
  EXPECT_EQ(followerTransform_->worldMatrix(), constraintTestPlace(4, 5, 6));
}

TEST_F(ConstraintPieceTest, MissingTargetsEndInAResetAndTheFollowerKeepsItsPlace) {
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  targetTransform_->setWorldMatrix(constraintTestPlace(7, 0, 0));
  piece->attachToNode(target_, constraintTestPlace(0, 1, 0));
  piece->follow();
  // The target leaves the graph: the next step detaches and leaves the follower where it was.
  zuGrab<zu::sg::zuNode> gone(target_);
  target_->setParent(nullptr);
  targetTransform_->setWorldMatrix(constraintTestPlace(9, 9, 9));
  piece->follow();
  EXPECT_EQ(piece->targetNode(), nullptr);
  EXPECT_EQ(piece->offset(), zuMatrix::identity());
  EXPECT_EQ(followerTransform_->worldMatrix(), constraintTestPlace(7, 1, 0));
  EXPECT_EQ(gone->referenceCount(), 1);   // the piece let it go
  // Without a target nothing moves.
  piece->follow();
  EXPECT_EQ(followerTransform_->worldMatrix(), constraintTestPlace(7, 1, 0));
  // A node without actor or transform is left alone; an unowned piece does nothing at all.
  zu::sg::zuNode* bare = sgChild(top_.get(), "bare");
  tov::zuConstraintPiece* bareOne = tov::zuConstraintPiece::findOrCreate(bare);
  bareOne->attachToNode(follower_, zuMatrix::identity());
  bareOne->follow();
  EXPECT_EQ(bareOne->targetNode(), follower_);
  zuGrab<tov::zuConstraintPiece> unowned(new tov::zuConstraintPiece);
  unowned->attachToNode(target_, zuMatrix::identity());
  unowned->follow();
  EXPECT_EQ(unowned->targetNode(), target_);
  unowned->reset();
}

TEST_F(ConstraintPieceTest, AttachToReadsTheTargetsAbsolutePath) {
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  auto write = [](zu::sg::zuMatter* m, const char* text) {
    return m->setProperty(zuKey("attachTo"), zuPackVar::fromWriter([text](zuPackWriter& w) { w.writeString(text); }));
  };
  auto read = [](zu::sg::zuMatter* m) { return std::string(m->getProperty(zuKey("attachTo")).toString("?")); };
  EXPECT_EQ(read(piece), "");
  struct Case {
    const char* written;
    const char* read;
  };
  for (const Case& c : {Case{"target", "/target"}, Case{"/follower", "/follower"}, Case{"nowhere", ""}}) {
    SCOPED_TRACE(c.written);
    EXPECT_TRUE(write(piece, c.written));
    EXPECT_EQ(read(piece), c.read);
  }
  // The path is looked up from the top of the owner's tree; without an owner the write changes nothing.
  write(piece, "target");
  targetTransform_->setWorldMatrix(constraintTestPlace(3, 0, 0));
  piece->follow();
  EXPECT_EQ(followerTransform_->worldMatrix(), constraintTestPlace(3, 0, 0));
  zuGrab<tov::zuConstraintPiece> unowned(new tov::zuConstraintPiece);
  write(unowned.get(), "target");
  EXPECT_EQ(read(unowned.get()), "");
}

TEST_F(ConstraintPieceTest, OnePiecePerNodeHeldByTheNode) {
  EXPECT_EQ(tov::zuConstraintPiece::find(follower_), nullptr);
  tov::zuConstraintPiece::remove(follower_);   // nothing to remove
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(tov::zuConstraintPiece::findOrCreate(follower_), piece);
  EXPECT_EQ(piece->owner(), follower_);
  EXPECT_EQ(piece->referenceCount(), 1);
  piece->attachToNode(target_, zuMatrix::identity());
  const int32_t held = target_->referenceCount();
  // Taking it off the node ends it, which lets the target go.
  tov::zuConstraintPiece::remove(follower_);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower_), nullptr);
  EXPECT_EQ(target_->referenceCount(), held - 1);
  EXPECT_EQ(tov::zuConstraintPiece::findOrCreate(nullptr), nullptr);
}

TEST_F(ConstraintPieceTest, DestroyingThePieceResetsIt) {
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  zuGrab<tov::zuConstraintPiece> keep(piece);
  piece->attachToNode(target_, constraintTestPlace(0, 1, 0));
  const int32_t held = target_->referenceCount();
  piece->destroy();
  EXPECT_EQ(piece->owner(), nullptr);
  EXPECT_EQ(piece->targetNode(), nullptr);
  EXPECT_EQ(piece->offset(), zuMatrix::identity());
  EXPECT_EQ(target_->referenceCount(), held - 1);
}

TEST_F(ConstraintPieceTest, HostAddressesAreResolvedThroughTheLiveRegistry) {
  int notAMatter = 0;
  zuGrab<zu::sg::zuTransformPiece> piece = zu::sg::zuTransformPiece::create();   // live, but no node
  struct Case {
    const char* what;
    const void* address;
    tovStatus status;
  };
  const Case cases[] = {
      {"no address", nullptr, tovERROR_INVALID_ARGS},
      {"no matter", &notAMatter, tovERROR_INVALID_DATA},
      {"a piece", static_cast<zu::sg::zuMatter*>(piece.get()), tovERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tov::tovConstraintAttachToNode(follower_, c.address, zuMatrix::identity()), c.status);
    EXPECT_EQ(tov::zuConstraintPiece::find(follower_), nullptr);   // nothing made
  }
  const void* target = static_cast<zu::sg::zuMatter*>(target_);
  EXPECT_EQ(tov::tovConstraintAttachToNode(nullptr, target, zuMatrix::identity()), tovERROR_INVALID_ARGS);
  ASSERT_EQ(tov::tovConstraintAttachToNode(follower_, target, constraintTestPlace(0, 0, 1)), tovSUCCESS);
  ASSERT_NE(tov::zuConstraintPiece::find(follower_), nullptr);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower_)->targetNode(), target_);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower_)->offset(), constraintTestPlace(0, 0, 1));
}

// ---- actor elements ------------------------------------------------------------------------------

// An empty actor under the top node with the element "hand" one unit up from its own node "hand".
class ConstraintOnElements : public ConstraintPieceTest {
protected:
  void SetUp() override {
    ConstraintPieceTest::SetUp();
    zu::amf::zuActorPiece::ElementRecord hand;
    hand.name = zuInternedString("hand");
    hand.offset[1] = 1.0f;
    actorNode_ = zu::amf::zuActorPiece::createEmptyActorNode("actor", &hand, 1);
    actorNode_->setParent(top_.get());
    actor_ = actorNode_->getPiece<zu::amf::zuActorPiece>();
  }
  zuGrab<zu::sg::zuNode> actorNode_;
  zu::amf::zuActorPiece* actor_ = nullptr;
};

TEST_F(ConstraintOnElements, TheFollowerTakesTheElementsMatrixWithOrWithoutItsScale) {
  actor_->setWorldMatrix(constraintTestPlace(5, 0, 0, 2));
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  for (bool keepScale : {true, false}) {
    SCOPED_TRACE(keepScale);
    piece->attachToElement(actor_, "hand", keepScale);
    EXPECT_EQ(piece->keepScale(), keepScale);
    piece->follow();
    const zuMatrix& w = followerTransform_->worldMatrix();
    EXPECT_FLOAT_EQ(w.at(3, 0), 5.0f);   // the element's offset is scaled with the actor
    EXPECT_FLOAT_EQ(w.at(3, 1), 2.0f);
    for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(w.at(row, row), keepScale ? 2.0f : 1.0f);
  }
  // A flattened basis row has no direction to keep: it stays as it is instead of becoming NaN.
  actor_->setWorldMatrix(constraintTestPlace(5, 0, 0, 0));
  piece->attachToElement(actor_, "hand", false);
  piece->follow();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(followerTransform_->worldMatrix().at(row, row), 0.0f);
  // An attach to a node sets the flag back.
  piece->attachToNode(target_, zuMatrix::identity());
  EXPECT_TRUE(piece->keepScale());
  EXPECT_EQ(piece->targetActor(), nullptr);
}

TEST_F(ConstraintOnElements, AnEmptyElementNameFollowsNothing) {
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(follower_);
  followerTransform_->setWorldMatrix(constraintTestPlace(1, 1, 1));
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    piece->attachToElement(actor_, name, true);
    EXPECT_FALSE(piece->element());
    piece->follow();
    EXPECT_EQ(piece->targetActor(), nullptr);   // reset
    EXPECT_EQ(followerTransform_->worldMatrix(), constraintTestPlace(1, 1, 1));
  }
}

TEST_F(ConstraintOnElements, AnActorFollowingItsOwnElementMovesByItEveryStep) {
  tov::zuConstraintPiece* piece = tov::zuConstraintPiece::findOrCreate(actorNode_.get());
  piece->attachToElement(actor_, "hand", true);
  for (int step = 1; step <= 3; ++step) {
    piece->follow();
    EXPECT_FLOAT_EQ(actor_->worldMatrix().at(3, 1), float(step));
  }
}

TEST_F(ConstraintOnElements, ActorAddressesAreResolvedThroughTheLiveRegistry) {
  int notAMatter = 0;
  struct Case {
    const char* what;
    const void* address;
    tovStatus status;
  };
  const Case cases[] = {
      {"no address", nullptr, tovERROR_INVALID_ARGS},
      {"no matter", &notAMatter, tovERROR_INVALID_DATA},
      {"a node", static_cast<zu::sg::zuMatter*>(actorNode_.get()), tovERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tov::tovConstraintAttachToElement(follower_, c.address, "hand", false), c.status);
    EXPECT_EQ(tov::zuConstraintPiece::find(follower_), nullptr);
  }
  ASSERT_EQ(tov::tovConstraintAttachToElement(follower_, static_cast<zu::sg::zuMatter*>(actor_), "hand", false),
            tovSUCCESS);
  const tov::zuConstraintPiece* piece = tov::zuConstraintPiece::find(follower_);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->targetActor(), actor_);
  EXPECT_STREQ(piece->element().str(), "hand");
  EXPECT_FALSE(piece->keepScale());
}

// ---- in the frame ---------------------------------------------------------------------------------

// A host behaviour moves the target in its update; in the late update, after the constraint (1000)
// and before the host's own late hook (order 0), the follower already stands where the target is.
class ConstraintInTheFrame : public tovtest::RuntimeTest {};

TEST_F(ConstraintInTheFrame, TheFollowerStandsWhereTheHostMovedTheTarget) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  in->m.targetFramerate.store(0);
  tov::Instance* instance = tov::Instance::castTo(in);
  auto engineNode = [](tov::Node* n) { return static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(n)); };
  auto place = [&engineNode](tov::Node* n) {
    zuGrab<zu::sg::zuTransformPiece> t = zu::sg::zuTransformPiece::create();
    t->setOwner(engineNode(n));
    return t.get();
  };
  std::atomic<int> moves{0}, checked{0}, behind{0};
  {
    tovFrameLockGuard frame(in);
    tov::Node* target = tov::Node::createEmptyNode(instance, nullptr);
    target->setName("target");
    zu::sg::zuTransformPiece* targetPlace = place(target);
    tov::Node* follower = tov::Node::createEmptyNode(instance, nullptr);
    follower->setName("follower");
    zu::sg::zuTransformPiece* followerPlace = place(follower);
    ASSERT_EQ(tov::tovConstraintAttachToNode(engineNode(follower), target, zuMatrix::identity()), tovSUCCESS);
    tov::Behavior* mover = tov::Behavior::createBehavior(instance, nullptr, target, "mover");
    mover->onUpdate().connect([&moves, targetPlace] { targetPlace->setLocalMatrix(constraintTestPlace(float(++moves), 0, 0)); });
    tov::Behavior* checker = tov::Behavior::createBehavior(instance, nullptr, follower, "checker");
    checker->onLateUpdate().connect([&checked, &behind, &moves, followerPlace] {
      if (followerPlace->worldMatrix().at(3, 0) != float(moves.load())) ++behind;
      ++checked;
    });
  }
  EXPECT_TRUE(tovtest::waitFor([&] { return checked.load() >= 5; }));
  tovDestroyInstance(in);
  EXPECT_GE(moves.load(), 5);
  EXPECT_EQ(behind.load(), 0);
}

}  // namespace
