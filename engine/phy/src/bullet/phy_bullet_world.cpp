/*
 * Runs the Bullet world through a frame of three calls in order: prepareStep brings objects in,
 * step simulates and reports contacts, finishFrame takes released objects out and draws debug
 * lines. Objects wait in the pending list, or in the deferred list when made from inside a report,
 * and move to the active list once they are in the Bullet world. Releasing an object only flags
 * it; the frame calls remove it later. One lock guards the lists and the Bullet world and lets the
 * thread that holds it enter again. The free functions at the end forward to a single current
 * world.
 */
#include "engine/phy/src/bullet/phy_bullet_world.h"

#include <LinearMath/btAlignedAllocator.h>

#include "engine/phy/src/bullet/phy_bullet_contacts.h"
#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "zu/foundation/log.h"

using zu::phy::toBullet;

// ---- Bullet's memory ----

namespace {

#ifndef TOV_RODUVA
// Relaxed order is enough, since the count guards no other data.
std::atomic<int32_t> bulletBlocks_s{0};
void countBlock(int32_t delta) { bulletBlocks_s.fetch_add(delta, std::memory_order_relaxed); }
#else
void countBlock(int32_t) {}
#endif

void* bulletAlignedAllocate(size_t size, int alignment) {
  countBlock(1);
  return zuMemoryAllocate(size, alignment);
}

void* bulletAllocate(size_t size) {
  countBlock(1);
  return zuMemoryAllocate(size, 0);
}

void bulletRelease(void* block) {
  // Returns before counting, because a null block was never counted in.
  if (!block) return;
  countBlock(-1);
  zuMemoryRelease(block);
}

}  // namespace

int32_t zuPhyBulletAllocationCount() {
#ifndef TOV_RODUVA
  return bulletBlocks_s.load(std::memory_order_relaxed);
#else
  return 0;
#endif
}

// ---- debug lines ----

class zuPhyDebugDrawer : public btIDebugDraw {
public:
  // Lines are dropped while no sink is set.
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    if (!lineSink) return;
    lineSink->drawLine(zu::phy::fromBullet(from), zu::phy::fromBullet(to), zu::phy::fromBullet(color));
  }
  void drawLine(const btVector3&, const btVector3&, const btVector3&, const btVector3&) override {}
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { debugMode = mode; }
  int getDebugMode() const override { return debugMode; }

  int debugMode = 0;
  // Not owned: whoever sets it must clear it or keep it alive while drawing can happen.
  zuPhyDebugLineSink* lineSink = nullptr;
};

// ---- the lock ----

zuPhyBulletWorld::Lock::Lock(zuPhyBulletWorld* world) : world_(world) {
  if (!world_) return;
  // Only this thread ever stores its own id, so a match proves that it holds the mutex. Locking a
  // std::mutex twice from one thread is undefined, hence the early return.
  if (world_->lockOwner_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
    reentered_ = true;
    return;
  }
  world_->lock_.lock();
  world_->lockOwner_.store(std::this_thread::get_id(), std::memory_order_release);
}

zuPhyBulletWorld::Lock::~Lock() {
  // An inner Lock took nothing and releases nothing; the outermost one does.
  if (!world_ || reentered_) return;
  // Cleared before the unlock; afterwards it could wipe out the id of the next holder.
  world_->lockOwner_.store(std::thread::id(), std::memory_order_release);
  world_->lock_.unlock();
}

// ---- the world ----

zuPhyBulletWorld::zuPhyBulletWorld() {
  // Process-wide hooks, installed again by every world.
  btAlignedAllocSetCustomAligned(bulletAlignedAllocate, bulletRelease);
  // Both pairs share bulletRelease, so both allocators must draw from zuMemoryAllocate.
  btAlignedAllocSetCustom(bulletAllocate, bulletRelease);
}

