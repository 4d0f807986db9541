// The physics world's frames: free fall, resting, the frame's length, objects entering and leaving,
// debug lines, and the scene manager's calls.

#include <gtest/gtest.h>

#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"
#include "zu/amf/scenemanager.h"

namespace {

using namespace phy_test;

class PhyWorld : public PhysicsWorld {};

btRigidBody* bodyOf(zuPhyObject* object) { return static_cast<zuPhyRigidBody*>(object)->body(); }

// Bullet integrates velocity first, then position (dt = 1/60, g = -10); the owner is given the
// motion state's place, which Bullet puts one step behind the body (its latency interpolation).
double fallen(int steps) {
  const double dt = 1.0 / 60.0;
  return 10.0 * dt * dt * steps * (steps + 1) / 2.0;
}

TEST_F(PhyWorld, ASphereDroppedOnTheBoxFallsFreelyOneStepAFrameThenRestsOnTop) {
  RecordingListener ground, ball(translation(0, 10, 0));
  auto box = staticBox(&ground);
  auto body = sphere(&ball);
  frame();  // both enter the world; the step runs once
  for (int n = 1; n <= 60; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(bodyOf(body.get())->getWorldTransform().getOrigin().y(), 10.0 - fallen(n), 1e-9);
    EXPECT_NEAR(ball.y(), 10.0 - fallen(n - 1), 1e-5);
    EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().y(), -10.0 * n / 60.0, 1e-9);
    frame();
  }
  for (int n = 0; n < 240; ++n) frame();
  // Resting: the sphere's centre half its diameter above the box top at 1.
  EXPECT_NEAR(ball.y(), 1.5f, 0.01f);
  EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().y(), 0.0, 0.05);
}

TEST_F(PhyWorld, AFrameOfNoTicksStepsNothingAndALongFrameStepsOnce) {
  RecordingListener ball(translation(0, 10, 0));
  auto body = sphere(&ball);
  frame(0);
  frame(0);
  EXPECT_EQ(bodyOf(body.get())->getWorldTransform().getOrigin().y(), 10.0);
  EXPECT_EQ(bodyOf(body.get())->getLinearVelocity().y(), 0.0);
  // 2000 ticks is 1/30 s: one 1/60 s step runs and the rest of the frame is dropped.
  for (int n = 1; n <= 3; ++n) {
    frame(2000);
    EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().y(), -10.0 * n / 60.0, 1e-9) << n;
  }
}

TEST_F(PhyWorld, GravityScaleAndAChangedGravityReachBodiesAsTheyEnter) {
  RecordingListener a(translation(0, 10, 0)), b(translation(5, 10, 0)), c(translation(10, 10, 0));
  zuPhyCreateRigidBodyArgs half;
  half.mass = 1.0f;
  half.gravityScale = 0.5f;
  auto scaled = makeObject(half, &a);
  auto plain = sphere(&b);
  frame();
  zuPhySetGravity({0, -20, 0, 0});
  auto late = sphere(&c);
  frame();
  // Two steps each at the gravity they entered with (half of -10, and -10); one at -20.
  EXPECT_NEAR(bodyOf(scaled.get())->getLinearVelocity().y(), -2 * 5.0 / 60.0, 1e-9);
  EXPECT_NEAR(bodyOf(plain.get())->getLinearVelocity().y(), -2 * 10.0 / 60.0, 1e-9);
  EXPECT_NEAR(bodyOf(late.get())->getLinearVelocity().y(), -20.0 / 60.0, 1e-9);
}

