/*
 * Host requests are written into an Instance and carried to the kit by update(), which steps the
 * instances in the active set. An instance starts in waiting or, when its data has already
 * settled, in idle or active; play() and a completed stop move it between the last two. Changes
 * that would disturb a set being walked are queued with defer() and run by runDeferred() at fixed
 * points of the update. All of this hangs on gInstances, so initialise() has to come first, and
 * without it the calls do nothing or return an empty answer.
 */
#include "spark/spfxengine/src/engine/instance_holder.h"

#include <mutex>

#include "spark/spfxengine/src/engine/data_holder.h"
#include "spark/spfxengine/src/engine/holder_listeners.h"

namespace SPFXEngine {

namespace {

using Instance = InstanceHolder::Instance;

struct DeferredCall {
  void (*function)(Instance*);
  Instance* instance;
};

// Each set has its own mutex. They are recursive because update() holds three of them while the
// functions it calls lock the same ones again on the same thread. The kit table is kept by
// reference and must outlive this object.
struct InstanceWorkData {
  explicit InstanceWorkData(const KitCalls& calls) : kit(calls) {}
  const KitCalls& kit;
  Vector<DeferredCall> deferred;
  std::recursive_mutex deferredMutex;
  Set<Instance*> waiting;
  std::recursive_mutex waitingMutex;
  Set<Instance*> idle;
  std::recursive_mutex idleMutex;
  Set<Instance*> active;
  std::recursive_mutex activeMutex;
  Set<Instance*> released;
  std::recursive_mutex releasedMutex;
  uint32_t liveCount = 0;
};

InstanceWorkData* gInstances = nullptr;

void defer(void (*function)(Instance*), Instance* instance) {
  std::lock_guard<std::recursive_mutex> lock(gInstances->deferredMutex);
  gInstances->deferred.push_back({function, instance});
}

// Runs the deferred calls in order, including those they queue themselves, and empties the list.
void runDeferred() {
  // The size is read again on each pass because a call may queue more. With two entries where the
  // first queues a third, i = 2 runs that one too, and i = 3 finds the end and clears the list.
  for (size_t i = 0;; ++i) {
    DeferredCall call;
    {
      std::lock_guard<std::recursive_mutex> lock(gInstances->deferredMutex);
      if (i >= gInstances->deferred.size()) {
        gInstances->deferred.clear();
        return;
      }
      // The entry is copied and the lock dropped before the call, since a push_back made meanwhile
      // may move the vector's storage.
      call = gInstances->deferred[i];
    }
    call.function(call.instance);
  }
}

void moveToReleased(Instance* instance) {
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->waitingMutex);
    gInstances->waiting.erase(instance);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->idleMutex);
    gInstances->idle.erase(instance);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->activeMutex);
    gInstances->active.erase(instance);
  }
  std::lock_guard<std::recursive_mutex> lock(gInstances->releasedMutex);
  gInstances->released.insert(instance);
}

void leaveWaiting(Instance* instance) {
  std::lock_guard<std::recursive_mutex> lock(gInstances->waitingMutex);
  gInstances->waiting.erase(instance);
}

// Locks active before idle, the same order as play(); keep the two alike, or two threads could
// block each other. An instance that has already left the active set, for example by being
// released, is not put into idle.
void moveActiveToIdle(Instance* instance) {
  std::lock_guard<std::recursive_mutex> activeLock(gInstances->activeMutex);
  if (gInstances->active.erase(instance) == 0) return;
  std::lock_guard<std::recursive_mutex> idleLock(gInstances->idleMutex);
  gInstances->idle.insert(instance);
}

void destroyInstance(Instance* instance) {
  // The kit instance goes before the data reference, so the data it was made from outlives it.
  if (instance->kitInstance != 0) gInstances->kit.destroyInstance(instance->kitInstance);
  instance->kitInstance = 0;
  DataHolder::release(instance->data);
  instance->data = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->idleMutex);
    gInstances->idle.erase(instance);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->activeMutex);
    gInstances->active.erase(instance);
  }
  --gInstances->liveCount;
  destroyObject(instance);
}

