/*
 * Draws a source texture over a destination with one of several copy shaders, chosen by mode_.
 * Pipelines are built per render pass format and kept in pipelineSets_, one for each mode;
 * initialize fills in the post-effect and back buffer formats ahead of time, and render adds
 * others on first use. render binds the source, pushes the channel parameters where the mode needs
 * them, and draws, opening its own render pass only if beginPass_ is set.
 */
#include "zu/gfx/copytask.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

// copy, copy_linear, copy_channels, copy_alpha_one, copy_linear_alpha_one, copy_channels_alpha_one,
// copy_with_writemask.
const int32_t zuCopyTask::kPixelShaders[kModeCount] = {76, 77, 74, 97, 98, 99, 92};

namespace {

constexpr int32_t kCopyTaskBlackTexture = 9;
constexpr int32_t kCopyTaskPushSlot = 2;
constexpr uint32_t kCopyTaskPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);

// The modes whose shader reads ChannelParams; initialize-time layout and the push in render both
// go by this test, so they agree.
bool isChannelMode(int32_t mode) { return mode == zuCopyTask::MODE_CHANNELS || mode == zuCopyTask::MODE_CHANNELS_ALPHA_ONE; }
bool isLinearMode(int32_t mode) { return mode == zuCopyTask::MODE_LINEAR || mode == zuCopyTask::MODE_LINEAR_ALPHA_ONE; }

}  // namespace

zuCopyTask::zuCopyTask() = default;

zuCopyTask::~zuCopyTask() { terminate(); }

bool zuCopyTask::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  device_ = device;
  stateSets_ = states;
  resHolder_ = holder;
  params_ = {};
  // Building these sets here spares the first render into either pass the cost of creating
  // pipelines.
  if (zuRenderPass* post = postEffectRenderPass(holder)) getPipelines(device, post);
  if (zuRenderPass* back = device ? device->getBackBufferRenderPass() : nullptr) getPipelines(device, back);
  return true;
}

zuCopyTask::PipelineSet* zuCopyTask::getPipelines(zuDevice* device, zuRenderPass* renderPass) {
  const uint32_t signature = renderPass->getFormatHash();
  auto found = pipelineSets_.find(signature);
  // Render passes with the same format hash share one set, so no pipeline is built twice for the
  // same formats.
  if (found != pipelineSets_.end()) return &found->second;
  PipelineSet& set = pipelineSets_[signature];
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    zuShader* pixelShader = resHolder_->getPixelShader(kPixelShaders[mode]);
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, stateSets_, pixelShader, resHolder_);
    // The black texture fills the slot until render binds the real source. Sampler 1 serves the
    // linear modes and 0 the rest, a choice render must repeat.
    info.setPixelTexture(kSourceSlot, resHolder_->getDefaultTexture(kCopyTaskBlackTexture), isLinearMode(mode) ? 1 : 0);
    if (isChannelMode(mode)) info.setPixelPushConstants(kCopyTaskPushSlot, sizeof(ChannelParams), 0);
    set.pipelines[mode].reset(device->createGraphicsPipeline(info));
  }
  return &set;
}

void zuCopyTask::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuRenderPass* renderPass = destination ? destination->renderPass() : nullptr;
  if (!zuASSERT(src_ && renderPass)) return;
  PipelineSet* set = getPipelines(device, renderPass);
  if (mode_ < 0 || mode_ >= kModeCount) {
    // A negated string literal is false, so this assertion fails whenever it is reached.
    zuASSERT(!"実装ミス");
    return;
  }
  zuPipeline* pipeline = set->pipelines[mode_].get();
  if (!zuASSERT(pipeline)) return;
  pipeline->setPixelTexture(kSourceSlot, src_.get(), isLinearMode(mode_) ? 1 : 0);
  // Must follow setPixelTexture, so that the new source is in place before the draw.
  pipeline->update(device);
  if (isChannelMode(mode_)) {
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kCopyTaskPixelStageMask, 0,
                            sizeof(ChannelParams), &params_});
  }
  zuRenderTargetGroup* group = renderPass->renderTargetGroup();
  // With beginPass_ off, the caller must already have set the viewport and begun a compatible
  // render pass, and must end it.
  if (beginPass_) {
    zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                            group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
    context->beginRenderPass(renderPass, 0, nullptr, false);
  }
  drawFullScreen(context, pipeline);
  if (beginPass_) context->endRenderPass();
}

void zuCopyTask::terminate() {
  // Pipelines go first, while the state sets and holder they were built from are still referenced.
  pipelineSets_.clear();   // each pipeline goes to the releaser
  params_ = {};
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  device_ = nullptr;
}