TEST_F(PhyWorld, ObjectsEnterAtPrepareStepLeaveAtFinishFrameAndWaitForAShape) {
  auto* world = zuPhyCurrentWorld();
  RecordingListener early, shapeless, kept;
  // Created and released in the same frame: never in the Bullet world, no owner call.
  auto gone = staticBox(&early);
  zuPhyReleaseObject(gone.get());
  zuPhyCreateRigidBodyArgs args;
  args.listener = &shapeless;
  auto waiting = zuPhyCreateObject(args);
  waiting->setActive(true);
  auto box = staticBox(&kept);
  EXPECT_EQ(world->pendingObjectCount(), 3u);
  frame();
  EXPECT_TRUE(early.take().empty());
  EXPECT_EQ(gone->listener(), nullptr);
  EXPECT_EQ(kept.take(), (std::vector<std::string>{"resolve"}));
  EXPECT_EQ(world->activeObjectCount(), 1u);
  EXPECT_EQ(world->pendingObjectCount(), 1u);
  frame();
  EXPECT_TRUE(shapeless.take().empty());
  zuPhyCreateShapeArgs shape{zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}};
  waiting->createShape(shape);
  frame();
  EXPECT_EQ(shapeless.take(), (std::vector<std::string>{"resolve"}));
  EXPECT_EQ(world->activeObjectCount(), 2u);
  EXPECT_EQ(waiting->flags() & zuPhyObject::CREATED, zuPhyObject::CREATED);
  // Released in the world: it leaves at finishFrame, its owner (already forgotten) gets no call.
  zuPhyReleaseObject(box.get());
  zuPhyPrepareStep(1000);
  zuPhyStep();
  EXPECT_EQ(world->activeObjectCount(), 2u);
  zuPhyFinishFrame();
  EXPECT_EQ(world->activeObjectCount(), 1u);
  EXPECT_TRUE(kept.take().empty());
  EXPECT_EQ(box->referenceCount(), 1);
}

TEST_F(PhyWorld, DestroyingTheWorldLetsLiveObjectsGoWithoutOwnerCalls) {
  RecordingListener owner(translation(0, 3, 0)), waiting;
  auto box = staticBox(&owner);
  frame();
  owner.take();
  zuPhyCreateObjectArgs args;
  args.listener = &waiting;
  auto pending = zuPhyCreateObject(args);
  zuPhyDestroyWorld();
  EXPECT_EQ(zuPhyCurrentWorld(), nullptr);
  EXPECT_EQ(box->referenceCount(), 1);
  EXPECT_EQ(pending->referenceCount(), 1);
  EXPECT_TRUE(owner.take().empty());
  // Still usable by their other holders.
  box->setGroup(4);
  EXPECT_EQ(box->getGroup(), 4);
  zuAABB bounds = box->aabb();
  EXPECT_NEAR(bounds.min.y, 2.0f, 1e-3f);
  EXPECT_NEAR(bounds.max.y, 4.0f, 1e-3f);
  // Without a world every entry function is empty.
  EXPECT_EQ(zuPhyCreateObject(args), nullptr);
  EXPECT_FALSE(zuPhyRaycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, [](const zuPhyHitResult&) { FAIL(); }));
  frame();
}

