#pragma once

// Volumetric fog, a task of the pass's table ("volumetricfog"): from the eye to every pixel's scene
// point (marched at most `limit` far, in 128 steps) three layers of drifting 3-D noise gather fog,
// each dimmed where the directional light's cascaded shadow map holds the point in shadow (by the
// layer's shadow effect), weighted by a distance factor from `start` over |end - start| and a height
// factor about `heightEnd` over |heightStart - heightEnd|. The layers' colours are mixed by what each
// gathered, and the fog covers at most `ratio` of the pixel:
//   out = c + min(F, 1) x ratio x (K - c) on all four channels.
// Its values reach the program through its own 176-byte block (b2), rebuilt at every render.

#include <cstdint>

#include "zu/gfx/buffer.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/state.h"
#include "zu/gfx/toolkittask.h"

namespace zu::gfw {
struct zuVolumetricFogValues;
}

// The program's block, eleven float4.
struct zuConstantBufferVolumetricFog {
  float param0[4];   // start, end, power, height start
  float param1[4];   // height end, height power, limit, clamp(1 - shadow effect 0, 0, 1)
  float param2[4];   // frequencies 0-2, clamp(1 - shadow effect 1, 0, 1)
  float param3[4];   // speeds 0-2, clamp(1 - shadow effect 2, 0, 1)
  float param4[4];   // ratio, 0, 0, 0
  float dir[3][4];   // layer k: direction xyz, density
  float color[3][4];
};
static_assert(sizeof(zuConstantBufferVolumetricFog) == 176);

class zuVolumetricFog final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 81;   // "volumefog"
  // Pixel slots: the block at 2, the 3-D noise at 9 (holder texture 2, sampler slot 1 taking the
  // task's own linear wrapping sampler), the
  // cascaded shadow map at 10 (holder texture 6, comparison sampler 2); the shadow block (holder
  // constant buffer 1) at 4.
  static constexpr int32_t kBlockSlot = 2, kNoiseSlot = 9, kShadowSlot = 10, kShadowBlockSlot = 4;
  static constexpr int32_t kSteps = 128;

  // Off until a camera turns it on (the renderer hands the camera's switch over every frame).
  zuVolumetricFog() = default;
  ~zuVolumetricFog() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Uploads the block, then draws the source with the fog into `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  bool isEnabled() const override { return enabled_; }

  // The camera's values as the renderer hands them over (layer directions of unit length, or zero).
  void setValues(const zu::gfw::zuVolumetricFogValues& values);
  void setEnabled(bool on) { enabled_ = on; }

  // The block the next render uploads.
  zuConstantBufferVolumetricFog block() const;
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuConstantBuffer> constantBuffer_;
  zuDeviceObjectOwner<zuSampler> noiseSampler_;   // linear, wrapping: the state set has none
  bool enabled_ = false;
  float start_ = 500.0f, end_ = 1000.0f, power_ = 1.0f;
  float heightStart_ = 999.0f, heightEnd_ = 999.0f, heightPower_ = 1.0f;
  float colors_[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  float dirs_[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-1, 0, -1, 0}};
  float speeds_[3] = {1, 1, 1};
  float frequencies_[3] = {0.01f, 0.1f, 2.0f};
  float densities_[3] = {1, 1, 1};
  float shadowEffects_[3] = {1, 1, 1};
  float limit_ = 100.0f, ratio_ = 0.5f;
};
