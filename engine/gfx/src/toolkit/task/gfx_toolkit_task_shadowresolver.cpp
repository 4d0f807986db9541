/*
 * Resolves shadows into a screen-space target with one of several filters, each with its own
 * pipeline. initialize() creates the pipelines it has shaders for, and render() picks one by the
 * shadow type, uploads the PCF tap table if it is stale and draws. When shadows are off or the
 * type is unknown, the target is cleared to white instead, once, tracked by targetWritten_. The
 * output is target 7 whatever framebuffer is passed to render().
 */
#include "zu/gfx/shadowresolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kTarget = 7;   // "SS Shadow Target"
constexpr int32_t kShadowResolverFrameBlock = 0, kShadowResolverShadowBlock = 1, kPcfBlock = 2;
constexpr int32_t kMomentMaps = 5, kShadowDepth = 6;
constexpr int32_t kPcfFilter = 2;
// The moment filters read the maps' levels through the state set's linear clamping sampler.
constexpr uint32_t kShadowResolverLinearSamplerSlot = 4;
constexpr int32_t kShadowResolverLinearSampler = 7;

bool inFilterRange(int32_t type) { return type >= 0 && type < zuShadowResolver::kFilterCount; }

float radicalInverse2(uint32_t i) {
  i = (i << 16) | (i >> 16);
  i = ((i & 0x55555555u) << 1) | ((i & 0xAAAAAAAAu) >> 1);
  i = ((i & 0x33333333u) << 2) | ((i & 0xCCCCCCCCu) >> 2);
  i = ((i & 0x0F0F0F0Fu) << 4) | ((i & 0xF0F0F0F0u) >> 4);
  i = ((i & 0x00FF00FFu) << 8) | ((i & 0xFF00FF00u) >> 8);
  return float(double(i) / 4294967296.0);
}

}  // namespace

zuShadowResolver::zuShadowResolver() : pcfParams_(new uint8_t[kPcfBlockSize]()) {}

zuShadowResolver::~zuShadowResolver() { terminate(); }

// Fills the block with a square number of taps. Power 0 gives a side of 1 + 5 = 6 and 36 taps,
// power 2 gives 4 + 8 = 12 and 144 taps, and the side stops at 32, or 1024 taps. The block must
// hold kPcfBlockSize bytes and be aligned for floats.
uint32_t zuShadowResolver::buildPcfTable(float power, uint8_t* block) {
  const float side = std::min(std::exp2(std::max(power, 0.0f)) + (power <= 1.0f ? 5.0f : 8.0f), 32.0f);
  const uint32_t n = uint32_t(side);
  const uint32_t count = n * n;
  std::memset(block, 0, kPcfBlockSize);
  float* taps = reinterpret_cast<float*>(block);
  const float weight = 1.0f / float(count);
  for (uint32_t i = 0; i < count; ++i) {
    float x = float(i) / float(count), y = radicalInverse2(i);
    // Wraps the upper half to negative offsets, so the taps surround the origin: 0.75 becomes
    // -0.25.
    if (x > 0.5f) x -= 1.0f;
    if (y > 0.5f) y -= 1.0f;
    taps[i * 4 + 0] = x;
    taps[i * 4 + 1] = y;
    taps[i * 4 + 2] = weight;
  }
  taps[3] = weight;
  // Each tap takes 16 bytes, so the count lies just behind the full tap array however many taps
  // are used.
  std::memcpy(block + kPcfTapCapacity * 16, &count, 4);
  return count;
}

void zuShadowResolver::setShadowType(int32_t type) {
  // Warns only when the type changes, so setting the same bad value every frame logs once.
  if (type != shadowType_ && !inFilterRange(type))
    zuLogWarn("<zuShadowResolver> shadow filter type %d is not one of 0-5: shadows off", type);
  shadowType_ = type;
}

void zuShadowResolver::setPcfPower(float power) {
  // Compares with the last accepted power, so a slow drift is still picked up once it adds up to
  // more than the tolerance.
  if (std::fabs(pcfPower_ - power) > 0.0001f) {
    pcfPower_ = power;
    pcfDirty_ = true;
  }
}

