#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// Blend settings in their GL form, one entry per render target (the first repeated when blending
// is not independent).
class BlendState final : public Object {
 public:
  struct Target {
    bool enable;
    uint32_t srcRgb, dstRgb, opRgb, srcAlpha, dstAlpha, opAlpha;
    bool mask[4];
  };
  const BlendDesc1& desc() const { return desc_; }
  const Target& target(uint32_t i) const { return targets_[i]; }
  bool alphaToCoverage() const { return desc_.alphaToCoverageEnable; }
  bool logicOpEnable() const { return logicOpEnable_; }
  // Render target 0 blends with a second-source (SRC1) factor: the pixel shader's SV_Target1
  // feeds that blend instead of render target 1.
  bool dualSource() const { return dualSource_; }
  uint32_t glLogicOp() const { return logicOp_; }

 private:
  friend class Device;
  BlendState(Device* device, const BlendDesc1& desc);
  BlendDesc1 desc_;
  Target targets_[8];
  bool logicOpEnable_ = false;
  uint32_t logicOp_ = 0;
  bool dualSource_ = false;
};

}  // namespace platform::gpu
