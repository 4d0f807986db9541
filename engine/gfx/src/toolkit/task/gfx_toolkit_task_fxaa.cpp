/*
 * Runs an anti-aliasing pixel shader over the source image in one full-screen draw into the
 * destination. initialize() builds the pipeline with a black placeholder as its source, and
 * render() swaps in src_ before drawing. terminate() must come before a second initialize().
 */
#include "zu/gfx/fxaa.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kFXAABlackTexture = 9;
constexpr int32_t kFXAAFrameBlock = 0;
constexpr int32_t kBilinearSamplerSlot = 4;
constexpr int32_t kBilinearSampler = 7;

}  // namespace

zuFXAA::~zuFXAA() { terminate(); }

bool zuFXAA::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  zuShader* pixelShader = holder->getPixelShader(kPixelShader);
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, pixelShader, holder);
  info.setPixelSampler(kBilinearSamplerSlot, states->getSampler(kBilinearSampler));
  info.setPixelConstantBuffer(0, holder->getConstantBuffer(kFXAAFrameBlock), false, 0);
  // The last argument pairs the texture with the bilinear sampler set above; render() passes the
  // same slot when it replaces the texture.
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kFXAABlackTexture), kBilinearSamplerSlot);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuFXAA::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  // A missing destination and a destination without a render pass end the same way: nothing is
  // drawn.
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  if (!zuASSERT(renderPass)) return;
  zuRenderTargetGroup* group = renderPass->renderTargetGroup();
  // The viewport comes from the render pass's own target group, and becomes zero-sized if there is
  // none.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), kBilinearSamplerSlot);
  pipeline_->update(device);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline_.get());
  context->endRenderPass();
}

void zuFXAA::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  // The base class clears what it holds after the pipeline has been let go.
  zuStaticModifier::terminate();
}
