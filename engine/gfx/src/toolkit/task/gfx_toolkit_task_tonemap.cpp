#include "zu/gfx/tonemap.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kBlackTexture = 9, kDrawParameterPlaceholder = 0, kPostEffectBlock = 3;
constexpr uint32_t kPostEffectBlockSlot = 2, kDrawParameterSlot = 15;

}  // namespace

zuToneMap::zuToneMap() = default;

zuToneMap::~zuToneMap() { terminate(); }

bool zuToneMap::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!tonemapPipeline_ && !tonemapForCubeMapPipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderPass* renderPass = postEffectRenderPass(holder);
  for (const bool cube : {false, true}) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(cube ? kCubeMapPixelShader : kPixelShader),
                            holder);
    info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBlackTexture), 0);
    if (!cube) info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(kDrawParameterPlaceholder), 0);
    (cube ? tonemapForCubeMapPipeline_ : tonemapPipeline_).reset(device->createGraphicsPipeline(info));
  }
  return true;
}

void zuToneMap::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(tonemapPipeline_ && tonemapForCubeMapPipeline_ && src_)) return;
  zuPipeline* pipeline = forCubeMap_ ? tonemapForCubeMapPipeline_.get() : tonemapPipeline_.get();
  pipeline->setPixelTexture(kSourceSlot, src_.get(), 0);
  if (!forCubeMap_) {
    zuBuffer* records = drawParameter_ ? drawParameter_ : resHolder_->getBuffer(kDrawParameterPlaceholder);
    pipeline->setPixelTexture(kDrawParameterSlot, records, 0);
  }
  pipeline->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline);
}

void zuToneMap::terminate() {
  tonemapPipeline_.reset();   // to the releaser
  tonemapForCubeMapPipeline_.reset();
  setSrc(nullptr);
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
