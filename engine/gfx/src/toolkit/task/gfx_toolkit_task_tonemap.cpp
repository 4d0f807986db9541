/*
 * Draws the tone-mapping pass with one of two pipelines, both built in initialize() so that a
 * switch of forCubeMap_ needs no new pipeline. render() needs initialize() and a source first, and
 * otherwise draws nothing. terminate() clears the members, which lets initialize() run again.
 */
#include "zu/gfx/tonemap.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/pipeline.h"

zuToneMap::zuToneMap() = default;

zuToneMap::~zuToneMap() { terminate(); }

bool zuToneMap::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!tonemapPipeline_ && !tonemapForCubeMapPipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  tonemapPipeline_.reset(createPostEffectPipeline(device, states, holder, kPixelShader, true));
  tonemapForCubeMapPipeline_.reset(createPostEffectPipeline(device, states, holder, kCubeMapPixelShader, false));
  return true;
}

void zuToneMap::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(tonemapPipeline_ && tonemapForCubeMapPipeline_ && src_)) return;
  zuPipeline* pipeline = forCubeMap_ ? tonemapForCubeMapPipeline_.get() : tonemapPipeline_.get();
  pipeline->setPixelTexture(kSourceSlot, src_.get(), 0);
  // The cube-map pipeline takes only the source; the ordinary one also reads draw parameters,
  // which may be unset.
  if (!forCubeMap_)
    pipeline->setPixelTexture(kDrawParameterSlot, drawParametersOrPlaceholder(drawParameter_, resHolder_), 0);
  pipeline->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline);
}

void zuToneMap::terminate() {
  tonemapPipeline_.reset();   // to the releaser
  tonemapForCubeMapPipeline_.reset();
  setSrc(nullptr);
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
