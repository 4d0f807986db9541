#pragma once

// A render path of the deferred pass: one viewpoint's state that must survive from one of its frames
// to the next. Its camera views with their current and previous matrices, its main light, the size
// last used with it, and its history resources (the previous frame's depth, a copy of the current
// depth, two ping-pong reflection results and a velocity map), all sized by the pass's reserve size.
// The pass owns its paths; a path is named by its id, and the pass selects one by its entry index.

#include <cfloat>
#include <cstdint>
#include <memory>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/sg/transformpiece.h"

// One camera view of a path: eye, aim and up (w = 1, 1, 0), its matrices (row vectors) and the
// layers it shows.
struct zuPBRPathView {
  float eye[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float aim[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float up[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  zu::sg::zuMatrix viewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix projectionMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix previousViewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix previousProjectionMatrix = zu::sg::zuMatrix::identity();
  uint32_t cullingMask = 0xFFFFFFFFu;
};

class zuPBRRenderPath : public zuMemoryAllocatable<zuPBRRenderPath> {
public:
  static constexpr uint32_t kViewCount = 4;

  zuPBRRenderPath() = default;
  zuPBRRenderPath(bool ssrEnabled, bool velocityEnabled, int32_t id)
      : id_(id), ssrEnabled_(ssrEnabled ? 1 : 0), velocityEnabled_(velocityEnabled ? 1 : 0) {}
  zuPBRRenderPath(const zuPBRRenderPath&) = delete;
  zuPBRRenderPath& operator=(const zuPBRRenderPath&) = delete;

  // The scene bounds start empty; the renderer copies the scene's bounds here every frame.
  float sceneMin_[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f};
  float sceneMax_[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};
  float lightDirection_[4] = {};
  float lightColor_[4] = {};   // r, g, b, intensity
  int32_t lightWord_ = -1;
  int32_t id_ = 0;
  uint32_t width_ = 0, height_ = 0;   // the size last used with this path
  zuPBRPathView views_[kViewCount];   // only view 0 is rendered
  float previousCamera_[4] = {};      // tan(fov / 2), aspect, near, far of its last frame
  int64_t lastFrameNumber_ = -1;      // the renderer frame it was last rendered in

  // History resources (the pass's reserve size).
  zuGrab<zuTexture> previousDepth_;   // "Previous Depth"
  zuGrab<zuTexture> copiedDepth_;     // "zuToolkitResourceHolder.COPYED_DEPTH"
  std::unique_ptr<zuRenderBuffer> ssrResults_[2];   // "SSR Final Result 0" / "1"
  uint8_t ssrResultIndex_ = 0;        // the lowest bit picks the current result
  std::unique_ptr<zuRenderBuffer> velocityMap_;   // "Velocity Map"

  uint8_t ssrEnabled_ = 1;
  uint8_t velocityEnabled_ = 1;

  // The device resize listener that grows this path's depth textures; 0 when none is registered.
  uint64_t resizeListener_ = 0;
};
