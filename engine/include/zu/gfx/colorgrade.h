#pragma once

// The grade, the stack's modifier of kind 3: per channel v = ((v / W - B) / (1 - B)), then lift L
// (v (1 - L) + L), gain G and offset O (v G + O) and gamma g (sign(v) |v|^(1/g)), in three luminance
// ranges blended by the colour's channel mean and then overall, on the pixels whose object's mask has
// the grade bit. White point, 1 - black point and gamma are kept at least kMinMagnitude from 0 with
// their sign (0 counts as positive), so no value of a key makes an infinite or undefined pixel. The
// 128-byte block goes into the holder's shared constant buffer 6 at every render.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

struct zuConstantBufferColorGrade {
  float param0[4][4];   // per range: white point, black point, lift, gain
  float param1[4][4];   // per range: offset, gamma; range 3 also the low and the middle limit
};
static_assert(sizeof(zuConstantBufferColorGrade) == 128);
static_assert(offsetof(zuConstantBufferColorGrade, param1) == 64);

class zuColorGrade final : public zuStaticModifier {
public:
  // The holder's pixel shader "grade" and its shared 128-byte constant buffer.
  static constexpr int32_t kPixelShader = 89, kSharedBlock = 6;
  static constexpr float kMinMagnitude = 1.0e-4f;

  // `value` moved out to at least kMinMagnitude from 0, its sign kept (0 and NaN become +kMinMagnitude).
  static float awayFromZero(float value);

  zuColorGrade();
  ~zuColorGrade() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_GRADE; }

  // Range 0-3 (low, middle, high, master).
  void setRange(int range, float whitepoint, float blackpoint, float lift, float gain, float offset, float gamma);
  void setLowLimit(float value) { block_.param1[3][2] = value; }
  void setMiddleLimit(float value) { block_.param1[3][3] = value; }
  // The renderer's per-kind setters.
  void setGradeLimits(float low, float middle) override;
  void setGradeRange(int range, float whitepoint, float blackpoint, float lift, float gain, float offset,
                     float gamma) override {
    setRange(range, whitepoint, blackpoint, lift, gain, offset, gamma);
  }

  const zuConstantBufferColorGrade& block() const { return block_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  void writeDefaults();
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuConstantBufferColorGrade block_;
};
