#pragma once

// The bloom chain's four tasks: the bright pass (`zuDetectBrightPixels`), the filtered downsample
// (`zuDownsampleBloom`), the separable Gaussian of one level (`zuBloomBlur`) and the overlay that adds
// the finished bloom, and optionally the lens dirt, onto the scene colour (`zuBloomOverlay`). The deferred
// pass runs them in its bloom step; each pass's numbers are computed by the static functions here, which
// the rows check against their own evaluation.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkittask.h"

class zuConstantBuffer;
class zuRenderBuffer;

// ---- Bright pass ------------------------------------------------------------------------------------

// rgb = min(max(colour x object bloom scale - threshold, 0) x scale, maximum) where the pixel's object
// is a bloom source, black elsewhere; alpha 1.
class zuDetectBrightPixels final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 29;   // "detectbrightpixels"

  zuDetectBrightPixels() = default;
  ~zuDetectBrightPixels() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  void setThreshold(float value) { threshold_ = value; }
  void setScale(float value) { scale_ = value; }
  void setMaxBrightness(float value) { maxBrightness_ = value; }
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  float threshold() const { return threshold_; }
  float scale() const { return scale_; }
  float maxBrightness() const { return maxBrightness_; }
  zuBuffer* drawParameter() const { return drawParameter_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  float params_[4] = {};
  float threshold_ = 0.0f, scale_ = 1.0f, maxBrightness_ = 1.0f;
  zuBuffer* drawParameter_ = nullptr;
};

// ---- Downsample ---------------------------------------------------------------------------------------

// Two passes (x into `tmp`, then y into the destination, both of the destination's size) weighting
// each tap by the Keys cubic (a = -0.75) of its distance and by 1 / (1 + luma); or, on the low path,
// one pass of five linear taps scaled by 0.85.
//
// Tap placement (this system's rule): a pass takes n = ceil(4 x ratio) - 1 taps (ratio = source size
// over destination viewport along the pass, the same for both passes), spaced evenly strictly inside
// the cubic's support of +-2 destination pixels around the destination pixel's centre: tap j sits at
// t_j = -2 + 4 (j + 1) / (n + 1) destination pixels and weighs Keys(|t_j|); the ends of the support,
// where the cubic is 0, are never sampled. In the x pass a destination pixel is `ratio` source
// texels (at a ratio of 2, seven taps one source texel apart); the y pass reads the x pass's result,
// already of the destination's size, so there a destination pixel is one texel of it.
class zuDownsampleBloom final : public zuToolkitTask {
public:
  static constexpr int32_t kXPixelShader = 26, kYPixelShader = 27, kLowPixelShader = 28;
  static constexpr float kLowScale = 0.85f;

  // The 48-byte push block of the two-pass path: p0-p7, then four unread words.
  struct Params {
    float p[12] = {};
  };
  // Step 1 (into `tmp`) and step 2 (into the destination) of the two-pass path, from the source
  // texture's size, `tmp`'s viewport and its attachment size.
  static Params xPassParams(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t viewportWidth,
                            uint32_t viewportHeight, uint32_t attachmentWidth, uint32_t attachmentHeight);
  static Params yPassParams(const Params& xPass, uint32_t viewportWidth, uint32_t viewportHeight,
                            uint32_t attachmentWidth, uint32_t attachmentHeight);
  // The low path's block: (1/w, 1/h, 1 - 1/w, 1 - 1/h) of the source viewport, then 0.85.
  static Params lowParams(uint32_t inWidth, uint32_t inHeight);
  // The tap count of a pass at `ratio`, and tap j's place in destination pixels (the rule above).
  static int32_t tapCount(float ratio);
  static float tapPosition(int32_t tap, int32_t count);
  // The Keys cubic with a = -0.75 (B = 0, C = 0.75).
  static float keysCubic(float x);

  zuDownsampleBloom() = default;
  ~zuDownsampleBloom() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  void setLowQuality(bool on) { lowQuality_ = on; }
  bool lowQuality() const { return lowQuality_; }
  // The intermediate of the two-pass path (borrowed).
  void setTemporary(zuRenderBuffer* buffer) { tmp_ = buffer; }
  void setSizes(uint32_t inWidth, uint32_t inHeight, uint32_t outWidth, uint32_t outHeight) {
    inWidth_ = inWidth, inHeight_ = inHeight, outWidth_ = outWidth, outHeight_ = outHeight;
  }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> downsampleXPipeline_, downsampleYPipeline_, lowPipeline_;
  zuRenderBuffer* tmp_ = nullptr;
  Params params_;
  bool lowQuality_ = false;
  uint32_t inWidth_ = 0, inHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
};

