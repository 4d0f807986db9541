// The joints' visibility in both builds: setVisibility with propagate carries the own visibility to
// the subtree's effective visibility in each; a write of the "visibility" property stores the own
// visibility alone in the full build and propagates at once in the game's build (TOV_RODUVA).
#include <gtest/gtest.h>

#include "engine/framework/tests/actor_scene.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::amf::zuJointPiece;

class JointVisibilityTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    scene_.actorNode("skinned_bar.scn", &actor_);
    bone0_ = actor_->findJoint("bone0");
    bone1_ = actor_->findJoint("bone1");
    ASSERT_TRUE(bone0_ && bone1_);
  }
  int32_t effective(zuJointPiece* j) { return j->hierarchyNode()->visibleInHierarchy(); }

  zu::amf::zuActorPiece* actor_ = nullptr;
  zuJointPiece* bone0_ = nullptr;
  zuJointPiece* bone1_ = nullptr;
};

TEST_F(JointVisibilityTest, SetVisibilityWithPropagateReachesTheSubtreeInBothBuilds) {
  ASSERT_EQ(effective(bone1_), 1);
  bone0_->setVisibility(false, false);
  EXPECT_FALSE(bone0_->visibility());
  EXPECT_EQ(effective(bone0_), 1);
  EXPECT_EQ(effective(bone1_), 1);
  bone0_->setVisibility(false, true);
  EXPECT_EQ(effective(bone0_), 0);
  EXPECT_EQ(effective(bone1_), 0);
  EXPECT_TRUE(bone1_->visibility());   // its own stays
  bone0_->setVisibility(true, true);
  EXPECT_EQ(effective(bone1_), 1);
}

TEST_F(JointVisibilityTest, TheVisibilityPropertyFollowsTheBuildsRule) {
  const zuPackVar off = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(0); });
  EXPECT_TRUE(bone0_->setProperty(zuKey("visibility"), off));
  EXPECT_FALSE(bone0_->getProperty(zuKey("visibility")).toBool(true));
  EXPECT_EQ(bone0_->hierarchyNode()->ownVisibility(), 0);
#ifdef TOV_RODUVA
  EXPECT_EQ(effective(bone0_), 0);
  EXPECT_EQ(effective(bone1_), 0);
#else
  EXPECT_EQ(effective(bone0_), 1);
  EXPECT_EQ(effective(bone1_), 1);
  // The actor's refresh of its model propagates it.
  actor_->model()->updateHierarchyNodeVisibilities();
  EXPECT_EQ(effective(bone1_), 0);
#endif
  // A real value counts as an integer: 0.4 is 0, 2.5 is 2 (visible).
  EXPECT_TRUE(bone0_->setProperty(zuKey("visibility"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(2.5f); })));
  EXPECT_TRUE(bone0_->visibility());
}

}  // namespace
