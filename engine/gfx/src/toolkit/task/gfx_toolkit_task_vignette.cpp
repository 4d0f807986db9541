#include "zu/gfx/vignette.h"

#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kBlackTexture = 9, kDrawParameterPlaceholder = 0, kPostEffectBlock = 3;
constexpr uint32_t kPostEffectBlockSlot = 2, kDrawParameterSlot = 15;

}  // namespace

zuVignette::zuVignette() = default;

zuVignette::~zuVignette() { terminate(); }

bool zuVignette::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBlackTexture), 0);
  info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(kDrawParameterPlaceholder), 0);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuVignette::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  zuBuffer* records = drawParameter_ ? drawParameter_.get() : resHolder_->getBuffer(kDrawParameterPlaceholder);
  pipeline_->setPixelTexture(kDrawParameterSlot, records, 0);
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuVignette::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();   // the source and the draw records
}

void zuVignette::writeGlobalValues(uint8_t* globalValues) {
  zuPostEffectRecord record = zuPostEffectPS::read(globalValues, zuPostEffectPS::kVignette);
  record.param0[0] = start_;
  record.param0[1] = invRange_;
  record.param0[2] = power_;
  record.param0[3] = alpha_;
  zuPostEffectPS::write(globalValues, zuPostEffectPS::kVignette, record);
}

void zuVignette::setParameters(float start, float end, float power, float alpha) {
  start_ = start;
  end_ = end;
  power_ = power;
  alpha_ = alpha;
  // End equal to start would make the factor infinite (and not a number exactly at start).
  float range = end - start;
  if (!(std::fabs(range) >= kMinRange)) range = kMinRange;
  invRange_ = 1.0f / range;
}
