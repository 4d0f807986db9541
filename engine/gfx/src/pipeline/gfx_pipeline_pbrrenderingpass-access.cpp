// What the rest of the engine reads of the deferred pass and the few values it hands over outside the
// camera set-up: the scene common holder, the output, render target 0 and the scene depth, the current
// path's main light and previous view, the statistics, the tone curve, depth of field, the motion-blur
// quality and the post-effect tasks the renderer configures. The path's getters answer null while the
// current entry is empty (its path was removed and no other selected yet).

#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"

void zuPBRRenderingPass::setSceneCommonResources(zuSceneCommonResourceHolder* holder) {
  sceneCommonResources_ = holder;
  sharedResources_.sceneCommonResources = holder;
}

zuRenderBuffer* zuPBRRenderingPass::getRenderTarget0() {
  return toolkitResources_ ? toolkitResources_->renderTarget(0) : nullptr;
}

zuTexture* zuPBRRenderingPass::getDepthTexture() {
  return toolkitResources_ ? toolkitResources_->getDefaultTexture(0) : nullptr;
}

const float* zuPBRRenderingPass::getLightDirection() const {
  const zuPBRRenderPath* path = currentPath_();
  return path ? path->lightDirection_ : nullptr;
}

const float* zuPBRRenderingPass::getLightColor() const {
  const zuPBRRenderPath* path = currentPath_();
  return path ? path->lightColor_ : nullptr;
}

const zu::sg::zuMatrix* zuPBRRenderingPass::getPreviousViewMatrix() const {
  const zuPBRRenderPath* path = currentPath_();
  return path ? &path->views_[currentView_].previousViewMatrix : nullptr;
}

void zuPBRRenderingPass::getStatistics(zuPBRRenderingStatistics* statistics) const {
  if (!statistics) return;
  // The frame totals at 0-4 and 6-9; the effects kit's two counts at 5 and 10.
  static constexpr int kPositions[kFrameStatisticCount] = {0, 1, 2, 3, 4, 6, 7, 8, 9};
  for (int i = 0; i < kFrameStatisticCount; ++i) statistics->values[kPositions[i]] = frameStatistics_[i];
  statistics->values[5] = uint32_t(zu::fx::spfx::drawCallCount(-1));
  statistics->values[10] = uint32_t(zu::fx::spfx::vertexCount(-1));
}

void zuPBRRenderingPass::resetStatistics() {
  for (uint32_t& total : frameStatistics_) total = 0;
}

void zuPBRRenderingPass::getEffectStatistics(int32_t* a, int32_t* b, int32_t* c) const {
  zu::fx::spfx::MemoryStatistics memory;
  zu::fx::spfx::memoryStatistics(&memory);
  if (a) *a = memory.vertexMemory;
  if (b) *b = memory.indexMemory;
  if (c) *c = memory.textureMemory;
}

void zuPBRRenderingPass::setToneCurve(zuDevice*, const float* samples) {
  // The renderer's curve is getToneCurveResolution() samples of four floats (red, green, blue, alpha),
  // the table the tone-curve task (table mode) takes whole; null clears it, as the task's own rule says.
  if (auto* curve = static_cast<zuToneCurve*>(getTask(kToneCurveTask))) curve->setLut(samples);
}

void zuPBRRenderingPass::setDepthOfField(uint32_t quality, float focusPosition, float focusRange, float fadeWidth,
                                         float cocSize) {
  if (auto* dof = static_cast<zuDof*>(getTask(kDofTask)))
    dof->setParameters(quality, focusPosition, focusRange, fadeWidth, cocSize);
}

void zuPBRRenderingPass::setMotionBlurQuality(uint32_t quality) {
  if (quality > 2) {
    zuLogError("<DEBUG_ASSERT> false");
    return;
  }
  motionBlurQuality_ = quality;
}

zuToolkitTask* zuPBRRenderingPass::getDenoiseTask() { return getTask(kDenoiseTask); }
zuToolkitTask* zuPBRRenderingPass::getFogTask() { return getTask(kFogTask); }
zuToolkitTask* zuPBRRenderingPass::getLightShaftTask() { return getTask(kLightShaftTask); }
zuToolkitTask* zuPBRRenderingPass::getShadowColorCorrectorTask() { return getTask(kShadowColorCorrectorTask); }
zuToolkitTask* zuPBRRenderingPass::getVolumetricFogTask() { return getTask(kVolumetricFogTask); }
