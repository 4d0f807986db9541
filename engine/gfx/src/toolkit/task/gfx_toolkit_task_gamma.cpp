/*
 * Applies one pixel shader to the source image in a full-screen draw into the destination, using a
 * pipeline made once in initialize().
 */
#include "zu/gfx/gamma.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/pipeline.h"

zuGamma::zuGamma() = default;

zuGamma::~zuGamma() { terminate(); }

bool zuGamma::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  pipeline_.reset(createPostEffectPipeline(device, states, holder, kPixelShader, false));
  return true;
}

void zuGamma::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  // Also covers a pipeline that could not be created, since initialize() returns true regardless;
  // nothing is drawn then.
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuGamma::terminate() {
  pipeline_.reset();   // to the releaser
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
