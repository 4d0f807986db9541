/*
 * Reference counting, naming and registration shared by the layer's objects. The last release()
 * deletes the object under its device's GL lock, either through GlAccess::destroy, which does not
 * wait for another holder, or after taking the lock here.
 */
#include "platform/gpu/object.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/live_objects.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

// The device's own base is made before its list exists and is never listed.
Object::Object(Device* device) : device_(device) {
  if (device_ && device_ != this)
    if (LiveObjectRegistry* live = device_->liveObjectRegistry()) live->add(this);
}

Object::~Object() {
  if (device_ && device_ != this)
    if (LiveObjectRegistry* live = device_->liveObjectRegistry()) live->remove(this);
}

uint32_t Object::release() {
  // fetch_sub returns the count before the decrement, hence the extra - 1.
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  Device* owner = device_;
  if (owner && owner != static_cast<Object*>(this) && destroyLater()) {
    owner->gl().destroy(this);
  } else if (owner && owner != static_cast<Object*>(this)) {
    GlScope scope(owner->gl());
    delete this;
  } else {
    delete this;
  }
  return 0;
}

void Object::setDebugName(std::string_view name) {
  LiveObjectRegistry* live = device_ && device_ != this ? device_->liveObjectRegistry() : nullptr;
  if (live)
    live->rename(name_, name);
  else
    name_.assign(name);
  // rename has dropped the registry lock by now; taking the GL lock inside it would reverse the
  // order liveObjects uses and could deadlock.
  if (device_) {
    GlScope scope(device_->gl());
    labelGlObject();
  }
}

}  // namespace platform::gpu
