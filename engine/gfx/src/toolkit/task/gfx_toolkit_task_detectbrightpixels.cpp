/*
 * Draws src_ through a full-screen shader that takes a threshold, a scale and a brightness cap.
 * initialize builds the pipeline with placeholder inputs; render then packs the current settings,
 * binds the real source and draw parameters, and draws into the destination.
 */
#include "zu/gfx/bloomchain.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kDetectBrightPixelsPushSlot = 2, kDetectBrightPixelsBlackTexture = 9;
constexpr uint32_t kDetectBrightPixelsPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

zuDetectBrightPixels::~zuDetectBrightPixels() { terminate(); }

bool zuDetectBrightPixels::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelPushConstants(kDetectBrightPixelsPushSlot, sizeof params_, 0);
  // The black texture and holder buffer 0 occupy the slots until render binds the real inputs.
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kDetectBrightPixelsBlackTexture), 0);
  info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(0), 0);
  pipeline_.reset(device->createGraphicsPipeline(info));
  for (float& p : params_) p = 0.0f;
  return true;
}

void zuDetectBrightPixels::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_ && drawParameter_)) return;
  // Packed afresh on every render, so setting changes need no rebuild; the fourth value is kept at
  // zero.
  params_[0] = threshold_, params_[1] = scale_, params_[2] = maxBrightness_, params_[3] = 0.0f;
  context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline_->getZvkPipeline(), kDetectBrightPixelsPixelStageMask, 0,
                          sizeof params_, params_});
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
  // Runs after both bindings and before the draw, so that the draw uses this call's inputs.
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuDetectBrightPixels::terminate() {
  // Released before the source and state references are dropped; an empty pipeline_ also lets
  // initialize run again.
  pipeline_.reset();   // to the releaser
  setSrc(nullptr);
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
