/*
 * Holds two tasks. The first traces into a ray target, then resolves that target together with a
 * mip chain, the previous result and the previous depth into a final target, which it publishes as
 * its result texture. The second draws one source image into a destination of a given size, with
 * texel sizes sent as push constants. Each needs initialize before render, and the images that
 * change from frame to frame must be set by the caller beforehand.
 */
#include "zu/gfx/ssr.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kRayTracedSlot = 8, kDeferredSlot = 9, kHistorySlot = 14, kPreviousDepthSlot = 15;
constexpr int32_t kSSRFrameBlock = 0, kSSRDrawParameterPlaceholder = 0, kSSRLinearSamplerSlot = 4, kSSRLinearSampler = 5;

zuTexture* ssrColourOf(zuRenderBuffer* buffer) { return buffer ? buffer->attachment(0) : nullptr; }

// The sampler slot a program pairs with a texture slot (0 when none).
int32_t samplerOf(zuShader* shader, int32_t slot) {
  // A negative answer means no pairing, and a null shader is treated the same way.
  const int32_t sampler = shader ? shader->findSamplerSlot(slot) : -1;
  return sampler < 0 ? 0 : sampler;
}

void showAllLevels(zuTexture* texture) {
  // A view narrowed to one level would hide the rest of the chain from the resolve shader, so the
  // range is widened to every mip of the first layer.
  if (texture) texture->setViewRange(0, texture->getMipLevels(), 0, 1);
}

}  // namespace

// Each row holds four x, y pairs in whole steps; writeGlobalValues scales one row at a time.
constexpr int8_t zuSSR::kJitter[16][8];

zuSSR::~zuSSR() { terminate(); }

bool zuSSR::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!rayPipeline_ && !resolvePipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuTexture* placeholder = holder->getDefaultTexture(kPlaceholder);
  zuRenderBuffer* rayTraced = holder->renderTarget(kRayTraced);
  zuRenderBuffer* deferred = holder->renderTarget(kDeferredForSSR);

  zuShader* ray = holder->getPixelShader(kRayPixelShader);
  zuPipelineCreateInfo rayInfo;
  setupFullScreenPipeline(rayInfo, rayTraced ? rayTraced->currentRenderPass() : nullptr, states, ray, holder);
  rayInfo.setPixelConstantBuffer(0, holder->getConstantBuffer(kSSRFrameBlock), false, 0);
  rayInfo.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  rayInfo.setPixelTexture(kDrawParameterSlot, holder->getBuffer(kSSRDrawParameterPlaceholder), 0);
  rayPipeline_.reset(device->createGraphicsPipeline(rayInfo));

  zuShader* resolve = holder->getPixelShader(kResolvePixelShader);
  zuPipelineCreateInfo resolveInfo;
  setupFullScreenPipeline(resolveInfo, postEffectRenderPass(holder), states, resolve, holder);
  resolveInfo.setPixelSampler(kSSRLinearSamplerSlot, states->getSampler(kSSRLinearSampler));
  resolveInfo.setPixelConstantBuffer(0, holder->getConstantBuffer(kSSRFrameBlock), false, 0);
  resolveInfo.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  // The ray target is bound here and not again in render, so the holder must keep the same texture
  // for as long as this pipeline lives.
  if (zuTexture* traced = ssrColourOf(rayTraced))
    resolveInfo.setPixelTexture(kRayTracedSlot, traced, samplerOf(resolve, kRayTracedSlot));
  if (zuTexture* chain = ssrColourOf(deferred)) {
    showAllLevels(chain);
    resolveInfo.setPixelTexture(kDeferredSlot, chain, samplerOf(resolve, kDeferredSlot));
  }
  // No earlier frame exists yet, so the history and previous depth slots start on the placeholder.
  resolveInfo.setPixelTexture(kHistorySlot, placeholder, samplerOf(resolve, kHistorySlot));
  resolveInfo.setPixelTexture(kPreviousDepthSlot, placeholder, samplerOf(resolve, kPreviousDepthSlot));
  resolvePipeline_.reset(device->createGraphicsPipeline(resolveInfo));

  // Readers of the result get a valid texture even before the first render.
  resultTexture_ = placeholder;
  return true;
}

void zuSSR::writeGlobalValues(uint8_t* block, uint32_t reserveWidth, uint32_t reserveHeight, uint8_t frameCounter,
                              bool historyInvalid) {
  // Reading the record first preserves the fields that are not written below.
  zuPostEffectRecord record = zuPostEffectPS::read(block, kRecord);
  // The low four bits pick the row, so the pattern repeats after 16 frames: counter 17 uses row 1.
  // Invalid history pins it to row 0.
  const int8_t* row = kJitter[historyInvalid ? 0 : (frameCounter & 15u)];
  // The factor 2 / size turns a step of one pixel into a range that is 2 wide: at width 1920 a
  // step of 1 becomes about 0.00104. A size of zero counts as 1 to avoid dividing by zero.
  const float sx = 2.0f / float(reserveWidth ? reserveWidth : 1u), sy = 2.0f / float(reserveHeight ? reserveHeight : 1u);
  for (int i = 0; i < 4; ++i) {
    // Pairs 0 and 1 fill param0 and pairs 2 and 3 fill param1. Pair 3, for example, lands in
    // param1[2] and param1[3].
    float* to = i < 2 ? record.param0 : record.param1;
    to[(i % 2) * 2] = float(row[i * 2]) * sx;
    to[(i % 2) * 2 + 1] = float(row[i * 2 + 1]) * sy;
  }
  // Tells the shader whether the history may be used: 0 when it is invalid, otherwise 1.
  record.param2[0] = historyInvalid ? 0.0f : 1.0f;
  record.param2[1] = kLevelBound;
  zuPostEffectPS::write(block, kRecord, record);
}

