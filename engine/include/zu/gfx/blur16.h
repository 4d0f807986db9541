#pragma once

// The sixteen-point separable blur: horizontally from the source into a work buffer, then
// vertically into the destination, fifteen taps each (the centre and seven on each side, two texels
// of the blurred size apart). Its step and weights are records 1 and 2 of the pass's post-effect
// block; the pipelines' bindings are refreshed only after the source or the work buffer changed.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuRenderBuffer;

class zuBlur16 final : public zuToolkitTask, public zuHalfSizeBlurParameters {
public:
  static constexpr int32_t kXPixelShader = 30, kYPixelShader = 31;
  static constexpr int32_t kRecord = 1;   // and 2, written alike
  // The centre weight, then those applied on both sides: the centre plus twice the others is 1.
  static constexpr float kWeights[8] = {0.199501f, 0.176059f, 0.121004f, 0.064769f,
                                        0.027f,    0.008765f, 0.002216f, 0.000436f};

  zuBlur16() = default;
  ~zuBlur16() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The size of the blurred image; a change marks the weights dirty.
  void setHalfSize(uint32_t width, uint32_t height) override;
  // Records 1 and 2 when the weights are dirty or `force`; the size must not be zero.
  void writeGlobalValues(uint8_t* block, bool force) override;
  // Each change marks the sources changed.
  void setSource(zuTexture* texture);
  void setWork(zuRenderBuffer* work);
  bool sourcesChanged() const { return sourcesChanged_; }
  bool weightsDirty() const { return weightsDirty_; }
  // How many renders refreshed the pipelines' bindings.
  uint32_t binds() const { return binds_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> xPipeline_, yPipeline_;
  zuRenderBuffer* work_ = nullptr;
  uint32_t screenWidth_ = 0, screenHeight_ = 0;
  bool sourcesChanged_ = true, weightsDirty_ = true;
  uint32_t binds_ = 0;
};
