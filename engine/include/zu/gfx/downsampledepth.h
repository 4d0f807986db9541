#pragma once

// One level of a depth pyramid from the level below (task slot 12, and the Hi-Z builder's own
// instance): each texel of the drawn level takes the farthest of the four source texels it covers,
// each plus the depth bias, saturated, in R ("downsample_far_depth"); a reducer made to keep the
// nearest takes the smallest instead ("downsample_near_depth").

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;
class zuRenderPass;

class zuDownsampleDepth final : public zuToolkitTask {
public:
  enum class Keep { FARTHEST, NEAREST };
  static constexpr int32_t kFarPixelShader = 6;    // "downsample_far_depth"
  static constexpr int32_t kNearPixelShader = 78;  // "downsample_near_depth"
  static constexpr uint32_t kPushSize = 48;

  // The pushed block of a draw into a level of vw x vh texels: a quarter texel of it in u and v,
  // the bias, 0 (then two unused float4).
  struct Params {
    float p[kPushSize / 4] = {};
  };
  static Params params(uint32_t levelWidth, uint32_t levelHeight, float depthBias);

  explicit zuDownsampleDepth(Keep keep = Keep::FARTHEST) : keep_(keep) {}
  ~zuDownsampleDepth() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Into the render pass `destination` follows.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Reads the source (`setSrc`: the texture showing the level below) and draws the level
  // `renderPass` writes, over that level's size.
  void render(zuDevice* device, zuContext* context, zuRenderPass* renderPass);
  void terminate() override;

  void setDepthBias(float bias) { depthBias_ = bias; }
  float depthBias() const { return depthBias_; }
  Keep keep() const { return keep_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  Keep keep_;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuRenderStateSet* stateSets_ = nullptr;
  float depthBias_ = 0.0f;
};