zuPhyBulletWorld::~zuPhyBulletWorld() {
  // A world replaced without zuPhyDestroyWorld still lets its objects go first: they may live on.
  if (dynamicsWorld_) finalize();
  // After finalize these lists are empty and the pointers null, so the rest does work only for a
  // world without a dynamics world.
  activeObjects_.clear();
  pendingObjects_.clear();
  deferredObjects_.clear();
  delete contacts_;
  delete debugDrawer_;
  delete dynamicsWorld_;
  delete solver_;
  delete broadphase_;
  delete dispatcher_;
  delete collisionConfiguration_;
#ifndef TOV_RODUVA
  // The count covers the whole process, so shapes and objects still held elsewhere show up here as
  // well.
  if (int32_t left = zuPhyBulletAllocationCount())
    zuLogDebug("<zuPhyBulletWorld::~zuPhyBulletWorld()>メモリがいくつか解放されていないっぽい(allocated:%d)", left);
#endif
}

void zuPhyBulletWorld::initialize() {
  btDefaultCollisionConstructionInfo info;
  // With null pools Bullet makes its own, sized by the two maximums below.
  info.m_persistentManifoldPool = nullptr;
  info.m_collisionAlgorithmPool = nullptr;
  info.m_defaultMaxPersistentManifoldPoolSize = 4096;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = 1;
  delete collisionConfiguration_;
  collisionConfiguration_ = new btDefaultCollisionConfiguration(info);
  delete dispatcher_;
  dispatcher_ = new btCollisionDispatcher(collisionConfiguration_);
  delete broadphase_;
  broadphase_ = new btDbvtBroadphase(nullptr);
  delete solver_;
  solver_ = new btSequentialImpulseConstraintSolver();
  delete dynamicsWorld_;
  // Made after its four parts, which it only points at; they must outlive it.
  dynamicsWorld_ = new btDiscreteDynamicsWorld(dispatcher_, broadphase_, solver_, collisionConfiguration_);
  delete debugDrawer_;
  debugDrawer_ = new zuPhyDebugDrawer();
  dynamicsWorld_->setDebugDrawer(debugDrawer_);
#ifndef TOV_RODUVA
  dynamicsWorld_->setGravity(btVector3(0, -10, 0));
  // Boxes of sleeping bodies are refreshed too, not only those of active ones.
  dynamicsWorld_->setForceUpdateAllAabbs(true);
#else
  dynamicsWorld_->setGravity(btVector3(0, -9.8, 0));
  dynamicsWorld_->setForceUpdateAllAabbs(false);
#endif
  delete contacts_;
  contacts_ = new zuPhyContactRegistry();
}

// Clears only the link to the world; listener and user data stay until the owner releases the
// object.
void zuPhyBulletWorld::forget_(zuPhyObject* object) { object->world_ = nullptr; }

void zuPhyBulletWorld::finalize() {
  Lock hold(this);
  // The objects may outlive the world through their other holders: they leave the Bullet world
  // (no owner call) and forget it.
  for (auto& object : activeObjects_) {
    removeBulletObject_(object.get());
    forget_(object.get());
  }
  // Objects in these two lists never entered the Bullet world, so there is nothing to remove.
  for (auto& object : pendingObjects_) forget_(object.get());
  for (auto& object : deferredObjects_) forget_(object.get());
  activeObjects_.clear();
  pendingObjects_.clear();
  deferredObjects_.clear();
  delete contacts_;
  contacts_ = nullptr;
  // Goes before the solver, broadphase and dispatcher it points at. Each pointer is nulled so that
  // the destructor's deletes do nothing.
  delete dynamicsWorld_;
  dynamicsWorld_ = nullptr;
  delete debugDrawer_;
  debugDrawer_ = nullptr;
  delete solver_;
  solver_ = nullptr;
  delete broadphase_;
  broadphase_ = nullptr;
  delete dispatcher_;
  dispatcher_ = nullptr;
  delete collisionConfiguration_;
  collisionConfiguration_ = nullptr;
}

void zuPhyBulletWorld::prepareStep(int32_t deltaTicks) {
  deltaTicks_ = deltaTicks;
  Lock hold(this);
  // Deferred objects join the pending list first, so those made in last frame's reports can enter
  // the world in this same call.
  runDeferred_();
  applyShapeChanges_();
  addPendingObjects_();
}

void zuPhyBulletWorld::runDeferred_() {
  for (auto& object : deferredObjects_) pendingObjects_.push_back(std::move(object));
  deferredObjects_.clear();
}

