/*
 * Joins three things: the owner's matrix, reached through a listener, a shape with its own local
 * transform, and the Bullet object that is simulated. On the way to Bullet the shape's local
 * transform is combined with the owner's matrix; on the way back from a simulated body it is taken
 * out again. A shape must be set before createBulletObject, which otherwise makes nothing. A
 * different shape set later is only flagged, and applyShape hands it to Bullet.
 */
#include "engine/phy/src/bullet/phy_bullet_object.h"

#include <algorithm>

#include "engine/phy/src/bullet/phy_bullet_world.h"

using zu::phy::fromBullet;
using zu::phy::toBullet;
using zu::sg::zuMatrix;
using zu::sg::zuMatrixMultiply;
using Lock = zuPhyBulletWorld::Lock;

// ---- every object ----

zuPhyObject::~zuPhyObject() { shape_.reset(); }

const zuPhyTypeInfo* zuPhyObject::getTypeInfoStatic() {
  static const zuPhyTypeInfo info{nullptr, sizeof(zuPhyObject)};
  return &info;
}
const zuPhyTypeInfo* zuPhyBulletObject::getTypeInfoStatic() {
  static const zuPhyTypeInfo info{zuPhyObject::getTypeInfoStatic(), sizeof(zuPhyBulletObject)};
  return &info;
}
const zuPhyTypeInfo* zuPhyCollisionObject::getTypeInfoStatic() {
  static const zuPhyTypeInfo info{zuPhyBulletObject::getTypeInfoStatic(), sizeof(zuPhyCollisionObject)};
  return &info;
}
const zuPhyTypeInfo* zuPhyRigidBody::getTypeInfoStatic() {
  static const zuPhyTypeInfo info{zuPhyBulletObject::getTypeInfoStatic(), sizeof(zuPhyRigidBody)};
  return &info;
}

void zuPhyObject::setShape(zuPhyShape* shape) {
  Lock hold(world_);
  shape_ = shape;
}

zuMatrix zuPhyObject::getShapeWorldMatrix() {
  zuMatrix owner = getOwnerWorldMatrix();
  // Local first, then owner: a local shift of (0, 1, 0) under an unrotated owner at (5, 0, 0) puts
  // the shape at (5, 1, 0).
  return shape_ ? zuMatrixMultiply(shape_->localTransform(), owner) : owner;
}

zuGrab<zuPhyShape> zuPhyObject::createShape(const zuPhyCreateShapeArgs&) { return nullptr; }
zuGrab<zuPhyShape> zuPhyObject::createModelShape(const tovCreateModelShapeArgs&) { return nullptr; }

void zuPhyObject::setWorldMatrix(const zuMatrix& m) {
  Lock hold(world_);
  if (listener_) listener_->setWorldMatrix(m);
}

zuMatrix zuPhyObject::getOwnerWorldMatrix() { return listener_ ? listener_->getWorldMatrix() : zuMatrix::identity(); }

void zuPhyObject::setDebugDrawHidden(bool hidden) {
  Lock hold(world_);
  setFlag(DEBUG_DRAW_HIDDEN, hidden);
}

void zuPhyObject::setActive(bool active) {
  Lock hold(world_);
  setFlag(ACTIVE, active);
}

void zuPhyObject::notifyAddedToWorld() {
  if (listener_) listener_->resolveTarget();
}

void zuPhyObject::detachListener() {
  // onDetached runs while the listener is still set. Afterwards contacts are dropped and the
  // owner's matrix reads as identity.
  if (listener_) listener_->onDetached();
  listener_ = nullptr;
  userData_ = nullptr;
}

void zuPhyObject::onContactBegin(const zuPhyContactInfo& info) {
  if (listener_) listener_->onContactBegin(info);
}
void zuPhyObject::onContactStay(const zuPhyContactInfo& info) {
  if (listener_) listener_->onContactStay(info);
}
void zuPhyObject::onContactEnd(const zuPhyContactInfo& info) {
  if (listener_) listener_->onContactEnd(info);
}

