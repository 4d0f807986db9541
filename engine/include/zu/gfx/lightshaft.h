#pragma once

// The light shaft, a static modifier the pass runs itself right after the bloom: light scattered
// along each pixel's view ray where the directional light's shadow maps let it through, added in the
// light's colour. Its values reach the program through record 21 of the post-effect block.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/staticmodifier.h"

class zuLightShaft final : public zuStaticModifier, public zuLightShaftParameters {
public:
  static constexpr int32_t kPixelShader = 86;   // "lightshaft"
  static constexpr int32_t kRecord = 21;

  // Off until the camera turns it on.
  zuLightShaft() { enabled_ = false; }
  ~zuLightShaft() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_LIGHTSHAFT; }
  // Record 21: start, end, density, intensity; distance, alpha.
  void writeGlobalValues(uint8_t* globalValues) override;

  void setParameters(float start, float end, float density, float intensity, float distance, float alpha);
  float start() const { return start_; }
  float end() const { return end_; }
  float density() const { return density_; }
  float intensity() const { return intensity_; }
  float distance() const { return distance_; }
  float alpha() const { return alpha_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  float start_ = 0.0f, end_ = 16.0f, density_ = 2.0f, intensity_ = 1.0f, distance_ = 0.0f, alpha_ = 0.0f;
};
