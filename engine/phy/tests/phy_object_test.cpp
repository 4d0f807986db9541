// Physics objects: records, compound promotion, shapes given late, owners moved by bodies and
// bodies moved by owners, filters, activation and forces.

#include <gtest/gtest.h>

#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"

namespace {

using namespace phy_test;

class PhyObject : public PhysicsWorld {};

// The cast is unchecked. It holds for what zuPhyCreateObject makes, since both kinds built here
// derive from zuPhyBulletObject. The tests call it after a frame or zuPhyPrepareStep, because the
// Bullet object is made there and not at creation.
btCollisionObject* bulletOf(zuPhyObject* object) { return static_cast<zuPhyBulletObject*>(object)->bulletObject(); }
// Only for objects made from zuPhyCreateRigidBodyArgs: a trigger is a zuPhyCollisionObject, and
// casting it to zuPhyRigidBody would be undefined.
btRigidBody* bodyOf(zuPhyObject* object) { return static_cast<zuPhyRigidBody*>(object)->body(); }

// A record whose kind is neither the 0 of plain arguments nor the 2 of a rigid body, so creation
// has to refuse it.
struct OtherKind : zuPhyCreateObjectArgs {
  int32_t getKind() const override { return 3; }
};

TEST_F(PhyObject, TheRecordGivesTheKindFiltersOwnerAndBodyFields) {
  RecordingListener owner;
  int value = 0;
  zuPhyCreateRigidBodyArgs args;
  args.group = 6;
  args.mask = 3;
  args.listener = &owner;
  args.userData = &value;
  args.mass = 2;
  args.friction = 0.25f;
  args.restitution = 0.5f;
  args.angularFactor = {0, 1, 0};
  auto body = zuPhyCreateObject(args);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->getObjectKind(), 2);
  EXPECT_EQ(body->getGroup(), 6);
  EXPECT_EQ(body->getMask(), 3);
  EXPECT_EQ(body->listener(), &owner);
  EXPECT_EQ(body->getUserData(), &value);
  EXPECT_EQ(body->flags(), 0u);
  auto* rigid = static_cast<zuPhyRigidBody*>(body.get());
  EXPECT_EQ(rigid->mass, 2.0f);
  // Only three values were given above; w comes out as 1, not 0.
  EXPECT_EQ(rigid->angularFactor.w, 1.0f);
  zuPhyCreateObjectArgs plain;
  EXPECT_EQ(zuPhyCreateObject(plain)->getObjectKind(), 0);
  EXPECT_EQ(zuPhyCreateObject(OtherKind{}), nullptr);
  // The body and the plain object. The plain one's returned reference ended with its own
  // statement, so the count also shows that the world holds pending objects itself. The refused
  // kind adds nothing.
  EXPECT_EQ(zuPhyCurrentWorld()->pendingObjectCount(), 2u);
  // Made at the next frame: the body's fields reach Bullet.
  body->createShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()});
  body->setActive(true);
  // A frame of no ticks makes the Bullet body without stepping it, so the values below are those
  // of the record.
  frame(0);
  ASSERT_NE(rigid->body(), nullptr);
  // Bullet stores the inverse, 1 / 2 = 0.5, which a double holds exactly, so an exact comparison
  // is fine.
  EXPECT_EQ(rigid->body()->getInvMass(), 0.5);
  EXPECT_EQ(rigid->body()->getFriction(), 0.25);
  EXPECT_EQ(rigid->body()->getRestitution(), 0.5);
  EXPECT_EQ(rigid->body()->getAngularFactor(), btVector3(0, 1, 0));
  EXPECT_EQ(rigid->body()->getBroadphaseHandle()->m_collisionFilterGroup, 6);
  // The shape's size is a diameter: size 1 gives radius 0.5.
  EXPECT_EQ(rigid->body()->getCcdSweptSphereRadius(), 0.5);
  EXPECT_EQ(rigid->body()->getUserPointer(), body.get());
  EXPECT_EQ(body->getShape()->bulletShape()->getMargin(), 0.5);  // a sphere's margin is its radius
  // Filters changed in the world reach the proxy.
  body->setGroup(8);
  body->setMask(16);
  // No frame runs between the setters and these checks: once the Bullet body exists, a setter must
  // write through to its broadphase proxy at once.
  EXPECT_EQ(rigid->body()->getBroadphaseHandle()->m_collisionFilterGroup, 8);
  EXPECT_EQ(rigid->body()->getBroadphaseHandle()->m_collisionFilterMask, 16);
  body->setDebugDrawHidden(true);
  EXPECT_TRUE(rigid->body()->getCollisionFlags() & btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
  body->setDebugDrawHidden(false);
  EXPECT_FALSE(rigid->body()->getCollisionFlags() & btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
  body->setActive(false);
  EXPECT_EQ(rigid->body()->getActivationState(), DISABLE_SIMULATION);
}

TEST_F(PhyObject, EachClassHasATypeRecordWithItsSizeChainedToItsBase) {
  const zuPhyTypeInfo* base = zuPhyObject::getTypeInfoStatic();
  const zuPhyTypeInfo* bullet = zuPhyBulletObject::getTypeInfoStatic();
  const zuPhyTypeInfo* collision = zuPhyCollisionObject::getTypeInfoStatic();
  const zuPhyTypeInfo* rigid = zuPhyRigidBody::getTypeInfoStatic();
  const struct {
    const char* name;
    const zuPhyTypeInfo* record;
    const zuPhyTypeInfo* chainedTo;
    size_t size;
  } rows[] = {
      {"zuPhyObject", base, nullptr, sizeof(zuPhyObject)},
      {"zuPhyBulletObject", bullet, base, sizeof(zuPhyBulletObject)},
      {"zuPhyCollisionObject", collision, bullet, sizeof(zuPhyCollisionObject)},
      {"zuPhyRigidBody", rigid, bullet, sizeof(zuPhyRigidBody)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.record, nullptr);
    EXPECT_EQ(row.record->base, row.chainedTo);
    EXPECT_EQ(row.record->objectSize, row.size);
  }
  // Guards against a rigid body record that was filled with its base's size.
  EXPECT_GT(rigid->objectSize, bullet->objectSize);  // the body's fields and its motion state
  // The virtual operation answers the most derived class's record, whatever the pointer's type.
  zuPhyCreateObjectArgs trigger;
  zuPhyCreateRigidBodyArgs body;
  zuGrab<zuPhyObject> made[] = {zuPhyCreateObject(trigger), zuPhyCreateObject(body)};
  EXPECT_EQ(made[0]->getTypeInfo(), collision);
  EXPECT_EQ(made[1]->getTypeInfo(), rigid);
  // Called through the middle class, the answer must still be the rigid body's record, so every
  // class in the chain has to override the operation.
  EXPECT_EQ(static_cast<zuPhyBulletObject*>(made[1].get())->getTypeInfo(), rigid);
  zuPhyObject plain;
  EXPECT_EQ(plain.getTypeInfo(), base);
}

TEST_F(PhyObject, ASecondShapeMakesACompoundThatLaterShapesJoin) {
  RecordingListener owner;
  zuPhyCreateObjectArgs args;
  args.listener = &owner;
  auto object = zuPhyCreateObject(args);
  auto first = object->createShape({zuPHY_SHAPE_BOX, {2, 2, 2, 0}, zuMatrix::identity()});
  EXPECT_EQ(object->getShape(), first.get());
  EXPECT_EQ(first->bulletShape()->getMargin(), zuPhyBulletObject::kMargin);
  object->createShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, translation(0, 2, 0)});
  // The second shape replaces the object's root: the first box is no longer the root but child 0
  // of a new compound. Code that kept the pointer from an earlier getShape() would now hold a
  // part, not the whole.
  zuPhyShape* compound = object->getShape();
  ASSERT_EQ(compound->getShapeType(), zuPHY_SHAPE_COMPOUND);
  object->createShape({zuPHY_SHAPE_CAPSULE, {1, 2, 0, 0}, translation(0, -2, 0)});
  // Promotion happens once. The third shape joins the same compound, so the pointer taken after
  // the second shape stays the root.
  EXPECT_EQ(object->getShape(), compound);
  auto& children = static_cast<zuPhyCompoundShape*>(compound)->children();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].get(), first.get());
  EXPECT_EQ(children[2]->getShapeType(), zuPHY_SHAPE_CAPSULE);
  // The Bullet compound is kept in step with the list of children; a child added to only one of
  // them would be held but never collide, or the reverse.
  EXPECT_EQ(static_cast<btCompoundShape*>(compound->bulletShape())->getNumChildShapes(), 3);
  // Shape type 0 makes nothing and returns null.
  EXPECT_EQ(object->createShape({0, {1, 1, 1, 0}, zuMatrix::identity()}), nullptr);
}

