#pragma once

// The lens flare: a halo and eight mirrored ghosts of the blurred bright image at half size, each
// ghost tinted by its colour and scaled about the centre by a scale the offset decides. The halo's
// size, the offset and the half size over its reserve come from record 20 of the post-effect block.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkittask.h"

class zuLensFlare final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 35;   // "lensflare"
  static constexpr int32_t kGhostCount = 8;

  // The 128-byte push block: per ghost rgb its colour, w its scale.
  struct PushConstant {
    float ghostParam[kGhostCount][4] = {};
  };
  static_assert(sizeof(PushConstant) == 128);

  // The eight ghost scales of offset c.
  static void ghostScales(float c, float out[kGhostCount]);

  zuLensFlare() = default;
  ~zuLensFlare() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Marks the source dirty when it differs.
  void setSource(zuTexture* texture);
  void setOffset(float offset) { offset_ = offset; }
  void setGhostColors(const float colors[kGhostCount][3]);
  bool sourceDirty() const { return srcDirty_ != 0; }
  const PushConstant& pushConstant() const { return push_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  uint8_t srcDirty_ = 1;
  float offset_ = 1.0f;
  float ghostColors_[kGhostCount][3] = {};
  PushConstant push_;
};
