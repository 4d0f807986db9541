#pragma once

// Distance and height fog, a task of the pass's table ("fog"): blends towards a target by the
// distance of each pixel's scene point from the eye and by its height, on the pixels whose object's
// mask asks for fog (0x20). Two layers with a parameter half each: the normal fog blends towards a
// flat colour ("fog"), the HSL fog towards the pixel itself turned in hue and changed in saturation
// and brightness ("fog_cc"). The layer flag chooses the half the setters write and the program the
// next render draws; the pass draws the HSL layer first, then the normal one.
//
// Per pixel, with the scene point P and its distance from the eye, w the coverage (1 on an object
// that is not colour only, 0 elsewhere, raised by the sky ratio, at most 1):
//   distance factor  w x min(max(distance - start, 0) / end, 1)^power   ("end" is the range's length)
//   height factor    w x (1 - min(|P.y - height start| / |height start - height end|, 1))^height power
//   result           c + (distance factor x blend) x (height factor x blend) x (target - c), alpha 1.
// The two divisors are kept at least kMinDivisor (an end of 0, equal height start and end), here and
// in the programs, so no setting makes an infinite or undefined factor: the factor then steps from
// none to full at the start, or the height band is a plane.

#include <cstdint>

#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuPipeline;

// One layer's half of the block, pushed to the pixel stage (b2, 128 bytes).
struct zuConstantBufferColorFog {
  float param0_g[4];      // start, end, power, blend
  float param1_g[4];      // hue (degrees), saturation, brightness, sky ratio
  float param2_g[4];      // height start, height end, height power, 0
  float color_g[4];       // colour rgb, intensity
  float huematrix_g[16];  // the hue's rotation (rows), written in the HSL half only
};
static_assert(sizeof(zuConstantBufferColorFog) == 128);

class zuFog final : public zuToolkitTask {
public:
  // The holder's pixel shaders "fog" and "fog_cc".
  static constexpr int32_t kFogPixelShader = 79, kFogCCPixelShader = 80;
  // The smallest fog range length and height band the divisions take.
  static constexpr float kMinDivisor = 1.0e-4f;
  static constexpr int32_t kNormal = 0, kHSL = 1;

  zuFog();
  ~zuFog() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Draws the current layer from the source into `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The layer the setters write and the next render draws.
  void setHSLMode(bool hsl) { hslMode_ = hsl; }
  bool hslMode() const { return hslMode_; }
  // The draw records (borrowed), set by the pass before each render.
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuBuffer* drawParameter() const { return drawParameter_; }

  // Into the current layer's half.
  void setParameters(float start, float end, float power, float heightStart, float heightEnd, float heightPower,
                     float skyRatio, float blend);
  void setColor(const float color[4], float intensity);
  // Hue in degrees, saturation and brightness; the hue's rotation matrix recomputed (identity for 0).
  void setHSL(float hue, float saturation, float brightness);

  // The normal layer at `distance` and height 0: colour rgb, w its opacity (height factor x
  // distance factor x blend).
  void computeFogColor(float distance, float out[4]) const;
  // The same from a copy of the normal layer's block.
  static void fogColorOf(const zuConstantBufferColorFog& layer, float distance, float out[4]);

  const zuConstantBufferColorFog& half(int32_t layer) const { return block_[layer == kHSL ? 1 : 0]; }
  zuPipeline* fogPipeline() const { return fogPipeline_.get(); }
  zuPipeline* fogCCPipeline() const { return fogCCPipeline_.get(); }

private:
  zuConstantBufferColorFog& current_() { return block_[hslMode_ ? 1 : 0]; }
  void writeDefaults_();

  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> fogPipeline_;
  zuDeviceObjectOwner<zuPipeline> fogCCPipeline_;
  zuBuffer* drawParameter_ = nullptr;
  bool hslMode_ = false;
  zuConstantBufferColorFog block_[2] = {};
};
