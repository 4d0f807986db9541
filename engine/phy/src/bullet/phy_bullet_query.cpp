// The world's queries: closest and all-hit ray casts, closest and successively closer convex sweeps.

#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

using zu::phy::fromBullet;
using zu::phy::toBullet;
using zu::sg::zuMatrix;

namespace {

// Squared lengths up to this count as zero: a ray 1e-20 long squares to 1e-40 and is refused.
constexpr float kSmallestNormal = 1.1754944e-38f;

// The cast from void* adjusts no address, so the user pointer must have been stored as a
// zuPhyObject*. A null body gives null.
zuPhyObject* objectOf(const btCollisionObject* body) {
  return body ? static_cast<zuPhyObject*>(body->getUserPointer()) : nullptr;
}

// The shape's local rotation with `at` as its origin.
btTransform sweepTransform(const zuPhyShape& shape, const zuVector& at) {
  zuMatrix m = shape.localTransform();
  // Row 3 holds the translation. It is overwritten, not added to: a shape with local offset (0, 1,
  // 0) swept from (5, 0, 0) starts at (5, 0, 0).
  m.at(3, 0) = at.x;
  m.at(3, 1) = at.y;
  m.at(3, 2) = at.z;
  m.at(3, 3) = 1.0f;
  return toBullet(m);
}

// A template because Bullet's ray and convex callbacks share these field names but no base class.
template <class Callback>
void setFilter(Callback& callback, int32_t group, int32_t mask) {
  callback.m_collisionFilterGroup = group;
  callback.m_collisionFilterMask = mask;
}

}  // namespace

bool zuPhyBulletWorld::raycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback) {
  const float dx = param.to.x - param.from.x, dy = param.to.y - param.from.y, dz = param.to.z - param.from.z;
  // Written as a negated "greater than" so that NaN coordinates, which fail every comparison, are
  // refused too.
  if (!(dx * dx + dy * dy + dz * dz > kSmallestNormal)) {
    zuLogWarn("<zuPhyBulletWorld::raycast>レイキャスト情報が不正です");
    return false;
  }
  const btVector3 from = toBullet(param.from), to = toBullet(param.to);
  btCollisionWorld::ClosestRayResultCallback result(from, to);
  setFilter(result, param.group, param.mask);
  zuPhyHitResult hit;
  zuGrab<zuPhyObject> held;
  {
    // The lock covers the test and the copying of its result; the grab must be taken before it
    // ends, while the body is still in the world.
    Lock hold(this);
    dynamicsWorld_->rayTest(from, to, result);
    if (!result.hasHit()) return false;
    // Held past the lock, so that the object outlives the callback whatever other threads do.
    held = objectOf(result.m_collisionObject);
    hit.point = fromBullet(result.m_hitPointWorld);
    hit.normal = fromBullet(result.m_hitNormalWorld);
    hit.object = held.get();
  }
  // Runs after this function's lock is gone, so a slow callback does not hold up other threads.
  // Once `held` goes out of scope, hit.object is no longer kept alive from here.
  if (callback) callback(hit);
  return true;
}

namespace {

// Every hit of a ray, with the objects held until they are reported.
struct HeldHits {
  // hits[i].object is a plain pointer kept alive by held[i], so both vectors must grow together.
  std::vector<zuPhyHitResult> hits;
  std::vector<zuGrab<zuPhyObject>> held;
};

}  // namespace

void zuPhyBulletWorld::allHitRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback) {
  const btVector3 from = toBullet(param.from), to = toBullet(param.to);
  btCollisionWorld::AllHitsRayResultCallback result(from, to);
  setFilter(result, param.group, param.mask);
  HeldHits found;
  {
    Lock hold(this);
    dynamicsWorld_->rayTest(from, to, result);
    const int count = result.m_collisionObjects.size();
    found.hits.reserve(count);
    found.held.reserve(count);
    // Hits stay in the order Bullet found them, which is not sorted by distance.
    for (int i = 0; i < count; ++i) {
      // The grab comes first because the hit below takes its pointer from held.back().
      found.held.emplace_back(objectOf(result.m_collisionObjects[i]));
      found.hits.push_back(
          {fromBullet(result.m_hitPointWorld[i]), fromBullet(result.m_hitNormalWorld[i]), found.held.back().get()});
    }
  }
  if (!callback) return;
  for (const auto& hit : found.hits) callback(hit);
}