TEST_F(PhyObject, AShapeGivenAfterTheBulletObjectExistsTakesEffectAtTheNextFrame) {
  RecordingListener owner;
  auto box = staticBox(&owner);
  frame();
  btCollisionShape* before = bulletOf(box.get())->getCollisionShape();
  EXPECT_EQ(before, box->getShape()->bulletShape());
  box->createShape({zuPHY_SHAPE_SPHERE, {2, 2, 2, 0}, translation(0, 3, 0)});
  ASSERT_EQ(box->getShape()->getShapeType(), zuPHY_SHAPE_COMPOUND);
  // createShape has already changed the object's own root, but Bullet still holds the old shape
  // until the next step is prepared. The old Bullet shape must therefore stay alive until then,
  // which the compound ensures by keeping it as a child.
  EXPECT_EQ(bulletOf(box.get())->getCollisionShape(), before);
  // The frame is run as its three calls so that the exchange can be seen after prepare and before
  // the step.
  zuPhyPrepareStep(1000);
  EXPECT_EQ(bulletOf(box.get())->getCollisionShape(), box->getShape()->bulletShape());
  zuPhyStep();
  zuPhyFinishFrame();
  // The new part answers queries.
  bool hit = zuPhyRaycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, [&](const zuPhyHitResult& result) {
    // The added sphere has size 2, so radius 1, and its centre is at y = 3: its top is at 3 + 1 =
    // 4, above the box's top at 1.
    EXPECT_NEAR(result.point.y, 4.0f, 1e-3f);
  });
  EXPECT_TRUE(hit);
  // Exchanging the shape does not resolve the owner a second time.
  EXPECT_EQ(owner.take(), (std::vector<std::string>{"resolve"}));
}

