/*
 * Reduces a depth texture into one mip level with a full-screen pass. initialize chooses the
 * nearest or farthest shader from keep_, and render works out the size of the target level, pushes
 * the matching constants and draws. A pyramid takes one render call per level, each with its own
 * source and render pass.
 */
#include "zu/gfx/downsampledepth.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kDownsampleDepthPushSlot = 2, kDownsampleDepthBlackTexture = 9, kPointSamplerSlot = 0;
constexpr uint32_t kDownsampleDepthPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuDownsampleDepth::Params zuDownsampleDepth::params(uint32_t levelWidth, uint32_t levelHeight, float depthBias) {
  Params out;
  // A quarter of a target texel is half a texel of a source twice as wide, so offsets of this size
  // either way from the target centre hit source texel centres. For a 960 wide level it is
  // 0.25/960; a zero size counts as 1.
  out.p[0] = 0.25f / float(std::max(levelWidth, 1u));
  out.p[1] = 0.25f / float(std::max(levelHeight, 1u));
  out.p[2] = depthBias;
  return out;
}

zuDownsampleDepth::~zuDownsampleDepth() { terminate(); }

bool zuDownsampleDepth::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!stateSets_)) return false;
  stateSets_ = states;
  zuPipelineCreateInfo info;
  // keep_ is read here alone, so changing it later has no effect until the pipeline is built
  // again.
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(keep_ == Keep::NEAREST ? kNearPixelShader : kFarPixelShader), holder);
  info.setPixelPushConstants(kDownsampleDepthPushSlot, kPushSize, 0);
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kDownsampleDepthBlackTexture), kPointSamplerSlot);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuDownsampleDepth::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  render(device, context, destination ? destination->renderPass() : nullptr);
}

void zuDownsampleDepth::render(zuDevice* device, zuContext* context, zuRenderPass* renderPass) {
  if (!zuASSERT(src_ && renderPass) || !pipeline_) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), kPointSamplerSlot);
  pipeline_->update(device);
  // The group's viewport is that of level 0; the pass draws the level it writes.
  zuRenderTargetGroup* group = renderPass->renderTargetGroup();
  // Shifting a 32-bit value by 32 or more is undefined, hence the cap.
  const uint32_t mip = std::min(renderPass->mipLevel(), 31u);
  // A 1920x1080 group at mip 3 gives 240x135, and at mip 11 both sides shift to 0 and are raised
  // to 1.
  const uint32_t vw = std::max((group ? group->getViewportWidth() : 1u) >> mip, 1u);
  const uint32_t vh = std::max((group ? group->getViewportHeight() : 1u) >> mip, 1u);
  const Params block = params(vw, vh, depthBias_);
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline_->getZvkPipeline(), kDownsampleDepthPixelStageMask, 0, kPushSize, block.p});
  zuSetViewportAndScissor(stateSets_, context, 0, 0, vw, vh, 0.0f, 1.0f);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline_.get());
  context->endRenderPass();
}

void zuDownsampleDepth::terminate() {
  pipeline_.reset();   // to the releaser
  setSrc(nullptr);
  // initialize tests this pointer, so clearing it is what allows the task to be set up again.
  stateSets_ = nullptr;
}
