/*
 * Shrinks the bloom source either in one cheap pass or in two, first into tmp_ and then into the
 * destination. lowQuality_ picks the path on each render. The static functions work out the shader
 * constants and the filter arithmetic; the second pass derives its constants from those of the
 * first, so the two must run in that order.
 */
#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kDownsampleBloomPushSlot = 2, kDownsampleBloomBlackTexture = 9;
constexpr uint32_t kDownsampleBloomPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuDownsampleBloom::Params zuDownsampleBloom::xPassParams(uint32_t sourceWidth, uint32_t sourceHeight,
                                                         uint32_t viewportWidth, uint32_t viewportHeight,
                                                         uint32_t attachmentWidth, uint32_t attachmentHeight) {
  const float ws = float(sourceWidth), hs = float(sourceHeight), vw = float(viewportWidth), vh = float(viewportHeight);
  const float w = float(attachmentWidth), h = float(attachmentHeight);
  Params out;
  // Source texel size, then the source to viewport ratio. A 1920x1080 source into 480x270 gives a
  // ratio of 4 on both axes. Sizes must not be zero, since they are divisors.
  out.p[0] = 1.0f / ws, out.p[1] = 1.0f / hs, out.p[2] = ws / vw, out.p[3] = hs / vh;
  // Viewport share of the attachment, then the furthest coordinate to sample, one source texel
  // short of the viewport edge. With 1920 into a 480 wide viewport and attachment that is (480 -
  // 0.25) / 480, about 0.9995.
  out.p[4] = vw / w, out.p[5] = vh / h, out.p[6] = (vw - vw / ws) / w, out.p[7] = (vh - vh / hs) / h;
  return out;
}

zuDownsampleBloom::Params zuDownsampleBloom::yPassParams(const Params& xPass, uint32_t viewportWidth,
                                                         uint32_t viewportHeight, uint32_t attachmentWidth,
                                                         uint32_t attachmentHeight) {
  const float vw = float(viewportWidth), vh = float(viewportHeight);
  // The ratios and viewport shares carry over; the texel size and limit change because this pass
  // reads tmp_, not the source. For a 480 wide viewport and attachment the limit becomes 479/480.
  Params out = xPass;
  out.p[0] = 1.0f / vw, out.p[1] = 1.0f / vh;
  out.p[6] = (vw - 1.0f) / float(attachmentWidth), out.p[7] = (vh - 1.0f) / float(attachmentHeight);
  return out;
}

zuDownsampleBloom::Params zuDownsampleBloom::lowParams(uint32_t inWidth, uint32_t inHeight) {
  Params out;
  out.p[0] = 1.0f / float(inWidth), out.p[1] = 1.0f / float(inHeight);
  // Sampling stops one texel short of the far edge; an input width of 480 gives 479/480.
  out.p[2] = 1.0f - out.p[0], out.p[3] = 1.0f - out.p[1];
  out.p[4] = kLowScale;
  return out;
}

// The filter spans four output pixels, so the count grows with the ratio: 1 gives 3 taps, 2 gives
// 7 and 4 gives 15.
int32_t zuDownsampleBloom::tapCount(float ratio) { return int32_t(std::ceil(4.0f * ratio)) - 1; }

float zuDownsampleBloom::tapPosition(int32_t tap, int32_t count) {
  // Spreads the taps evenly inside -2 to 2 and leaves out both ends, where keysCubic is zero. With
  // 7 taps they run from -1.5 through 0 to 1.5.
  return -2.0f + 4.0f * float(tap + 1) / float(count + 1);
}

float zuDownsampleBloom::keysCubic(float x) {
  constexpr float a = -0.75f;
  x = std::fabs(x);
  // The pieces meet at zero for x = 1, and the outer one ends at zero for x = 2. Sample weights
  // are 1 at 0, 0.59375 at 0.5 and -0.09375 at 1.5.
  if (x < 1.0f) return ((a + 2.0f) * x - (a + 3.0f)) * x * x + 1.0f;
  if (x < 2.0f) return ((a * x - 5.0f * a) * x + 8.0f * a) * x - 4.0f * a;
  return 0.0f;
}

