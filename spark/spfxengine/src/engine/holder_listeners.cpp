/*
 * Two reference-counted listeners pass the kit's calls on to the host. Most of them look up a
 * function in the table shared through listenerCallbacks() at the moment of the call, so a changed
 * entry also reaches listeners that already exist. The per-instance calls use the callback table
 * and user pointer stored in the listener itself. A missing function gives a neutral answer such
 * as null, 0 or false.
 */
#include "spark/spfxengine/src/engine/holder_listeners.h"

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/data_holder.h"

namespace SPFXEngine {

ListenerCallbacks& listenerCallbacks() {
  static ListenerCallbacks callbacks;
  return callbacks;
}

// --- DataListenner ---

DataListenner* DataListenner::create(const KitCalls& kit) {
  return createObject<DataListenner>(SPFX_TAG("NoName"), kit);
}

// fetch_sub returns the old count, so 1 becomes 0 here and the object destroys itself. The result
// is held in a local because members are gone by the time it is returned. The acquire-release
// order makes other threads' earlier writes visible before destruction.
int32_t DataListenner::release() {
  int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) destroyObject(this);
  return count;
}

int32_t DataListenner::addReference() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t DataListenner::referenceCount() const { return count_.load(std::memory_order_relaxed); }

void* DataListenner::hostCallback1(void* first, void* second) {
  DataCallback1 callback = listenerCallbacks().data1;
  return callback ? callback(first, second) : nullptr;
}

void* DataListenner::hostCallback2(void* first, void* second, void* third) {
  DataCallback2 callback = listenerCallbacks().data2;
  return callback ? callback(first, second, third) : nullptr;
}

// Returns the address of a member, so the result is never null: a failed look-up is a stored 0,
// and the next call on this listener overwrites it.
const uint64_t* DataListenner::findDataByName(const char* name) {
  foundData_ = 0;
  FindDataCallback callback = listenerCallbacks().findData;
  void* handle = nullptr;
  if (callback && callback(name, &handle) && handle) {
    foundData_ = DataHolder::kitDataOf(handle);
    // The kit's reference must be taken before the handle is released below, or dropping the last
    // holder reference could take the kit data with it.
    if (foundData_ != 0) kit_.addDataReference(foundData_);
    // The look-up handed out a reference of its own; the kit now holds the one it needs.
    DataHolder::release(handle);
  }
  return &foundData_;
}

// --- InstanceListenner ---

InstanceListenner* InstanceListenner::create(const InstanceCallbacks& callbacks, void* user) {
  return createObject<InstanceListenner>(SPFX_TAG("NoName"), callbacks, user);
}

int32_t InstanceListenner::release() {
  int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) destroyObject(this);
  return count;
}

int32_t InstanceListenner::addReference() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t InstanceListenner::referenceCount() const { return count_.load(std::memory_order_relaxed); }

int32_t InstanceListenner::playSound(void* first, void* second, void* third, const char* soundName, int32_t value,
                                     const float* position) {
  SoundCallback callback = listenerCallbacks().sound;
  return callback ? callback(first, second, third, soundName, value, position) : 0;
}

void* InstanceListenner::hostCallback4(void* first, void* second, void* third, void* fourth) {
  InstanceCallback4 callback = listenerCallbacks().instance4;
  return callback ? callback(first, second, third, fourth) : nullptr;
}

// The user pointer goes in as the third argument, ahead of the kit's own third one.
void InstanceListenner::instanceEvent(void* first, void* second, void* third) {
  if (callbacks_.event) callbacks_.event(first, second, user_, third);
}

uint32_t InstanceListenner::bindTargetA() { return callbacks_.lookUpA ? callbacks_.lookUpA(user_) : 0; }

uint32_t InstanceListenner::bindTargetB() { return callbacks_.lookUpB ? callbacks_.lookUpB(user_) : 0; }

uint32_t InstanceListenner::encodeTargetA(uint32_t id) {
  return callbacks_.encodeA ? callbacks_.encodeA(user_, id) : 0;
}

uint32_t InstanceListenner::encodeTargetB(uint32_t id) {
  return callbacks_.encodeB ? callbacks_.encodeB(user_, id) : 0;
}

// Without a callback the answer is false, and matrix and flags stay as the caller left them.
bool InstanceListenner::bindTargetMatrix(uint32_t id, const char* jointName, float matrix[16], uint8_t flags[3]) {
  return callbacks_.matrix ? callbacks_.matrix(user_, id, jointName, matrix, flags) : false;
}

sprite_particles::CollisionResult* InstanceListenner::collisionQuery(const sprite_particles::CollisionQuery& query,
                                                                     sprite_particles::CollisionResult** result,
                                                                     sprite_particles::CollisionResult** secondResult) {
  if (CollisionQueryCallback callback = listenerCallbacks().collisionQuery)
    return callback(query, result, secondResult);
  // The fallback answer is rebuilt for each query, because the caller gets a mutable pointer to
  // it. The returned pointer and *result are the same object, valid until this listener's next
  // fallback query or its destruction.
  ownResult_ = {};
  ownResult_.state = sprite_particles::CollisionResult::kAnswered;
  if (result) *result = &ownResult_;
  if (secondResult) *secondResult = nullptr;
  return &ownResult_;
}

void InstanceListenner::collisionNotice(void* argument) {
  if (CollisionNoticeCallback callback = listenerCallbacks().collisionNotice) callback(argument);
}

}  // namespace SPFXEngine