#ifndef TOV_RODUVA
void zuPhyObject::applyForce(const zuVector3& force, const zuVector3& relativePosition) {
  Lock hold(world_);
  applyForce_(force, relativePosition);
}
void zuPhyObject::applyCentralForce(const zuVector3& force) {
  Lock hold(world_);
  applyCentralForce_(force);
}
void zuPhyObject::clearForce() {
  Lock hold(world_);
  clearForce_();
}
#endif

zuAABB zuPhyObject::aabb() {
  Lock hold(world_);
  return shape_ ? shape_->computeAabb(getOwnerWorldMatrix()) : zuAABB::empty();
}

// ---- objects with a Bullet object ----

namespace {

void activate(btCollisionObject* object, bool on) {
  if (on) {
    // activate goes through setActivationState, which will not leave DISABLE_SIMULATION, so the
    // state is forced first.
    object->forceActivationState(0);
    object->activate(true);
  } else {
    object->forceActivationState(DISABLE_SIMULATION);
  }
}

}  // namespace

// The Bullet object is owned here and must be out of the Bullet world by now, since that world
// holds plain pointers to its objects.
zuPhyBulletObject::~zuPhyBulletObject() { delete bulletObject_; }

// Adds a shape rather than replacing the old one. Setting A, B and C in turn gives A, then a
// compound of A and B, then the same compound with C as well. Null is ignored.
void zuPhyBulletObject::setShape(zuPhyShape* shape) {
  if (!shape) return;
  Lock hold(world_);
  if (!shape_) {
    shape_ = shape;
  } else if (shape_->getShapeType() == zuPHY_SHAPE_COMPOUND) {
    static_cast<zuPhyCompoundShape*>(shape_.get())->addChild(shape);
    return;  // the Bullet compound is shared: the Bullet object sees the new child already
  } else {
    zuGrab<zuPhyCompoundShape> compound(new zuPhyCompoundShape());
    compound->addChild(shape_.get());
    compound->addChild(shape);
    shape_ = compound.get();
  }
  if (bulletObject_ && bulletObject_->getCollisionShape() != shape_->bulletShape()) {
    // Not lost: the world gives the Bullet object its new shape at the next prepareStep.
    shapeChanged_ = true;
    if (world_) world_->noteShapeChanged();
  }
}

zuGrab<zuPhyShape> zuPhyBulletObject::createShape(const zuPhyCreateShapeArgs& args) {
  zuGrab<zuPhyShape> shape = zuPhyShape::createPrimitive(args);
  if (!shape) return nullptr;
  shape->setMargin(kMargin);
  setShape(shape.get());
  // The caller gets the shape just made, even when setShape has put it inside a compound.
  return shape;
}

zuGrab<zuPhyShape> zuPhyBulletObject::createModelShape(const tovCreateModelShapeArgs& args) {
  zuGrab<zuPhyShape> shape = zuPhyModelShape::create(args);
  if (!shape) return nullptr;
  shape->setMargin(kMargin);
  setShape(shape.get());
  return shape;
}

void zuPhyBulletObject::setGroup(int32_t group) {
  Lock hold(world_);
  group_ = group;
  // The broadphase handle exists only while the object is in a Bullet world; until then group_
  // alone holds the value.
  if (bulletObject_ && bulletObject_->getBroadphaseHandle())
    bulletObject_->getBroadphaseHandle()->m_collisionFilterGroup = group;
}

void zuPhyBulletObject::setMask(int32_t mask) {
  Lock hold(world_);
  mask_ = mask;
  if (bulletObject_ && bulletObject_->getBroadphaseHandle())
    bulletObject_->getBroadphaseHandle()->m_collisionFilterMask = mask;
}

void zuPhyBulletObject::setDebugDrawHidden(bool hidden) {
  Lock hold(world_);
  setFlag(DEBUG_DRAW_HIDDEN, hidden);
  if (!bulletObject_) return;
  int flags = bulletObject_->getCollisionFlags();
  if (hidden) flags |= btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
  else flags &= ~btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
  bulletObject_->setCollisionFlags(flags);
}

