/*
 * Builds and draws passes that cover a whole render target. createPostEffectPipeline gathers
 * states, shaders, constant buffers and placeholder inputs into a create info and has the device
 * make the pipeline; renderFullScreen later sets the viewport, opens the destination's render pass
 * and draws with that pipeline. Shaders, constant buffers and default textures come from the
 * resource holder passed in, and fixed-function states from the render state set.
 */
#include "zu/gfx/toolkittask.h"

#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/toolkitresourceholder.h"

zuToolkitTask::~zuToolkitTask() = default;

void zuToolkitTask::setSrc(zuTexture* texture) {
  if (texture == src_.get()) return;
  src_ = texture;   // takes a reference on the new texture, gives back the old one's
}

// Gives null when there is no holder, no double buffer 0 or no first buffer in it; otherwise the
// pass that first buffer reports at the time of the call.
zuRenderPass* zuToolkitTask::postEffectRenderPass(zuToolkitResourceHolder* holder) {
  zuDoubleBuffer* buffers = holder ? holder->getDoubleBuffer(0) : nullptr;
  return buffers && buffers->buffers_[0] ? buffers->buffers_[0]->currentRenderPass() : nullptr;
}

void zuToolkitTask::setupFullScreenPipeline(zuPipelineCreateInfo& info, zuRenderPass* renderPass,
                                            zuRenderStateSet* states, zuShader* pixelShader,
                                            zuToolkitResourceHolder* holder) {
  info.setRenderPass(renderPass);
  info.setBlendState(states->getBlendState(0, false));
  info.setDepthStencilState(states->getDepthStencilState(false, false, false), 0);
  info.setRasterizerState(states->getRasterizerState(0));
  info.setPrimitiveTopology(4);
  info.setVertexShader(holder->getVertexShader(kFullScreenVertexShader));
  info.setVertexConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
  info.setPixelShader(pixelShader);
  // Sampler states for pixel slots 0 to 3 in order; slots 0 and 3 share state 3.
  static constexpr int32_t kSamplers[4] = {3, 5, 6, 3};
  for (uint32_t slot = 0; slot < 4; ++slot) info.setPixelSampler(slot, states->getSampler(kSamplers[slot]));
  bindGBufferTextures(info, pixelShader, holder);
}

void zuToolkitTask::bindGBufferTextures(zuPipelineCreateInfo& info, zuShader* pixelShader,
                                        zuToolkitResourceHolder* holder) {
  // Without reflection data there is no telling which slots the shader reads, so nothing is bound.
  if (!pixelShader || !pixelShader->reflection()) return;
  for (int32_t slot = 0; slot < kGBufferSlotCount; ++slot) {
    if (!pixelShader->hasTextureSlot(slot)) continue;
    zuTexture* texture = nullptr;
    // The last slot takes default texture 0; each slot before it takes the attachment of the same
    // number from render target 0. If that target is missing, the slot is bound with a null
    // texture.
    if (slot < kGBufferSlotCount - 1) {
      zuRenderBuffer* gbuffer = holder->renderTarget(0);
      texture = gbuffer ? gbuffer->attachment(uint32_t(slot)) : nullptr;
    } else {
      texture = holder->getDefaultTexture(0);
    }
    // A negative result means no sampler slot was found for the texture, which is then paired with
    // sampler 0.
    const int32_t sampler = pixelShader->findSamplerSlot(slot);
    info.setPixelTexture(uint32_t(slot), texture, sampler < 0 ? 0 : sampler);
  }
}

void zuToolkitTask::bindInputPlaceholders(zuPipelineCreateInfo& info, zuToolkitResourceHolder* holder,
                                          bool drawParameters) {
  static constexpr int32_t kBlackTexture = 9, kDrawParameterPlaceholder = 0;
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBlackTexture), 0);
  // This is the same buffer 0 that drawParametersOrPlaceholder falls back to at draw time, so
  // change both together.
  if (drawParameters) info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(kDrawParameterPlaceholder), 0);
}

zuPipeline* zuToolkitTask::createPostEffectPipeline(zuDevice* device, zuRenderStateSet* states,
                                                    zuToolkitResourceHolder* holder, int32_t pixelShader,
                                                    bool drawParameters) {
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(pixelShader), holder);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  bindInputPlaceholders(info, holder, drawParameters);
  return device->createGraphicsPipeline(info);
}

zuBuffer* zuToolkitTask::drawParametersOrPlaceholder(zuBuffer* drawParameters, zuToolkitResourceHolder* holder) {
  return drawParameters ? drawParameters : holder->getBuffer(0);
}

void zuToolkitTask::drawFullScreen(zuContext* context, zuPipeline* pipeline) {
  context->bindPipeline(pipeline);
  // Three vertices and no vertex buffer bound here: the vertex shader has to produce one triangle
  // that covers the target.
  context->draw(3, 0);
}

void zuToolkitTask::renderFullScreen(zuRenderStateSet* states, zuContext* context, zuFramebuffer* destination,
                                     zuPipeline* pipeline) {
  // The viewport and scissor take their size from the destination's render target group, so
  // callers pass none; without a group the size is 0 by 0.
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  zuSetViewportAndScissor(states, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline);
  context->endRenderPass();
}
