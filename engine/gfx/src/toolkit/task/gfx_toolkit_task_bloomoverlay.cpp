/*
 * Draws up to two blended full-screen layers into the destination within one render pass: an
 * overlay texture, then lens dirt made from a source and a dirt texture. Each layer has its own
 * pipeline, blend state and dirty flag, and both read the same draw parameter buffer. The setters
 * store a pointer and raise the flags of the pipelines that use it; render updates those pipelines
 * before the pass begins. Textures and draw parameters are to be set after initialize, which
 * clears both flags.
 */
#include "zu/foundation/assert.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kBloomOverlayPushSlot = 2, kBloomOverlayBlackTexture = 9, kDirtSlot = 9;
constexpr int32_t kWeightedAdd = 2, kAdd = 3;   // the state set's blend pairs
constexpr uint32_t kBloomOverlayPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuBloomOverlay::~zuBloomOverlay() { terminate(); }

bool zuBloomOverlay::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!overlayPipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuDoubleBuffer* half = holder->getDoubleBuffer(1);
  zuRenderPass* renderPass = half ? half->buffers_[0]->currentRenderPass() : nullptr;
  zuTexture* black = holder->getDefaultTexture(kBloomOverlayBlackTexture);
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(kOverlayPixelShader), holder);
    // The two pipelines differ in blending: this one uses the weighted pair, the lens dirt the
    // plain additive one.
    info.setBlendState(states->getBlendState(kWeightedAdd, false));
    // 48 bytes are the 12 words that render pushes; the two must change together.
    info.setPixelPushConstants(kBloomOverlayPushSlot, 48, 0);
    info.setPixelTexture(kSourceSlot, black, 1);
    info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(0), 0);
    overlayPipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(kLensDirtPixelShader), holder);
    info.setBlendState(states->getBlendState(kAdd, false));
    // Lens dirt takes its parameters from the holder's shared post effect buffer and therefore
    // needs no push constants.
    info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    info.setPixelTexture(kSourceSlot, black, 1);
    info.setPixelTexture(kDirtSlot, black, 1);
    info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(0), 0);
    lensDirtPipeline_.reset(device->createGraphicsPipeline(info));
  }
  // These match the black textures bound above, so neither pipeline has a pending change.
  // drawParameter_ is not set here, and render refuses to draw until setDrawParameter has supplied
  // one.
  overlay_ = dirtSource_ = dirtTexture_ = black;
  overlayDirty_ = lensDirtDirty_ = false;
  return true;
}

void zuBloomOverlay::setOverlay(zuTexture* texture) {
  if (texture == overlay_) return;
  overlay_ = texture;
  overlayDirty_ = true;
}

void zuBloomOverlay::setDirtSource(zuTexture* texture) {
  if (texture == dirtSource_) return;
  dirtSource_ = texture;
  lensDirtDirty_ = true;
}

void zuBloomOverlay::setDirtTexture(zuTexture* texture) {
  if (texture == dirtTexture_) return;
  dirtTexture_ = texture;
  lensDirtDirty_ = true;
}

void zuBloomOverlay::setDrawParameter(zuBuffer* buffer) {
  if (buffer == drawParameter_) return;
  drawParameter_ = buffer;
  // Both pipelines bind this buffer, so both have to be updated.
  overlayDirty_ = lensDirtDirty_ = true;
}

void zuBloomOverlay::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuGpuProfileScope profile(context, "zuBloomOverlay::render()");
  zuDebugMarkerScope marker(context, "zuBloomOverlay::render()");
  if (!zuASSERT(overlay_ && overlayPipeline_ && drawParameter_)) return;
  // The updates do not look at drawOverlay_ or drawLensDirt_, so a layer that is switched on later
  // finds its pipeline up to date.
  if (overlayDirty_) {
    overlayPipeline_->setPixelTexture(kSourceSlot, overlay_, 1);
    overlayPipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
    overlayPipeline_->update(device);
    overlayDirty_ = false;
  }
  if (lensDirtDirty_) {
    lensDirtPipeline_->setPixelTexture(kSourceSlot, dirtSource_, 1);
    lensDirtPipeline_->setPixelTexture(kDirtSlot, dirtTexture_, 1);
    lensDirtPipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
    lensDirtPipeline_->update(device);
    lensDirtDirty_ = false;
  }
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  // The pass begins and ends even when both layers are switched off.
  context->beginRenderPass(renderPass, 0, nullptr, false);
  if (drawOverlay_) {
    // Only the first word is given; the language sets the other 11 to zero.
    const uint32_t words[12] = {kOverlayMaskBit};
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, overlayPipeline_->getZvkPipeline(), kBloomOverlayPixelStageMask, 0,
                            sizeof words, words});
    drawFullScreen(context, overlayPipeline_.get());
  }
  // Drawn second, so the dirt is added on top of the blended overlay.
  if (drawLensDirt_) drawFullScreen(context, lensDirtPipeline_.get());
  context->endRenderPass();
}

void zuBloomOverlay::terminate() {
  overlayPipeline_.reset();   // to the releaser
  lensDirtPipeline_.reset();
  overlay_ = dirtSource_ = dirtTexture_ = nullptr;
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
