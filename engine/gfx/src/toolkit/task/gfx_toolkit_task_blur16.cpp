/*
 * Blurs a texture in two full-screen passes, first into a work buffer and from there into the
 * destination, with fixed weights from kWeights. The weights and the sample spacing live in the
 * shared post effect block, not in this task: writeGlobalValues fills a block in the caller's
 * memory, and render neither writes nor uploads it. Two flags track changes separately, one for
 * the textures bound to the pipelines and one for the values in the block.
 */
#include "zu/gfx/blur16.h"

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kBlur16BlackTexture = 9;
}  // namespace

zuBlur16::~zuBlur16() { terminate(); }

bool zuBlur16::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!xPipeline_ && !yPipeline_);
  stateSets_ = states;
  zuDoubleBuffer* half = holder->getDoubleBuffer(1);
  if (half) half->current_ = 0;
  zuRenderPass* renderPass = half ? half->buffers_[0]->currentRenderPass() : nullptr;
  const auto make = [&](int32_t shader) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(shader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    info.setPixelTexture(kSourceSlot, holder->getDefaultTexture(kBlur16BlackTexture), 1);
    return device->createGraphicsPipeline(info);
  };
  xPipeline_.reset(make(kXPixelShader));
  yPipeline_.reset(make(kYPixelShader));
  // Both flags start raised, so the first render replaces the black placeholder and the first
  // writeGlobalValues call writes.
  sourcesChanged_ = weightsDirty_ = true;
  return true;
}

// Zero is accepted here, but writeGlobalValues refuses to write until both sizes are above zero.
void zuBlur16::setHalfSize(uint32_t width, uint32_t height) {
  if (width == screenWidth_ && height == screenHeight_) return;
  screenWidth_ = width;
  screenHeight_ = height;
  weightsDirty_ = true;
}

// Writes the records only after a size change or initialize, unless force is set. The flag does
// not remember which block was filled, so a different or freshly cleared block needs force.
void zuBlur16::writeGlobalValues(uint8_t* block, bool force) {
  if (!zuASSERT(screenWidth_ > 0 && screenHeight_ > 0)) return;
  if (!weightsDirty_ && !force) return;
  zuPostEffectRecord record{};
  // Two texels of the given size: a width of 960 gives 2 / 960, about 0.0021. The size check above
  // keeps the division from being by zero.
  record.param0[0] = 2.0f / float(screenWidth_);
  record.param0[1] = 2.0f / float(screenHeight_);
  for (int i = 0; i < 4; ++i) record.param1[i] = kWeights[i], record.param2[i] = kWeights[4 + i];
  // The same record goes into two neighbouring slots, so kRecord + 1 must stay reserved for this
  // task.
  zuPostEffectPS::write(block, kRecord, record);
  zuPostEffectPS::write(block, kRecord + 1, record);
  weightsDirty_ = false;
}

void zuBlur16::setSource(zuTexture* texture) {
  if (texture == src_.get()) return;
  setSrc(texture);
  sourcesChanged_ = true;
}

void zuBlur16::setWork(zuRenderBuffer* work) {
  if (work == work_) return;
  work_ = work;
  sourcesChanged_ = true;
}

void zuBlur16::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  zuGpuProfileScope profile(context, "zuBlur16::render()");
  zuDebugMarkerScope marker(context, "zuBlur16::render()");
  if (!zuASSERT(src_ && work_)) return;
  // The first pass reads the source and the second reads what the first wrote, so changing either
  // texture updates both pipelines.
  if (sourcesChanged_) {
    xPipeline_->setPixelTexture(kSourceSlot, src_.get(), 1);
    xPipeline_->update(device);
    yPipeline_->setPixelTexture(kSourceSlot, work_->attachment(0), 1);
    yPipeline_->update(device);
    sourcesChanged_ = false;
    ++binds_;
  }
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  zuSetViewportAndScissor(stateSets_, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  // The viewport set from the destination holds for both passes, so the work buffer is filled only
  // over that area.
  context->beginRenderPass(work_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, xPipeline_.get());
  context->endRenderPass();
  context->beginRenderPass(renderPass, 0, nullptr, false);
  drawFullScreen(context, yPipeline_.get());
  context->endRenderPass();
}

// The stored size survives, and initialize raises both flags again.
void zuBlur16::terminate() {
  xPipeline_.reset();   // to the releaser
  yPipeline_.reset();
  setSrc(nullptr);
  work_ = nullptr;
  stateSets_ = nullptr;
}
