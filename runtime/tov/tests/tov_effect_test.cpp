// Effects for the host. No effects kit runs in either build, so these rows run with "tov_noeffect"
// on (the no-effect switch of the effect pieces), which makes effect nodes without instances: the
// factory and its refusals, the defaults and the ignored commands of an effect without an instance,
// the trigger range, preload, attach to a joint below an actor or a cut-scene, attach to an actor's
// element and to a joint through the constraint, the bind slots, placement and kill, and the
// instance's effect-node creator (the one timeline tracks call). Addresses that are no live piece of
// their kind are refused (-98); null ones and missing nodes give -100. The class is the same in the
// TOV_RODUVA build less its draw-layer, time-scale and visibility calls, so the rows run in both
// test binaries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_constraintpiece.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/actor.h"
#include "zu/tov/cutscene.h"
#include "zu/tov/effect.h"
#include "zu/tov/instance.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuFXPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;

zuNode* effectApiNodeOf(tov::Node* n) { return static_cast<zuNode*>(reinterpret_cast<zuMatter*>(n)); }
template <class Host>
Host* effectApiHost(zuMatter* m) {
  return reinterpret_cast<Host*>(m);
}
tov::Matrix effectApiTranslation(float x, float y, float z) {
  return tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}
std::vector<float> effectApiFloats(const float* m) { return std::vector<float>(m, m + 16); }

zuNode* effectApiChild(zuNode* parent, const char* name) {
  zuGrab<zuNode> node = zuNode::create();
  if (name) node->setName(zuInternedString(name));
  node->setParent(parent, true);
  return node.get();
}
template <class Piece>
Piece* effectApiAdd(zuNode* node) {
  zuGrab<Piece> piece(new Piece());
  piece->setOwner(node, true);
  return piece.get();
}

// A workspace with an effect file, the switch on, and a small scene of the row's own (not the
// instance's): an actor node "hero" with joints hips > hand, a cut-scene node with a joint "prop",
// and the effect under a holder node.
class EffectApi : public tovtest::RunningInstanceTest {
protected:
  void SetUp() override {
    RunningInstanceTest::SetUp();
    std::filesystem::create_directories(workspace_ / "vfx");
    std::ofstream(workspace_ / "vfx" / "spark.vfxb") << "spark";
    zuFXPiece::setNoEffect(true);
    holder_ = zuNode::create();
    zuNode* heroNode = effectApiChild(holder_.get(), "hero");
    effectApiAdd<zu::sg::zuTransformPiece>(heroNode);
    hero_ = effectApiAdd<zuActorPiece>(heroNode);
    zuNode* hips = effectApiChild(heroNode, "hips");
    hips_ = effectApiAdd<zuJointPiece>(hips);
    hand_ = effectApiAdd<zuJointPiece>(effectApiChild(hips, "hand"));
    zuNode* cutNode = effectApiChild(holder_.get(), "cutscene");
    cutScene_ = effectApiAdd<zu::cs::zuCutScenePiece>(cutNode);
    prop_ = effectApiAdd<zuJointPiece>(effectApiChild(cutNode, "prop"));

    effectNode_ = tov::Effect::loadFromFile("ws://vfx/spark.vfxb", 1, 2);
    ASSERT_TRUE(effectNode_);
    effectApiNodeOf(effectNode_.get())->setParent(holder_.get(), true);
    piece_ = effectApiNodeOf(effectNode_.get())->getPiece<zuFXPiece>();
    ASSERT_NE(piece_, nullptr);
    effect_ = effectApiHost<tov::Effect>(piece_);
  }
  void TearDown() override {
    effectNode_.reset();
    if (holder_) holder_->destroy();
    holder_.reset();
    zuFXPiece::setNoEffect(false);
    RunningInstanceTest::TearDown();
  }

  tov::Actor2* hero() { return effectApiHost<tov::Actor2>(hero_); }

