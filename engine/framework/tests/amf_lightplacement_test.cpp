// Lights inside an actor: the baked lit set's nine lights made from its model's light records on the
// joints that carry them (as the actor loader places them), each following its joint, and beside each
// one the same kind on a transform placed at the joint's world matrix; the values the renderer gets,
// against a reference computed here in double precision. Then the actor rule of the collect: an actor's
// lights shine while its node and its ancestors are active and its model carries lights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/framework/tests/actor_scene.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modellight.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuFrameworkLightManager;
using zu::amf::zuJointPiece;
using zu::amf::zuLightPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

void expectDerivedValues(zuLightPiece* light, const zuMatrix& w) {
  double W[16];
  for (int i = 0; i < 16; ++i) W[i] = w.m[i];
  float position[4], direction[4], axes[4];
  light->position(position);
  light->direction(direction);
  light->axisLengths(axes);
  const zuMatrix renderer = light->rendererMatrix();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(position[i], w.m[12 + i]) << i;
  const double zl = std::sqrt(W[8] * W[8] + W[9] * W[9] + W[10] * W[10]);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(direction[i], -W[8 + i] / zl, 1e-6) << i;
  for (int a = 0; a < 3; ++a) {
    const double* r = &W[a * 4];
    const double want = std::max(0.01 * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), double(FLT_MIN));
    EXPECT_NEAR(axes[a], want, 1e-6 * std::max(1.0, want)) << a;
  }
  EXPECT_EQ(axes[3], 1.0f);
  // Rows: 0.01 X, c 0.01 Y + 0.01 Z, -0.01 Y + c 0.01 Z, the translation.
  const double c = double(1.2167964e-08f);
  for (int i = 0; i < 4; ++i) {
    const double x = 0.01 * W[i], y = 0.01 * W[4 + i], z = 0.01 * W[8 + i];
    const double want[4] = {x, c * y + z, -y + c * z, W[12 + i]};
    for (int row = 0; row < 4; ++row)
      EXPECT_NEAR(renderer.m[row * 4 + i], want[row], 1e-5 * std::max(1.0, std::fabs(want[row]))) << row << "," << i;
  }
}

class LightsInAnActor : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    root_ = zuNode::create();
    actorNode_ = scene_.actorNode("lit_set.scn", &actor_);
    ASSERT_NE(actor_->model(), nullptr);
    actorNode_->setParent(root_.get(), true);
    // The actor turned and moved: its joints carry that in their world matrices.
    zuMatrix m = zuMatrix::identity();
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    m.at(0, 0) = c, m.at(0, 2) = -s, m.at(2, 0) = s, m.at(2, 2) = c;
    m.at(3, 0) = 1.5f, m.at(3, 1) = -0.5f, m.at(3, 2) = 4;
    actorNode_->getPiece<zuTransformPiece>()->setWorldMatrix(m);
    actorNode_->getPiece<zuTransformPiece>()->updateHierarchy();
    lights_ = amf::testing::placeModelLights(actorNode_, actor_);
  }
  void TearDown() override {
    manager_.collect(nullptr);
    actorNode_->setParent(nullptr);
    root_->destroy();
    root_.reset();
    ActorSceneTest::TearDown();
  }
  zuGrab<zuNode> root_;
  zuNode* actorNode_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  std::vector<zuLightPiece*> lights_;
  zuFrameworkLightManager manager_;
};

