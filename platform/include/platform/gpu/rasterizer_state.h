/*
 * Keeps the rasterizer description beside its GL values, so a caller can read either form without
 * converting.
 */
#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// Rasterizer settings in their GL form.
class RasterizerState final : public Object {
 public:
  const RasterizerDesc& desc() const { return desc_; }
  uint32_t glPolygonMode() const { return polygonMode_; }
  bool cullEnable() const { return cullEnable_; }
  uint32_t glCullFace() const { return cullFace_; }
  uint32_t glFrontFace() const { return frontFace_; }
  // GL depth clamping turns off near and far plane clipping, hence the inversion: depthClipEnable
  // true gives false here.
  bool depthClamp() const { return !desc_.depthClipEnable; }

 private:
  friend class Device;
  RasterizerState(Device* device, const RasterizerDesc& desc);
  RasterizerDesc desc_;
  uint32_t polygonMode_, cullFace_, frontFace_;
  bool cullEnable_;
};

}  // namespace platform::gpu
