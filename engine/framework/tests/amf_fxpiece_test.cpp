// Effect pieces in both engine builds. No effects kit runs in either (the game's build, TOV_RODUVA,
// never has one), so a load with the no-effect switch off makes nothing, and with it on makes the
// "effect" node without an instance: commands are accepted and do nothing, queries give the defaults.
// Then what needs no instance: the late step killing finished effects (through the scene-graph piece's
// effect list), attach by joint name, the bound actors and their element-ID matrices, the matrix and
// visibility the late step would hand an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuFXPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

// An effect file in a workspace of its own (only its presence counts here), and the no-effect switch
// put back afterwards.
class FXPieceTest : public ::testing::Test {
protected:
  void SetUp() override { workspace_.write("vfx/spark.vfxb", "spark"); }
  void TearDown() override { zuFXPiece::setNoEffect(false); }

  // With the switch on: a node and its effect piece.
  zuGrab<zuNode> loadSpark(zuFXPiece** piece = nullptr) {
    zuFXPiece::setNoEffect(true);
    zuGrab<zuNode> node = zuFXPiece::loadFromFile("ws://vfx/spark.vfxb", 1, 2);
    if (piece) *piece = node ? node->getPiece<zuFXPiece>() : nullptr;
    return node;
  }

  TempWorkspace workspace_;
};

zuMatrix fxTranslation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

void expectFxMatrixNear(const zuMatrix& expected, const float* actual) {
  ASSERT_NE(actual, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected.m[i], 1e-4f) << "element " << i;
}

// ---- loading ----

TEST_F(FXPieceTest, LoadsMakeANodeOnlyForAFileAndOnlyWithTheSwitchOn) {
  const struct Row {
    const char* what;
    const char* path;
    bool noEffect;
    bool node;
    int missingWarnings;
  } rows[] = {
      {"a missing file", "ws://vfx/none.vfxb", true, false, 1},
      {"a missing file, switch off", "ws://vfx/none.vfxb", false, false, 1},
      {"no kit to make an instance", "ws://vfx/spark.vfxb", false, false, 0},
      {"the switch on", "ws://vfx/spark.vfxb", true, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CapturedLog log;
    zuFXPiece::setNoEffect(r.noEffect);
    zuGrab<zuNode> node = zuFXPiece::loadFromFile(r.path, 0, 0);
    EXPECT_EQ(node != nullptr, r.node);
    EXPECT_EQ(log.count(zuLOG_WARN, std::string("エフェクトファイル<") + r.path + ">がありません"), r.missingWarnings);
    // Nothing else is said, whatever came of it.
    EXPECT_EQ(log.startingWith("").size(), size_t(r.missingWarnings));
  }
}

TEST_F(FXPieceTest, TheNodeIsNamedEffectWithItsTransformFirstAndTheEffectSecond) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->name().str(), "effect");
  EXPECT_EQ(node->parent(), nullptr);
  ASSERT_NE(node->firstPiece(), nullptr);
  EXPECT_NE(zu::sg::zuMatter::cast<zuTransformPiece>(node->firstPiece()), nullptr);
  ASSERT_NE(node->firstPiece()->next(), nullptr);
  EXPECT_EQ(node->firstPiece()->next(), piece);
  EXPECT_EQ(node->firstPiece()->next()->next(), nullptr);
  EXPECT_STREQ(piece->name().str(), "effect");
  EXPECT_STREQ(piece->filename().str(), "ws://vfx/spark.vfxb");
  EXPECT_EQ(piece->instance(), nullptr);
  // Found by its class name, as the timeline's loader looks effect pieces up.
  EXPECT_EQ(node->getPieceByType(zuKey("FXPiece")), piece);
  node->destroy();
}

// The switch counts when a load is made: turning it off later gives the node no instance.
TEST_F(FXPieceTest, TheSwitchCountsOnlyForTheLoadsMadeWhileItIsOn) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  zuFXPiece::setNoEffect(false);
  EXPECT_FALSE(zuFXPiece::isNoEffect());
  EXPECT_EQ(piece->instance(), nullptr);
  EXPECT_FALSE(zuFXPiece::loadFromFile("ws://vfx/spark.vfxb", 0, 0));
  node->destroy();
}