void zuPhyBulletWorld::applyShapeChanges_() {
  // The counter only says that something changed; the objects' own flags say which. It is zeroed
  // before the pass, so a change noted meanwhile raises it again for the next prepareStep.
  if (reshapes_.exchange(0, std::memory_order_acq_rel) == 0) return;
  for (auto& object : activeObjects_) {
    auto* bullet = static_cast<zuPhyBulletObject*>(object.get());
    if (!bullet->shapeChanged()) continue;
    // Out of the Bullet world and back, so that the broadphase and the pairs take the new shape.
    removeBulletObject_(bullet);
    // The insert and remove helpers are used directly, so a reshape neither notifies the object of
    // being added nor detaches its listener.
    bullet->applyShape();
    insertBulletObject_(bullet);
  }
}

// Works in two passes. With one object released, one whose Bullet object cannot be made and one
// ready, the first is dropped, the second goes back to pending for another try next frame, and the
// third becomes active.
void zuPhyBulletWorld::addPendingObjects_() {
  if (pendingObjects_.empty()) return;
  std::vector<zuGrab<zuPhyObject>> kept;
  kept.reserve(pendingObjects_.size());
  for (auto& object : pendingObjects_) {
    // Released before it ever entered, so no Bullet object is made for it.
    if (object->flags() & zuPhyObject::RELEASED) {
      forget_(object.get());
      continue;
    }
    if (!(object->flags() & zuPhyObject::CREATED)) object->createBulletObject();
    kept.push_back(std::move(object));
  }
  // The entries still wanted were moved to `kept`; the list must be empty before failed ones are
  // pushed back.
  pendingObjects_.clear();
  for (auto& object : kept) {
    if ((object->flags() & zuPhyObject::CREATED) && addToWorld_(object.get())) {
      activeObjects_.push_back(std::move(object));
    } else {
      pendingObjects_.push_back(std::move(object));
    }
  }
}

bool zuPhyBulletWorld::insertBulletObject_(zuPhyObject* object) {
  auto* bullet = static_cast<zuPhyBulletObject*>(object);
  btCollisionObject* b = bullet->bulletObject();
  if (!b) return false;
  if (object->getObjectKind() == 2) {
    auto* body = static_cast<zuPhyRigidBody*>(bullet)->body();
    // The flag doubles as a mark that the body has been in before. At gravity -10 and scale 0.5
    // the first entry sets -5. On re-entry Bullet leaves the flagged body's gravity alone, and
    // scaling again would make it -2.5.
    const bool entered = body->getFlags() & BT_DISABLE_WORLD_GRAVITY;
    dynamicsWorld_->addRigidBody(body, object->getGroup(), object->getMask());
    if (!entered) {
      // Its scale of the world's gravity now; later changes of the world's gravity leave it alone.
      body->setGravity(double(static_cast<zuPhyRigidBody*>(bullet)->gravityScale) * body->getGravity());
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
  } else {
    dynamicsWorld_->addCollisionObject(b, object->getGroup(), object->getMask());
  }
  return true;
}

bool zuPhyBulletWorld::addToWorld_(zuPhyObject* object) {
  // With the initial mask of -1 every bit matches, so only an object of group 0 is hidden.
  object->setDebugDrawHidden((object->getGroup() & debugDrawGroupMask_) == 0);
  if (!insertBulletObject_(object)) return false;
  // Sent only after the insert has succeeded; an object that stays pending gets no notice.
  object->notifyAddedToWorld();
  return true;
}

void zuPhyBulletWorld::step() {
  Lock hold(this);
  for (auto& object : activeObjects_) {
    uint32_t flags = object->flags();
    // A released object may have lost its owner already, so it must not be synced from it.
    if (!(flags & zuPhyObject::RELEASED) && (flags & zuPhyObject::ACTIVE)) object->syncFromOwner();
  }
  // The owners have just moved objects, so boxes and pairs are brought up to date before the
  // simulation uses them.
  dynamicsWorld_->updateAabbs();
  dynamicsWorld_->computeOverlappingPairs();
  // There are 60000 ticks to a second. 1000 ticks round, as a float, to about 0.0166666675, just
  // above 1/60, so a fixed step of 1/60 comes due.
  const double seconds = double(float(double(deltaTicks_) * (1.0 / 60000.0)));
#ifndef TOV_RODUVA
  // At most one fixed step per call: 2000 ticks (1/30 s) still advance the world by 1/60 s and the
  // excess is dropped, while 500 ticks are saved up towards the next call.
  dynamicsWorld_->stepSimulation(seconds, 1, 1.0 / 60.0);
#else
  // The frame's time as one step of its own length.
  dynamicsWorld_->stepSimulation(seconds, 0);
#endif
  // Bodies have moved in the step, so contacts are found again at their final places before being
  // recorded.
  dynamicsWorld_->performDiscreteCollisionDetection();
  contacts_->beginFrame();
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(i);
    // Bullet keeps manifolds for pairs whose boxes overlap without touching; those have no points
    // and are skipped.
    if (manifold->getNumContacts() > 0) contacts_->record(manifold);
  }
  // Runs under the lock. Code it calls on this thread can create or release objects without
  // changing the active list: creation is deferred and release only sets a flag.
  contacts_->dispatch();
}

