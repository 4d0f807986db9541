// The deferred pass's rendering-pass interface: sizing, and the camera and light values the renderer
// sets each frame on the current render path. With the current path's entry empty (the path was
// removed and no other selected yet) the path's setters change nothing.

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/lightmanager.h"

// Mode 0 takes the full render, mode 1 the simple one, and any other value renders nothing but
// still runs the context check. A missing path is logged and ends the call before either.
void zuPBRRenderingPass::execute(zuDevice* device, zuJobGroup* jobs) {
  if (!currentPath_()) {
    zuLogError("<DEBUG_ASSERT> !\"設定した描画パスIDは存在しません\"");
    return;
  }
  if (renderMode_ == 0) render(device, jobs);
  else if (renderMode_ == 1) renderSimple_(device, jobs);
  // By now each main context should have closed its command buffer; one still recording means a
  // beginCommand() without its endCommand(). Empty slots are skipped.
  for (uint32_t i = 0; i < std::size(mainContexts_); ++i) {
    zuContext* context = mainContexts_[i].get();
    if (context && context->work(context->currentIndex()).recording)
      zuAssertionFailure("!mainContext_[Li]->isCommandBufferRecording()", __FILE__, __LINE__);
  }
}

// The full size change: it rebuilds the temporary main buffer and the tasks, where setRenderSize()
// only moves within the reserved size.
void zuPBRRenderingPass::resize(zuDevice* device, uint32_t surfaceWidth, uint32_t surfaceHeight, uint32_t width,
                                uint32_t height) {
  width_ = width;
  height_ = height;
  // The reserve only grows: going from 1920 down to 1280 keeps the larger width, so a later return
  // to 1920 still fits.
  reserveWidth_ = std::max(reserveWidth_, reserveSize(width));
  reserveHeight_ = std::max(reserveHeight_, reserveSize(height));
  zuLogDebug("PBR描画バッファリサイズ: %d, %d, %d, %d", int(width), int(height), int(reserveWidth_), int(reserveHeight_));
  surfaceWidth_ = surfaceWidth;
  surfaceHeight_ = surfaceHeight;
  // Takes only the device, so the new sizes have to be in the members before this call.
  createTmpMainBuffer_(device);
  clearRenderTargets_(device);
  releaseTasks_();
  createTasks_();
}

void zuPBRRenderingPass::setRenderSize(zuDevice* device, uint32_t width, uint32_t height) {
  // A size equal to the reserve is accepted; a larger one in either direction is refused before
  // any member changes.
  if (width > reserveWidth_ || height > reserveHeight_) {
    zuLogError("確保しているバッファサイズ{%d, %d}以上のサイズ{%d, %d}が要求されました", int(reserveWidth_),
               int(reserveHeight_), int(width), int(height));
    return;
  }
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  device->resizeSwapchain(width, height, surfaceWidth_, surfaceHeight_);
  // The path remembers the size it was last given. When that differs, its history belongs to
  // another resolution, so the reset flag makes the next set-up drop the previous camera.
  if (zuPBRRenderPath* path = currentPath_(); path && (path->width_ != width || path->height_ != height)) {
    historyReset_ = 1;
    path->width_ = width;
    path->height_ = height;
  }
}

// Writes to the view selected by currentView_; the unnamed index is ignored, as in the other
// camera setters.
void zuPBRRenderingPass::setEye(const float eye[4], int32_t) {
  if (zuPBRRenderPath* path = currentPath_()) std::copy(eye, eye + 4, path->views_[currentView_].eye);
}

void zuPBRRenderingPass::setShadowSwitchA(uint8_t on) { shadowSwitchA_ = on; }
void zuPBRRenderingPass::setShadowSwitchB(uint8_t on) { shadowSwitchB_ = on; }

void zuPBRRenderingPass::setAim(const float aim[4], int32_t) {
  if (zuPBRRenderPath* path = currentPath_()) std::copy(aim, aim + 4, path->views_[currentView_].aim);
}

// Kept on the pass, not on the path, so it carries over when another path becomes current.
void zuPBRRenderingPass::setFieldOfView(float radians, int32_t) { fieldOfView_ = radians; }

void zuPBRRenderingPass::setUpVector(const float up[4], int32_t) {
  if (zuPBRRenderPath* path = currentPath_()) std::copy(up, up + 4, path->views_[currentView_].up);
}

// The camera set-up hands three floats: only x, y and z are read.
void zuPBRRenderingPass::setLightDirection(const float direction[4]) {
  if (zuPBRRenderPath* path = currentPath_()) {
    std::copy(direction, direction + 3, path->lightDirection_);
    // Cleared because the source may hold only three floats; effects receive all four components.
    path->lightDirection_[3] = 0.0f;
  }
}

void zuPBRRenderingPass::setLightColor(const float color[4]) {
  if (zuPBRRenderPath* path = currentPath_()) std::copy(color, color + 4, path->lightColor_);
}

void zuPBRRenderingPass::setLightWord(int32_t word) {
  if (zuPBRRenderPath* path = currentPath_()) path->lightWord_ = word;
}

void zuPBRRenderingPass::setCullingMask(uint32_t mask, int32_t) {
  if (zuPBRRenderPath* path = currentPath_()) path->views_[currentView_].cullingMask = mask;
}

// Empties the four light lists together; without a light manager it does nothing.
void zuPBRRenderingPass::clearLights() {
  if (!lightManager_) return;
  lightManager_->clearLights();
  lightManager_->clearIESLights();
  lightManager_->clearProjectiveSpotLights();
  lightManager_->clearDecalLights();
}

void zuPBRRenderingPass::addPointLight(const float position[4], const float color[4], float priority,
                                       bool castsShadow, float distanceLimit, uint32_t cullingMask) {
  // The shadow switch is applied as the light is added, so changing it later affects only lights
  // added afterwards.
  if (lightManager_)
    lightManager_->addPointLight(position, color, priority, castsShadow && pointLightShadows_, distanceLimit,
                                 cullingMask);
}

// The temporary main buffer wins over the back buffer, and the result is null when there is
// neither that buffer nor a device. The pass keeps ownership of its buffer, so fetch the pointer
// again after resize().
zuTexture* zuPBRRenderingPass::getOutputTexture(zuDevice* device) {
  if (tmpMainBuffer_) return tmpMainBuffer_.get();
  return device ? device->getBackBufferTexture() : nullptr;
}

void zuPBRRenderingPass::setLightShadowSwitches(bool pointLightShadows, bool iesShadows) {
  pointLightShadows_ = pointLightShadows;
  iesShadows_ = iesShadows;
}