// Once its world has ended an object outlives it only through its other holders; when its owner lets
// go (and may be destroyed next) the object forgets it, whether no world is current or a new one:
// moving it or asking its bounds no longer reaches the owner, and the new world is left alone.
TEST(PhyWorldEnded, ReleasingAnyKindOfObjectAfterwardsForgetsItsOwner) {
  struct Kind {
    const char* name;
    int kind;          // 1 collision object, 2 rigid body
    float mass;
    bool kinematic;
    bool shaped;       // without a shape an object never leaves the pending list
  };
  const Kind kinds[] = {{"collision object", 1, 0, false, true},
                        {"static body", 2, 0, false, true},
                        {"dynamic body", 2, 1, false, true},
                        {"kinematic body", 2, 1, true, true},
                        {"pending object", 1, 0, false, false}};
  for (bool newWorld : {false, true}) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(k.name) + (newWorld ? ", a new world current" : ", no world"));
      zuPhyCreateWorld();
      RecordingListener owner(translation(0, 3, 0));
      zuPhyCreateRigidBodyArgs body;
      zuPhyCreateObjectArgs plain;
      body.mass = k.mass;
      body.kinematic = k.kinematic;
      zuPhyCreateObjectArgs& args = k.kind == 2 ? static_cast<zuPhyCreateObjectArgs&>(body) : plain;
      args.listener = &owner;
      zuGrab<zuPhyObject> object = zuPhyCreateObject(args);
      if (k.shaped) {
        zuPhyCreateShapeArgs shape;
        shape.kind = zuPHY_SHAPE_BOX;
        shape.size = {2, 2, 2, 0};
        object->createShape(shape);
      }
      object->setActive(true);
      frame();
      zuPhyDestroyWorld();
      RecordingListener other;
      zuGrab<zuPhyObject> current;
      if (newWorld) {
        zuPhyCreateWorld();
        current = staticBox(&other);
        frame();
      }
      owner.take();
      const int moves = owner.moves;
      zuPhyReleaseObject(object.get());
      EXPECT_EQ(object->flags() & zuPhyObject::RELEASED, zuPhyObject::RELEASED);
      EXPECT_EQ(object->listener(), nullptr);
      object->setWorldMatrix(translation(7, 7, 7));
      EXPECT_EQ(owner.moves, moves);
      if (k.shaped) {
        EXPECT_NEAR(object->aabb().min.y, -1.0f, 1e-3f);  // about the origin, not the owner's 3
      }
      EXPECT_TRUE(owner.take().empty());
      if (newWorld) {
        EXPECT_EQ(current->flags() & zuPhyObject::RELEASED, 0u);
        EXPECT_EQ(current->listener(), &other);
        EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 1u);
        frame();
        EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 1u);
        zuPhyDestroyWorld();
      }
      EXPECT_EQ(object->referenceCount(), 1);
    }
  }
}

struct LineLog : zuPhyDebugLineSink {
  void drawLine(const zuVector& from, const zuVector& to, const zuVector& color) override {
    lines.push_back({from, to, color});
  }
  struct Line {
    zuVector from, to, color;
  };
  std::vector<Line> lines;
};

TEST_F(PhyWorld, DebugLinesReachTheSinkOnlyWhileSwitchedOn) {
  RecordingListener owner;
  auto box = staticBox(&owner);
  zuPhySetDebugDraw(true);
  frame();  // no sink yet: nothing, no failure
  LineLog sink;
  zuPhySetDebugLineSink(&sink);
  EXPECT_EQ(zuPhyCurrentWorld()->debugMode(), 0xFFFD);
  frame();
  ASSERT_FALSE(sink.lines.empty());
  for (const auto& line : sink.lines) {
    EXPECT_EQ(line.from.w, 1.0f);
    EXPECT_LE(std::abs(line.from.y), 1.0f + 1e-3f);
    EXPECT_LE(std::abs(line.to.x), 1.0f + 1e-3f);
  }
  sink.lines.clear();
  zuPhySetDebugDraw(false);
  frame();
  EXPECT_TRUE(sink.lines.empty());
  zuPhySetDebugLineSink(nullptr);
}

TEST(PhySceneManager, SetsUpTheWorldStepsItInItsPassesAndDestroysIt) {
  zuPhyDestroyWorld();
  {
    auto manager = std::make_unique<zu::amf::zuSceneManager>();
    manager->setupPhysics(nullptr, false);
    EXPECT_EQ(zuPhyCurrentWorld(), nullptr);
    manager->setupPhysics(nullptr, true);
    ASSERT_NE(zuPhyCurrentWorld(), nullptr);
    RecordingListener ball(translation(0, 10, 0));
    zuPhyCreateRigidBodyArgs args;
    args.mass = 1.0f;
    auto body = makeObject(args, &ball);
    manager->update(1000);
    EXPECT_EQ(ball.take(), (std::vector<std::string>{"resolve"}));
    EXPECT_EQ(ball.moves, 0);
    manager->lateUpdate();
    EXPECT_EQ(ball.moves, 1);
    EXPECT_LT(bodyOf(body.get())->getLinearVelocity().y(), 0.0);
    zuPhyReleaseObject(body.get());
    EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 1u);
    manager->postRender();
    EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 0u);
    manager->postDraw();
    manager.reset();
    EXPECT_EQ(zuPhyCurrentWorld(), nullptr);
  }
}

}  // namespace
