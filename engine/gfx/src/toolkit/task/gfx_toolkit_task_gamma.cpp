#include "zu/gfx/gamma.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kBlackTexture = 9, kPostEffectBlock = 3;
constexpr uint32_t kPostEffectBlockSlot = 2;

}  // namespace

zuGamma::zuGamma() = default;

zuGamma::~zuGamma() { terminate(); }

bool zuGamma::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBlackTexture), 0);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuGamma::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuGamma::terminate() {
  pipeline_.reset();   // to the releaser
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