// True once the data has settled: the instance is then alive (idle, or active when a play waits) or,
// without a kit instance, dead.
bool materialise(Instance* instance) {
  int32_t dataState = DataHolder::stateOf(instance->data);
  if (dataState != DataHolder::kLoaded && dataState != DataHolder::kFailed) return false;
  const KitCalls& kit = gInstances->kit;
  // If no listener can be made, kitInstance stays 0 and the instance ends up dead, just as when
  // the kit refuses the data.
  if (InstanceListenner* listener = InstanceListenner::create(instance->callbacks, instance->user)) {
    instance->kitInstance = kit.createInstance(DataHolder::kitDataOf(instance->data), listener);
    // Drops the reference that create() started with; from here the kit's own reference keeps the
    // listener alive.
    listener->release();
  }
  if (instance->hasKitInstance()) {
    instance->life = InstanceHolder::kAlive;
    // A play() made while the data was still loading left only its request behind; it is honoured
    // here by going straight to the active set.
    if (instance->request == InstanceHolder::kPlay) {
      std::lock_guard<std::recursive_mutex> lock(gInstances->activeMutex);
      gInstances->active.insert(instance);
      return true;
    }
  } else {
    instance->life = InstanceHolder::kDead;
    instance->request = InstanceHolder::kNoRequest;
  }
  // Dead instances are parked in idle as well; play() turns them away before it looks at the sets.
  std::lock_guard<std::recursive_mutex> lock(gInstances->idleMutex);
  gInstances->idle.insert(instance);
  return true;
}

void applyTransform(const KitCalls& kit, Instance* instance) {
  kit.setInstanceTransform(instance->kitInstance, instance->transform, instance->transformFlags);
}

// Sends the buffered state ahead of a start, whether or not it is marked as changed. The range,
// start byte and parameters are sent only here, so a setRange() on a playing instance waits for
// the next play.
void applyFullState(const KitCalls& kit, Instance* instance) {
  uint64_t handle = instance->kitInstance;
  // kNoGroup (16) means that no group is pending. The value is reset once sent, so a later play
  // does not send it again unless setGroup() was called in between.
  if (instance->group != InstanceHolder::kNoGroup) {
    kit.setInstanceGroup(handle, instance->group);
    instance->group = InstanceHolder::kNoGroup;
  }
  applyTransform(kit, instance);
  kit.setInstanceColor(handle, instance->color);
  for (int32_t i = 0; i < 4; ++i) kit.setInstanceParameter(handle, i, instance->parameters[i]);
  kit.setInstanceStartByte(handle, instance->startByte);
  kit.setInstanceRange(handle, instance->range[0], instance->range[1]);
  instance->transformDirty = 0;
  instance->colorDirty = 0;
}

void applyDirtyState(const KitCalls& kit, Instance* instance) {
  uint64_t handle = instance->kitInstance;
  if (instance->transformDirty) {
    applyTransform(kit, instance);
    instance->transformDirty = 0;
  }
  if (instance->colorDirty) {
    kit.setInstanceColor(handle, instance->color);
    instance->colorDirty = 0;
  }
  if (instance->speedDirty) {
    kit.setInstanceSpeed(handle, instance->speed);
    instance->speedDirty = 0;
  }
  if (instance->hiddenDirty) {
    for (int32_t slot = 0; slot < 8; ++slot) kit.setInstanceSlotSwitch(handle, slot, instance->slotSwitches[slot] != 0);
    kit.setInstanceSlotValue(handle, instance->slotValue);
    kit.setInstanceHiddenMask(handle, instance->hiddenMask);
    instance->hiddenDirty = 0;
  }
  // Only positive values are sent, once each; -1 then marks the request as used up.
  if (instance->frameSkip > 0) {
    kit.setInstanceFrameSkip(handle, instance->frameSkip);
    instance->frameSkip = -1;
  }
  // Events go out in the order they were queued, after the other changes of the same frame.
  for (uint8_t i = 0; i < instance->eventCount; ++i) kit.sendInstanceEvent(handle, instance->events[i]);
  instance->eventCount = 0;
}

void stepInstance(Instance* instance) {
  if (instance->life != InstanceHolder::kAlive) return;
  const KitCalls& kit = gInstances->kit;
  switch (instance->request) {
    case InstanceHolder::kPlay:
      // The kit gets the full state before the start, then the start and play calls, and last the
      // remaining changes. Events queued after play() therefore reach an instance that is already
      // playing.
      applyFullState(kit, instance);
      kit.startInstance(instance->kitInstance, instance->startPosition);
      kit.playInstance(instance->kitInstance, instance->speed, instance->playFlag);
      applyDirtyState(kit, instance);
      instance->request = InstanceHolder::kNoRequest;
      break;
    case InstanceHolder::kStop:
      kit.stopInstance(instance->kitInstance);
      instance->request = InstanceHolder::kNoRequest;
      // update() is walking the active set at this point, so erasing from it directly would
      // invalidate the loop; the move waits for the runDeferred() at the end of the update.
      defer(moveActiveToIdle, instance);
      break;
    default:
      applyDirtyState(kit, instance);
      break;
  }
}

