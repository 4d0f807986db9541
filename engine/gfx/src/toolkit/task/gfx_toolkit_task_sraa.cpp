/*
 * Draws one full-screen pass that reads a source image and a draw parameter buffer and writes the
 * caller's framebuffer. Two pipelines are built up front, alike except for the pixel shader, and a
 * flag picks one of them per draw. The build binds placeholders for both inputs; render swaps in
 * the real ones, so both must be set before it is called.
 */
#include "zu/gfx/sraa.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kSRAABlackTexture = 9;
constexpr int32_t kSRAAPlaceholderBuffer = 0;
constexpr int32_t kSRAAFrameBlock = 0, kPostEffectBlock = 3;
constexpr uint32_t kSRAADrawParameterSlot = 15;

}  // namespace

zuSRAA::~zuSRAA() { terminate(); }

bool zuSRAA::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // A second call without terminate in between is refused, so live pipelines are not replaced.
  if (!zuASSERT(!sraaPipeline_ && !sraaEdgePipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderPass* renderPass = postEffectRenderPass(holder);
  auto build = [&](int32_t pixelShaderIndex) {
    zuShader* pixelShader = holder->getPixelShader(pixelShaderIndex);
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, pixelShader, holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(kSRAAFrameBlock), false, 0);
    info.setPixelConstantBuffer(2, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kSRAABlackTexture), 0);
    info.setPixelTexture(kSRAADrawParameterSlot, holder->getBuffer(kSRAAPlaceholderBuffer), 0);
    return device->createGraphicsPipeline(info);
  };
  sraaPipeline_.reset(build(kPixelShader));
  sraaEdgePipeline_.reset(build(kEdgePixelShader));
  return true;
}

void zuSRAA::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(sraaPipeline_ && sraaEdgePipeline_ && drawParameter_)) return;
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  if (!zuASSERT(src_ && renderPass)) return;
  zuPipeline* pipeline = showEdges_ ? sraaEdgePipeline_.get() : sraaPipeline_.get();
  zuRenderTargetGroup* group = renderPass->renderTargetGroup();
  // A render pass without a target group gives a 0 x 0 viewport rather than a null access.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  pipeline->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline->setPixelTexture(kSRAADrawParameterSlot, drawParameter_, 0);
  // The new bindings go in before update, and update runs before the pass begins.
  pipeline->update(device);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline);
  context->endRenderPass();
}

// Clearing both pipelines is what lets initialize pass its check again.
void zuSRAA::terminate() {
  sraaPipeline_.reset();   // both to the releaser
  sraaEdgePipeline_.reset();
  setSrc(nullptr);
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