// The path is compared as the engine normalises it ('\\' taken as '/') and lower-cased.
TEST_F(FXPieceTest, EffectsUnderAUiFolderAreMarked) {
  const struct Row {
    const char* file;
    const char* path;
    bool ui;
  } rows[] = {
      {"ui/button.vfxb", "ws://ui/button.vfxb", true},
      {"menu/UI/flash.vfxb", "ws://menu/UI/flash.vfxb", true},
      {"menu/ui/glow.vfxb", "ws://menu\\ui\\glow.vfxb", true},
      {"gui/halo.vfxb", "ws://gui/halo.vfxb", false},
      {"vfx/ui.vfxb", "ws://vfx/ui.vfxb", false},
  };
  zuFXPiece::setNoEffect(true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    workspace_.write(r.file, "x");
    zuGrab<zuNode> node = zuFXPiece::loadFromFile(r.path, 0, 0);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getPiece<zuFXPiece>()->isUiEffect(), r.ui);
    node->destroy();
  }
}

// ---- without an instance ----

TEST_F(FXPieceTest, WithoutAnInstanceCommandsDoNothingAndQueriesGiveTheDefaults) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  const float red[4] = {1, 0, 0, 1};
  piece->play(true, false, 2.0f);
  piece->setDrawLayer(3);
  piece->setMask(0x0F);
  piece->setTimeScale(0.5f);
  piece->setVisibility(true);
  piece->setModulateColor(red);
  piece->frameSkip(2);
  piece->kickTrigger(1);
  EXPECT_FALSE(piece->isPlaying());
  EXPECT_FALSE(piece->getVisibility());
  EXPECT_EQ(piece->getDrawLayer(), -1);
  EXPECT_EQ(piece->getMask(), 0);
  EXPECT_EQ(piece->getTimeScale(), 1.0f);
  piece->stop(false);
  piece->stop(true);
  EXPECT_FALSE(piece->isPlaying());
  node->destroy();
}

// ---- the late step through the scene ----

// Played with destroy-when-finished, an effect without instance has finished at once: the next late
// step destroys its node (also below an inactive node, and after a stop), and the scene's effect list
// loses it without a rebuild; one played to stay is kept and stepped every frame.
TEST_F(FXPieceTest, FinishedEffectsPlayedToGoDestroyTheirNodeAtTheNextLateStep) {
  zu::amf::zuSceneManager scene;
  zuGrab<zuNode> holder = zuNode::create();
  holder->setActive(false);
  scene.addNode(holder.get());
  zuFXPiece *kept = nullptr, *played = nullptr, *hidden = nullptr, *stopped = nullptr;
  zuGrab<zuNode> keptNode = loadSpark(&kept), playedNode = loadSpark(&played);
  zuGrab<zuNode> hiddenNode = loadSpark(&hidden), stoppedNode = loadSpark(&stopped);
  for (zuNode* n : {keptNode.get(), playedNode.get(), stoppedNode.get()}) scene.addNode(n);
  hiddenNode->setParent(holder.get());
  kept->play(true, false, 1.0f);
  played->play(true, true, 1.0f);
  hidden->play(true, true, 1.0f);
  stopped->play(true, true, 1.0f);
  stopped->stop(true);

  zu::amf::zuSceneStatistics before;
  scene.getStatistics(&before);
  EXPECT_EQ(before.effects, 4);
  scene.update(2000);
  scene.lateUpdate();
  for (zuNode* gone : {playedNode.get(), hiddenNode.get(), stoppedNode.get()}) {
    EXPECT_EQ(gone->parent(), nullptr);
    EXPECT_EQ(gone->firstPiece(), nullptr);
  }
  EXPECT_EQ(keptNode->parent(), scene.getRoot());
  EXPECT_EQ(kept->owner(), keptNode.get());
  zu::amf::zuSceneStatistics after;
  scene.getStatistics(&after);
  EXPECT_EQ(after.effects, 1);
  EXPECT_EQ(after.nodes, before.nodes - 3);
  scene.lateUpdate();
  EXPECT_EQ(kept->owner(), keptNode.get());
}

TEST_F(FXPieceTest, KillDestroysTheNodeOrThePieceAlone) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  zuGrab<zuFXPiece> held(piece);
  piece->kill();
  EXPECT_EQ(node->firstPiece(), nullptr);
  EXPECT_EQ(held->owner(), nullptr);

  // Called directly, the late step of a finished effect outlives the kill of the node that held it.
  zuFXPiece* direct = nullptr;
  zuGrab<zuNode> directNode = loadSpark(&direct);
  direct->play(false, true, 1.0f);
  direct->lateUpdate();
  EXPECT_EQ(directNode->firstPiece(), nullptr);

  // A piece of no node: its own teardown, which lets the bound actor go.
  zuGrab<zuActorPiece> actor = zuActorPiece::create();
  zuGrab<zuFXPiece> loose = zuFXPiece::create();
  loose->setBindActor(actor.get(), zuFXPiece::kSender);
  const int32_t counted = actor->referenceCount();
  loose->kill();
  EXPECT_EQ(actor->referenceCount(), counted - 1);
}

