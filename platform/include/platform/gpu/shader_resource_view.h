#pragma once

#include "platform/gpu/view.h"

namespace platform::gpu {

// A texture or buffer readable by shaders (t registers).
class ShaderResourceView final : public View {
 public:
  const ShaderResourceViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  ShaderResourceView(Device* device, Resource* resource, const ShaderResourceViewDesc& desc) : View(device, resource), desc_(desc) {}
  ShaderResourceViewDesc desc_;
};

}  // namespace platform::gpu