zuPipeline* zuShadowResolver::pipeline(int32_t filter) const {
  return inFilterRange(filter) ? pipelines_[filter].get() : nullptr;
}

bool zuShadowResolver::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipelines_[0] && !pipelines_[4])) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderBuffer* target = holder->renderTarget(kTarget);
  zuRenderPass* renderPass = target && target->framebuffer() ? target->framebuffer()->renderPass() : nullptr;
  for (int32_t filter = 0; filter < kFilterCount; ++filter) {
    zuShader* pixelShader = holder->getPixelShader(kFirstPixelShader + filter);
    // A filter without a shader or render pass keeps a null pipeline, and initialize() still
    // succeeds; render() then draws nothing for it.
    if (!pixelShader || !renderPass) continue;
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, pixelShader, holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(kShadowResolverFrameBlock), false, 0);
    info.setPixelConstantBuffer(4, holder->getConstantBuffer(kShadowResolverShadowBlock), false, 0);
    if (filter == kPcfFilter) info.setPixelConstantBuffer(6, holder->getConstantBuffer(kPcfBlock), false, 0);
    info.setPixelSampler(kShadowResolverLinearSamplerSlot, states->getSampler(kShadowResolverLinearSampler));
    // Filters 0 to 2 read the shadow depth and the later ones the moment maps. The sampler is 0
    // for the first two, 2 for PCF and the linear slot for the moment filters.
    info.setPixelTexture(kShadowImageSlot, holder->getDefaultTexture(filter <= kPcfFilter ? kShadowDepth : kMomentMaps),
                         filter == kPcfFilter ? 2 : (filter < kPcfFilter ? 0 : int32_t(kShadowResolverLinearSamplerSlot)));
    pipelines_[filter].reset(device->createGraphicsPipeline(info));
  }
  // Counts the target's unknown first contents as written, so that a start with shadows off still
  // clears it to lit.
  targetWritten_ = true;
  return true;
}

void zuShadowResolver::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  if (!resHolder_ || !context) return;
  // The debug views clear what they show before the resolve.
  if (viewKind_ == 22 || viewKind_ == 24)
    if (zuRenderBuffer* gbuffer = resHolder_->renderTarget(0))
      if (zuRenderTargetGroup* group = gbuffer->renderTargetGroup()) {
        const zvkClearValue value = viewKind_ == 22 ? zvkClearValue{{1.0f, 0.0f, 0.0f, 1.0f}} : zvkClearValue{{0, 0, 0, 0}};
        context->clearRenderTarget(group, viewKind_ == 22 ? 2 : 0, value, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
      }
  zuRenderBuffer* target = resHolder_->renderTarget(kTarget);
  if (!target || !target->framebuffer()) return;
  zuPipeline* chosen = enabled_ ? pipeline(shadowType_) : nullptr;
  if (chosen) {
    // A changed power stays pending while another filter is active and is uploaded on the first
    // PCF frame, before the draw that reads it.
    if (pcfDirty_ && shadowType_ == kPcfFilter) {
      buildPcfTable(pcfPower_, pcfParams_.get());
      context->updateBuffer(resHolder_->getConstantBuffer(kPcfBlock), 0, kPcfBlockSize, pcfParams_.get());
      pcfDirty_ = false;
    }
    chosen->update(device);
    renderFullScreen(stateSets_, context, target->framebuffer(), chosen);
    targetWritten_ = true;
  } else if ((!enabled_ || !inFilterRange(shadowType_)) && targetWritten_) {
    // Off (or an unknown filter): fully lit, cleared once. A filter whose pipeline is missing leaves
    // the target as it is.
    if (zuRenderTargetGroup* group = target->renderTargetGroup()) {
      context->clearRenderTarget(group, 0, zvkClearValue{{1.0f, 1.0f, 1.0f, 1.0f}}, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
      targetWritten_ = false;
    }
  }
}

void zuShadowResolver::terminate() {
  for (auto& p : pipelines_) p.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