zuDownsampleBloom::~zuDownsampleBloom() { terminate(); }

bool zuDownsampleBloom::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!stateSets_);
  stateSets_ = states;
  zuDoubleBuffer* small4 = holder->getDoubleBuffer(3);
  // The three pipelines are built for the render pass of this double buffer's first target; its
  // second target supplies the placeholder texture.
  zuRenderPass* renderPass = small4 ? small4->buffers_[0]->currentRenderPass() : nullptr;
  zuTexture* placeholder = small4 ? small4->buffers_[1]->attachment(0) : holder->getDefaultTexture(kDownsampleBloomBlackTexture);
  const auto make = [&](int32_t shader) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(shader), holder);
    info.setPixelPushConstants(kDownsampleBloomPushSlot, sizeof(Params), 0);
    info.setPixelTexture(kSourceSlot, placeholder, 1);
    return device->createGraphicsPipeline(info);
  };
  downsampleXPipeline_.reset(make(kXPixelShader));
  downsampleYPipeline_.reset(make(kYPixelShader));
  lowPipeline_.reset(make(kLowPixelShader));
  params_ = {};
  return true;
}

void zuDownsampleBloom::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  const auto push = [&](zuPipeline* pipeline) {
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kDownsampleBloomPixelStageMask, 0,
                            sizeof params_, &params_});
  };
  if (lowQuality_) {
    // The input sizes are divisors in lowParams, so zero must be ruled out before it is called.
    if (!zuASSERT(lowPipeline_ && src_ && inWidth_ && inHeight_ && outWidth_ && outHeight_)) return;
    params_ = lowParams(inWidth_, inHeight_);
    push(lowPipeline_.get());
    lowPipeline_->setPixelTexture(kSourceSlot, src_.get(), 1);
    lowPipeline_->update(device);
    zuSetViewportAndScissor(stateSets_, context, 0, 0, outWidth_, outHeight_, 0.0f, 1.0f);
    context->beginRenderPass(renderPass, 0, nullptr, false);
    drawFullScreen(context, lowPipeline_.get());
    context->endRenderPass();
    return;
  }
  if (!zuASSERT(src_ && tmp_ && renderPass)) return;
  zuTexture* tmpColour = tmp_->attachment(0);
  const uint32_t vw = tmp_->getViewportWidth(), vh = tmp_->getViewportHeight();
  // The attachment can be larger than the viewport drawn into it, which is why both sizes go into
  // the constants.
  const uint32_t w = tmpColour ? tmpColour->getWidth() : vw, h = tmpColour ? tmpColour->getHeight() : vh;
  params_ = xPassParams(src_->getWidth(), src_->getHeight(), vw, vh, w, h);
  push(downsampleXPipeline_.get());
  downsampleXPipeline_->setPixelTexture(kSourceSlot, src_.get(), 1);
  downsampleXPipeline_->update(device);
  zuSetViewportAndScissor(stateSets_, context, 0, 0, vw, vh, 0.0f, 1.0f);
  context->beginRenderPass(tmp_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, downsampleXPipeline_.get());
  // Ends the write to tmp_ before the Y pass samples it.
  context->endRenderPass();

  // Reads the X constants still held in params_, so nothing may overwrite them between the passes.
  params_ = yPassParams(params_, vw, vh, w, h);
  push(downsampleYPipeline_.get());
  downsampleYPipeline_->setPixelTexture(kSourceSlot, tmpColour, 1);
  downsampleYPipeline_->update(device);
  // No new viewport is set, so the destination is drawn at the viewport size of tmp_.
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, downsampleYPipeline_.get());
  context->endRenderPass();
}

void zuDownsampleBloom::terminate() {
  downsampleXPipeline_.reset();   // to the releaser
  downsampleYPipeline_.reset();
  lowPipeline_.reset();
  params_ = {};
  setSrc(nullptr);
  tmp_ = nullptr;
  stateSets_ = nullptr;
}
