#pragma once

// The radial blur, the stack's first modifier (kind 8): blurs away from the screen centre, not at all
// inside the inner radius, growing from the inner scale there to the outer scale at the outer radius
// (scales in units of 1/1024 of the screen). The blur takes 4, 8, 16 or 32 taps along the line by its
// length in texel diagonals. Its 48-byte block is written by writeGlobalValues (every frame while it
// is enabled) and pushed at each render. A ring shorter than kMinRange (equal radii among them) is
// taken as kMinRange wide, so the blur's growth stays finite: a sharp step at the inner radius.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

// The push block of both line blurs.
struct zuPostEffectPushConstantPS {
  float param0_g[4];
  float param1_g[4];
  float param2_g[4];
};
static_assert(sizeof(zuPostEffectPushConstantPS) == 48);

class zuRadialBlur final : public zuStaticModifier {
public:
  // The holder's pixel shader "radialblur".
  static constexpr int32_t kPixelShader = 95;
  static constexpr float kScaleUnit = 0.0009765625f;   // 2^-10
  static constexpr float kMinRange = 1.0e-4f;

  zuRadialBlur() = default;
  ~zuRadialBlur() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_RADIALBLUR; }
  // param0 inner radius, inner scale, outer radius, outer scale; param1 1 / ring width, the texel
  // diagonal and its reciprocal.
  void writeGlobalValues(uint8_t* globalValues) override;

  // Radii and scales; the texel diagonal recomputed when the size changed.
  void setParameters(float innerRadius, float innerScale, float outerRadius, float outerScale, uint32_t width,
                     uint32_t height);
  // The renderer's per-kind setter: inner radius, outer radius, inner scale, outer scale.
  void setRadialBlur(const float params[4], uint32_t width, uint32_t height) override;

  float innerRadius() const { return innerRadius_; }
  float innerScale() const { return innerScale_; }
  float outerRadius() const { return outerRadius_; }
  float outerScale() const { return outerScale_; }
  float texelDiagonal() const { return texelDiagonal_; }
  float texelDiagonalInverse() const { return texelDiagonalInverse_; }
  const zuPostEffectPushConstantPS& block() const { return block_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  float innerRadius_ = 0.0f, innerScale_ = 0.0f, outerRadius_ = 0.0f, outerScale_ = 32.0f;
  float texelDiagonal_ = 0.001f, texelDiagonalInverse_ = 1000.0f;
  uint32_t width_ = 0, height_ = 0;
  zuPostEffectPushConstantPS block_ = {};
};
