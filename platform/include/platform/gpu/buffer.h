#pragma once

#include "platform/gpu/resource.h"

namespace platform::gpu {

// A GL buffer object with mutable storage, so a discarding map can hand the driver fresh storage.
class Buffer final : public Resource {
 public:
  const BufferDesc& desc() const { return desc_; }
  uint32_t glName() const { return name_; }

 private:
  friend class Device;
  friend class DeviceContext;
  Buffer(Device* device, const BufferDesc& desc, uint32_t name);
  ~Buffer() override;
  void labelGlObject() override;

  BufferDesc desc_;
  uint32_t name_;
  bool mapped_ = false;
};

}  // namespace platform::gpu