void zuPhyBulletWorld::finishFrame() {
  Lock hold(this);
  // Done before drawing, so objects removed here are not drawn.
  removeReleasedObjects_();
  dynamicsWorld_->debugDrawWorld();
}

// Compacts the list in place and keeps its order. For A, B, C with B released, B's slot is
// emptied, C moves to index 1 and the list shrinks to two.
void zuPhyBulletWorld::removeReleasedObjects_() {
  size_t kept = 0;
  for (size_t i = 0; i < activeObjects_.size(); ++i) {
    zuPhyObject* object = activeObjects_[i].get();
    if ((object->flags() & zuPhyObject::RELEASED) && removeFromWorld_(object)) {
      // Must come before the reset, which may drop the last reference.
      forget_(object);
      activeObjects_[i].reset();
      continue;
    }
    if (kept != i) activeObjects_[kept] = std::move(activeObjects_[i]);
    ++kept;
  }
  activeObjects_.resize(kept);
}

bool zuPhyBulletWorld::removeBulletObject_(zuPhyObject* object) {
  auto* bullet = static_cast<zuPhyBulletObject*>(object);
  btCollisionObject* b = bullet->bulletObject();
  if (!b) return false;
  // Rigid bodies need their own call, because Bullet also lists them apart from plain collision
  // objects.
  if (object->getObjectKind() == 2) dynamicsWorld_->removeRigidBody(static_cast<btRigidBody*>(b));
  else dynamicsWorld_->removeCollisionObject(b);
  return true;
}

bool zuPhyBulletWorld::removeFromWorld_(zuPhyObject* object) {
  if (!removeBulletObject_(object)) return false;
  // Only for a final departure, after the Bullet object is out.
  object->detachListener();
  return true;
}

void zuPhyBulletWorld::setGravity(const zuVector& gravity) {
  Lock hold(this);
  // Takes effect on bodies that enter for the first time afterwards, each by its own scale.
  dynamicsWorld_->setGravity(toBullet(gravity));
}

void zuPhyBulletWorld::setDebugLineSink(zuPhyDebugLineSink* sink) {
  Lock hold(this);
  debugDrawer_->lineSink = sink;
}

void zuPhyBulletWorld::setDebugDraw(bool on) {
  Lock hold(this);
  debugDrawer_->setDebugMode(on ? 0xFFFD : 0);
}

// Takes no lock; gives 0 before initialize and after finalize, when there is no drawer.
int32_t zuPhyBulletWorld::debugMode() const { return debugDrawer_ ? debugDrawer_->debugMode : 0; }

// Only fills in the engine object and queues it; its Bullet object is made by a later prepareStep.
// An unknown kind returns null before anything is queued.
zuGrab<zuPhyObject> zuPhyBulletWorld::createObject(const zuPhyCreateObjectArgs& args) {
  zuGrab<zuPhyObject> object;
  switch (args.getKind()) {
    case 1:
      object = new zuPhyCollisionObject();
      break;
    case 2: {
      auto* body = new zuPhyRigidBody();
      body->angularDamping = args.angularDamping;
      body->angularFactor = zuVector{args.angularFactor.x, args.angularFactor.y, args.angularFactor.z, 1.0f};
      body->friction = args.friction;
      body->linearDamping = args.linearDamping;
      body->mass = args.mass;
      body->restitution = args.restitution;
      body->rollingFriction = args.rollingFriction;
      body->kinematic = args.kinematic;
      body->gravityScale = args.gravityScale;
      object = body;
      break;
    }
    default:
      return nullptr;
  }
  object->setGroup(args.group);
  object->setMask(args.mask);
  object->listener_ = args.listener;
  object->userData_ = args.userData;
  Lock hold(this);
  // Lets releaseInItsWorld find this world even after another one has become current.
  object->world_ = this;
  // From inside a report of the world the lists may be in use: the object joins them next frame.
  if (hold.reentered()) deferredObjects_.push_back(object);
  else pendingObjects_.push_back(object);
  return object;
}

