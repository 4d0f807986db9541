#pragma once

// The physics world's own class: the Bullet dynamics world with its parts, the engine objects in and
// waiting for it, and the contact registry.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "zu/phy/world.h"

class zuPhyContactRegistry;
class zuPhyDebugDrawer;

class zuPhyBulletWorld : public zuMemoryAllocatable<zuPhyBulletWorld> {
public:
  zuPhyBulletWorld();
  ~zuPhyBulletWorld();
  zuPhyBulletWorld(const zuPhyBulletWorld&) = delete;
  zuPhyBulletWorld& operator=(const zuPhyBulletWorld&) = delete;

  void initialize();
  void finalize();
  void prepareStep(int32_t deltaTicks);
  void step();
  void finishFrame();
  void setGravity(const zuVector& gravity);
  void setDebugLineSink(zuPhyDebugLineSink* sink);
  void setDebugDraw(bool on);
  zuGrab<zuPhyObject> createObject(const zuPhyCreateObjectArgs& args);
  // The owner lets go of an object of this world: it forgets the owner at once and leaves at the
  // next chance.
  void releaseObject(zuPhyObject* object);
  // The same in the world the object was made in; an object whose world has ended (or that another
  // world is current over) forgets its owner all the same, and no world is touched.
  static void releaseInItsWorld(zuPhyObject* object);
#ifndef TOV_RODUVA
  zuGrab<zuPhyShape> createShape(const zuPhyCreateShapeArgs& args);
#endif
  bool raycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback);
  void allHitRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback);
  bool convexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback);
#ifndef TOV_RODUVA
  bool allHitConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback);
#endif

  // Holds the world lock for its life, unless the calling thread holds it already (a call from a
  // report of the world), in which case it takes nothing and says so.
  class Lock {
  public:
    explicit Lock(zuPhyBulletWorld* world);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool reentered() const { return reentered_; }

  private:
    zuPhyBulletWorld* world_;
    bool reentered_ = false;
  };

  // An object whose shape changed after its Bullet object was made: the next prepareStep applies it.
  void noteShapeChanged() { reshapes_.fetch_add(1, std::memory_order_acq_rel); }

  btDiscreteDynamicsWorld* dynamicsWorld() const { return dynamicsWorld_; }
  btCollisionDispatcher* dispatcher() const { return dispatcher_; }
  zuPhyContactRegistry* contacts() const { return contacts_; }
  int32_t deltaTicks() const { return deltaTicks_; }
  size_t activeObjectCount() const { return activeObjects_.size(); }
  size_t pendingObjectCount() const { return pendingObjects_.size(); }
  int32_t debugMode() const;

private:
  void runDeferred_();
  void addPendingObjects_();
  void applyShapeChanges_();
  bool addToWorld_(zuPhyObject* object);
  bool insertBulletObject_(zuPhyObject* object);
  void removeReleasedObjects_();
  bool removeFromWorld_(zuPhyObject* object);
  bool removeBulletObject_(zuPhyObject* object);
  void forget_(zuPhyObject* object);

  std::mutex lock_;
  std::atomic<std::thread::id> lockOwner_{};
  int32_t deltaTicks_ = 0;
  int32_t debugDrawGroupMask_ = -1;
  std::vector<zuGrab<zuPhyObject>> activeObjects_;
  std::vector<zuGrab<zuPhyObject>> pendingObjects_;
  // Objects made from inside a report of the world, joining pendingObjects_ at the next prepareStep.
  std::vector<zuGrab<zuPhyObject>> deferredObjects_;
  std::atomic<int32_t> reshapes_{0};
  btDefaultCollisionConfiguration* collisionConfiguration_ = nullptr;
  btCollisionDispatcher* dispatcher_ = nullptr;
  btBroadphaseInterface* broadphase_ = nullptr;
  btSequentialImpulseConstraintSolver* solver_ = nullptr;
  btDiscreteDynamicsWorld* dynamicsWorld_ = nullptr;
  zuPhyDebugDrawer* debugDrawer_ = nullptr;
  zuPhyContactRegistry* contacts_ = nullptr;
};