namespace {

// Why a sweep cannot run, logged; true when it can.
bool sweepable(const zuPhySweepParam& param) {
  const float dx = param.to.x - param.from.x, dy = param.to.y - param.from.y, dz = param.to.z - param.from.z,
              dw = param.to.w - param.from.w;
  if (!(dx * dx + dy * dy + dz * dz + dw * dw > kSmallestNormal)) {
    zuLogWarn("<zuPhyBulletWorld::convexSweepTest>レイキャスト情報が不正です");
    return false;
  }
  // Must precede the type check, which dereferences the shape.
  if (!param.shape || !param.shape->bulletShape()) {
    zuLogWarn("<zuPhyBulletWorld::convexSweepTest>no shape to sweep");
    return false;
  }
  // The sweeps static_cast the Bullet shape to btConvexShape, so a compound or other non-convex
  // type must not get past here.
  if (zuPhyIsConvexShapeType(param.shape->getShapeType())) return true;
  zuAssertionFailure(
      "_isConvexShapeType(param.shape->getShapeType()) && "
      "\"凸形状ではないコリジョンでzuPhyBulletWorld::convexSweepTestを実行しました\"",
      __FILE__, __LINE__);
  return false;
}

}  // namespace

bool zuPhyBulletWorld::convexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback) {
  if (!sweepable(param)) return false;
  // sweepable has to pass first, since the shape is dereferenced here. Both ends get the same
  // rotation, so the shape slides without turning.
  const btTransform start = sweepTransform(*param.shape, param.from), end = sweepTransform(*param.shape, param.to);
  btCollisionWorld::ClosestConvexResultCallback result(start.getOrigin(), end.getOrigin());
  setFilter(result, param.group, param.mask);
  zuPhyHitResult hit;
  zuGrab<zuPhyObject> held;
  {
    Lock hold(this);
    dynamicsWorld_->convexSweepTest(static_cast<btConvexShape*>(param.shape->bulletShape()), start, end, result, 0.0);
    // The fraction starts at 1 and drops with a hit. Sweeping from x = 0 to x = 10 with a hit at x
    // = 2.5 leaves 0.25; an untouched 1 means no hit and no callback.
    if (!(result.m_closestHitFraction < 1.0)) return false;
    held = objectOf(result.m_hitCollisionObject);
    hit.point = fromBullet(result.m_hitPointWorld);
    hit.normal = fromBullet(result.m_hitNormalWorld);
    hit.object = held.get();
  }
  if (callback) callback(hit);
  return true;
}

#ifndef TOV_RODUVA
namespace {

// Records each hit as the closest-hit callback does and reports it at once.
struct SuccessiveHits : btCollisionWorld::ClosestConvexResultCallback {
  SuccessiveHits(const btVector3& from, const btVector3& to, zuPhyHitCallback& callback)
      : ClosestConvexResultCallback(from, to), callback_(callback) {}
  // Bullet passes on only hits nearer than m_closestHitFraction, which the base call lowers. With
  // hits met at 0.8, 0.3 and 0.5, the callback sees 0.8 and 0.3; the last one reported is the
  // nearest.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& convexResult, bool normalInWorldSpace) override {
    // The base call comes first because it fills the hit point, normal and object read below.
    btScalar fraction = ClosestConvexResultCallback::addSingleResult(convexResult, normalInWorldSpace);
    if (callback_)
      callback_({fromBullet(m_hitPointWorld), fromBullet(m_hitNormalWorld), objectOf(m_hitCollisionObject)});
    return fraction;
  }
  // A reference to the caller's callback, which must outlive the sweep.
  zuPhyHitCallback& callback_;
};

}  // namespace

bool zuPhyBulletWorld::allHitConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback) {
  if (!sweepable(param)) return false;
  const btTransform start = sweepTransform(*param.shape, param.from), end = sweepTransform(*param.shape, param.to);
  SuccessiveHits result(start.getOrigin(), end.getOrigin(), callback);
  setFilter(result, param.group, param.mask);
  // Held while the callback runs, unlike in the closest-hit sweep, so no grabs are taken. An
  // object the callback creates through this world on the same thread is therefore deferred to the
  // next prepareStep.
  Lock hold(this);
  dynamicsWorld_->convexSweepTest(static_cast<btConvexShape*>(param.shape->bulletShape()), start, end, result, 0.0);
  return result.m_closestHitFraction < 1.0;
}
#endif

// ---- entry functions ----

bool zuPhyRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback) {
  // Without a current world the query reports no hit and the callback is not run; the other entry
  // functions below do the same.
  auto* world = zuPhyCurrentWorld();
  return world ? world->raycast(param, std::move(callback)) : false;
}

void zuPhyAllHitRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback) {
  if (auto* world = zuPhyCurrentWorld()) world->allHitRaycast(param, std::move(callback));
}

bool zuPhyConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback) {
  auto* world = zuPhyCurrentWorld();
  return world ? world->convexSweepTest(param, std::move(callback)) : false;
}

#ifndef TOV_RODUVA
bool zuPhyAllHitConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback) {
  auto* world = zuPhyCurrentWorld();
  return world ? world->allHitConvexSweepTest(param, std::move(callback)) : false;
}
#endif
