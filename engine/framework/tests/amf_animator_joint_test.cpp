// The animator on a real actor: the skinned bar's baked bend turning "bone1:joint.rotate" under every
// actor placement of the matrix convention table, a float curve on "joint.translate.x", root
// movement taken as the change since the previous tick on the actor's root-transform joint only, and
// the actor's side of it (getAnimator, the animator stepped by the actor's update with its delta time
// scale, nothing while paused).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/animator_fixture.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/hierarchynode.h"

namespace {

using amf::testing::DMatrix;
using amf::testing::toDouble;
using gfx::testing::TakeCurveFields;
using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::amf::zuJointPiece;
using zu::gfw::zuMotionSource;

using animator_testing::name16;
using animator_testing::ramp;

// The upper 3 x 3 part (the translation row cleared).
DMatrix rotationPart(DMatrix m) {
  for (int j = 0; j < 3; ++j) m.at(3, j) = 0;
  return m;
}

class AnimatorJointTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    scene_.actorNode("skinned_bar.scn", &actor_);
    ASSERT_NE(actor_->model(), nullptr);
    bone0_ = actor_->findJoint("bone0");
    bone1_ = actor_->findJoint("bone1");
    ASSERT_TRUE(bone0_ && bone1_);
    animator_ = actor_->getAnimator(true);
    ASSERT_NE(animator_, nullptr);
  }
  void TearDown() override {
    ws_.reset();
    ActorSceneTest::TearDown();
  }

  zuGrab<zuMotionSource> take(const std::string& file, std::vector<TakeCurveFields> curves) {
    gfx::testing::TakeFields f;
    f.end = 29;
    f.curves = std::move(curves);
    const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
    return zuMotionSource::load(ws_->write(file + ".take", std::string(bytes.begin(), bytes.end())).c_str());
  }
  void play(const char* name, zuMotionSource* source) {
    zuAnimator::MotionDesc d;
    d.source = source;
    animator_->registerMotion(name16(name), d);
    ASSERT_NE(animator_->playMotion(name16(name), 0, -1.0f, 1.0f), 0u);
  }

  std::unique_ptr<TempWorkspace> ws_;
  zuActorPiece* actor_ = nullptr;
  zuJointPiece* bone0_ = nullptr;
  zuJointPiece* bone1_ = nullptr;
  zuAnimator* animator_ = nullptr;
};

