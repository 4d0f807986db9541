#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// A GL sampler object made complete at creation.
class SamplerState final : public Object {
 public:
  const SamplerDesc& desc() const { return desc_; }
  uint32_t glName() const { return name_; }

 private:
  friend class Device;
  SamplerState(Device* device, const SamplerDesc& desc, uint32_t name) : Object(device), desc_(desc), name_(name) {}
  ~SamplerState() override;
  void labelGlObject() override;
  SamplerDesc desc_;
  uint32_t name_;
};

}  // namespace platform::gpu
