#pragma once

#include "platform/gpu/view.h"

namespace platform::gpu {

// One mip level of a texture as a colour target; several layers make it a layered target.
class RenderTargetView final : public View {
 public:
  const RenderTargetViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  RenderTargetView(Device* device, Resource* resource, const RenderTargetViewDesc& desc) : View(device, resource), desc_(desc) {}
  RenderTargetViewDesc desc_;
};

}  // namespace platform::gpu
