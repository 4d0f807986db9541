#pragma once

// Physics objects: the engine's handle on one Bullet collision object (a trigger-like collision
// object without contact response, or a rigid body), holding its shape and kept in step with its
// owner, a scene node or joint reached through the owner's listener.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/phy/shape.h"
#include "zu/sg/transformpiece.h"

class zuPhyObject;
class zuPhyBulletWorld;

// One report of a contact pair, seen from the receiving object.
struct zuPhyContactInfo {
  zuPhyObject* self = nullptr;
  zuPhyObject* other = nullptr;
  zuVector pointOnSelf{0, 0, 0, 0};
  zuVector pointOnOther{0, 0, 0, 0};
};

// The owner of a physics object (the collision piece). The world calls it under its lock: an owner
// may create and release objects from here (their entry into the world waits for the next frame).
class zuPhyObjectListener {
public:
  virtual ~zuPhyObjectListener() = default;
  // The object entered the world: the owner looks up the node or joint it follows.
  virtual void resolveTarget() {}
  // The object left the world.
  virtual void onDetached() {}
  virtual void onContactBegin(const zuPhyContactInfo&) {}
  virtual void onContactStay(const zuPhyContactInfo&) {}
  virtual void onContactEnd(const zuPhyContactInfo&) {}
  // Moves the owner (a dynamic body's new place).
  virtual void setWorldMatrix(const zu::sg::zuMatrix&) {}
  // The owner's world matrix (identity without a target).
  virtual zu::sg::zuMatrix getWorldMatrix() { return zu::sg::zuMatrix::identity(); }
};

// The creation record: kind 1 a collision object; zuPhyCreateRigidBodyArgs (kind 2) a rigid body,
// whose body fields are read only then.
struct zuPhyCreateObjectArgs {
  virtual ~zuPhyCreateObjectArgs() = default;
  virtual int32_t getKind() const { return 1; }
  int32_t group = 1;
  int32_t mask = 1;
  zuPhyObjectListener* listener = nullptr;
  void* userData = nullptr;
  zuVector3 angularFactor{1, 1, 1};
  float mass = 0;
  float friction = 0;
  float rollingFriction = 0;
  float linearDamping = 0;
  float angularDamping = 0;
  float restitution = 0;
  float gravityScale = 1.0f;
  bool kinematic = false;
};

struct zuPhyCreateRigidBodyArgs : zuPhyCreateObjectArgs {
  int32_t getKind() const override { return 2; }
};

// The class identity of the physics objects, in place of run-time type information: one static
// record per class, chained to its base class's record (null for zuPhyObject's).
struct zuPhyTypeInfo {
  const zuPhyTypeInfo* base;
  size_t objectSize;
};

class zuPhyObject : public zuGrabbable<zuPhyObject> {
public:
  enum Flags : uint32_t {
    CREATED = 1,           // the Bullet object exists
    RELEASED = 2,          // the owner let go; the world drops the object at its next chance
    DEBUG_DRAW_HIDDEN = 4,
    ACTIVE = 8,            // simulated and reporting (clear until the owner activates it)
  };

  zuPhyObject() = default;
  ~zuPhyObject() override;
  zuPhyObject(const zuPhyObject&) = delete;
  zuPhyObject& operator=(const zuPhyObject&) = delete;

  // The record of the object's most derived class.
  virtual const zuPhyTypeInfo* getTypeInfo() const { return getTypeInfoStatic(); }
  static const zuPhyTypeInfo* getTypeInfoStatic();

  // Keeps the shape. A real object given a second shape holds a compound of the two (a third joins
  // that compound); an object already in the world takes its new shape at the next frame.
  virtual void setShape(zuPhyShape* shape);
  // The shape's local transform x the owner's world matrix (the owner's alone without a shape).
  virtual zu::sg::zuMatrix getShapeWorldMatrix();
  // 2 for a rigid body, 0 otherwise.
  virtual int32_t getObjectKind() const { return 0; }
  // Builds a primitive (kind 2 to 5, else null) or a mesh with the object's margin and gives it to
  // the object.
  virtual zuGrab<zuPhyShape> createShape(const zuPhyCreateShapeArgs& args);
  virtual zuGrab<zuPhyShape> createModelShape(const tovCreateModelShapeArgs& args);
  // Places the object (and moves its owner).
  virtual void setWorldMatrix(const zu::sg::zuMatrix& m);
  virtual zu::sg::zuMatrix getOwnerWorldMatrix();
  virtual int32_t getGroup() const { return -1; }
  virtual int32_t getMask() const { return -1; }
  virtual void setGroup(int32_t) {}
  virtual void setMask(int32_t) {}
  virtual void setDebugDrawHidden(bool hidden);
  virtual void setActive(bool active);
  virtual void notifyAddedToWorld();
  // Tells the owner the object left the world, then forgets the owner and its value.
  virtual void detachListener();
  virtual void onContactBegin(const zuPhyContactInfo& info);
  virtual void onContactStay(const zuPhyContactInfo& info);
  virtual void onContactEnd(const zuPhyContactInfo& info);
  virtual void createBulletObject() {}
  // Trigger objects and kinematic bodies take their place from their owner before each step.
  virtual void syncFromOwner() {}

#ifndef TOV_RODUVA
  // Rigid bodies only (nothing on other objects, or before the Bullet body exists); a force lasts
  // until the next step.
  void applyForce(const zuVector3& force, const zuVector3& relativePosition);
  void applyCentralForce(const zuVector3& force);
  void clearForce();
#endif

  // The shape's bounds at the owner's place; the empty box without a shape.
  zuAABB aabb();
  bool isActive() const { return flags() & ACTIVE; }
  uint32_t flags() const { return flags_.load(std::memory_order_acquire); }
  zuPhyShape* getShape() const { return shape_.get(); }
  zuPhyObjectListener* listener() const { return listener_; }
  void* getUserData() const { return userData_; }
  void setUserData(void* data) { userData_ = data; }

protected:
  friend class zuPhyBulletWorld;
  void setFlag(uint32_t flag, bool on) {
    if (on) flags_.fetch_or(flag, std::memory_order_acq_rel);
    else flags_.fetch_and(~flag, std::memory_order_acq_rel);
  }
  // The object's own rigid-body force operations (the public ones take the world lock first).
  virtual void applyForce_(const zuVector3&, const zuVector3&) {}
  virtual void applyCentralForce_(const zuVector3&) {}
  virtual void clearForce_() {}

  std::atomic<uint32_t> flags_{0};
  zuGrab<zuPhyShape> shape_;
  zuPhyObjectListener* listener_ = nullptr;
  void* userData_ = nullptr;
  // The world the object was made in; cleared when that world lets it go.
  zuPhyBulletWorld* world_ = nullptr;
};
