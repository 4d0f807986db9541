#pragma once

// The depth-aware blur of a one-channel screen image (task slot 34): a separable 17-tap Gaussian,
// horizontal into "1ch Blur Target" (holder target 8), then vertical back into the image, whose
// radius shrinks with the pixel's view distance and whose taps across a depth step keep the centre's
// value. The pass runs it on "SSAO Target" (6) after the ambient occlusion and on "SS Shadow Target"
// (7) after the shadow resolve, each with its own width and limit. Pixels of no object and of
// colour-only objects pass unblurred.

#include <cstdint>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkittask.h"

class zuSSAOBlur final : public zuToolkitTask {
public:
  static constexpr int32_t kXPixelShader = 3, kYPixelShader = 4;   // "ssaoblur_x", "ssaoblur_y"
  static constexpr int32_t kSourceTarget = 6;                      // "SSAO Target"
  static constexpr int32_t kWorkTarget = 8;                        // "1ch Blur Target"
  static constexpr int32_t kInputSlot = 9;
  static constexpr int32_t kTapCount = 8;   // each side
  // The centre's weight and tap k's (k = 1 ... 8) on each side; together they sum to 1.
  static constexpr float kCentreWeight = 0.034047f;
  static constexpr float kWeights[kTapCount] = {0.067596f, 0.121337f, 0.118970f, 0.072358f,
                                                0.045063f, 0.030127f, 0.020914f, 0.006612f};
  // Tap k's offset in radii: k^2 / 96.
  static constexpr float tapOffset(int32_t k) { return float(k * k) / 96.0f; }

  zuSSAOBlur() = default;
  ~zuSSAOBlur() override;

  // Builds both passes; the source starts as the colour of "SSAO Target".
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Blurs the source into `destination`, the framebuffer of the image blurred, through target 8.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The image blurred: a new one re-binds before the next render.
  void setSource(zuTexture* texture);
  // The frame's draw records: a new buffer re-binds before the next render.
  void setDrawParameter(zuBuffer* buffer);
  void setBlurWidth(float width) { blurWidth_ = width; }
  void setBlurLimit(float limit) { blurLimit_ = limit; }

  zuTexture* source() const { return source_; }
  zuBuffer* drawParameter() const { return drawParameter_; }
  float blurWidth() const { return blurWidth_; }
  float blurLimit() const { return blurLimit_; }
  bool dirty() const { return dirty_; }
  // The 48-byte push block as the last render filled it.
  const float* pushBlock() const { return block_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> blurXPipeline_, blurYPipeline_;
  float blurWidth_ = 1.0f;
  float blurLimit_ = 1.0f;
  zuTexture* source_ = nullptr;     // not owned
  zuBuffer* drawParameter_ = nullptr;   // not owned
  bool dirty_ = false;
  float block_[12] = {};
};
