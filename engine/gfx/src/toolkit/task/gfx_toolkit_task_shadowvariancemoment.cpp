/*
 * Builds the lower mip levels of the layered moment maps with a compute shader, writing three
 * levels per binding set from the one above them. initialize() creates the pipeline, and render()
 * steps down the chain until the deepest level requested through setMipLevels() is reached. Both
 * narrow the texture's own view range to bind single levels, so both must restore the full range
 * before other code samples the maps.
 */
#include "zu/gfx/shadowvariancemoment.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kShadowVarianceMomentPushSlot = 2;
constexpr uint32_t kComputeStageMask = 1u << uint32_t(zvkShaderStage::COMPUTE);
constexpr int32_t kShadowVarianceMomentPointSampler = 3;
constexpr uint32_t kLayers = 4;

// The texture shown at one level (clamped to its last), all four layers.
void showLevel(zuTexture* texture, uint32_t level) { texture->setViewRange(level, 1, 0, kLayers); }

// Binds the source level and the three levels above it (each clamped to the last).
void bindLevels(zuPipeline* pipeline, zuTexture* texture, uint32_t base) {
  // The view range is state of the texture itself, so each level has to be selected directly
  // before the call that binds it.
  for (uint32_t k = 1; k <= 3; ++k) {
    showLevel(texture, base + k);
    pipeline->setComputeUnorderedAccess(k, texture);
  }
  showLevel(texture, base);
  pipeline->setComputeTexture(0, texture, 0);
}

}  // namespace

zuShadowVarianceMoment::~zuShadowVarianceMoment() { terminate(); }

void zuShadowVarianceMoment::setMipLevels(const float levels[4]) { std::memcpy(mipLevels_, levels, sizeof mipLevels_); }

bool zuShadowVarianceMoment::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!downsample_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuTexture* maps = holder->getDefaultTexture(kMomentMaps);
  zuShader* shader = holder->getComputeShader(kComputeShader);
  // Missing maps or shader are not an error: the pipeline stays null and render() returns at once.
  if (!maps || !shader) return true;
  zuPipelineCreateInfo info;
  info.setComputeShader(shader);
  info.setComputeSampler(0, states->getSampler(kShadowVarianceMomentPointSampler));
  for (uint32_t k = 1; k <= 3; ++k) {
    showLevel(maps, 3 + k);
    info.setComputeUnorderedAccess(k, maps);
  }
  showLevel(maps, 3);
  info.setComputeTexture(0, maps, 0);
  info.setComputePushConstants(kShadowVarianceMomentPushSlot, kPushSize, 0);
  downsample_.reset(device->createComputePipeline(info));
  maps->setViewRange(0, maps->getMipLevels(), 0, kLayers);
  return true;
}

void zuShadowVarianceMoment::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  // Reset before the early returns, so a skipped frame reports zero dispatches.
  lastDispatches_ = 0;
  if (layerCount_ == 0 || !downsample_ || !resHolder_ || !context) return;
  zuTexture* maps = resHolder_->getDefaultTexture(kMomentMaps);
  if (!maps) return;
  const float top = std::max({0.0f, mipLevels_[0], mipLevels_[1], mipLevels_[2], mipLevels_[3]});
  if (!(top > 0.0f)) return;
  const uint32_t width = maps->getWidth(), height = maps->getHeight();
  // If kLevelsPerDispatch is 3, a deepest level of 5 takes two dispatches, at bases 0 and 3.
  for (uint32_t base = 0; float(base) < top; base += kLevelsPerDispatch) {
    bindLevels(downsample_.get(), maps, base);
    downsample_->update(device);
    float push[kPushSize / 4] = {};
    // Makes each layer's level relative to this dispatch's source. A layer that wants level 2 gets
    // -1 at base 3.
    for (int k = 0; k < 4; ++k) push[k] = mipLevels_[k] - float(base);
    context->bindPipeline(downsample_.get());
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, downsample_->getZvkPipeline(), kComputeStageMask, 0,
                            kPushSize, push});
    const uint32_t shift = base + kLevelsPerDispatch;
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit of 31. A width of 2048
    // with a shift of 3 gives 256 groups, and small levels still get one.
    context->dispatch(std::max(width >> std::min(shift, 31u), 1u), std::max(height >> std::min(shift, 31u), 1u),
                      layerCount_);
    ++lastDispatches_;
  }
  // The filters sample any level of the chain.
  maps->setViewRange(0, maps->getMipLevels(), 0, kLayers);
}

void zuShadowVarianceMoment::terminate() {
  downsample_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
