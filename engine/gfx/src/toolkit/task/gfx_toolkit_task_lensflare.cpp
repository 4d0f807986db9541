/*
 * Draws one full-screen pass whose ghost colours and scales travel as push constants. setSource
 * only records the texture and raises srcDirty_; render does the rebinding when the flag is set.
 * initialize binds a black texture, so render has a valid source before setSource is called.
 */
#include "zu/gfx/lensflare.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kLensFlarePushSlot = 3, kLensFlareBlackTexture = 9;
constexpr uint32_t kLensFlarePixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

// At c = 0 every scale is -1. The first two jump in size and sign at the threshold: c = 0.5 takes
// the second branch and gives -10.5 and -5.5, while c = 1 gives 2 and 4. The other six change
// smoothly and stay negative for c from 0 to 1.
void zuLensFlare::ghostScales(float c, float out[kGhostCount]) {
  out[0] = c > 0.5f ? 10.0f - 8.0f * c : -1.0f - 19.0f * c;
  out[1] = c > 0.5f ? 20.0f - 16.0f * c : -1.0f - 9.0f * c;
  out[2] = -1.0f - 2.0f * c;
  out[3] = -1.0f - 0.20000005f * c;
  out[4] = 0.3f * c - 1.0f;
  out[5] = 0.5f * c - 1.0f;
  out[6] = 0.7f * c - 1.0f;
  out[7] = 0.8f * c - 1.0f;
}

zuLensFlare::~zuLensFlare() { terminate(); }

bool zuLensFlare::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  zuDoubleBuffer* half = holder->getDoubleBuffer(1);
  // Selects the first buffer of the pair, the one whose render pass the pipeline is built against.
  if (half) half->current_ = 0;
  zuTexture* black = holder->getDefaultTexture(kLensFlareBlackTexture);
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, half ? half->buffers_[0]->currentRenderPass() : nullptr, states,
                          holder->getPixelShader(kPixelShader), holder);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  info.setPixelPushConstants(kLensFlarePushSlot, sizeof(PushConstant), 0);
  info.setPixelTexture(kSourceSlot, black, 1);
  pipeline_.reset(device->createGraphicsPipeline(info));
  // Uses setSrc rather than setSource because black is already bound through info, so no rebinding
  // is due.
  setSrc(black);
  srcDirty_ = 0;
  return true;
}

void zuLensFlare::setSource(zuTexture* texture) {
  // Setting the same texture again costs no pipeline update.
  if (texture == src_.get()) return;
  setSrc(texture);
  srcDirty_ = 1;
}

void zuLensFlare::setGhostColors(const float colors[kGhostCount][3]) {
  for (int32_t i = 0; i < kGhostCount; ++i) std::copy(colors[i], colors[i] + 3, ghostColors_[i]);
}

void zuLensFlare::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(src_ && pipeline_)) return;
  if (srcDirty_) {
    pipeline_->setPixelTexture(kSourceSlot, src_.get(), 1);
    pipeline_->update(device);
    srcDirty_ = 0;
  }
  float scales[kGhostCount];
  ghostScales(offset_, scales);
  for (int32_t i = 0; i < kGhostCount; ++i) {
    // Each ghost fills one four-float entry: colour in the first three, scale in the last.
    std::copy(ghostColors_[i], ghostColors_[i] + 3, push_.ghostParam[i]);
    push_.ghostParam[i][3] = scales[i];
  }
  // Pushed on every call, ahead of the draw that renderFullScreen records, so changes to offset_
  // or the colours need no dirty flag.
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline_->getZvkPipeline(), kLensFlarePixelStageMask, 0, sizeof push_, &push_});
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuLensFlare::terminate() {
  pipeline_.reset();   // to the releaser
  setSrc(nullptr);
  srcDirty_ = 1;
  stateSets_ = nullptr;
}