// The bend turns bone1 a quarter turn about Z over 30 frames: at frames 0, 15 and 29 its "rotate"
// is that turn (up to sign), and its world matrix, under each placement, has turned by exactly that
// rotation against frame 0 (the turn is applied before the joint's orientation and its parents).
TEST_F(AnimatorJointTest, TheBakedBendTurnsTheSecondBoneUnderEveryPlacement) {
  zuGrab<zuMotionSource> bend =
      zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/skinned_bar_bend.take").c_str());
  ASSERT_TRUE(bend);
  play("bend", bend.get());
  for (const amf::testing::ActorPlacement& c : amf::testing::actorPlacements()) {
    SCOPED_TRACE(c.name);
    actor_->setWorldMatrix(amf::testing::toFloat(c.matrix()));
    animator_->seekMotion(name16("bend"), 0, 0);
    actor_->update(0);
    const DMatrix start = rotationPart(toDouble(bone1_->worldMatrix()));
    for (int frame : {0, 15, 29}) {
      SCOPED_TRACE(frame);
      animator_->seekMotion(name16("bend"), frame * 2000, 0);
      actor_->update(0);
      const double angle = M_PI / 2 * frame / 30;
      float q[4];
      ASSERT_EQ(bone1_->getProperty(zuKey("rotate")).copyTo(q, 0, 4), 4);
      const double want[4] = {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
      EXPECT_TRUE(amf::testing::quaternionsNear(q, want));
      const DMatrix turned = amf::testing::multiply(rotationPart(toDouble(bone1_->worldMatrix())),
                                                    amf::testing::affineInverse(start));
      EXPECT_TRUE(amf::testing::matricesNear(amf::testing::toFloat(turned), amf::testing::axisRotation(2, angle)));
    }
  }
}

TEST_F(AnimatorJointTest, AFloatCurveMovesAJointAndItsWorldMatrix) {
  zuGrab<zuMotionSource> slide = take("slide", {ramp("bone1:joint.translate.x", 0.25f)});
  play("slide", slide.get());
  actor_->update(0);
  const float x0 = bone1_->worldMatrix().at(3, 0);
  actor_->update(8000);   // frame 4
  EXPECT_FLOAT_EQ(bone1_->getProperty(zuKey("translate.x")).toFloat(), 1.0f);
  // Unplaced actor: the translation row is the model's (only the axis rows are scaled).
  EXPECT_NEAR(bone1_->worldMatrix().at(3, 0) - x0, 1.0f, 1e-5);
}

// The bar's skeleton is two bones deep, and a root-transform joint sits below the skeleton root's
// children: a third bone "tip" (bone1's record again, hung below bone1) stands for it here.
class RootJointTest : public AnimatorJointTest {
protected:
  void SetUp() override {
    AnimatorJointTest::SetUp();
    zu::gfx::scene::zuHierarchyNode* h1 = bone1_->hierarchyNode();
    tip_ = zuGrab<zu::gfx::scene::zuHierarchyNode>(new zu::gfx::scene::zuHierarchyNode);
    tip_->init(h1->header(), h1->jointGroupIndex());
    tip_->setParent(h1);
    zuGrab<zu::sg::zuNode> node = zuJointPiece::createJointNodeTree(tip_.get());
    node->setName(zuInternedString("tip"));
    node->setParent(bone1_->owner(), true);
    tipJoint_ = node->getPiece<zuJointPiece>();
    ASSERT_TRUE(actor_->setRootTransformJoint(tipJoint_));
  }
  void TearDown() override {
    actor_->setRootTransformJoint(nullptr);
    if (tipJoint_) tipJoint_->owner()->destroy();
    if (tip_) tip_->setParent(nullptr);
    AnimatorJointTest::TearDown();
  }
  zuGrab<zu::gfx::scene::zuHierarchyNode> tip_;
  zuJointPiece* tipJoint_ = nullptr;
};

// The root-transform joint's translate and rotate curves become root movement, the change since the
// previous tick; bone0's curve stays absolute.
TEST_F(RootJointTest, OnlyTheRootTransformJointTakesChanges) {
  zuGrab<zuMotionSource> walk = take("walk", {ramp("tip:joint.translate.x", 3.0f), ramp("bone0:joint.translate.x", 3.0f),
                                              ramp("tip:joint.rotate.x", 0.0f), ramp("tip:joint.rotate.y", 0.0f),
                                              ramp("tip:joint.rotate.z", 0.1f)});
  play("walk", walk.get());
  const int32_t tipX = int32_t(zuCrc32("tip:joint.translate.x", 21));
  const int32_t bone0X = int32_t(zuCrc32("bone0:joint.translate.x", 23));
  ASSERT_NE(animator_->modifierOf(tipX), nullptr);
  EXPECT_TRUE(animator_->modifierOf(tipX)->useDifferenceValue());
  EXPECT_FALSE(animator_->modifierOf(bone0X)->useDifferenceValue());
  EXPECT_TRUE(animator_->modifierOf(int32_t(zuCrc32("tip:joint.rotate", 16)))->useDifferenceValue());
  actor_->update(0);
  actor_->update(4000);   // frames 0 to 2
  EXPECT_NEAR(actor_->getRootMovement().x, 0.01f * 6.0f, 1e-6);
  const zuVector& r = actor_->getRootRotation();
  const float q[4] = {r.x, r.y, r.z, r.w};
  const double want[4] = {0, 0, std::sin(0.1), std::cos(0.1)};
  EXPECT_TRUE(amf::testing::quaternionsNear(q, want));
  EXPECT_FLOAT_EQ(bone0_->getProperty(zuKey("translate.x")).toFloat(), 6.0f);
  actor_->update(2000);
  EXPECT_NEAR(actor_->getRootMovement().x, 0.01f * 3.0f, 1e-6);
  EXPECT_FLOAT_EQ(bone0_->getProperty(zuKey("translate.x")).toFloat(), 9.0f);
}

TEST_F(AnimatorJointTest, TheActorMakesOneAnimatorAndStepsItWithItsTimeScale) {
  EXPECT_EQ(actor_->getAnimator(true), animator_);
  EXPECT_EQ(actor_->getAnimator(false), animator_);
  EXPECT_EQ(actor_->owner()->firstPiece(), animator_);   // made at the head of the node's pieces
  zuActorPiece* bare = nullptr;
  scene_.actorNode(nullptr, &bare);
  EXPECT_EQ(bare->getAnimator(false), nullptr);
  EXPECT_EQ(zuActorPiece::create()->getAnimator(true), nullptr);   // no node

  zuGrab<zuMotionSource> slide = take("slide", {ramp("bone1:joint.translate.x", 0.25f)});
  play("slide", slide.get());
  actor_->update(0);
  actor_->setDeltaTimeScale(0.5f);
  actor_->update(1001);
  EXPECT_EQ(animator_->layers().head(0)->tick, 500);
  actor_->setPaused(true);
  actor_->update(4000);
  EXPECT_EQ(animator_->layers().head(0)->tick, 500);
  actor_->setPaused(false);
  actor_->setDeltaTimeScale(1.0f);
  actor_->update(4000);
  EXPECT_EQ(animator_->layers().head(0)->tick, 4500);
}

}  // namespace
