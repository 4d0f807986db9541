#pragma once

// The base of the pass's post-effect tasks: initialised once with the device, the pass's render-state
// set and the toolkit holder, rendered from its source texture into a destination, with the
// texture-coordinate rectangle (offset and scale) it samples its source through.

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/texture.h"

class zuContext;
class zuDevice;
class zuFramebuffer;
class zuRenderStateSet;
class zuToolkitResourceHolder;

class zuToolkitTask {
public:
  zuToolkitTask() = default;
  virtual ~zuToolkitTask();
  zuToolkitTask(const zuToolkitTask&) = delete;
  zuToolkitTask& operator=(const zuToolkitTask&) = delete;

  virtual bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) = 0;
  // Draws into `destination` (null: the task's own target).
  virtual void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) = 0;
  virtual bool isEnabled() const { return true; }

  // The texture the task samples: one reference held on it; the same texture again changes nothing,
  // null clears the source.
  void setSrc(zuTexture* texture);
  zuTexture* src() const { return src_.get(); }

  bool initialized() const { return initialized_; }
  void setInitialized(bool value) { initialized_ = value; }

  // The rectangle of the source the task samples: offset and scale of the texture coordinates.
  void setTexCoordRect(float offsetX, float offsetY, float scaleX, float scaleY) {
    uvOffset_[0] = offsetX, uvOffset_[1] = offsetY;
    uvScale_[0] = scaleX, uvScale_[1] = scaleY;
  }
  const float* uvOffset() const { return uvOffset_; }
  const float* uvScale() const { return uvScale_; }

protected:
  zuGrab<zuTexture> src_;
  bool initialized_ = false;
  float uvOffset_[2] = {0.0f, 0.0f};
  float uvScale_[2] = {1.0f, 1.0f};
};