// ---- placement and visibility ----

TEST_F(FXPieceTest, TheNodesTransformPlacesTheEffect) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  zuGrab<zuNode> parent = zuTransformPiece::createTransformNode();
  parent->getPiece<zuTransformPiece>()->setLocalMatrix(fxTranslation(0, 10, 0));
  node->setParent(parent.get());
  piece->setWorldMatrix(fxTranslation(1, 12, 3));
  EXPECT_EQ(piece->worldMatrix(), fxTranslation(1, 12, 3));
  EXPECT_EQ(node->getPiece<zuTransformPiece>()->localMatrix(), fxTranslation(1, 2, 3));
  EXPECT_EQ(piece->placement(), fxTranslation(1, 12, 3));

  // Without a node: the identity, and writes go nowhere.
  zuGrab<zuFXPiece> loose = zuFXPiece::create();
  loose->setWorldMatrix(fxTranslation(5, 5, 5));
  EXPECT_EQ(loose->worldMatrix(), zuMatrix::identity());
  parent->destroy();
}

TEST_F(FXPieceTest, AnEffectIsShownOnlyWhileItsNodeAndEveryAncestorAreActiveAndShown) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  zuGrab<zuNode> grand = zuNode::create(), parent = zuNode::create();
  parent->setParent(grand.get());
  node->setParent(parent.get());
  const struct Row {
    const char* what;
    zuNode* node;
    bool active;
    bool visible;
  } rows[] = {
      {"the node inactive", node.get(), false, true},
      {"the node hidden", node.get(), true, false},
      {"the parent inactive", parent.get(), false, true},
      {"the grand-parent hidden", grand.get(), true, false},
  };
  EXPECT_TRUE(piece->shownInScene());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.node->setActive(r.active);
    r.node->setVisible(r.visible);
    EXPECT_FALSE(piece->shownInScene());
    r.node->setActive(true);
    r.node->setVisible(true);
    EXPECT_TRUE(piece->shownInScene());
  }
  EXPECT_FALSE(zuFXPiece::create()->shownInScene());
  grand->destroy();
}

class FXPieceActorTest : public FXPieceTest {
protected:
  void SetUp() override {
    FXPieceTest::SetUp();
    ASSERT_TRUE(actors_.start());
    actorNode_ = actors_.actorNode("skinned_bar.scn", &actor_);
    actorNode_->getPiece<zuTransformPiece>()->setLocalMatrix(fxTranslation(0, 0, 5));
    actorNode_->getPiece<zuTransformPiece>()->updateHierarchy();
    actor_->updateHierarchyNodeTransforms();
    bone1_ = actor_->findJoint("bone1");
    ASSERT_NE(bone1_, nullptr);
  }
  void TearDown() override {
    actors_.stop();
    FXPieceTest::TearDown();
  }

  amf::testing::ActorScene actors_;
  zuNode* actorNode_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  zuJointPiece* bone1_ = nullptr;
};

TEST_F(FXPieceActorTest, AttachedToAJointTheEffectFollowsItUntilDetached) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  piece->setWorldMatrix(fxTranslation(7, 0, 0));
  EXPECT_TRUE(piece->attach(actorNode_, "bone1"));
  EXPECT_EQ(piece->attachTarget(), bone1_);
  EXPECT_EQ(piece->placement(), bone1_->worldMatrix());
  EXPECT_NE(piece->placement(), fxTranslation(7, 0, 0));
  // No match keeps the joint it follows.
  EXPECT_FALSE(piece->attach(actorNode_, "bone9"));
  EXPECT_EQ(piece->attachTarget(), bone1_);
  piece->detach();
  EXPECT_EQ(piece->attachTarget(), nullptr);
  EXPECT_EQ(piece->placement(), fxTranslation(7, 0, 0));
  node->destroy();
}

