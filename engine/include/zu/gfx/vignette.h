#pragma once

// The vignette, a static modifier of the stack: darkens the pixels whose object's mask asks for it
// towards the corners, by f = saturate((r - start) / (end - start))^power x alpha, r twice the
// distance from the screen centre. Its parameters reach the shader through its record of the pass's
// post-effect block (writeGlobalValues). A range shorter than kMinRange (end equal to start among
// them) is taken as kMinRange long, so the factor stays finite: a sharp edge just past start.

#include <cstdint>

#include "zu/gfx/staticmodifier.h"

class zuPipeline;

class zuVignette final : public zuStaticModifier {
public:
  // The holder's pixel shader "vignette".
  static constexpr int32_t kPixelShader = 91;
  // The shortest range between start and end, in units of r.
  static constexpr float kMinRange = 1.0e-4f;

  zuVignette();
  ~zuVignette() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_VIGNETTE; }
  // Record 39: start, 1 / range, power, alpha.
  void writeGlobalValues(uint8_t* globalValues) override;

  // Stores the four values and 1 / (end - start), the range kept at least kMinRange long.
  virtual void setParameters(float start, float end, float power, float alpha);
  // The renderer's per-kind setter.
  void setVignette(float start, float end, float power, float alpha) override { setParameters(start, end, power, alpha); }

  float start() const { return start_; }
  float end() const { return end_; }
  float power() const { return power_; }
  float alpha() const { return alpha_; }
  float invRange() const { return invRange_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  float start_ = 0.0f, end_ = 0.0f, power_ = 0.0f, alpha_ = 0.0f, invRange_ = 0.0f;
};
