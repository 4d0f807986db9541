/*
 * Combines kInputCount textures into the destination with one full-screen draw, weighted by a
 * small block of push constants. initialize builds the pipeline with black in each input slot, and
 * setInput then replaces textures one at a time. Texture changes reach the pipeline at the next
 * render, while the weights are pushed on every render.
 */
#include "zu/gfx/bloomcomposite.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kBloomCompositePushSlot = 2, kBloomCompositeBlackTexture = 9;
constexpr uint32_t kBloomCompositePixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuBloomComposite::~zuBloomComposite() { terminate(); }

bool zuBloomComposite::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  zuDoubleBuffer* half = holder->getDoubleBuffer(1);
  // Index and render pass both refer to buffer 0 of the pair.
  if (half) half->current_ = 0;
  zuTexture* black = holder->getDefaultTexture(kBloomCompositeBlackTexture);
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, half ? half->buffers_[0]->currentRenderPass() : nullptr, states,
                          holder->getPixelShader(kPixelShader), holder);
  info.setPixelPushConstants(kBloomCompositePushSlot, sizeof block_, 0);
  for (int32_t i = 0; i < kInputCount; ++i) info.setPixelTexture(kSourceSlot + i, black, 1);
  pipeline_.reset(device->createGraphicsPipeline(info));
  // Mirrors the black textures just bound, so nothing is pending and the flag can be cleared.
  // Inputs set before initialize are lost here.
  std::fill(inputs_, inputs_ + kInputCount, black);
  inputsChanged_ = false;
  std::fill(block_, block_ + 12, 0.0f);
  return true;
}

void zuBloomComposite::setInput(int32_t index, zuTexture* texture) {
  // A bad index is dropped without a report, and setting the same texture again causes no rebind.
  if (index < 0 || index >= kInputCount || inputs_[index] == texture) return;
  inputs_[index] = texture;
  inputsChanged_ = true;
}

// Fills elements 0 to 8 of block_. Elements 9 to 11 are left alone and hold zero after initialize,
// yet they are pushed with the rest.
void zuBloomComposite::setWeights(const float first[4], const float second[4], float scalar) {
  std::copy(first, first + 4, block_);
  std::copy(second, second + 4, block_ + 4);
  block_[8] = scalar;
}

void zuBloomComposite::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuGpuProfileScope profile(context, "zuBloomComposite::render()");
  zuDebugMarkerScope marker(context, "zuBloomComposite::render()");
  if (!zuASSERT(pipeline_)) return;
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  // One flag covers all inputs, so changing several of them between renders costs a single
  // pipeline update. binds_ counts these updates.
  if (inputsChanged_) {
    for (int32_t i = 0; i < kInputCount; ++i) pipeline_->setPixelTexture(kSourceSlot + i, inputs_[i], 1);
    pipeline_->update(device);
    inputsChanged_ = false;
    ++binds_;
  }
  // The size has to match the range declared in initialize, hence sizeof block_ in both places.
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline_->getZvkPipeline(), kBloomCompositePixelStageMask, 0, sizeof block_, block_});
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline_.get());
  context->endRenderPass();
}

void zuBloomComposite::terminate() {
  pipeline_.reset();   // to the releaser
  std::fill(inputs_, inputs_ + kInputCount, nullptr);
  std::fill(block_, block_ + 12, 0.0f);
  stateSets_ = nullptr;
}
