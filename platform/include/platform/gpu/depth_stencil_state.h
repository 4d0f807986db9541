/*
 * Pairs a depth-stencil description with GL values held as plain members, which only Device can
 * construct and callers can only read.
 */
#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// Depth and stencil settings in their GL form.
class DepthStencilState final : public Object {
 public:
  // The last three members stand in the argument order of glStencilOpSeparate.
  struct Face {
    uint32_t func, sfail, dpfail, dppass;
  };
  const DepthStencilDesc& desc() const { return desc_; }
  uint32_t glDepthFunc() const { return depthFunc_; }
  const Face& front() const { return front_; }
  const Face& back() const { return back_; }

 private:
  friend class Device;
  DepthStencilState(Device* device, const DepthStencilDesc& desc);
  DepthStencilDesc desc_;
  uint32_t depthFunc_;
  Face front_, back_;
};

}  // namespace platform::gpu