void zuSSR::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  // All four are supplied from outside the task; without any one of them neither pass is drawn and
  // the result texture stays as it was.
  if (!zuASSERT(ssrFinalResult_ && prevSsrFinalResult_ && prevDepth_ && drawParameter_)) return;
  if (!rayPipeline_ || !resolvePipeline_ || !resHolder_) return;
  zuRenderBuffer* rayTraced = resHolder_->renderTarget(kRayTraced);
  zuRenderBuffer* deferred = resHolder_->renderTarget(kDeferredForSSR);
  if (!rayTraced || !deferred) return;
  // This viewport serves the ray pass; the resolve pass sets its own, since the final target may
  // differ in size.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, rayTraced->getViewportWidth(), rayTraced->getViewportHeight(),
                          0.0f, 1.0f);
  {
    zuGpuProfileScope profile(context, "SSR RayTrace");
    zuDebugMarkerScope marker(context, "SSR RayTrace");
    rayPipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
    rayPipeline_->update(device);
    // Draws into mip 0 of the first layer.
    context->beginRenderPass(rayTraced->getRenderPass(device, zuSubresource{0, 0, 1}), 0, nullptr, false);
    drawFullScreen(context, rayPipeline_.get());
    context->endRenderPass();
  }
  {
    zuGpuProfileScope profile(context, "SSR Resolve");
    zuDebugMarkerScope marker(context, "SSR Resolve");
    zuTexture* chain = ssrColourOf(deferred);
    // The view is widened again each frame, before binding, in case work on single levels has
    // narrowed it since.
    showAllLevels(chain);
    zuShader* resolve = resHolder_->getPixelShader(kResolvePixelShader);
    resolvePipeline_->setPixelTexture(kDeferredSlot, chain, samplerOf(resolve, kDeferredSlot));
    // When the previous result has no colour image, the slot keeps its last binding, which is the
    // placeholder at first.
    if (zuTexture* history = ssrColourOf(prevSsrFinalResult_))
      resolvePipeline_->setPixelTexture(kHistorySlot, history, samplerOf(resolve, kHistorySlot));
    resolvePipeline_->setPixelTexture(kPreviousDepthSlot, prevDepth_, samplerOf(resolve, kPreviousDepthSlot));
    resolvePipeline_->update(device);
    zuSetViewportAndScissor(stateSets_, context, 0, 0, ssrFinalResult_->getViewportWidth(),
                            ssrFinalResult_->getViewportHeight(), 0.0f, 1.0f);
    context->beginRenderPass(ssrFinalResult_->getRenderPass(device, zuSubresource{0, 0, 1}), 0, nullptr, false);
    drawFullScreen(context, resolvePipeline_.get());
    context->endRenderPass();
    // Published after the pass has been recorded, so an early return above leaves the earlier
    // texture in place.
    resultTexture_ = ssrColourOf(ssrFinalResult_);
  }
}

// Also drops the pointers handed in by the caller, so they must be set again after the next
// initialize.
void zuSSR::terminate() {
  rayPipeline_.reset();   // to the releaser
  resolvePipeline_.reset();
  drawParameter_ = nullptr;
  prevDepth_ = nullptr;
  ssrFinalResult_ = prevSsrFinalResult_ = nullptr;
  resultTexture_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}

// ---- The lit image's chain -------------------------------------------------------------------------------

namespace {
constexpr int32_t kSSRPushSlot = 2;
constexpr uint32_t kSSRPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuDownsampleSSR::~zuDownsampleSSR() { terminate(); }

zuDownsampleSSR::Params zuDownsampleSSR::params(uint32_t inWidth, uint32_t inHeight) {
  Params out;
  // The first pair is one input texel and the second pair is 1 minus that texel. An input of 1920
  // x 1080 gives about 0.00052, 0.00093, 0.99948 and 0.99907. A zero size is treated as 1, which
  // gives 1 and 0.
  out.p[0] = 1.0f / float(inWidth ? inWidth : 1u);
  out.p[1] = 1.0f / float(inHeight ? inHeight : 1u);
  out.p[2] = 1.0f - out.p[0];
  out.p[3] = 1.0f - out.p[1];
  return out;
}

bool zuDownsampleSSR::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelPushConstants(kSSRPushSlot, kPushSize, 0);
  // Fills the slot until render binds the real source.
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(zuSSR::kPlaceholder), 0);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuDownsampleSSR::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  // The sizes come from the caller, not from the textures, and a zero in any of them stops the
  // draw.
  if (!zuASSERT(pipeline_ && src_ && inWidth_ && inHeight_ && outWidth_ && outHeight_)) return;
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  // A missing destination is skipped quietly, unlike the missing inputs above.
  if (!renderPass) return;
  const Params block = params(inWidth_, inHeight_);
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline_->getZvkPipeline(), kSSRPixelStageMask, 0, kPushSize, block.p});
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->update(device);
  // The viewport is the output size, while the pushed values describe the input.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, outWidth_, outHeight_, 0.0f, 1.0f);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, pipeline_.get());
  context->endRenderPass();
}

void zuDownsampleSSR::terminate() {
  pipeline_.reset();   // to the releaser
  // Lets go of the source image as well, so a later render needs setSrc again.
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
