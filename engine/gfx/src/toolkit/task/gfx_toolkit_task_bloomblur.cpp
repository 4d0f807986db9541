/*
 * Blurs one bloom level with a separable Gaussian in two full-screen passes: the first draws the
 * source into a work buffer, the second draws that buffer into the destination. The kernel is
 * computed on the CPU, packed with the size ratios into a block and uploaded on every render to
 * the buffer of the current level. The setters only record a change in dirty_, and the next render
 * then rebinds both pipelines. Rendering needs initialize first, then a source, a work buffer and
 * a level within range.
 */
#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kBloomBlurBlockSlot = 2, kBloomBlurBlackTexture = 9;
}  // namespace

// Returns the number of weight and offset pairs. e counts the taps on each side of the centre,
// enough to reach x = 3, where the Gaussian has fallen to exp(-9). With step 1, if kMaxTaps allows
// it, e is 3: 7 taps in 4 pairs. A step of 0 divides to infinity and is capped at kMaxTaps - 1,
// while a step above 3 leaves just the centre tap.
int32_t zuBloomBlur::kernel(float step, float weights[kMaxTaps], float offsets[kMaxTaps]) {
  // The table holds kMaxTaps pairs: e + 1 pairs of 2e + 1 taps, so e stays within 0 .. kMaxTaps - 1.
  const int32_t e = int32_t(std::fmin(std::fmax(3.0f / step, 0.0f), float(kMaxTaps - 1)));
  float taps[2 * kMaxTaps] = {};
  float total = 0.0f;
  for (int32_t t = 0; t <= 2 * e; ++t) {
    const float x = float(t - e) * step;
    taps[t] = std::exp(-x * x);
    total += taps[t];
  }
  // Normalised so that the weights add up to 1 and the blur keeps overall brightness, even where
  // kMaxTaps cuts the tails off.
  for (int32_t t = 0; t <= 2 * e; ++t) taps[t] /= total;
  for (int32_t i = 0; i <= e; ++i) {
    // The tap count is odd, so the last tap has no partner and its pair takes 0 as the second
    // weight.
    const float first = taps[2 * i], second = 2 * i + 1 <= 2 * e ? taps[2 * i + 1] : 0.0f;
    weights[i] = first + second;
    // The offset lies between the two texels in proportion to their weights, so one linearly
    // filtered fetch can stand for both. With step 1, pair 1 joins exp(-1) = 0.368 and 1, giving
    // -1 + 1 / 1.368, about -0.27 texels.
    offsets[i] = float(2 * i - e) + second / weights[i];
  }
  return e + 1;
}

zuBloomBlur::Block zuBloomBlur::block(float step, uint32_t viewportWidth, uint32_t viewportHeight,
                                      uint32_t attachmentWidth, uint32_t attachmentHeight) {
  Block out;
  float weights[kMaxTaps] = {}, offsets[kMaxTaps] = {};
  const int32_t n = kernel(step, weights, offsets);
  const float vw = float(viewportWidth), vh = float(viewportHeight);
  const float w = float(attachmentWidth), h = float(attachmentHeight);
  out.tapCount[0] = uint32_t(n);
  out.screenParam[0] = vw / w, out.screenParam[1] = vh / h;
  // Position of the last viewport texel relative to the attachment: a 480 wide viewport in a 960
  // wide attachment gives 0.5 above and 479 / 960 here.
  out.screenParam[2] = (vw - 1.0f) / w, out.screenParam[3] = (vh - 1.0f) / h;
  for (int32_t i = 0; i < n; ++i) {
    // Texel offsets become fractions of the viewport, x by its width and y by its height, so one
    // block serves both passes.
    out.weightAndOffset[i][0] = offsets[i] / vw;
    out.weightAndOffset[i][1] = weights[i];
    out.weightAndOffset[i][2] = offsets[i] / vh;
    out.weightAndOffset[i][3] = weights[i];
  }
  return out;
}

zuBloomBlur::~zuBloomBlur() { terminate(); }

bool zuBloomBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!xPipeline_ && !yPipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuDoubleBuffer* half = holder->getDoubleBuffer(1);
  zuRenderPass* renderPass = half ? half->buffers_[0]->currentRenderPass() : nullptr;
  const auto make = [&](int32_t shader) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(shader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelConstantBuffer(kBloomBlurBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBloomBlurBlackTexture), 1);
    return device->createGraphicsPipeline(info);
  };
  xPipeline_.reset(make(kXPixelShader));
  yPipeline_.reset(make(kYPixelShader));
  // A buffer per level keeps the constants of one level from overwriting those of another.
  for (auto& buffer : constantBuffers_) buffer = device->createConstantBuffer(kBlockSize, nullptr, "zuBloomBlur");
  for (Block& b : staging_) b = Block{};
  dirty_ = true;
  return true;
}

void zuBloomBlur::setLevel(int32_t level) {
  if (level == level_) return;
  level_ = level;
  // The constant buffer is chosen by level, so a new level needs a rebind even when the textures
  // stay the same.
  dirty_ = true;
}

void zuBloomBlur::setSource(zuTexture* texture) {
  if (texture == src_.get()) return;
  setSrc(texture);
  dirty_ = true;
}

void zuBloomBlur::setWork(zuRenderBuffer* buffer) {
  if (buffer == work_) return;
  work_ = buffer;
  dirty_ = true;
}

zuConstantBuffer* zuBloomBlur::constantBuffer(int32_t level) const {
  return level >= 0 && level < kLevelCount ? constantBuffers_[level].get() : nullptr;
}

void zuBloomBlur::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuGpuProfileScope profile(context, "zuBloomBlur::render()");
  zuDebugMarkerScope marker(context, "zuBloomBlur::render()");
  if (!zuASSERT(src_ && work_)) return;
  if (!zuASSERT(level_ >= 0 && level_ < kLevelCount)) return;
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  const uint32_t vw = group ? group->getViewportWidth() : 0, vh = group ? group->getViewportHeight() : 0;
  // Rebuilt each time, so a change of step or size needs no dirty mark.
  staging_[level_] = block(step_, vw, vh, src_->getWidth(), src_->getHeight());
  zuConstantBuffer* buffer = constantBuffers_[level_].get();
  context->updateBuffer(buffer, 0, kBlockSize, &staging_[level_]);
  if (dirty_) {
    xPipeline_->setPixelConstantBuffer(kBloomBlurBlockSlot, buffer, false, 0);
    yPipeline_->setPixelConstantBuffer(kBloomBlurBlockSlot, buffer, false, 0);
    xPipeline_->setPixelTexture(kSourceSlot, src_.get(), 1);
    yPipeline_->setPixelTexture(kSourceSlot, work_->attachment(0), 1);
    xPipeline_->update(device);
    yPipeline_->update(device);
    dirty_ = false;
  }
  zuSetViewportAndScissor(stateSets_, context, 0, 0, vw, vh, 0.0f, 1.0f);
  // This pass must end before the second one samples the work buffer. Both use the viewport of the
  // destination.
  context->beginRenderPass(work_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, xPipeline_.get());
  context->endRenderPass();
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, yPipeline_.get());
  context->endRenderPass();
}

// Also run by the destructor, so it has to cope with members that are already cleared.
void zuBloomBlur::terminate() {
  xPipeline_.reset();   // to the releaser
  yPipeline_.reset();
  for (auto& buffer : constantBuffers_) buffer = nullptr;
  setSrc(nullptr);
  work_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