void zuPhyBulletObject::setActive(bool active) {
  Lock hold(world_);
  setFlag(ACTIVE, active);
  if (bulletObject_) activate(bulletObject_, active);
}

void zuPhyBulletObject::attachBulletObject(btCollisionObject* object) {
  // Takes ownership. The rigid body stores its pointer before calling this, so the same object
  // must not be deleted.
  if (bulletObject_ != object) delete bulletObject_;
  bulletObject_ = object;
  // The pointer is read back as a zuPhyObject*; in a class with several bases the addresses can
  // differ, hence the explicit cast.
  object->setUserPointer(static_cast<zuPhyObject*>(this));
  object->setWorldTransform(toBullet(getShapeWorldMatrix()));
  if (shape_) object->setCollisionShape(shape_->bulletShape());
  activate(object, isActive());
}

void zuPhyBulletObject::applyShape() {
  shapeChanged_ = false;
  if (bulletObject_ && shape_) bulletObject_->setCollisionShape(shape_->bulletShape());
}

// ---- collision objects ----

void zuPhyCollisionObject::setWorldMatrix(const zuMatrix& m) {
  Lock hold(world_);
  if (bulletObject_) {
    zuMatrix placed = shape_ ? zuMatrixMultiply(shape_->localTransform(), m) : m;
    bulletObject_->setWorldTransform(toBullet(placed));
  }
  if (listener_) listener_->setWorldMatrix(m);
}

void zuPhyCollisionObject::createBulletObject() {
  if (!shape_) return;
  btCollisionObject* object = new btCollisionObject();
  object->setCollisionShape(shape_->bulletShape());
  // Contacts are still found and reported, but nothing is pushed apart.
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  attachBulletObject(object);
  setFlag(CREATED, true);
}

void zuPhyCollisionObject::syncFromOwner() {
  if (!bulletObject_) return;
  bulletObject_->setWorldTransform(toBullet(getShapeWorldMatrix()));
  // Wakes a sleeping object; one switched off by setActive stays off.
  bulletObject_->activate(true);
}

// ---- rigid bodies ----

zuMatrix zuPhyOwnerMatrixFromShape(const zuMatrix& local, const zuMatrix& t) {
  // The 3 x 3 part's inverse: its adjugate over its determinant.
  double a[3][3];
  // The shape's world matrix is local times owner, so the owner's is the inverse of local, times
  // t.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = local.at(r, c);
  double cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Cyclic indices carry the cofactor's sign: row 0, column 1 gives a12 * a20 - a10 * a22,
      // already negated.
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  zuMatrix inverse = zuMatrix::identity();
  // A determinant so small that its reciprocal overflows counts as singular, and the basis stays
  // identity.
  const bool invertible = det != 0.0 && std::isfinite(1.0 / det);
  if (invertible) {
    // The swapped indices make the transpose. With 2 along the diagonal, each diagonal cofactor is
    // 4 and det is 8, giving 0.5.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) inverse.at(r, c) = float(cof[c][r] / det);
  }
  // The translation: -(row 3 x the inverse basis); with a singular basis, -(row 3) alone.
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += double(local.at(3, k)) * inverse.at(k, c);
    inverse.at(3, c) = float(-sum);
  }
  return zuMatrixMultiply(inverse, t);
}

void zuPhyRigidBody::setWorldMatrix(const zuMatrix& m) {
  Lock hold(world_);
  if (btRigidBody* b = body()) {
    zuMatrix placed = shape_ ? zuMatrixMultiply(shape_->localTransform(), m) : m;
    // Unlike setWorldTransform, this also refreshes the world inertia tensor for the new rotation.
    b->setCenterOfMassTransform(toBullet(placed));
    b->activate(true);
  }
  if (listener_) listener_->setWorldMatrix(m);
}

