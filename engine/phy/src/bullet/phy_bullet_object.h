#pragma once

// The physics objects backed by a Bullet collision object: the trigger-like collision object and
// the rigid body with its motion state.

#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "zu/phy/object.h"

class zuPhyBulletObject : public zuPhyObject {
public:
  ~zuPhyBulletObject() override;

  const zuPhyTypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static const zuPhyTypeInfo* getTypeInfoStatic();

  void setShape(zuPhyShape* shape) override;
  zuGrab<zuPhyShape> createShape(const zuPhyCreateShapeArgs& args) override;
  zuGrab<zuPhyShape> createModelShape(const tovCreateModelShapeArgs& args) override;
  int32_t getGroup() const override { return group_; }
  int32_t getMask() const override { return mask_; }
  void setGroup(int32_t group) override;
  void setMask(int32_t mask) override;
  void setDebugDrawHidden(bool hidden) override;
  void setActive(bool active) override;

  // The Bullet object takes this object's place: user pointer, transform, shape, activation.
  void attachBulletObject(btCollisionObject* object);
  btCollisionObject* bulletObject() const { return bulletObject_; }
  // Gives the Bullet object the object's current shape (the world calls it outside the Bullet world).
  virtual void applyShape();
  bool shapeChanged() const { return shapeChanged_; }

  static constexpr double kMargin = 0.001;

protected:
  btCollisionObject* bulletObject_ = nullptr;  // owned
  int32_t group_ = 1;
  int32_t mask_ = 1;
  bool shapeChanged_ = false;
};

class zuPhyCollisionObject : public zuPhyBulletObject {
public:
  const zuPhyTypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static const zuPhyTypeInfo* getTypeInfoStatic();
  void setWorldMatrix(const zu::sg::zuMatrix& m) override;
  void createBulletObject() override;
  void syncFromOwner() override;
};

class zuPhyRigidBody : public zuPhyBulletObject, public btMotionState {
public:
  const zuPhyTypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static const zuPhyTypeInfo* getTypeInfoStatic();
  int32_t getObjectKind() const override { return 2; }
  void setWorldMatrix(const zu::sg::zuMatrix& m) override;
  void createBulletObject() override;
  void syncFromOwner() override;
  void applyShape() override;

  // The motion state Bullet reads the body's place through and writes a moved dynamic body to.
  void getWorldTransform(btTransform& transform) const override;
  void setWorldTransform(const btTransform& transform) override;

  btRigidBody* body() const { return static_cast<btRigidBody*>(bulletObject_); }

  zuVector angularFactor{1, 1, 1, 1};
  float mass = 0;
  float friction = 0;
  float rollingFriction = 0;
  float linearDamping = 0;
  float angularDamping = 0;
  float restitution = 0;
  bool kinematic = false;
  float linearSleepingThreshold = 0;
  float angularSleepingThreshold = 0;
  float gravityScale = 1.0f;

protected:
  void applyForce_(const zuVector3& force, const zuVector3& relativePosition) override;
  void applyCentralForce_(const zuVector3& force) override;
  void clearForce_() override;

private:
  // The mass Bullet is given (0 for a kinematic body) and its local inertia.
  double inertia_(btVector3* inertia) const;
  void setSweptSphere_();
};

// The owner's matrix for a body placed at t: inverse(localTransform) x t. A local transform whose
// 3 x 3 part cannot be inverted is undone by its translation alone.
zu::sg::zuMatrix zuPhyOwnerMatrixFromShape(const zu::sg::zuMatrix& localTransform, const zu::sg::zuMatrix& t);
