/*
 * Derives a depth image for the current view from the previous frame's depth, in three steps: a
 * compute pass clears a word image, a second one reprojects the old depth into it, and a
 * full-screen draw converts the words into level 0 of the Hi-Z target. The setters only fill a CPU
 * copy of the constants, which render uploads in one piece before the dispatches. The targets come
 * from the resource holder, and the framebuffer passed to render is ignored. Matrices, camera and
 * screen size must be set before rendering.
 */
#include "zu/gfx/calccurrentdepth.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kCalcCurrentDepthTaskPushSlot = 2, kCalcCurrentDepthTaskPointSampler = 3, kDepthWordsSlot = 1;
constexpr uint32_t kCalcCurrentDepthTaskPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
}  // namespace

uint32_t zuCalcCurrentDepthTask::groupCount(uint32_t size) {
  // The cap also keeps the sum below from wrapping for sizes near the 32-bit limit.
  if (size > 0xFFFFFu) return 0xFFFFu;
  // Rounds up so that a partly filled group at the edge is still dispatched: kGroupSize gives 1,
  // kGroupSize + 1 gives 2, and 0 gives 0.
  return (size + kGroupSize - 1) / kGroupSize;
}

zuCalcCurrentDepthTask::~zuCalcCurrentDepthTask() { terminate(); }

bool zuCalcCurrentDepthTask::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // A second initialize without terminate in between is refused, leaving the existing pipelines
  // untouched.
  if (!zuASSERT(!resHolder_ && !stateSets_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  std::memset(constants_, 0, sizeof constants_);
  zuTexture* words = holder->getDefaultTexture(kDepthWords);
  zuRenderBuffer* previous = holder->renderTarget(kPreviousDepth);
  zuRenderBuffer* hiZ = holder->renderTarget(kHiZTarget);

  zuPipelineCreateInfo clear;
  clear.setComputeShader(holder->getComputeShader(kClearShader));
  // A missing image only skips its binding, here and below; render looks the word image up again
  // and returns early without it.
  if (words) clear.setComputeUnorderedAccess(kDepthWordsSlot, words);
  clearPipeline_.reset(device->createComputePipeline(clear));

  zuPipelineCreateInfo calc;
  calc.setComputeShader(holder->getComputeShader(kCalcShader));
  calc.setComputeSampler(0, states->getSampler(kCalcCurrentDepthTaskPointSampler));
  calc.setComputeConstantBuffer(2, holder->getConstantBuffer(kConstantBuffer));
  // The previous depth is bound only here, as render refreshes no texture but the source of the
  // convert pass.
  if (previous && previous->attachment(0)) calc.setComputeTexture(0, previous->attachment(0), 0);
  if (words) calc.setComputeUnorderedAccess(kDepthWordsSlot, words);
  calcPipeline_.reset(device->createComputePipeline(calc));

  zuPipelineCreateInfo convert;
  // The pass is for mip 0 alone, the same subresource that render draws into.
  setupFullScreenPipeline(convert, hiZ ? hiZ->getRenderPass(device, zuSubresource{0, 0, 1}) : nullptr, states,
                          holder->getPixelShader(kConvertPixelShader), holder);
  if (words) convert.setPixelTexture(kSourceSlot, words, 0);
  convert.setPixelPushConstants(kCalcCurrentDepthTaskPushSlot, kPushSize, 0);
  convertPipeline_.reset(device->createGraphicsPipeline(convert));
  return true;
}

void zuCalcCurrentDepthTask::setPrevCameraParam(const float param[4]) {
  // 16 bytes are the four floats of the parameter; the matrices below take 64 bytes for 16 floats.
  std::memcpy(constants_ + kPrevCameraParam, param, 16);
}
void zuCalcCurrentDepthTask::setPrevViewInv(const float matrix[16]) { std::memcpy(constants_ + kPrevViewInv, matrix, 64); }
void zuCalcCurrentDepthTask::setCurrentWVP(const float matrix[16]) { std::memcpy(constants_ + kCurrentWVP, matrix, 64); }

void zuCalcCurrentDepthTask::setReprojection(const float previousViewInverse[16], const float viewScaledProjection[16],
                                             const float previousCamera[4], uint32_t width, uint32_t height) {
  setPrevViewInv(previousViewInverse);
  setCurrentWVP(viewScaledProjection);
  setPrevCameraParam(previousCamera);
  setScreenSize(width, height);
}

void zuCalcCurrentDepthTask::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  // Cleared first, so after an early return the counts say that nothing was reprojected.
  lastGroups_[0] = lastGroups_[1] = 0;
  // Both sizes are divided by below, so zero must stop here.
  if (!zuASSERT(screenWidth_ && screenHeight_)) return;
  if (!resHolder_ || !clearPipeline_ || !calcPipeline_ || !convertPipeline_) return;
  zuTexture* words = resHolder_->getDefaultTexture(kDepthWords);
  zuRenderBuffer* hiZ = resHolder_->renderTarget(kHiZTarget);
  if (!words || !hiZ) return;
  const uint32_t ow = words->getWidth(), oh = words->getHeight();
  // Each size travels with its reciprocal: a width of 1920 is stored with 1 / 1920. The input is
  // the screen, the output the word image, and the two may differ in size.
  const float in[4] = {float(screenWidth_), float(screenHeight_), 1.0f / float(screenWidth_),
                       1.0f / float(screenHeight_)};
  const float out[4] = {float(ow), float(oh), 1.0f / float(ow), 1.0f / float(oh)};
  std::memcpy(constants_ + kInBufferSize, in, sizeof in);
  std::memcpy(constants_ + kOutBufferSize, out, sizeof out);
  context->updateBuffer(resHolder_->getConstantBuffer(kConstantBuffer), 0, kBlockSize, constants_);

  // The clear covers the whole word image, so a texel no point reaches reads as far; the
  // reprojection covers the screen.
  context->bindPipeline(clearPipeline_.get());
  context->dispatch(groupCount(ow), groupCount(oh), 1);
  // Only the counts of the reprojection are kept, not those of the clear.
  lastGroups_[0] = groupCount(screenWidth_);
  lastGroups_[1] = groupCount(screenHeight_);
  context->bindPipeline(calcPipeline_.get());
  context->dispatch(lastGroups_[0], lastGroups_[1], 1);

  zuRenderPass* level0 = hiZ->getRenderPass(device, zuSubresource{0, 0, 1});
  const uint32_t vw = hiZ->getViewportWidth(), vh = hiZ->getViewportHeight();
  // Array elements without a value here are zero, and the whole of kPushSize is pushed.
  float push[kPushSize / 4] = {float(vw), float(vh), 1.0f / float(vw), 1.0f / float(vh), 0.0001f};
  convertPipeline_->setPixelTexture(kSourceSlot, words, 0);
  convertPipeline_->update(device);
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, convertPipeline_->getZvkPipeline(), kCalcCurrentDepthTaskPixelStageMask, 0, kPushSize, push});
  zuSetViewportAndScissor(stateSets_, context, 0, 0, vw, vh, 0.0f, 1.0f);
  context->beginRenderPass(level0, 0, nullptr, false);
  drawFullScreen(context, convertPipeline_.get());
  context->endRenderPass();
}

void zuCalcCurrentDepthTask::terminate() {
  clearPipeline_.reset();   // to the releaser
  calcPipeline_.reset();
  convertPipeline_.reset();
  std::memset(constants_, 0, sizeof constants_);
  stateSets_ = nullptr;
  // Clearing the holder and the state set is what lets initialize run again.
  resHolder_ = nullptr;
}
