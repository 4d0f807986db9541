#pragma once

// Tone mapping, the head of the pass's last post-effect step: turns the high-range colour into display
// range with 1 - e^(-k c) on the pixels whose object's mask asks for it (the others clamped to 0-1),
// k in x of the post-effect block's tone-map record. While the pass captures a cube map it draws
// with its second pipeline, which clamps every pixel between 0.001 and x of the cube face's record
// (the tone-map record is zero then) and reads no draw records. The pass fills both records; the task
// uploads nothing.

#include <cstdint>

#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuPipeline;

class zuToneMap final : public zuToolkitTask {
public:
  // The holder's pixel shaders: "tonemapping" and "tonemappingforcube".
  static constexpr int32_t kPixelShader = 15, kCubeMapPixelShader = 16;

  zuToneMap();
  ~zuToneMap() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Set by the pass before each render: the draw records (borrowed) and the cube-capture switch.
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuBuffer* drawParameter() const { return drawParameter_; }
  void setForCubeMap(bool forCubeMap) { forCubeMap_ = forCubeMap ? 1 : 0; }
  bool forCubeMap() const { return forCubeMap_ != 0; }

  zuPipeline* tonemapPipeline() const { return tonemapPipeline_.get(); }
  zuPipeline* tonemapForCubeMapPipeline() const { return tonemapForCubeMapPipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> tonemapPipeline_;
  zuDeviceObjectOwner<zuPipeline> tonemapForCubeMapPipeline_;
  zuBuffer* drawParameter_ = nullptr;
  uint8_t forCubeMap_ = 0;
};
