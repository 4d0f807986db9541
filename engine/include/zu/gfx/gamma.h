#pragma once

// Gamma, after the modifier stack: encodes the linear result for display, each colour channel's
// magnitude (at least 0.00001) to the power 1 / g with its sign kept, g in y of the post-effect
// block's gamma record (the pass writes 2.2, or 1.0 while it captures a cube map). Every pixel alike;
// the task uploads nothing.

#include <cstdint>

#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuGamma final : public zuToolkitTask {
public:
  // The holder's pixel shader "gamma".
  static constexpr int32_t kPixelShader = 17;

  zuGamma();
  ~zuGamma() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
};
