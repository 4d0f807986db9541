#pragma once

// Denoise, the pass's own modifier (kind 1, task slot 8), run right after the lighting: a pixel whose
// brightness (its largest channel) exceeds that of each of its eight neighbours by more than the
// limit is a firefly and becomes the mean of the neighbours; edges and gradients stay. The 16-byte
// block (the limit) is pushed at every render.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

class zuDenoise final : public zuStaticModifier {
public:
  // The holder's pixel shader "denoise".
  static constexpr int32_t kPixelShader = 82;

  zuDenoise() = default;
  ~zuDenoise() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_DENOISE; }

  void setLimit(float value) { limit_[0] = value; }
  float limit() const { return limit_[0]; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  float limit_[4] = {};
};
