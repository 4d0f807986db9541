#pragma once

// The colour correctors: hue rotation, saturation and brightness of the lit image.
// - zuColorCorrector, the stack's modifier of kind 0, corrects in three luminance ranges (low,
//   middle, high, blended by the colour's channel mean across the two limits) and then overall (the
//   master range), on the pixels whose object's mask has the colour-correction bit.
// - zuShadowColorCorrector, a task of the pass's table, applies one correction where the
//   screen-space shadow mask (the holder's "SS Shadow Target") marks shadow, on the pixels whose
//   object has the shadow-correction bit; it is active only while one of its values is not zero.
// Both keep their 336-byte block in a constant buffer of their own at pixel slot 2, uploaded at the
// render after a setter changed a value.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

struct zuConstantBufferColorCorrect {
  float huematrix[4][16];   // per range (low, middle, high, master), by rows
  float param[4][4];        // x saturation, y brightness
  float ratio[4];           // x low limit, y middle limit
};
static_assert(sizeof(zuConstantBufferColorCorrect) == 336);
static_assert(offsetof(zuConstantBufferColorCorrect, param) == 256);
static_assert(offsetof(zuConstantBufferColorCorrect, ratio) == 320);

// The block of both correctors and its dirty flag: defaults (identity matrices, zero saturation and
// brightness, limits 0.33 and 0.66) and the setters, each marking the block only when it changes it.
class zuColorCorrectBlock {
public:
  zuColorCorrectBlock() { reset(); }
  void reset();
  // Recomputes the range's matrix when the angle differs from the one stored (NaN never differs).
  void setHue(int range, float degrees);
  void setSaturation(int range, float value) { store(block_.param[range][0], value); }
  void setBrightness(int range, float value) { store(block_.param[range][1], value); }
  void setLowLimit(float value) { store(block_.ratio[0], value); }
  void setMiddleLimit(float value) { store(block_.ratio[1], value); }

  const zuConstantBufferColorCorrect& block() const { return block_; }
  float hue(int range) const { return hue_[range]; }
  bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }

private:
  void store(float& to, float value);
  zuConstantBufferColorCorrect block_;
  float hue_[4];
  bool dirty_ = true;
};

class zuColorCorrector final : public zuStaticModifier {
public:
  // The holder's pixel shader "colorcorrect".
  static constexpr int32_t kPixelShader = 87;

  zuColorCorrector() = default;
  ~zuColorCorrector() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_COLORCORRECT; }

  void setHue(int range, float degrees) { values_.setHue(range, degrees); }
  void setSaturation(int range, float value) { values_.setSaturation(range, value); }
  void setBrightness(int range, float value) { values_.setBrightness(range, value); }
  void setLowLimit(float value) { values_.setLowLimit(value); }
  void setMiddleLimit(float value) { values_.setMiddleLimit(value); }
  // The renderer's per-kind setters.
  void setColorCorrectLimits(float low, float middle) override;
  void setColorCorrectRange(int range, float hue, float saturation, float brightness) override;

  const zuColorCorrectBlock& values() const { return values_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuConstantBuffer> constants_;
  zuColorCorrectBlock values_;
};

class zuShadowColorCorrector final : public zuToolkitTask {
public:
  // The holder's pixel shader "shadowcolorcorrect" and the screen-space shadow target it reads.
  static constexpr int32_t kPixelShader = 83, kShadowMaskTarget = 7;

  zuShadowColorCorrector() = default;
  ~zuShadowColorCorrector() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  // The pass runs the step only while this holds (the enabled flag, and a hue, saturation or
  // brightness that is not zero; NaN counts as zero).
  bool isActive() const;
  bool isEnabled() const override { return isActive(); }

  void setHue(float degrees) { values_.setHue(0, degrees); }
  void setSaturation(float value) { values_.setSaturation(0, value); }
  void setBrightness(float value) { values_.setBrightness(0, value); }
  // Set by the pass before each render (borrowed).
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuBuffer* drawParameter() const { return drawParameter_; }

  const zuColorCorrectBlock& values() const { return values_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuConstantBuffer> constants_;
  zuBuffer* drawParameter_ = nullptr;
  bool enabled_ = true;
  zuColorCorrectBlock values_;
};
