/*
 * Shares the pipeline setup and drawing of full-screen post-effect modifiers.
 * zuCreateModifierPipeline turns a description into a pipeline with placeholder inputs, and
 * zuRenderModifier later swaps in the real source, pushes constants and draws. The two must agree:
 * the draw-parameter flag and push size given at render time have to match the description the
 * pipeline was built from.
 */
#include "zu/gfx/modifierpipeline.h"

#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkittask.h"

namespace {

constexpr int32_t kModifierPipelineFrameBlock = 0, kParameterSlot = 2, kModifierPipelineBlackTexture = 9;
constexpr uint32_t kModifierPipelinePixelStageMask = 16;

}  // namespace

zuPipeline* zuCreateModifierPipeline(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder,
                                     const zuModifierPipelineDesc& desc) {
  zuPipelineCreateInfo info;
  zuToolkitTask::setupFullScreenPipeline(info, zuToolkitTask::postEffectRenderPass(holder), states,
                                         holder->getPixelShader(desc.pixelShader), holder);
  if (desc.frameBlock) info.setPixelConstantBuffer(kModifierPipelineFrameBlock, holder->getConstantBuffer(kModifierPipelineFrameBlock), false, 0);
  // The constant buffer and the push constants both use kParameterSlot, so a shader finds its
  // parameters at the same slot either way.
  if (desc.parameters) info.setPixelConstantBuffer(kParameterSlot, desc.parameters, false, 0);
  if (desc.pushBytes) info.setPixelPushConstants(kParameterSlot, desc.pushBytes, 0);
  zuToolkitTask::bindInputPlaceholders(info, holder, desc.drawParameters);
  // Comes after bindInputPlaceholders so that it overrides the source set there. A nonzero sampler
  // alone is enough: sampler 1 without a placeholder binds the black texture with sampler 1. With
  // neither, the earlier binding stays.
  if (desc.sourcePlaceholder || desc.sourceSampler)
    info.setPixelTexture(zuToolkitTask::kSourceSlot,
                         desc.sourcePlaceholder ? desc.sourcePlaceholder : holder->getDefaultTexture(kModifierPipelineBlackTexture),
                         desc.sourceSampler);
  if (desc.extraTexture) info.setPixelTexture(zuMODIFIER_EXTRA_TEXTURE_SLOT, desc.extraTexture, 1);
  return device->createGraphicsPipeline(info);
}

void zuRenderModifier(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder, zuContext* context,
                      zuFramebuffer* destination, zuPipeline* pipeline, zuTexture* source, int32_t sourceSampler, bool drawParameters,
                      zuBuffer* drawParameterBuffer, const void* push, uint32_t pushBytes) {
  // The pipeline is used without a check, so the caller must make sure that it was created.
  pipeline->setPixelTexture(zuToolkitTask::kSourceSlot, source, sourceSampler);
  if (drawParameters)
    pipeline->setPixelTexture(zuToolkitTask::kDrawParameterSlot,
                              zuToolkitTask::drawParametersOrPlaceholder(drawParameterBuffer, holder), 0);
  // Has to follow the texture changes and precede the draw, so that the draw sees the new
  // bindings.
  pipeline->update(device);
  // With pushBytes at 0 nothing is read from push, which may then be null.
  if (pushBytes)
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kModifierPipelinePixelStageMask, 0, pushBytes,
                            push});
  zuToolkitTask::renderFullScreen(states, context, destination, pipeline);
}
