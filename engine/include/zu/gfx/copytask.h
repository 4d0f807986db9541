#pragma once

// The general full-screen copy: draws its source into any framebuffer, with point or linear
// sampling, a per-channel scale and bias, alpha forced to one, or alpha from the G-buffer's object
// mask. It draws into targets of any format: it keeps one set of its seven pipelines per render-target
// format signature (colour attachments 0-7 and depth) and builds a set the first time it meets one.
// It begins and ends the target's render pass itself unless told the caller has it open.

#include <cstdint>
#include <unordered_map>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/texturesave.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuCopyTask final : public zuToolkitTask, public zuTextureCopyTask {
public:
  // The copy modes, in pipeline order.
  enum Mode : int32_t {
    MODE_POINT = 0,               // the texel
    MODE_LINEAR = 1,              // the texel, linear sampling
    MODE_CHANNELS = 2,            // texel x scale + bias
    MODE_POINT_ALPHA_ONE = 3,     // rgb, alpha 1
    MODE_LINEAR_ALPHA_ONE = 4,    // rgb, alpha 1, linear sampling
    MODE_CHANNELS_ALPHA_ONE = 5,  // channel scale and bias, alpha 1
    MODE_OBJECT_MASK = 6,         // rgb; alpha 1 where the G-buffer holds an object, else 0
    kModeCount = 7,
  };
  // The holder's pixel shaders of the seven modes.
  static const int32_t kPixelShaders[kModeCount];

  // Bias (float4) then scale (float4) of the channel modes; the third record is not read.
  struct ChannelParams {
    float bias[4];
    float scale[4];
    float unused[4];
  };
  static_assert(sizeof(ChannelParams) == 48);
  static_assert(offsetof(ChannelParams, bias) == 0 && offsetof(ChannelParams, scale) == 16 &&
                offsetof(ChannelParams, unused) == 32);

  struct PipelineSet {
    zuDeviceObjectOwner<zuPipeline> pipelines[kModeCount];
  };

  zuCopyTask();
  ~zuCopyTask() override;

  // Keeps the device, states and holder and builds the sets of the post-effect double buffer's render
  // pass and of the device's back buffer.
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Copies the source into `destination` with the current mode. A missing source or target, or a mode
  // outside 0-6, is a failed assertion, and nothing is drawn.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The set for the render pass's format signature, built on first sight.
  PipelineSet* getPipelines(zuDevice* device, zuRenderPass* renderPass);
  size_t pipelineSetCount() const { return pipelineSets_.size(); }

  void setChannelParams(const ChannelParams& params) { params_ = params; }
  const ChannelParams& channelParams() const { return params_; }
  void setMode(int32_t mode) { mode_ = mode; }
  int32_t mode() const { return mode_; }
  // False: the caller has the target's render pass open; no viewport change, no begin or end.
  void setBeginPass(bool begin) { beginPass_ = begin; }
  bool beginPass() const { return beginPass_; }

  // zuTextureCopyTask (the captures): the variant is the mode, the own render pass the begin switch.
  void setSource(zuTexture* texture) override { setSrc(texture); }
  void setVariant(uint32_t variant) override { mode_ = int32_t(variant); }
  void setOwnRenderPass(bool own) override { beginPass_ = own; }
  void render(zuContext* context, zuFramebuffer* target) override { render(device_, context, target); }

private:
  zuDevice* device_ = nullptr;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  std::unordered_map<uint32_t, PipelineSet> pipelineSets_;
  ChannelParams params_{};
  int32_t mode_ = MODE_POINT;
  bool beginPass_ = true;
};