// Names are compared byte for byte (no case folding), the given node itself is not searched, and a
// node without a name answers a null or empty name only.
TEST_F(FXPieceTest, AttachMatchesJointNodesByTheirExactName) {
  zuGrab<zuNode> top = zuNode::create(), named = zuNode::create(), unnamed = zuNode::create(), plain = zuNode::create();
  top->setName(zuInternedString("Hand"));
  named->setName(zuInternedString("Hand"));
  unnamed->setName(zuInternedString());
  plain->setName(zuInternedString("Foot"));
  for (zuNode* n : {top.get(), named.get(), unnamed.get()}) zuGrab<zuJointPiece>(new zuJointPiece())->setOwner(n);
  plain->setParent(top.get(), true);
  named->setParent(top.get(), true);
  unnamed->setParent(top.get(), true);
  const struct Row {
    const char* name;
    zuNode* found;
  } rows[] = {
      {"Hand", named.get()}, {"hand", nullptr}, {"Foot", nullptr},   // "Foot" holds no joint
      {"", unnamed.get()},   {nullptr, unnamed.get()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    zuGrab<zuFXPiece> piece = zuFXPiece::create();
    EXPECT_EQ(piece->attach(top.get(), r.name), r.found != nullptr);
    EXPECT_EQ(piece->attachTarget(), r.found ? r.found->getPiece<zuJointPiece>() : nullptr);
  }
  top->destroy();
}

// Each level's first node has a sibling still to visit: with 40 of those pending at once the walk
// neither stops nor raises an assertion (which throws in a debug-mode instance), and finds the joint
// at the bottom.
TEST_F(FXPieceTest, AttachBeyondThirtyTwoPendingSiblingsFindsWithoutAnAssertion) {
  zuGrab<zuNode> top = zuNode::create();
  zuNode* level = top.get();
  for (int depth = 0; depth < 40; ++depth) {
    zuGrab<zuNode> down = zuNode::create(), aside = zuNode::create();
    aside->setParent(level);
    down->setParent(level);   // at the head: visited first, "aside" waits
    level = down.get();
  }
  level->setName(zuInternedString("deep"));
  zuGrab<zuJointPiece>(new zuJointPiece())->setOwner(level);
  ReturningAssertions asserts;
  zuGrab<zuFXPiece> piece = zuFXPiece::create();
  EXPECT_TRUE(piece->attach(top.get(), "deep"));
  EXPECT_EQ(piece->attachTarget(), level->getPiece<zuJointPiece>());
  EXPECT_TRUE(asserts.failures.empty());
  top->destroy();
}

// An actor finds the effects below it by the CRC-32 of their piece names, depth first.
TEST_F(FXPieceActorTest, AnActorFindsTheEffectsBelowItByPieceName) {
  zuFXPiece *onBone = nullptr, *renamed = nullptr, *outside = nullptr;
  zuGrab<zuNode> a = loadSpark(&onBone), b = loadSpark(&renamed), c = loadSpark(&outside);
  a->setParent(bone1_->owner());
  b->setParent(actorNode_, true);
  renamed->setName(zuInternedString("trail"));
  outside->setName(zuInternedString("halo"));
  EXPECT_EQ(actor_->findEffect(zuKey("effect")), onBone);
  EXPECT_EQ(actor_->findEffect(zuKey("trail")), renamed);
  EXPECT_EQ(actor_->findEffect(zuKey("halo")), nullptr);
  EXPECT_EQ(zuActorPiece::create()->findEffect(zuKey("effect")), nullptr);
  for (zuNode* n : {a.get(), b.get(), c.get()}) n->destroy();
}

// ---- bound actors ----

TEST_F(FXPieceActorTest, BindTargetsFillTheirSlotsAndOthersAreRefused) {
  zuGrab<zuActorPiece> other = zuActorPiece::create();
  zuGrab<zuNode> otherNode = zuTransformPiece::createTransformNode();
  other->setOwner(otherNode.get());
  const struct Row {
    const char* what;
    zuActorPiece* actor;
    int32_t target;
    bool accepted;
    zuActorPiece* sender;
    zuActorPiece* receiver;
  } rows[] = {
      {"sender", actor_, 0, true, actor_, nullptr},
      {"receiver", other.get(), 1, true, actor_, other.get()},
      {"both", other.get(), -1, true, other.get(), other.get()},
      {"target 2 refused", actor_, 2, false, other.get(), other.get()},
      {"target -2 refused", actor_, -2, false, other.get(), other.get()},
      {"null empties the receiver", nullptr, 1, true, other.get(), nullptr},
      {"null empties both", nullptr, -1, true, nullptr, nullptr},
  };
  zuGrab<zuFXPiece> piece = zuFXPiece::create();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CapturedLog log;
    EXPECT_EQ(piece->setBindActor(r.actor, r.target), r.accepted);
    EXPECT_EQ(piece->bindActor(0), r.sender);
    EXPECT_EQ(piece->bindActor(1), r.receiver);
    EXPECT_EQ(log.startingWith("<zuFXPiece::setBindActor()>").size(), r.accepted ? 0u : 1u);
  }
  EXPECT_EQ(piece->bindActor(2), nullptr);
  EXPECT_EQ(piece->bindActor(-1), nullptr);
  otherNode->destroy();
}

