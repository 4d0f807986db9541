/*
 * Blurs the levels of a mip chain in place, starting at level 1 and leaving level 0 untouched. For
 * each level, a horizontal pass goes from the chain into the same level of a temporary image, and
 * a vertical pass brings it back. One pipeline serves both directions, with the direction, limits
 * and kernel index sent as push constants. Afterwards the views of both images are widened to all
 * levels again.
 */
#include "zu/gfx/ssrblur.h"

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
constexpr int32_t kSSRBlurPushSlot = 2;
constexpr uint32_t kSSRBlurPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

constexpr float zuSSRBlur::kKernels[zuSSRBlur::kKernelCount][zuSSRBlur::kTaps];

zuSSRBlur::Params zuSSRBlur::params(uint32_t level, bool yPass, uint32_t viewportWidth, uint32_t viewportHeight,
                                    uint32_t attachmentWidth, uint32_t attachmentHeight) {
  // The cap at 31 keeps the shift defined for a 32-bit value.
  const uint32_t e = 1u << std::min(level, 31u);
  const uint32_t w = viewportWidth / e, h = viewportHeight / e;
  Params out{};
  // Half a texel of this level, along one axis. Level 1 of a 1920 wide viewport gives 0.5 * 2 /
  // 1920, about 0.00052.
  const float step = 0.5f * float(e) / float(yPass ? viewportHeight : viewportWidth);
  out.step[0] = yPass ? 0.0f : step;
  out.step[1] = yPass ? step : 0.0f;
  // The used part of the level, pulled in by a quarter texel. With viewport and attachment both
  // 1920 wide, level 1 gives 960 / 960 - 0.00026. The max avoids dividing by zero on tiny levels.
  out.limit[0] = float(w) / float(std::max(attachmentWidth / e, 1u)) - 0.25f * float(e) / float(viewportWidth);
  out.limit[1] = float(h) / float(std::max(attachmentHeight / e, 1u)) - 0.25f * float(e) / float(viewportHeight);
  // Level 1 uses kernel 0, so level 0 must not be passed in.
  out.kernel = level - 1;
  return out;
}

// Stops at the chain's end or when the kernels run out. Four levels with at least three kernels
// give 3. Zero levels would wrap around, which render rules out by returning at one level or
// fewer.
uint32_t zuSSRBlur::lastLevel(uint32_t levels) { return std::min(levels, kKernelCount + 1) - 1; }

zuSSRBlur::~zuSSRBlur() { terminate(); }

bool zuSSRBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!blurPipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderBuffer* temporary = holder->renderTarget(kTemporary);
  zuRenderBuffer* chain = holder->renderTarget(kChain);
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, temporary ? temporary->currentRenderPass() : nullptr, states,
                          holder->getPixelShader(kPixelShader), holder);
  info.setPixelPushConstants(kSSRBlurPushSlot, kPushSize, 0);
  if (chain && chain->attachment(0)) info.setPixelTexture(kSourceSlot, chain->attachment(0), 0);
  blurPipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuSSRBlur::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  // Reset before the early returns, so the count describes this call even when nothing is drawn.
  lastPasses_ = 0;
  if (!blurPipeline_ || !resHolder_) return;
  zuRenderBuffer* a = resHolder_->renderTarget(kChain);
  zuRenderBuffer* b = resHolder_->renderTarget(kTemporary);
  zuTexture* ta = a ? a->attachment(0) : nullptr;
  zuTexture* tb = b ? b->attachment(0) : nullptr;
  if (!ta || !tb) return;
  const uint32_t levels = ta->getMipLevels();
  if (levels <= 1) return;
  const uint32_t wv = a->getViewportWidth(), hv = a->getViewportHeight(), wa = ta->getWidth(), ha = ta->getHeight();
  const auto pass = [&](uint32_t level, bool yPass, zuTexture* source, zuRenderBuffer* target) {
    const Params block = params(level, yPass, wv, hv, wa, ha);
    // The view is cut to the one level being read, and this is done before it is bound.
    source->setViewRange(level, 1, 0, 1);
    blurPipeline_->setPixelTexture(kSourceSlot, source, 0);
    blurPipeline_->update(device);
    context->pushConstants(
        {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, blurPipeline_->getZvkPipeline(), kSSRBlurPixelStageMask, 0, kPushSize, &block});
    const uint32_t e = 1u << level;
    // Small levels are held at one pixel: a width of 4 at level 3 divides to 0 and becomes 1.
    zuSetViewportAndScissor(stateSets_, context, 0, 0, std::max(wv / e, 1u), std::max(hv / e, 1u), 0.0f, 1.0f);
    context->beginRenderPass(target->getRenderPass(device, zuSubresource{level, 0, 1}), 0, nullptr, false);
    drawFullScreen(context, blurPipeline_.get());
    context->endRenderPass();
    ++lastPasses_;
  };
  for (uint32_t level = 1; level <= lastLevel(levels); ++level) {
    // The horizontal result must be in the temporary image before the vertical pass reads it.
    pass(level, false, ta, b);
    pass(level, true, tb, a);
  }
  // Both images show every level again.
  ta->setViewRange(0, levels, 0, 1);
  tb->setViewRange(0, tb->getMipLevels(), 0, 1);
  // The last level asked of each buffer is then level 0 rather than the deepest one blurred.
  a->getRenderPass(device, zuSubresource{0, 0, 1});
  b->getRenderPass(device, zuSubresource{0, 0, 1});
}

void zuSSRBlur::terminate() {
  blurPipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