// ---- Blur of one level ---------------------------------------------------------------------------------

class zuBloomBlur final : public zuToolkitTask {
public:
  static constexpr int32_t kXPixelShader = 33, kYPixelShader = 34;
  static constexpr int32_t kLevelCount = 4;
  // The weight table's capacity: at most this many bilinear pairs.
  static constexpr int32_t kMaxTaps = 64;
  static constexpr uint32_t kBlockSize = 1056;

  // One level's block as the programs read it.
  struct Block {
    uint32_t tapCount[4] = {};       // x: the pairs N
    float screenParam[4] = {};       // viewport over attachment, and the clamp bounds
    float weightAndOffset[kMaxTaps][4] = {};   // (offset / vpW, weight, offset / vpH, weight)
  };
  static_assert(sizeof(Block) == kBlockSize);

  // The Gaussian of `step` as bilinear pairs: e = trunc(3 / step) kept within the table (at most 63,
  // never below 0); taps t = 0 .. 2e weigh exp(-((t - e) step)^2), normalised; pair i joins taps 2i and
  // 2i + 1. `offsets` in pixels; answers the pair count N = e + 1.
  static int32_t kernel(float step, float weights[kMaxTaps], float offsets[kMaxTaps]);
  // The whole block for a destination of viewport vw x vh in an attachment W x H.
  static Block block(float step, uint32_t viewportWidth, uint32_t viewportHeight, uint32_t attachmentWidth,
                     uint32_t attachmentHeight);

  zuBloomBlur() = default;
  ~zuBloomBlur() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Blurs `destination` (whose colour is the source) through the work buffer back into it.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Each change of the level, the source or the work buffer marks the bindings dirty.
  void setLevel(int32_t level);
  void setSource(zuTexture* texture);
  void setWork(zuRenderBuffer* buffer);
  void setStep(float step) { step_ = step; }
  int32_t level() const { return level_; }
  float step() const { return step_; }
  bool dirty() const { return dirty_; }
  zuConstantBuffer* constantBuffer(int32_t level) const;

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> xPipeline_, yPipeline_;
  zuRenderBuffer* work_ = nullptr;
  zuGrab<zuConstantBuffer> constantBuffers_[kLevelCount];
  Block staging_[kLevelCount];
  float step_ = 1.0f;
  int32_t level_ = 0;
  bool dirty_ = true;
};

// ---- Overlay ---------------------------------------------------------------------------------------------

// Adds the bloom (weighted by its alpha) onto the destination where the pixel's object receives the
// overlay, and the lens dirt (source x dirt image x the block's dirt scale) there too.
class zuBloomOverlay final : public zuToolkitTask {
public:
  static constexpr int32_t kOverlayPixelShader = 93, kLensDirtPixelShader = 75;
  static constexpr uint32_t kOverlayMaskBit = 2;

  zuBloomOverlay() = default;
  ~zuBloomOverlay() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Each marks its pipeline's bindings dirty when the value differs; the draw records both.
  void setOverlay(zuTexture* texture);
  void setDirtSource(zuTexture* texture);
  void setDirtTexture(zuTexture* texture);
  void setDrawParameter(zuBuffer* buffer);
  void setDrawOverlay(bool on) { drawOverlay_ = on; }
  void setDrawLensDirt(bool on) { drawLensDirt_ = on; }
  bool drawLensDirt() const { return drawLensDirt_; }
  bool overlayDirty() const { return overlayDirty_; }
  bool lensDirtDirty() const { return lensDirtDirty_; }
  zuTexture* overlay() const { return overlay_; }
  zuTexture* dirtTexture() const { return dirtTexture_; }
  zuBuffer* drawParameter() const { return drawParameter_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> overlayPipeline_, lensDirtPipeline_;
  zuTexture* overlay_ = nullptr;
  zuTexture* dirtSource_ = nullptr;
  zuTexture* dirtTexture_ = nullptr;
  zuBuffer* drawParameter_ = nullptr;
  bool drawOverlay_ = true, drawLensDirt_ = false;
  bool overlayDirty_ = true, lensDirtDirty_ = true;
};