  zuGrab<zuNode> holder_;
  zuActorPiece* hero_ = nullptr;
  zuJointPiece* hips_ = nullptr;
  zuJointPiece* hand_ = nullptr;
  zu::cs::zuCutScenePiece* cutScene_ = nullptr;
  zuJointPiece* prop_ = nullptr;
  zuGrab<tov::Node> effectNode_;
  zuFXPiece* piece_ = nullptr;
  tov::Effect* effect_ = nullptr;
};

alignas(16) char effectApiNotAPiece[256] = {};

TEST_F(EffectApi, TheFactoryMakesANodeOutsideTheSceneOnlyWithTheSwitchOn) {
  const struct Row {
    const char* what;
    const char* path;
    bool noEffect;
    bool made;
  } rows[] = {
      {"no kit to make an instance", "ws://vfx/spark.vfxb", false, false},
      {"the switch on", "ws://vfx/spark.vfxb", true, true},
      {"no such file", "ws://vfx/none.vfxb", true, false},
      {"no path", nullptr, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    zuFXPiece::setNoEffect(r.noEffect);
    zuGrab<tov::Node> node = tov::Effect::loadFromFile(r.path, 3, 4);
    ASSERT_EQ(bool(node), r.made);
    if (!node) continue;
    zuNode* made = effectApiNodeOf(node.get());
    EXPECT_STREQ(made->name().str(), "effect");
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(made->referenceCount(), 1);
    zuFXPiece* piece = made->getPiece<zuFXPiece>();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->instance(), nullptr);
    EXPECT_STREQ(effectApiHost<tov::Effect>(piece)->filename(), "ws://vfx/spark.vfxb");
  }
}

TEST_F(EffectApi, WithoutAnInstanceCommandsAreTakenAndGettersGiveTheDefaults) {
  // The sound procedure is not kept: nothing here ever calls it.
  static std::atomic<int> soundCalls{0};
  tovSetEffectPlaySoundProc([](const char*, int32_t, const float*) { ++soundCalls; });
  effect_->play(true, true, 2.0f);
  EXPECT_TRUE(piece_->destroyWhenFinished());
  EXPECT_FALSE(effect_->isPlaying());
  effect_->setMask(5);
  EXPECT_EQ(effect_->getMask(), 0);
  effect_->frameSkip(3);
  effect_->setModulateColor(zuVector{0.5f, 0.25f, 1.0f, 0.0f});
  effect_->kickTrigger(1);
#ifndef TOV_RODUVA
  effect_->setDrawLayer(4);
  EXPECT_EQ(effect_->getDrawLayer(), -1);
  effect_->setTimeScale(0.5f);
  EXPECT_EQ(effect_->getTimeScale(), 1.0f);
  effect_->setVisibility(true);
  EXPECT_FALSE(effect_->getVisibility());
#endif
  effect_->stop(true);
  EXPECT_FALSE(effect_->isPlaying());
  EXPECT_EQ(soundCalls.load(), 0);
  tovSetEffectPlaySoundProc(nullptr);
}

TEST_F(EffectApi, TriggersOutsideOneToThirtyTwoAreIgnoredWithAWarning) {
  const struct Row {
    int trigger;
    bool warned;
  } rows[] = {{0, true}, {-1, true}, {33, true}, {1000, true}, {1, false}, {32, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.trigger);
    CapturedLog log;
    effect_->kickTrigger(r.trigger);
    const std::string line = "<tov::Effect::kickTrigger()> トリガー(" + std::to_string(r.trigger) +
                             ")は1から32の範囲で指定してください <ws://vfx/spark.vfxb>";
    EXPECT_EQ(log.count(zuLOG_WARN, line), r.warned ? 1 : 0);
  }
}