void zuPhyBulletWorld::releaseObject(zuPhyObject* object) {
  if (!object) return;
  Lock hold(this);
  // Cleared at once, so the owner may be destroyed right after this call although the object stays
  // in the world until finishFrame, or until prepareStep if it is still pending.
  object->listener_ = nullptr;
  object->userData_ = nullptr;
  object->setFlag(zuPhyObject::RELEASED, true);
}

void zuPhyBulletWorld::releaseInItsWorld(zuPhyObject* object) {
  if (!object) return;
  if (zuPhyBulletWorld* world = object->world_) {
    world->releaseObject(object);
    return;
  }
  // Its world has ended (finalize forgot it): the owner letting go may be destroyed next, so the
  // object, which its other holders may still use, must not reach it again.
  object->listener_ = nullptr;
  object->userData_ = nullptr;
  object->setFlag(zuPhyObject::RELEASED, true);
}

#ifndef TOV_RODUVA
zuGrab<zuPhyShape> zuPhyBulletWorld::createShape(const zuPhyCreateShapeArgs& args) {
  Lock hold(this);
  return zuPhyShape::createPrimitive(args);
}
#endif

// ---- the current world ----

namespace {

struct WorldHolder {
  std::unique_ptr<zuPhyBulletWorld> world;
};
std::unique_ptr<WorldHolder> holder_s;

}  // namespace

// Null before the first zuPhyCreateWorld, after zuPhyDestroyWorld, and while an old world is being
// replaced.
zuPhyBulletWorld* zuPhyCurrentWorld() { return holder_s && holder_s->world ? holder_s->world.get() : nullptr; }

void zuPhyCreateWorld() {
  // Replacing the holder destroys any earlier world before the new one is built, so two never
  // exist at once through this path.
  holder_s = std::make_unique<WorldHolder>();
  holder_s->world = std::make_unique<zuPhyBulletWorld>();
  holder_s->world->initialize();
}

void zuPhyDestroyWorld() {
  if (!zuPhyCurrentWorld()) return;
  // Clears dynamicsWorld_, so the destructor run by the reset does not finalize a second time.
  holder_s->world->finalize();
  holder_s.reset();
}

void zuPhyPrepareStep(int32_t deltaTicks) {
  if (auto* world = zuPhyCurrentWorld()) world->prepareStep(deltaTicks);
}
void zuPhyStep() {
  if (auto* world = zuPhyCurrentWorld()) world->step();
}
void zuPhyFinishFrame() {
  if (auto* world = zuPhyCurrentWorld()) world->finishFrame();
}
void zuPhySetDebugLineSink(zuPhyDebugLineSink* sink) {
  if (auto* world = zuPhyCurrentWorld()) world->setDebugLineSink(sink);
}
void zuPhySetDebugDraw(bool on) {
  if (auto* world = zuPhyCurrentWorld()) world->setDebugDraw(on);
}
void zuPhySetGravity(const zuVector& gravity) {
  if (auto* world = zuPhyCurrentWorld()) world->setGravity(gravity);
}
zuGrab<zuPhyObject> zuPhyCreateObject(const zuPhyCreateObjectArgs& args) {
  auto* world = zuPhyCurrentWorld();
  return world ? world->createObject(args) : nullptr;
}
// Goes through the object's own world, so it works without a current one; null is ignored.
void zuPhyReleaseObject(zuPhyObject* object) { zuPhyBulletWorld::releaseInItsWorld(object); }
#ifndef TOV_RODUVA
zuGrab<zuPhyShape> zuPhyCreateShape(const zuPhyCreateShapeArgs& args) {
  auto* world = zuPhyCurrentWorld();
  return world ? world->createShape(args) : nullptr;
}
#endif