TEST_F(LightsInAnActor, EachKindFollowsItsJointAndATransformAtTheSameMatrixGivesTheSameValues) {
  std::vector<int> kinds;
  for (zuLightPiece* light : lights_) kinds.push_back(light->lightType());
  std::sort(kinds.begin(), kinds.end());
  ASSERT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  for (zuLightPiece* light : lights_) {
    SCOPED_TRACE(light->lightTypeAsName());
    zuJointPiece* joint = light->owner()->getPiece<zuJointPiece>();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(light->placementSource(), joint);
    const zuMatrix w = joint->worldMatrix();
    EXPECT_EQ(light->getWorldMatrix(), w);
    expectDerivedValues(light, w);

    zuGrab<zuNode> twin = zuLightPiece::createWithNode();
    zuLightPiece* other = twin->getPiece<zuLightPiece>();
    other->setLightType(light->lightType());
    twin->getPiece<zuTransformPiece>()->setWorldMatrix(w);
    EXPECT_EQ(other->placementSource(), twin->getPiece<zuTransformPiece>());
    float a[4], b[4];
    light->direction(a);
    other->direction(b);
    EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>(b, b + 4));
    light->axisLengths(a);
    other->axisLengths(b);
    EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>(b, b + 4));
    EXPECT_EQ(light->rendererMatrix(), other->rendererMatrix());
    twin->destroy();
  }
}

// A light on a joint moves with the actor, and writing its world matrix moves the joint.
TEST_F(LightsInAnActor, ALightOnAJointMovesWithTheActorAndWritesThroughTheJoint) {
  ASSERT_FALSE(lights_.empty());
  zuLightPiece* light = lights_.front();
  zuJointPiece* joint = light->owner()->getPiece<zuJointPiece>();
  float before[4];
  light->position(before);
  zuMatrix moved = actorNode_->getPiece<zuTransformPiece>()->worldMatrix();
  moved.at(3, 1) += 10;
  actorNode_->getPiece<zuTransformPiece>()->setWorldMatrix(moved);
  actorNode_->getPiece<zuTransformPiece>()->updateHierarchy();
  float after[4];
  light->position(after);
  EXPECT_NEAR(after[1], before[1] + 10, 1e-4);

  zuMatrix target = joint->worldMatrix();
  target.at(3, 0) += 2;
  light->setWorldMatrix(target);
  const zuMatrix got = joint->worldMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], target.m[i], 1e-3) << i;
}

// Hiding the actor switches its lights off for the collect; showing it brings them back. An actor
// whose model has no light records, or which has no model, lets none of the lights below it shine.
TEST_F(LightsInAnActor, AnActorsLightsAreCollectedWhileItIsShownAndItsModelCarriesLights) {
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), lights_.size());
  actorNode_->setActive(false);
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), 0u);
  actorNode_->setActive(true);
  root_->setActive(false);   // an ancestor counts too
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), 0u);
  root_->setActive(true);
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), lights_.size());

  zuActorPiece* bar = nullptr;
  zuNode* barNode = scene_.actorNode("skinned_bar.scn", &bar);
  barNode->setParent(root_.get(), true);
  ASSERT_EQ(bar->model()->getLightCount(), 0u);
  zuLightPiece::create(barNode->firstChild(), nullptr)->setIntensity(1);
  zuActorPiece* empty = nullptr;
  zuNode* emptyNode = scene_.actorNode(nullptr, &empty);
  emptyNode->setParent(root_.get(), true);
  zuLightPiece::create(emptyNode, nullptr);
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), lights_.size());
  barNode->setParent(nullptr);
  emptyNode->setParent(nullptr);
}

// A one-shot decal hands the pass the models of its actors.
TEST_F(LightsInAnActor, AOneShotDecalCarriesItsActorsModels) {
  zuLightPiece* decal = nullptr;
  for (zuLightPiece* l : lights_)
    if (l->lightType() == zuLightPiece::DECAL) decal = l;
  ASSERT_NE(decal, nullptr);
  for (zuLightPiece* l : lights_)
    if (l != decal) l->setActive(false);
  decal->setOneshot(true);
  decal->appendActor(actor_);
  decal->appendActor(actor_);
  ::zuPBRRenderingPass* pass = scene_.manager().renderingPass();
  zu::gfw::zuCameraParameters block;
  manager_.collect(root_.get());
  manager_.submit(pass, &block, true);
  zuLightManager* lists = pass->getLightManager();
  ASSERT_EQ(lists->decalCount(), 1);
  EXPECT_EQ(lists->decalEntry(0).models, (std::vector<void*>{actor_->model(), actor_->model()}));
  pass->clearLights();
}

}  // namespace