// An empty slot, or an actor no longer on a node, gives the actor nearest above the effect's node.
TEST_F(FXPieceActorTest, AnEmptyOrDetachedSlotFallsBackToTheActorAbove) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  zuGrab<zuActorPiece> loose = zuActorPiece::create();
  piece->setBindActor(loose.get(), zuFXPiece::kReceiver);
  EXPECT_EQ(piece->bindActor(zuFXPiece::kSender), nullptr);
  EXPECT_EQ(piece->bindActor(zuFXPiece::kReceiver), nullptr);
  node->setParent(bone1_->owner());
  EXPECT_EQ(piece->bindActor(zuFXPiece::kSender), actor_);
  EXPECT_EQ(piece->bindActor(zuFXPiece::kReceiver), actor_);
  node->destroy();
}

// The lit set's element "key" (from the model): rotated 0.5 about Y and lifted by 1 on its target
// "sun", under the sun's joint; one the actor adds at run time; a name the actor lacks gives the
// identity; without any actor there is no answer. Each kind answers in its own buffer, and another
// thread in its own.
TEST_F(FXPieceActorTest, SenderAndReceiverMatricesAreTheBoundActorsElementMatrices) {
  zuActorPiece* set = nullptr;
  zuNode* setNode = actors_.actorNode("lit_set.scn", &set);
  setNode->getPiece<zuTransformPiece>()->setLocalMatrix(fxTranslation(3, 0, 0));
  setNode->getPiece<zuTransformPiece>()->updateHierarchy();
  set->updateHierarchyNodeTransforms();
  zuJointPiece* sun = set->findJoint("sun");
  ASSERT_NE(sun, nullptr);
  zuGrab<zuFXPiece> piece = zuFXPiece::create();
  EXPECT_EQ(piece->senderMatrix("key"), nullptr);
  EXPECT_EQ(piece->receiverMatrix("key"), nullptr);
  EXPECT_TRUE(piece->hasSender());
  EXPECT_TRUE(piece->hasReceiver());

  piece->setBindActor(set, zuFXPiece::kBothTargets);
  zuMatrix turn = zuMatrix::identity();
  turn.at(0, 0) = turn.at(2, 2) = std::cos(0.5f);
  turn.at(0, 2) = -std::sin(0.5f);
  turn.at(2, 0) = std::sin(0.5f);
  const zuMatrix key = zuMatrixMultiply(zuMatrixMultiply(turn, fxTranslation(0, 1, 0)), sun->worldMatrix());
  const float* sender = piece->senderMatrix("key");
  const float* receiver = piece->receiverMatrix("none");
  expectFxMatrixNear(key, sender);
  expectFxMatrixNear(zuMatrix::identity(), receiver);
  EXPECT_NE(sender, receiver);
  const float* elsewhere = nullptr;
  std::thread([&] { elsewhere = piece->senderMatrix("none"); }).join();
  EXPECT_NE(elsewhere, sender);
  expectFxMatrixNear(key, sender);

  const float lift[3] = {0, 0, 4}, still[3] = {0, 0, 0};
  set->addElementID("top", "sun", lift, still);
  expectFxMatrixNear(zuMatrixMultiply(fxTranslation(0, 0, 4), sun->worldMatrix()), piece->receiverMatrix("top"));
}

TEST_F(FXPieceActorTest, TeardownLetsTheBoundActorsAndTheJointGo) {
  zuFXPiece* piece = nullptr;
  zuGrab<zuNode> node = loadSpark(&piece);
  ASSERT_TRUE(node);
  const int32_t actorCount = actor_->referenceCount(), jointCount = bone1_->referenceCount();
  piece->setBindActor(actor_, zuFXPiece::kBothTargets);
  ASSERT_TRUE(piece->attach(actorNode_, "bone1"));
  EXPECT_EQ(actor_->referenceCount(), actorCount + 2);
  EXPECT_EQ(bone1_->referenceCount(), jointCount + 1);
  node->destroy();
  EXPECT_EQ(actor_->referenceCount(), actorCount);
  EXPECT_EQ(bone1_->referenceCount(), jointCount);
}

}  // namespace
