#pragma once

#include "platform/gpu/view.h"

namespace platform::gpu {

// One mip level of a depth (and stencil) texture as the depth target.
class DepthStencilView final : public View {
 public:
  const DepthStencilViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  DepthStencilView(Device* device, Resource* resource, const DepthStencilViewDesc& desc) : View(device, resource), desc_(desc) {}
  DepthStencilViewDesc desc_;
};

}  // namespace platform::gpu