TEST_F(PhyObject, ADynamicBodyMovesItsOwnerByTheInverseOfTheShapesPlace) {
  struct Row {
    const char* name;
    zuMatrix local;
  };
  zuMatrix singular = translation(0, 1, 0);
  // Clears row 1 of the 3x3 part, which makes its determinant 0, and leaves the offset in row 3 as
  // it was.
  for (int c = 0; c < 3; ++c) singular.at(1, c) = 0.0f;  // a flattened shape: no inverse
  const Row rows[] = {{"offset", translation(0, 1, 0)}, {"singular", singular}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingListener owner;
    zuPhyCreateRigidBodyArgs args;
    args.mass = 1;
    args.listener = &owner;
    auto body = zuPhyCreateObject(args);
    body->createShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, row.local});
    btTransform placed(btQuaternion::getIdentity(), btVector3(0, 5, 0));
    // Calls the motion state's entry point directly, the one Bullet uses to hand over a moved
    // body, so no frame is needed.
    static_cast<zuPhyRigidBody*>(body.get())->setWorldTransform(placed);
    // The body is at y = 5 and the shape sits 1 above its owner, so the owner goes to 5 - 1 = 4.
    // The singular row expects the same place: without an inverse, the offset is still taken off
    // and the axes stay unscaled.
    const float expected[4] = {0, 4, 0, 1};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(owner.matrix.at(3, c), expected[c]) << c;
    EXPECT_EQ(owner.matrix.at(0, 0), 1.0f);
  }
}

