// What differs between the full build and the game's (TOV_RODUVA) build of the physics world, and
// the Bullet libraries both link.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"

namespace {

using namespace phy_test;

#ifndef TOV_RODUVA
constexpr bool kGameBuild = false;
#else
constexpr bool kGameBuild = true;
#endif

TEST(PhyBuilds, GravityBoundsSwitchAndStepDifferPerBuild) {
  zuPhyCreateWorld();
  btDiscreteDynamicsWorld* world = zuPhyCurrentWorld()->dynamicsWorld();
  EXPECT_EQ(world->getGravity().y(), kGameBuild ? -9.8 : -10.0);
  EXPECT_EQ(world->getForceUpdateAllAabbs(), !kGameBuild);
  RecordingListener ball(translation(0, 10, 0));
  auto body = sphere(&ball);
  frame(0);
  // A 1/30 s frame: the full build steps 1/60 s; the game's build takes the frame as one step.
  frame(2000);
  const double velocity = static_cast<zuPhyRigidBody*>(body.get())->body()->getLinearVelocity().y();
  // (The frame's seconds pass through float first.)
  EXPECT_NEAR(velocity, kGameBuild ? -9.8 / 30.0 : -10.0 / 60.0, 1e-7);
  zuPhyDestroyWorld();
}

TEST(PhyBuilds, TheFullBuildCountsBulletsBlocksAndNamesTheOnesLeftAtDestruction) {
  CapturedLog log;
  const std::string line = "<zuPhyBulletWorld::~zuPhyBulletWorld()>メモリがいくつか解放されていないっぽい(allocated:";
  zuPhyCreateWorld();
  EXPECT_EQ(zuPhyBulletAllocationCount() > 0, !kGameBuild);
  zuPhyDestroyWorld();
  EXPECT_EQ(zuPhyBulletAllocationCount(), 0);
  EXPECT_TRUE(log.startingWith(line).empty());
  // An object kept past its world keeps its Bullet body (and the shape its Bullet shape).
  zuPhyCreateWorld();
  RecordingListener owner;
  auto box = staticBox(&owner);
  frame();
  zuPhyDestroyWorld();
  auto left = log.startingWith(line);
  if (kGameBuild) {
    EXPECT_TRUE(left.empty());
  } else {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, zuLOG_DEBUG);
    EXPECT_EQ(left[0].second, line + std::to_string(zuPhyBulletAllocationCount()) + ")");
    EXPECT_GT(zuPhyBulletAllocationCount(), 0);
  }
  box.reset();
  EXPECT_EQ(zuPhyBulletAllocationCount(), 0);
}

template <class T>
concept ScalesLocally = requires(T& shape) { shape.setLocalScale(zuVector{}); };
template <class T>
concept TakesForces = requires(T& object) {
  object.applyForce(zuVector3{}, zuVector3{});
  object.applyCentralForce(zuVector3{});
  object.clearForce();
};
template <class T>
concept MakesStandaloneShapes = requires(T& world) { world.createShape(zuPhyCreateShapeArgs{}); };
template <class T>
concept SweepsForEveryHit = requires(T& world) {
  world.allHitConvexSweepTest(zuPhySweepParam{}, zuPhyHitCallback{});
};

TEST(PhyBuilds, TheGameBuildHasNoShapeScalingForcesStandaloneShapesOrAllHitSweep) {
  EXPECT_EQ(ScalesLocally<zuPhyShape>, !kGameBuild);
  EXPECT_EQ(TakesForces<zuPhyObject>, !kGameBuild);
  EXPECT_EQ(MakesStandaloneShapes<zuPhyBulletWorld>, !kGameBuild);
  EXPECT_EQ(SweepsForEveryHit<zuPhyBulletWorld>, !kGameBuild);
}

// The process links Bullet's double-precision libraries and none of the single-precision ones.
TEST(PhyBuilds, OnlyTheDoublePrecisionBulletLibrariesAreLoaded) {
  std::ifstream maps("/proc/self/maps");
  std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  for (const char* library : {"libLinearMath", "libBulletCollision", "libBulletDynamics"}) {
    SCOPED_TRACE(library);
    EXPECT_NE(text.find(std::string("/") + library + "-float64.so"), std::string::npos);
    EXPECT_EQ(text.find(std::string("/") + library + ".so"), std::string::npos);
  }
}

}  // namespace