bool usable(const Instance* instance) { return instance && gInstances; }

}  // namespace

// A repeated call succeeds but keeps the table of the first one.
bool InstanceHolder::initialise(const KitCalls& kit) {
  if (gInstances) return true;
  gInstances = createObject<InstanceWorkData>(SPFX_TAG("InstanceHolder.WorkData"), kit);
  return gInstances != nullptr;
}

void InstanceHolder::teardown() {
  if (!gInstances) return;
  // Releases the host made since the last update are still deferred: they are destroyed too.
  runDeferred();
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->releasedMutex);
    for (Instance* instance : gInstances->released) destroyInstance(instance);
    gInstances->released.clear();
  }
  destroyObject(gInstances);
  gInstances = nullptr;
}

bool InstanceHolder::isInitialised() { return gInstances != nullptr; }

Instance* InstanceHolder::create(void* data, const InstanceCallbacks* callbacks, void* user, const char* sourceFile,
                                 int32_t line, const char* tag) {
  if (!data || !gInstances) return nullptr;
  Instance* instance = createObject<Instance>(AllocationTag{tag ? tag : "InstanceHolder::Instance", sourceFile, line});
  if (!instance) return nullptr;
  ++gInstances->liveCount;
  if (callbacks) instance->callbacks = *callbacks;
  instance->user = user;
  DataHolder::Entry* entry = DataHolder::entryOf(data);
  // The reference is taken before materialise(), so destroyInstance() can release it in every
  // case, also for an instance that turns out dead.
  entry->addReference();
  instance->data = data;
  if (!materialise(instance)) {
    std::lock_guard<std::recursive_mutex> lock(gInstances->waitingMutex);
    gInstances->waiting.insert(instance);
  }
  return instance;
}

// Reaching zero only queues the instance; its memory stays valid until an update or teardown()
// destroys it. That lets a kit callback release an instance in the middle of a step.
void InstanceHolder::release(Instance* instance) {
  if (!usable(instance)) return;
  if (instance->count.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) defer(moveToReleased, instance);
}

void InstanceHolder::play(Instance* instance, float speed, uint8_t flag) {
  if (!usable(instance) || instance->life == kDead) return;
  instance->request = kPlay;
  instance->speed = speed;
  instance->playFlag = flag;
  // Events queued before this play are dropped; those sent after it are delivered along with it.
  instance->eventCount = 0;
  std::lock_guard<std::recursive_mutex> activeLock(gInstances->activeMutex);
  // An instance that is already active just restarts at its next step. One that is still waiting
  // is in neither set, and materialise() will see its request.
  if (gInstances->active.count(instance)) return;
  std::lock_guard<std::recursive_mutex> idleLock(gInstances->idleMutex);
  if (gInstances->idle.erase(instance)) gInstances->active.insert(instance);
}

void InstanceHolder::stop(Instance* instance) {
  if (!usable(instance) || instance->life == kDead) return;
  instance->request = kStop;
  instance->eventCount = 0;
}

// Answers from the pending request first, so a play() reads as 1 and a stop() as 0 before the kit
// has heard of either. Only without a request is the kit asked.
uint8_t InstanceHolder::state(Instance* instance) {
  if (!usable(instance) || instance->life == kDead || instance->request == kStop) return 0;
  if (instance->request == kPlay) return 1;
  return instance->hasKitInstance() && gInstances->kit.isInstancePlaying(instance->kitInstance) ? 1 : 0;
}

void InstanceHolder::sendEvent(Instance* instance, uint8_t event) {
  // At most eight events are held between steps; a ninth is dropped.
  if (!usable(instance) || instance->eventCount >= kEventCapacity) return;
  instance->events[instance->eventCount++] = event;
}

