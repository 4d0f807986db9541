// The deferred pass's per-path resources: their creation by the path's switches, the camera and bounds
// defaults of a path, their release, and the device resize listener that grows a path's depth
// textures. Each listener is registered with a handle and taken off when its path's resources are
// released and at terminate, so none runs for a path or a pass that is gone.

#include <algorithm>
#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// Load operations for makeHistoryBuffer: the velocity map is created with PATH_KEEP, the two SSR
// results with PATH_DONT_CARE.
constexpr uint32_t PATH_KEEP = 0, PATH_DONT_CARE = 2;

std::unique_ptr<zuRenderBuffer> makeHistoryBuffer(zuDevice* device, zvkFormat format, const char* name, uint32_t width,
                                                  uint32_t height, uint32_t reserveWidth, uint32_t reserveHeight,
                                                  uint32_t loadOp) {
  auto buffer = std::make_unique<zuRenderBuffer>();
  const char* const names[1] = {name};
  buffer->create(device, 1, width, height, reserveWidth, reserveHeight, &format, nullptr, 0, 1, 1, loadOp, PATH_KEEP, 0,
                 zuSIZE_RULE_SCALED, 1.0f, names, 1, false);
  return buffer;
}

// An empty pointer is accepted, so callers can drop a buffer that was never made. The buffer's own
// release runs before the object is destroyed.
void dropBuffer(std::unique_ptr<zuRenderBuffer>& buffer) {
  if (!buffer) return;
  buffer->release();
  buffer.reset();
}

zuGrab<zuTexture> makeDepthTexture(zuDevice* device, zvkFormat format, uint32_t width, uint32_t height, const char* name) {
  const zuTexture2DDesc desc{width,  height, 1, 1, format, zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                             zuBindFlags::SHADER_RESOURCE, 0, 0, name};
  return device->createTexture2D(desc, nullptr);
}


void normalise3(float* v) {
  const float length = std::sqrt(zuDot3(v, v));
  // A zero vector stays zero instead of becoming NaN through a division by zero.
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}


// The right-handed look-at matrix (row vectors; the camera looks along -z).
zu::sg::zuMatrix pathLookAt(const float* eye, const float* aim, const float* up) {
  float f[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  normalise3(f);
  float s[3];
  zuCross3(f, up, s);
  normalise3(s);
  float u[3];
  // Needs no normalising: s and f are already perpendicular unit vectors, so their cross product
  // has length 1.
  zuCross3(s, f, u);
  zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
  for (int row = 0; row < 3; ++row) {
    m.at(row, 0) = s[row];
    m.at(row, 1) = u[row];
    // Negated so that points ahead of the eye get a negative z. With the default eye (-75, 32,
    // -75) and aim (0, 16, 0) the offset is (75, -16, 75), about 107.27 long, so the aim lands at
    // (0, 0, -107.27) in view space.
    m.at(row, 2) = -f[row];
    m.at(row, 3) = 0.0f;
  }
  // With row vectors the translation sits in row 3; these three dot products move the eye to the
  // origin.
  m.at(3, 0) = -zuDot3(s, eye);
  m.at(3, 1) = -zuDot3(u, eye);
  m.at(3, 2) = zuDot3(f, eye);
  m.at(3, 3) = 1.0f;
  return m;
}

}  // namespace

// Can be run again on a path that already has resources: what its switches ask for is replaced and
// what they no longer ask for is dropped. The depth textures take the reserved size, while the
// render buffers get both the render size and the reserved size.
void zuPBRRenderingPass::setupRenderPathResources_(zuDevice* device, size_t index) {
  zuPBRRenderPath* path = renderPath(index);
  if (!zuDEBUG_ASSERT(path != nullptr)) return;

  if (path->ssrEnabled_) {
    for (int32_t i = 0; i < 2; ++i) {
      std::unique_ptr<zuRenderBuffer> result =
          makeHistoryBuffer(device, zvkFormat::R16G16B16A16_FLOAT, i == 0 ? "SSR Final Result 0" : "SSR Final Result 1",
                            width_, height_, reserveWidth_, reserveHeight_, PATH_DONT_CARE);
      dropBuffer(path->ssrResults_[i]);
      path->ssrResults_[i] = std::move(result);
    }
    // The new results hold no earlier frame, so the next frame has to be told not to read them as
    // history.
    ssrHistoryReset_ = 1;
  } else {
    dropBuffer(path->ssrResults_[0]);
    dropBuffer(path->ssrResults_[1]);
  }

  // Either feature needs last frame's depth: isSSRAvailable_ and motionBlurRuns_ both test for
  // this texture and report false without it.
  if (path->ssrEnabled_ || path->velocityEnabled_)
    path->previousDepth_ = makeDepthTexture(device, zvkFormat::R32_FLOAT, reserveWidth_, reserveHeight_, "Previous Depth");
  else
    path->previousDepth_ = nullptr;

  const zvkFormat depthFormat = zuToolkitResourceHolder::depthStencilFormat(device, reserveWidth_, reserveHeight_);
  if (depthFormat == zvkFormat::UNDEFINED)
    zuAssertionFailure("zvkFormat::UNDEFINED != depthTextureDesc.format", __FILE__, __LINE__);
  path->copiedDepth_ =
      makeDepthTexture(device, depthFormat, reserveWidth_, reserveHeight_, "zuToolkitResourceHolder.COPYED_DEPTH");

  if (path->velocityEnabled_) {
    std::unique_ptr<zuRenderBuffer> velocity = makeHistoryBuffer(device, zvkFormat::R16G16_UNORM, "Velocity Map", width_,
                                                                 height_, reserveWidth_, reserveHeight_, PATH_KEEP);
    dropBuffer(path->velocityMap_);
    path->velocityMap_ = std::move(velocity);
    historyReset_ = 1;
  } else {
    dropBuffer(path->velocityMap_);
  }

  // One listener per path: a set-up again replaces the earlier one.
  removeResizeListener_(path);
  // Captures the entry index, not the path pointer, so the path is looked up anew at each resize
  // and an emptied entry is simply skipped.
  path->resizeListener_ = device->registerResizeCallback(
      [this, index](zuDevice*, uint32_t width, uint32_t height) { growRenderPathDepth_(index, width, height); });
}

