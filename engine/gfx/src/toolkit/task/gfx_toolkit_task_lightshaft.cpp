/*
 * Draws a full-screen light shaft pass over the source texture. Its settings do not pass through
 * render: setParameters stores them, and writeGlobalValues packs them into this effect's record of
 * the post-effect block that the pixel shader has bound. New settings therefore show only after
 * writeGlobalValues has run and the block has reached the GPU.
 */
#include "zu/gfx/lightshaft.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kLightShaftShadowBlock = 1, kShadowBlockSlot = 4;
constexpr int32_t kLightShaftShadowDepthTexture = 6, kLightShaftShadowSlot = 9, kLightShaftComparisonSampler = 2;
}  // namespace

zuLightShaft::~zuLightShaft() { terminate(); }

bool zuLightShaft::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  // The holder's index and the shader slot differ here: block 1 is bound at slot 4.
  info.setPixelConstantBuffer(kShadowBlockSlot, holder->getConstantBuffer(kLightShaftShadowBlock), false, 0);
  bindInputPlaceholders(info, holder, false);
  // render replaces the kSourceSlot binding and nothing else, so it leaves this shadow texture and
  // its comparison sampler as bound here.
  info.setPixelTexture(kLightShaftShadowSlot, holder->getDefaultTexture(kLightShaftShadowDepthTexture), kLightShaftComparisonSampler);
  pipeline_.reset(device->createGraphicsPipeline(info));
  // Resets every setting, so values passed to setParameters before initialize are lost.
  setParameters(0.0f, 16.0f, 2.0f, 1.0f, 0.0f, 0.0f);
  return true;
}

void zuLightShaft::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuLightShaft::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  zuStaticModifier::terminate();
}

void zuLightShaft::writeGlobalValues(uint8_t* globalValues) {
  // Starts zeroed and is written whole, so the fields not set below go out as 0 and replace what
  // the record held.
  zuPostEffectRecord record{};
  record.param0[0] = start_, record.param0[1] = end_, record.param0[2] = density_, record.param0[3] = intensity_;
  record.param1[0] = distance_, record.param1[1] = alpha_;
  zuPostEffectPS::write(globalValues, kRecord, record);
}

void zuLightShaft::setParameters(float start, float end, float density, float intensity, float distance, float alpha) {
  // The order matches the packing above: with the defaults, end = 16 lands in param0[1] and
  // density = 2 in param0[2].
  start_ = start, end_ = end, density_ = density, intensity_ = intensity, distance_ = distance, alpha_ = alpha;
}