double zuPhyRigidBody::inertia_(btVector3* inertia) const {
  *inertia = btVector3(0, 0, 0);
  // Bullet takes mass 0 as immovable, so a kinematic body with mass 5 still yields 0 and zero
  // inertia.
  const double bodyMass = kinematic ? 0.0 : double(mass);
  if (bodyMass > 0) shape_->bulletShape()->calculateLocalInertia(bodyMass, *inertia);
  return bodyMass;
}

// The continuous-collision sphere and threshold: half the shape's largest size.
void zuPhyRigidBody::setSweptSphere_() {
  const zuVector& s = shape_->size();
  // A size of (1, 4, 2) gives 2; Bullet then sweeps the sphere only when a step moves the body
  // further than that.
  const double largest = 0.5 * double(std::max({s.x, s.y, s.z}));
  body()->setCcdSweptSphereRadius(largest);
  body()->setCcdMotionThreshold(largest);
}

void zuPhyRigidBody::createBulletObject() {
  if (!shape_) return;
  btVector3 inertia;
  const double bodyMass = inertia_(&inertia);
  // Passing this makes the body its own motion state: Bullet's constructor already calls
  // getWorldTransform for the starting placement.
  btRigidBody::btRigidBodyConstructionInfo info(bodyMass, this, shape_->bulletShape(), inertia);
  info.m_linearDamping = linearDamping;
  info.m_angularDamping = angularDamping;
  info.m_friction = friction;
  info.m_rollingFriction = rollingFriction;
  info.m_spinningFriction = 0;
  info.m_restitution = restitution;
  info.m_linearSleepingThreshold = linearSleepingThreshold;
  info.m_angularSleepingThreshold = angularSleepingThreshold;
  info.m_additionalDamping = false;
  btRigidBody* b = new btRigidBody(info);
  b->setAngularFactor(btVector3(angularFactor.x, angularFactor.y, angularFactor.z));
  // Stored early because setSweptSphere_ reaches the body through body().
  bulletObject_ = b;
  setSweptSphere_();
  if (kinematic) b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  attachBulletObject(b);
  setFlag(CREATED, true);
}

void zuPhyRigidBody::applyShape() {
  shapeChanged_ = false;
  btRigidBody* b = body();
  if (!b || !shape_) return;
  btVector3 inertia;
  const double bodyMass = inertia_(&inertia);
  b->setCollisionShape(shape_->bulletShape());
  // Inertia depends on the shape. setMassProps changes the local values only, so the world tensor
  // is rebuilt after it.
  b->setMassProps(bodyMass, inertia);
  b->updateInertiaTensor();
  setSweptSphere_();
}

void zuPhyRigidBody::syncFromOwner() {
  btRigidBody* b = body();
  // Only kinematic bodies follow their owner; a simulated one would lose the motion Bullet gave
  // it.
  if (!b || !kinematic) return;
  btTransform t;
  getWorldTransform(t);
  b->setWorldTransform(t);
  b->activate(true);
}

void zuPhyRigidBody::getWorldTransform(btTransform& transform) const {
  zuPhyRigidBody* self = const_cast<zuPhyRigidBody*>(this);
  transform = toBullet(self->getShapeWorldMatrix());
}

void zuPhyRigidBody::setWorldTransform(const btTransform& transform) {
  zuMatrix local = shape_ ? shape_->localTransform() : zuMatrix::identity();
  // The reverse of getWorldTransform: with a local shift of (0, 1, 0), an unrotated body at (5, 1,
  // 0) gives an owner at (5, 0, 0).
  if (listener_) listener_->setWorldMatrix(zuPhyOwnerMatrixFromShape(local, fromBullet(transform)));
}

void zuPhyRigidBody::applyForce_(const zuVector3& force, const zuVector3& relativePosition) {
  // The position is an offset from the centre of mass along world axes. Without a body the force
  // is dropped.
  if (btRigidBody* b = body()) b->applyForce(toBullet(force), toBullet(relativePosition));
}

void zuPhyRigidBody::applyCentralForce_(const zuVector3& force) {
  if (btRigidBody* b = body()) b->applyCentralForce(toBullet(force));
}

void zuPhyRigidBody::clearForce_() {
  if (btRigidBody* b = body()) b->clearForces();
}
