#pragma once

// Fast approximate anti-aliasing on the colour alone: a static modifier of the stack (kind 2) that
// blurs each pixel along the edge its four diagonal neighbours show, and keeps the wider blur only
// while it stays within the luma range of the pixel and those neighbours. It reads the frame's screen
// and reserved sizes (holder constant buffer 0) and nothing of the G-buffer or the draw parameters.

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

class zuFXAA final : public zuStaticModifier {
public:
  // The holder's pixel shader "fxaa".
  static constexpr int32_t kPixelShader = 88;

  zuFXAA() = default;
  ~zuFXAA() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Filters the source into `destination`; without a pipeline or a source it is a failed assertion and
  // nothing is drawn.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_FXAA; }

  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
};
