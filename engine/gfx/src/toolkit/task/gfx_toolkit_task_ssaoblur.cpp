/*
 * Blurs a texture in two full-screen passes: the first reads the source and writes a work target,
 * the second reads the work target and writes the caller's framebuffer. The setters just store a
 * pointer and raise a dirty flag, and render rebinds the inputs when it finds the flag raised.
 * Both passes share one viewport, taken from the work target, and one block of push constants.
 */
#include "zu/gfx/ssaoblur.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kSSAOBlurFrameBlock = 0, kSSAOBlurPushSlot = 2, kSSAOBlurDrawParameterPlaceholder = 0;
constexpr uint32_t kSSAOBlurPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);

// A missing target gives null here and in the next helper, so callers need not test it first.
zuTexture* ssaoBlurColourOf(zuRenderBuffer* target) { return target ? target->attachment(0) : nullptr; }
zuRenderPass* ssaoBlurRenderPassOf(zuRenderBuffer* target) {
  return target && target->framebuffer() ? target->framebuffer()->renderPass() : nullptr;
}

}  // namespace

zuSSAOBlur::~zuSSAOBlur() { terminate(); }

bool zuSSAOBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!blurXPipeline_ && !blurYPipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  // Until setSource is called, the blur reads the colour image of kSourceTarget.
  source_ = ssaoBlurColourOf(holder->renderTarget(kSourceTarget));
  zuBuffer* placeholder = holder->getBuffer(kSSAOBlurDrawParameterPlaceholder);
  const auto build = [&](int32_t shader, zuRenderBuffer* target, zuTexture* input) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, ssaoBlurRenderPassOf(target), states, holder->getPixelShader(shader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(kSSAOBlurFrameBlock), false, 0);
    info.setPixelPushConstants(kSSAOBlurPushSlot, sizeof block_, 0);
    info.setPixelTexture(kInputSlot, input, 0);
    info.setPixelTexture(kDrawParameterSlot, placeholder, 0);
    return device->createGraphicsPipeline(info);
  };
  zuRenderBuffer* work = holder->renderTarget(kWorkTarget);
  blurXPipeline_.reset(build(kXPixelShader, work, source_));
  // The second pipeline's input is the work image, bound here for good; render does not rebind it.
  blurYPipeline_.reset(build(kYPixelShader, holder->renderTarget(kSourceTarget), ssaoBlurColourOf(work)));
  dirty_ = false;
  return true;
}

void zuSSAOBlur::setSource(zuTexture* texture) {
  // Setting the same texture again costs nothing, since no rebind is requested.
  if (texture == source_) return;
  source_ = texture;
  dirty_ = true;
}

void zuSSAOBlur::setDrawParameter(zuBuffer* buffer) {
  if (buffer == drawParameter_) return;
  drawParameter_ = buffer;
  dirty_ = true;
}

void zuSSAOBlur::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!resHolder_ || !context || !destination || !blurXPipeline_ || !blurYPipeline_) return;
  zuRenderBuffer* work = resHolder_->renderTarget(kWorkTarget);
  zuRenderTargetGroup* group = work ? work->renderTargetGroup() : nullptr;
  zuTexture* workColour = ssaoBlurColourOf(work);
  if (!group || !workColour || !work->framebuffer()) return;
  if (dirty_) {
    zuBuffer* records = drawParametersOrPlaceholder(drawParameter_, resHolder_);
    // The source goes to the first pipeline alone, while the draw parameters go to both.
    blurXPipeline_->setPixelTexture(kInputSlot, source_, 0);
    blurXPipeline_->setPixelTexture(kDrawParameterSlot, records, 0);
    blurYPipeline_->setPixelTexture(kDrawParameterSlot, records, 0);
    dirty_ = false;
  }
  // Both pipelines are updated before the first pass begins, as no update happens between the
  // passes.
  blurXPipeline_->update(device);
  blurYPipeline_->update(device);

  const uint32_t vw = group->getViewportWidth(), vh = group->getViewportHeight();
  const float W = float(workColour->getWidth()), H = float(workColour->getHeight());
  // The viewport may cover just part of the image, so the first pair is the used fraction and the
  // second pair ends one texel earlier. A 960 x 540 viewport in a 1920 x 1080 image gives 0.5,
  // 0.5, about 0.4995 and 0.4991.
  const float block[12] = {float(vw) / W, float(vh) / H, (float(vw) - 1.0f) / W, (float(vh) - 1.0f) / H,
                           0.0f, 0.0f, 0.0f, blurWidth_,
                           0.0f, 0.0f, 0.0f, blurLimit_};
  // The push commands below point at the member block_, so it must be filled before either pass.
  std::copy(block, block + 12, block_);
  zuSetViewportAndScissor(stateSets_, context, 0, 0, vw, vh, 0.0f, 1.0f);
  const auto pass = [&](zuRenderPass* renderPass, zuPipeline* pipeline) {
    // The command names a pipeline handle, so the same values are pushed once for each pipeline.
    context->pushConstants(
        {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kSSAOBlurPixelStageMask, 0, sizeof block_, block_});
    context->beginRenderPass(renderPass, 0, nullptr, false);
    drawFullScreen(context, pipeline);
    context->endRenderPass();
  };
  // The order matters, because the second pass samples what the first one wrote. Going through the
  // work target also lets the result land in the image the blur started from.
  pass(work->framebuffer()->renderPass(), blurXPipeline_.get());
  pass(destination->renderPass(), blurYPipeline_.get());
}

// With both pipelines gone, render returns early and initialize can run again.
void zuSSAOBlur::terminate() {
  blurXPipeline_.reset();   // to the releaser
  blurYPipeline_.reset();
  source_ = nullptr;
  drawParameter_ = nullptr;
}
