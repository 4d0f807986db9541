#pragma once

// Film grain, the stack's last modifier (kind 6): value noise over the screen, lifted and blended over
// the pixels whose object's mask has the grain bit. Each render draws two numbers in [0, 1) from the
// engine's global generator, which move the grain every frame; the 32-byte block is pushed at every
// render.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

struct zuConstantBufferNoise {
  float param0_g[4];   // x blend ratio, y scale
  float param1_g[4];   // x lift, y and z the render's two random numbers
};
static_assert(sizeof(zuConstantBufferNoise) == 32);

class zuNoise final : public zuStaticModifier {
public:
  // The holder's pixel shader "noise".
  static constexpr int32_t kPixelShader = 90;

  zuNoise() = default;
  ~zuNoise() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_NOISE; }

  void setBlendRatio(float value) { block_.param0_g[0] = value; }
  void setScale(float value) { block_.param0_g[1] = value; }
  void setLift(float value) { block_.param1_g[0] = value; }
  // The renderer's per-kind setter.
  void setNoise(float blendRatio, float scale, float lift) override;

  // The block as last pushed (the random numbers of the last render).
  const zuConstantBufferNoise& block() const { return block_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuConstantBufferNoise block_ = {};
};