void InstanceHolder::setTransform(Instance* instance, const float matrix[16], uint8_t flag0, uint8_t flag1,
                                  uint8_t flag2) {
  if (!usable(instance) || !matrix) return;
  // Compares and copies only the first three columns of each row. Elements 3, 7, 11 and 15 keep
  // their initial 0, 0, 0, 1, whatever the caller passes. An equal matrix returns early and leaves
  // the flags as they were.
  bool differs = false;
  for (int row = 0; row < 4 && !differs; ++row)
    for (int column = 0; column < 3; ++column)
      if (matrix[row * 4 + column] != instance->transform[row * 4 + column]) {
        differs = true;
        break;
      }
  if (!differs) return;
  instance->transformFlags[0] = flag0;
  instance->transformFlags[1] = flag1;
  instance->transformFlags[2] = flag2;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) instance->transform[row * 4 + column] = matrix[row * 4 + column];
  instance->transformDirty = 1;
}

void InstanceHolder::setColor(Instance* instance, float red, float green, float blue) {
  if (!usable(instance)) return;
  instance->color[0] = red;
  instance->color[1] = green;
  instance->color[2] = blue;
  instance->colorDirty = 1;
}

void InstanceHolder::setSpeed(Instance* instance, float speed) {
  if (!usable(instance)) return;
  instance->speed = speed;
  instance->speedDirty = 1;
}

void InstanceHolder::setFrameSkip(Instance* instance, int32_t frames) {
  if (usable(instance)) instance->frameSkip = frames;
}

void InstanceHolder::setHidden(Instance* instance, int32_t bit, bool visible) {
  if (!usable(instance) || bit < 0 || bit > 15) return;
  // For bit 3 the mask is 0x0008: hiding turns a hiddenMask of 0x0001 into 0x0009, and showing
  // turns it back into 0x0001.
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  instance->hiddenMask = visible ? static_cast<uint16_t>(instance->hiddenMask & ~mask)
                                 : static_cast<uint16_t>(instance->hiddenMask | mask);
  instance->hiddenDirty = 1;
}

void InstanceHolder::setGroup(Instance* instance, int32_t group) {
  if (!usable(instance)) return;
  instance->group = group;
  // With a kit instance the group takes effect at once, unlike the other setters. The buffered
  // value stays and is sent again by the next play.
  if (instance->hasKitInstance()) gInstances->kit.setInstanceGroup(instance->kitInstance, group);
}

void InstanceHolder::setRange(Instance* instance, int32_t first, int32_t second) {
  if (!usable(instance)) return;
  instance->range[0] = first;
  instance->range[1] = second;
}

void InstanceHolder::update() {
  if (!gInstances) return;
  // Held for the whole update, so a play() on another thread waits for it to finish. release()
  // needs only the deferred list's mutex, which is not held across the calls.
  std::lock_guard<std::recursive_mutex> releasedLock(gInstances->releasedMutex);
  std::lock_guard<std::recursive_mutex> waitingLock(gInstances->waitingMutex);
  std::lock_guard<std::recursive_mutex> activeLock(gInstances->activeMutex);
  // Instances released since the last update leave the waiting and active sets here, before either
  // is walked, and are destroyed just below.
  runDeferred();
  for (Instance* instance : gInstances->released) destroyInstance(instance);
  gInstances->released.clear();
  // Leaving the waiting set is deferred because this loop is iterating over it. An instance that
  // becomes active here is already stepped by the next loop, in the same update.
  for (Instance* instance : gInstances->waiting)
    if (materialise(instance)) defer(leaveWaiting, instance);
  for (Instance* instance : gInstances->active) stepInstance(instance);
  // Carries out the moves queued by the loops above. Instances released during the steps only
  // reach the released set now and are destroyed by the next update.
  runDeferred();
}

InstanceHolder::Set InstanceHolder::setOf(const Instance* instance) {
  if (!gInstances || !instance) return Set::None;
  Instance* key = const_cast<Instance*>(instance);
  {
    // The order of the checks matters: a freshly materialised instance is still in waiting until
    // its deferred removal runs, and must be reported as active or idle.
    std::lock_guard<std::recursive_mutex> lock(gInstances->releasedMutex);
    if (gInstances->released.count(key)) return Set::Released;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->activeMutex);
    if (gInstances->active.count(key)) return Set::Active;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gInstances->idleMutex);
    if (gInstances->idle.count(key)) return Set::Idle;
  }
  std::lock_guard<std::recursive_mutex> lock(gInstances->waitingMutex);
  if (gInstances->waiting.count(key)) return Set::Waiting;
  return Set::None;
}

// Counts from create() to destroyInstance(), so released instances still awaiting destruction are
// included.
uint32_t InstanceHolder::liveCount() { return gInstances ? gInstances->liveCount : 0; }

}  // namespace SPFXEngine