void zuPBRRenderingPass::growRenderPathDepth_(size_t index, uint32_t width, uint32_t height) {
  zuPBRRenderPath* path = renderPath(index);
  if (!path) return;
  const uint32_t w2 = reserveSize(width), h2 = reserveSize(height);
  for (zuTexture* texture : {path->copiedDepth_.get(), path->previousDepth_.get()}) {
    // The previous depth is null on a path with neither SSR nor velocity. A texture already large
    // enough on both axes is left alone.
    if (!texture || (texture->getWidth() >= w2 && texture->getHeight() >= h2)) continue;
    // Takes the larger value per axis, so neither side ever shrinks: a 2048 x 1024 texture asked
    // for 1024 x 2048 becomes 2048 x 2048.
    texture->resize(device_, std::max(texture->getWidth(), w2), std::max(texture->getHeight(), h2));
  }
}

void zuPBRRenderingPass::removeResizeListener_(zuPBRRenderPath* path) {
  if (!path || !path->resizeListener_) return;
  if (device_) device_->removeResizeCallback(path->resizeListener_);
  // Handle 0 means no listener, which makes a second call do nothing.
  path->resizeListener_ = 0;
}

void zuPBRRenderingPass::resetRenderPathDefaults_(size_t index) {
  zuPBRRenderPath* path = renderPath(index);
  if (!zuDEBUG_ASSERT(path != nullptr)) return;
  static const float kEye[4] = {-75.0f, 32.0f, -75.0f, 1.0f}, kAim[4] = {0.0f, 16.0f, 0.0f, 1.0f},
                     kUp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // 60 degrees vertical, aspect 1, near 1, far 4095, depth 0 at the near plane.
  zu::sg::zuMatrix projection{};
  // 1.732051 is 1 / tan(30 degrees), half the vertical angle.
  projection.at(0, 0) = 1.732051f;
  projection.at(1, 1) = 1.732051f;
  // This is -4095 / 4094, from far / (near - far). At z = -1 the clip z is 1.000244 - 1.000244 =
  // 0, so depth is 0; at z = -4095 clip z and w are both 4095, so depth is 1.
  projection.at(2, 2) = -1.000244f;
  projection.at(2, 3) = -1.0f;
  projection.at(3, 2) = -1.000244f;
  for (zuPBRPathView& view : path->views_) {
    std::copy(kEye, kEye + 4, view.eye);
    std::copy(kAim, kAim + 4, view.aim);
    std::copy(kUp, kUp + 4, view.up);
    view.viewMatrix = pathLookAt(kEye, kAim, kUp);
    view.projectionMatrix = projection;
    // Previous matrices start equal to the current ones, so a fresh path shows no camera movement
    // between frames.
    view.previousViewMatrix = view.viewMatrix;
    view.previousProjectionMatrix = projection;
    view.cullingMask = 0xFFFFFFFFu;
  }
  const float direction[4] = {7.5f, -5.0f, 5.0f, 0.0f};
  std::copy(direction, direction + 4, path->lightDirection_);
  path->lightWord_ = -1;
  const float lo[4] = {-200.0f, -200.0f, -200.0f, 1.0f}, hi[4] = {200.0f, 200.0f, 200.0f, 1.0f};
  std::copy(lo, lo + 4, path->sceneMin_);
  std::copy(hi, hi + 4, path->sceneMax_);
}

void zuPBRRenderingPass::releaseRenderPathResources_(zuPBRRenderPath* path) {
  if (!path) return;
  removeResizeListener_(path);
  path->previousDepth_ = nullptr;
  path->copiedDepth_ = nullptr;
  // Testing the first result is enough, because set-up makes or drops the two together.
  if (path->ssrResults_[0]) {
    dropBuffer(path->ssrResults_[0]);
    dropBuffer(path->ssrResults_[1]);
  }
  dropBuffer(path->velocityMap_);
}

// Returns null both for an index past the table and for an entry emptied by removeRenderPath, so
// callers have to check.
zuPBRRenderPath* zuPBRRenderingPass::renderPath(size_t index) const {
  return index < renderPaths_.size() ? renderPaths_[index].get() : nullptr;
}

// A negative index means no path is selected; it is tested before the cast, which would turn it
// into a huge size_t. The result is also null when the selected entry has been emptied.
zuPBRRenderPath* zuPBRRenderingPass::currentPath_() const {
  return currentRenderPath_ >= 0 ? renderPath(size_t(currentRenderPath_)) : nullptr;
}
