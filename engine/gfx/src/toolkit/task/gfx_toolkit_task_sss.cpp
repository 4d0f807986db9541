/*
 * Filters the colour image of a lighting target in two full-screen passes and leaves the result in
 * that same image. The first pass reads it and writes a work buffer set by the caller; the second
 * reads the work buffer and writes back through a render buffer that wraps the lighting image.
 * Because the wrapper and the first pass's input are fixed in initialize, that must run again if
 * the lighting image is replaced.
 */
#include "zu/gfx/sss.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kSSSFrameBlock = 0;
constexpr uint32_t kKeep = 0;
}  // namespace

zuSSS::~zuSSS() { terminate(); }

bool zuSSS::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!xPipeline_ && !yPipeline_)) return false;
  stateSets_ = states;
  zuRenderBuffer* lighting = holder->renderTarget(kDiffuseTarget);
  zuTexture* diffuse = lighting ? lighting->attachment(0) : nullptr;
  if (diffuseTarget_) diffuseTarget_->release();
  diffuseTarget_ = std::make_unique<zuRenderBuffer>();
  // The wrapper uses the existing texture as its sole attachment, so the second pass draws
  // straight into the lighting image.
  if (diffuse)
    diffuseTarget_->setup(device, lighting->getViewportWidth(), lighting->getViewportHeight(), 1, &diffuse, nullptr, 0,
                          1, kKeep, kKeep, 0, zuSIZE_RULE_SCALED, 1.0f);
  const auto make = [&](int32_t shader, zuRenderPass* renderPass, zuTexture* input) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(shader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(kSSSFrameBlock), false, 0);
    info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    // A null input leaves the slot unset here.
    if (input) info.setPixelTexture(kSourceSlot, input, 0);
    return device->createGraphicsPipeline(info);
  };
  zuDoubleBuffer* post = holder->getDoubleBuffer(0);
  // Fills the second pass's input until render binds the work image.
  zuTexture* placeholder = post && post->buffers_[0] ? post->buffers_[0]->attachment(0) : nullptr;
  xPipeline_.reset(make(kXPixelShader, postEffectRenderPass(holder), diffuse));
  yPipeline_.reset(make(kYPixelShader, diffuseTarget_->currentRenderPass(), placeholder));
  return true;
}

void zuSSS::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  zuGpuProfileScope profile(context, "zuSSS::render()");
  zuDebugMarkerScope marker(context, "zuSSS::render()");
  // The work buffer has to be set before each render that is meant to draw.
  if (!zuASSERT(work_) || !xPipeline_ || !yPipeline_ || !diffuseTarget_) return;
  // One viewport covers both passes, so the work buffer must be at least as large as the lighting
  // viewport.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, diffuseTarget_->getViewportWidth(),
                          diffuseTarget_->getViewportHeight(), 0.0f, 1.0f);
  xPipeline_->update(device);
  context->beginRenderPass(work_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, xPipeline_.get());
  context->endRenderPass();
  // Rebound on each call because the caller may set another work buffer.
  if (zuTexture* work = work_->attachment(0)) yPipeline_->setPixelTexture(kSourceSlot, work, 0);
  yPipeline_->update(device);
  context->beginRenderPass(diffuseTarget_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, yPipeline_.get());
  context->endRenderPass();
}

void zuSSS::terminate() {
  // The pipelines go before the wrapper, whose render pass the second one was built with.
  xPipeline_.reset();   // to the releaser
  yPipeline_.reset();
  if (diffuseTarget_) diffuseTarget_->release();
  diffuseTarget_.reset();
  work_ = nullptr;
  stateSets_ = nullptr;
}
