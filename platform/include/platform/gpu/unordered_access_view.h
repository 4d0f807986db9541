#pragma once

#include "platform/gpu/view.h"

namespace platform::gpu {

// A texture level (image) or buffer range (storage buffer) written by compute shaders (u registers).
class UnorderedAccessView final : public View {
 public:
  const UnorderedAccessViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  UnorderedAccessView(Device* device, Resource* resource, const UnorderedAccessViewDesc& desc) : View(device, resource), desc_(desc) {}
  UnorderedAccessViewDesc desc_;
};

}  // namespace platform::gpu
