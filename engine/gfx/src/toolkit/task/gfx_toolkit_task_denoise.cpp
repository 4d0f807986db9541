/*
 * Draws src_ through a single full-screen pixel shader, with limit_ as its push constants, using
 * the shared modifier pipeline helpers.
 */
#include "zu/gfx/denoise.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"

zuDenoise::~zuDenoise() { terminate(); }

bool zuDenoise::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // A second initialize without terminate is refused, so a live pipeline is not replaced.
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  limit_[0] = limit_[1] = limit_[2] = limit_[3] = 0.0f;
  zuModifierPipelineDesc desc;
  desc.pixelShader = kPixelShader;
  // The size must match what render passes to zuRenderModifier, which pushes the same limit_
  // array.
  desc.pushBytes = sizeof limit_;
  desc.frameBlock = true;
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

void zuDenoise::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, false,
                   nullptr, limit_, sizeof limit_);
}

void zuDenoise::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}