TEST_F(PhyObject, AKinematicBodyFollowsItsOwnerAndPushesDynamicBodies) {
  RecordingListener mover(translation(-3, 0.5f, 0)), ball(translation(0, 0.5f, 0));
  zuPhyCreateRigidBodyArgs args;
  args.kinematic = true;
  args.mass = 50;
  auto kinematic = makeObject(args, &mover, zuPHY_SHAPE_BOX, {1, 1, 1, 0});
  // Without gravity the ball stays at y = 0.5, in the path of the box.
  zuPhySetGravity({0, 0, 0, 0});
  auto body = sphere(&ball);
  frame();
  // The record's mass of 50 is not used for a kinematic body: Bullet sees an inverse mass of 0, so
  // nothing the box hits can push it back.
  EXPECT_EQ(bodyOf(kinematic.get())->getInvMass(), 0.0);
  EXPECT_TRUE(bodyOf(kinematic.get())->isKinematicObject());
  for (int n = 1; n <= 120; ++n) {
    // The box's centre goes from x = -3 to -3 + 0.05 * 120 = 3. It meets the ball, of radius 0.5
    // at x = 0, when the centre reaches -1, at n = 40.
    mover.matrix = translation(-3 + 0.05f * n, 0.5f, 0);
    frame();
    // Checked right after the same frame: the body must not lag one frame behind its owner.
    ASSERT_NEAR(bodyOf(kinematic.get())->getWorldTransform().getOrigin().x(), -3 + 0.05 * n, 1e-6) << n;
  }
  EXPECT_EQ(mover.moves, 0);  // a kinematic body never moves its owner
  // The box's face reached x = 3.5 - 3 = 2.5 and pushed the ball ahead of it.
  EXPECT_GT(ball.matrix.at(3, 0), 2.5f);
}

TEST_F(PhyObject, ATriggerFollowsItsOwnerAndPlacingAnObjectMovesTheOwner) {
  RecordingListener owner(translation(1, 2, 3));
  zuPhyCreateObjectArgs args;
  auto trigger = makeObject(args, &owner, zuPHY_SHAPE_BOX, {1, 1, 1, 0});
  frame();
  EXPECT_TRUE(bulletOf(trigger.get())->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  owner.matrix = translation(4, 5, 6);
  frame();
  EXPECT_EQ(bulletOf(trigger.get())->getWorldTransform().getOrigin(), btVector3(4, 5, 6));
  trigger->setWorldMatrix(translation(7, 8, 9));
  // Placing an object writes the Bullet transform and the owner together, with no frame between.
  // Were only the body moved, the next frame would take the trigger back to its owner's old place.
  EXPECT_EQ(bulletOf(trigger.get())->getWorldTransform().getOrigin(), btVector3(7, 8, 9));
  EXPECT_EQ(owner.matrix.at(3, 2), 9.0f);
  RecordingListener ball;
  auto body = sphere(&ball);
  frame();
  body->setWorldMatrix(translation(0, 20, 0));
  EXPECT_EQ(bodyOf(body.get())->getWorldTransform().getOrigin().y(), 20.0);
  EXPECT_EQ(ball.matrix.at(3, 1), 20.0f);
}

TEST_F(PhyObject, ACentralForceActsForOneStepOnly) {
  zuPhySetGravity({0, 0, 0, 0});
  RecordingListener ball;
  auto body = sphere(&ball);
  frame();
  body->applyCentralForce({60, 0, 0});  // 60 N on 1 kg for 1/60 s: 1 m/s
  frame();
  EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().x(), 1.0, 1e-9);
  frame();
  // The force was dropped after its step; had it stayed, this second frame would have brought the
  // velocity to 2.
  EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().x(), 1.0, 1e-9);
  body->applyForce({0, 60, 0}, {1, 0, 0});
  // Clearing before the frame cancels a force that no step has used yet, so the velocity along y
  // stays 0.
  body->clearForce();
  frame();
  EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().y(), 0.0, 1e-12);
  body->applyForce({0, 60, 0}, {1, 0, 0});
  frame();
  EXPECT_NEAR(bodyOf(body.get())->getLinearVelocity().y(), 1.0, 1e-9);
  // The force acts 1 to the side of the centre: (1, 0, 0) x (0, 60, 0) = (0, 0, 60), a turn about
  // +z. The linear change is the same as for a central force.
  EXPECT_GT(bodyOf(body.get())->getAngularVelocity().z(), 0.0);
}

}  // namespace
