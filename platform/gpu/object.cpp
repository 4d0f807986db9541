#include "platform/gpu/object.h"

#include "gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

uint32_t Object::release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  Device* owner = device_;
  if (owner && owner != static_cast<Object*>(this)) {
    GlScope scope(owner->gl());
    delete this;
  } else {
    delete this;
  }
  return 0;
}

void Object::setDebugName(std::string_view name) {
  name_.assign(name);
  if (device_) {
    GlScope scope(device_->gl());
    labelGlObject();
  }
}

}  // namespace platform::gpu