TEST_F(EffectApi, PreloadSaysAtDebugLevelWhenThereIsNoFile) {
  CapturedLog log;
  tov::Effect::preload("ws://vfx/none.vfxb");
  tov::Effect::preload("ws://vfx/spark.vfxb");
  tov::Effect::preload(nullptr);
  tov::Effect::clearAllCache();
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<tov::Effect::preload(ws://vfx/none.vfxb)> file is not found."), 1);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<tov::Effect::preload()> file is not found."), 1);
  EXPECT_TRUE(log.startingWith("<tov::Effect::preload(ws://vfx/spark.vfxb)>").empty());
}

TEST_F(EffectApi, AttachFollowsANamedJointBelowAnActorOrACutScene) {
  EXPECT_EQ(effect_->attach(hero(), "hand"), tovSUCCESS);
  EXPECT_EQ(piece_->attachTarget(), hand_);
  EXPECT_EQ(hand_->referenceCount(), 2);   // its node's and the effect's
  // No joint of that name (the actor's own node is not looked at): -99, the joint kept.
  EXPECT_EQ(effect_->attach(hero(), "hero"), tovERROR_NOT_FOUND);
  EXPECT_EQ(piece_->attachTarget(), hand_);
  EXPECT_EQ(effect_->attach(hero(), "hips"), tovSUCCESS);
  EXPECT_EQ(piece_->attachTarget(), hips_);
  EXPECT_EQ(hand_->referenceCount(), 1);

  EXPECT_EQ(effect_->attach(effectApiHost<tov::CutScene2>(cutScene_), "prop"), tovSUCCESS);
  EXPECT_EQ(piece_->attachTarget(), prop_);
  effect_->detach();
  EXPECT_EQ(piece_->attachTarget(), nullptr);

  // Refused, nothing attached: null targets, addresses of no live actor or cut-scene (an actor is no
  // cut-scene), targets without a node.
  zuGrab<zuActorPiece> loneActor = zuActorPiece::create();
  zuGrab<zu::cs::zuCutScenePiece> loneCutScene = zu::cs::zuCutScenePiece::create();
  const struct Row {
    const char* what;
    tovStatus status, expected;
  } rows[] = {
      {"null actor", effect_->attach(static_cast<tov::Actor2*>(nullptr), "hand"), tovERROR_INVALID_ARGS},
      {"null cut-scene", effect_->attach(static_cast<tov::CutScene2*>(nullptr), "prop"), tovERROR_INVALID_ARGS},
      {"no actor there", effect_->attach(reinterpret_cast<tov::Actor2*>(effectApiNotAPiece), "hand"),
       tovERROR_INVALID_DATA},
      {"an actor for a cut-scene", effect_->attach(effectApiHost<tov::CutScene2>(hero_), "hand"), tovERROR_INVALID_DATA},
      {"an actor without a node", effect_->attach(effectApiHost<tov::Actor2>(loneActor.get()), "hand"),
       tovERROR_INVALID_ARGS},
      {"a cut-scene without a node", effect_->attach(effectApiHost<tov::CutScene2>(loneCutScene.get()), "prop"),
       tovERROR_INVALID_ARGS},
  };
  for (const Row& r : rows) EXPECT_EQ(r.status, r.expected) << r.what;
  EXPECT_EQ(piece_->attachTarget(), nullptr);
}

TEST_F(EffectApi, AttachToAnElementFollowsItKeepingScaleAndWithoutOneBindsTheActor) {
  const float offset[3] = {1, 2, 3};
  hero_->addElementID("muzzle", nullptr, offset, nullptr);
  hero()->setWorldMatrix(effectApiTranslation(10, 0, 0));
  zuNode* node = effectApiNodeOf(effectNode_.get());

  EXPECT_EQ(effect_->attachTo(hero(), "muzzle"), tovSUCCESS);
  tov::zuConstraintPiece* constraint = tov::zuConstraintPiece::find(node);
  ASSERT_NE(constraint, nullptr);
  EXPECT_EQ(constraint->targetActor(), hero_);
  EXPECT_STREQ(constraint->element().str(), "muzzle");
  EXPECT_TRUE(constraint->keepScale());
  constraint->follow();
  EXPECT_EQ(effectApiFloats(effect_->worldMatrix().m), effectApiFloats(hero_->getElementIDMatrix("muzzle").m));
  EXPECT_FLOAT_EQ(effect_->worldMatrix().m[12], 11.0f);

  // Refused and nothing changed: an address that is no live actor.
  EXPECT_EQ(effect_->attachTo(reinterpret_cast<tov::Actor2*>(effectApiNotAPiece), "muzzle"), tovERROR_INVALID_DATA);
  EXPECT_EQ(tov::zuConstraintPiece::find(node), constraint);
  EXPECT_EQ(constraint->targetActor(), hero_);

  // No element: the actor fills both bind slots and the follow stays.
  EXPECT_EQ(effect_->attachTo(hero(), nullptr), tovSUCCESS);
  EXPECT_EQ(piece_->bindActor(zuFXPiece::kSender), hero_);
  EXPECT_EQ(piece_->bindActor(zuFXPiece::kReceiver), hero_);
  EXPECT_EQ(tov::zuConstraintPiece::find(node), constraint);

  // A null actor with an element: the follow goes.
  EXPECT_EQ(effect_->attachTo(static_cast<tov::Actor2*>(nullptr), "muzzle"), tovSUCCESS);
  EXPECT_EQ(tov::zuConstraintPiece::find(node), nullptr);

  // An effect without a node has nothing to attach.
  zuGrab<zuFXPiece> loose = zuFXPiece::create();
  EXPECT_EQ(effectApiHost<tov::Effect>(loose.get())->attachTo(hero(), "muzzle"), tovERROR_INVALID_ARGS);
}

TEST_F(EffectApi, AttachToAJointFollowsItsNodeThroughTheOffset) {
  zuNode* node = effectApiNodeOf(effectNode_.get());
  const tov::Matrix offset = effectApiTranslation(0, 0.5f, 0);
  tov::Joint* hand = effectApiHost<tov::Joint>(hand_);
  EXPECT_EQ(effect_->attachTo(hand, offset), tovSUCCESS);
  tov::zuConstraintPiece* constraint = tov::zuConstraintPiece::find(node);
  ASSERT_NE(constraint, nullptr);
  EXPECT_EQ(constraint->targetNode(), hand_->owner());
  EXPECT_EQ(effectApiFloats(constraint->offset().m), effectApiFloats(offset.m));
  constraint->follow();
  // A joint without skeleton data stands at the identity: the effect sits at the offset.
  EXPECT_EQ(effectApiFloats(effect_->worldMatrix().m), effectApiFloats(offset.m));

  zuGrab<zuJointPiece> loneJoint(new zuJointPiece());
  EXPECT_EQ(effect_->attachTo(reinterpret_cast<tov::Joint*>(effectApiNotAPiece), offset), tovERROR_INVALID_DATA);
  EXPECT_EQ(effect_->attachTo(effectApiHost<tov::Joint>(hero_), offset), tovERROR_INVALID_DATA);   // no joint
  EXPECT_EQ(effect_->attachTo(effectApiHost<tov::Joint>(loneJoint.get()), offset), tovERROR_INVALID_ARGS);
  EXPECT_EQ(constraint->targetNode(), hand_->owner());

  EXPECT_EQ(effect_->attachTo(static_cast<tov::Joint*>(nullptr), offset), tovSUCCESS);
  EXPECT_EQ(tov::zuConstraintPiece::find(node), nullptr);
}

TEST_F(EffectApi, BindSlotsHoldLiveActorsAndRefuseOtherSlotsAndAddresses) {
  zuActorPiece* villain = effectApiAdd<zuActorPiece>(effectApiChild(holder_.get(), "villain"));
  tov::Actor2* villainHost = effectApiHost<tov::Actor2>(villain);
  const struct Row {
    const char* what;
    tov::Actor2* actor;
    tov::Effect::BindTarget slot;
    tovStatus status;
    zuActorPiece *sender, *receiver;
  } rows[] = {
      {"both", hero(), tov::Effect::BIND_BOTH, tovSUCCESS, hero_, hero_},
      {"the receiver", villainHost, tov::Effect::BIND_RECEIVER, tovSUCCESS, hero_, villain},
      {"another slot", villainHost, tov::Effect::BindTarget(2), tovERROR_INVALID_ARGS, hero_, villain},
      {"no live actor", reinterpret_cast<tov::Actor2*>(effectApiNotAPiece), tov::Effect::BIND_SENDER,
       tovERROR_INVALID_DATA, hero_, villain},
      {"the sender emptied", nullptr, tov::Effect::BIND_SENDER, tovSUCCESS, nullptr, villain},
      {"both emptied", nullptr, tov::Effect::BIND_BOTH, tovSUCCESS, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(effect_->setBindActor(r.actor, r.slot), r.status);
    EXPECT_EQ(piece_->bindActor(zuFXPiece::kSender), r.sender);
    EXPECT_EQ(piece_->bindActor(zuFXPiece::kReceiver), r.receiver);
  }
  EXPECT_EQ(villain->referenceCount(), 1);   // released when its slot emptied
}

TEST_F(EffectApi, PlacementFollowsTheNodesTransformAndKillTakesTheNodeAway) {
  effect_->setWorldMatrix(effectApiTranslation(1, 2, 3));
  EXPECT_EQ(effectApiFloats(effect_->worldMatrix().m), effectApiFloats(effectApiTranslation(1, 2, 3).m));
  zuGrab<zuFXPiece> loose = zuFXPiece::create();
  tov::Effect* alone = effectApiHost<tov::Effect>(loose.get());
  alone->setWorldMatrix(effectApiTranslation(1, 2, 3));
  EXPECT_EQ(effectApiFloats(alone->worldMatrix().m), effectApiFloats(effectApiTranslation(0, 0, 0).m));
  EXPECT_STREQ(alone->filename(), "");

  zuNode* node = effectApiNodeOf(effectNode_.get());
  ASSERT_EQ(node->parent(), holder_.get());
  effect_->kill();
  EXPECT_EQ(node->parent(), nullptr);
  EXPECT_EQ(node->getPiece<zuFXPiece>(), nullptr);
}

// ---- the instance's effect-node creator ----

TEST_F(EffectApi, TheInstanceMakesEffectNodesUnderTheSceneRootForTheCaller) {
  zuFXPiece::setNoEffect(false);
  EXPECT_EQ(in_->createEffectNode("ws://vfx/spark.vfxb", 1, 2), nullptr);   // no kit
  zuFXPiece::setNoEffect(true);
  EXPECT_EQ(in_->createEffectNode("ws://vfx/none.vfxb", 1, 2), nullptr);
  EXPECT_EQ(in_->createEffectNode(nullptr, 1, 2), nullptr);
  EXPECT_EQ(in_->createEffectNode("", 1, 2), nullptr);

  tovFrameLockGuard frame(in_);
  zuGrab<zuNode> made(in_->createEffectNode("ws://vfx/spark.vfxb", 1, 2));
  ASSERT_NE(made, nullptr);
  made->release();   // the creator's reference, now the grab's
  EXPECT_EQ(made->parent(), in_->m.sceneManager->getRoot());
  ASSERT_NE(made->getPiece<zuFXPiece>(), nullptr);
  EXPECT_STREQ(made->getPiece<zuFXPiece>()->filename().str(), "ws://vfx/spark.vfxb");
  made->destroy();
}

// Loader workers call the creator while frames run: the node joins the scene under the frame lock.
TEST_F(EffectApi, TheCreatorWaitsForTheFrameLockBeforeTheNodeJoinsTheScene) {
  std::atomic<zuNode*> made{nullptr};
  std::thread worker;
  {
    tovFrameLockGuard frame(in_);
    worker = std::thread([&] { made = in_->createEffectNode("ws://vfx/spark.vfxb", 0, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(made.load(), nullptr);
    for (zuNode* n = in_->m.sceneManager->getRoot()->firstChild(); n; n = n->nextSibling())
      EXPECT_EQ(n->getPiece<zuFXPiece>(), nullptr);
  }
  worker.join();
  ASSERT_NE(made.load(), nullptr);
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(made.load()->parent(), in_->m.sceneManager->getRoot());
  made.load()->destroy();
  made.load()->release();
}

}  // namespace
