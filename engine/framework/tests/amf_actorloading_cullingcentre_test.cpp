// The element "CULLING_CENTER" of a loaded model: on a joint, that joint's hierarchy node places the
// model's mesh bounds. The game's build (TOV_RODUVA) loads actors without this step.
#include <gtest/gtest.h>

#include <string>

#include "engine/framework/tests/actor_scene.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"

namespace {

using zu::amf::zuActorPiece;

class ActorCullingCentreTest : public amf::testing::ActorSceneTest {};

TEST_F(ActorCullingCentreTest, TheHerosCentreIsItsHips) {
  zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/hero.fbx").c_str());
  ASSERT_NE(node, nullptr);
  zuActorPiece* actor = node->getPiece<zuActorPiece>();
  zu::gfx::scene::zuModel* model = actor->model();
  zu::gfx::scene::zuHierarchyNode* hips = node->getNodeByPath("hero/root/hips")->getPiece<zu::amf::zuJointPiece>()->hierarchyNode();
  ASSERT_NE(hips, nullptr);
#if defined(TOV_RODUVA)
  EXPECT_EQ(model->cullingCentre(), nullptr);
#else
  EXPECT_EQ(model->cullingCentre(), hips);
  // The badge's bounds follow the hips, not the badge's own node.
  zu::sg::zuMatrix bounds;
  model->getMesh(1)->getBoundsMatrix(bounds, false);
  const zu::sg::zuMatrix expected = zu::sg::zuMatrixMultiply(hips->worldMatrix(), model->modelMatrix());
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(bounds.m[i], expected.m[i]) << i;
#endif
  node->destroy();
}

}  // namespace
