#pragma once

// What the deferred pass hands its post-effect tasks beyond a source texture. A task class that takes
// such values implements the interface of its slot; the pass finds the interface on the task in the
// slot, and a task without it (a slot's stand-in) is handed nothing.

#include <atomic>
#include <cstdint>

// Task 33 (ssao): writes its record of the post-effect block from the pass's SSAO settings.
class zuSSAOParameters {
public:
  virtual ~zuSSAOParameters() = default;
  virtual void writeGlobalValues(uint8_t* block, const float settings[8]) = 0;
};

// Task 35 (ssr): writes its record from the reserve size, the path's result index and the pass's
// history-reset flag.
class zuSSRParameters {
public:
  virtual ~zuSSRParameters() = default;
  virtual void writeGlobalValues(uint8_t* block, uint32_t reserveWidth, uint32_t reserveHeight, uint8_t resultIndex,
                                 bool historyReset) = 0;
};

// Task 25 (lightshaft): writes its record.
class zuLightShaftParameters {
public:
  virtual ~zuLightShaftParameters() = default;
  virtual void writeGlobalValues(uint8_t* block) = 0;
};

// Task 3 (blur16): takes half the render size (rebuilding when it changed), then writes its record.
class zuHalfSizeBlurParameters {
public:
  virtual ~zuHalfSizeBlurParameters() = default;
  virtual void setHalfSize(uint32_t width, uint32_t height) = 0;
  virtual void writeGlobalValues(uint8_t* block, bool write) = 0;
};

// Task 6 (colorpicker): the pick size of pair 0 (colour picking) or 1 (object-id picking).
class zuColorPickerInputs {
public:
  virtual ~zuColorPickerInputs() = default;
  virtual void setPickSize(int32_t pair, int32_t width, int32_t height) = 0;
};

// Task 4 (calccurrentdepth): the reprojection of the previous frame's depth. Matrices as the frame
// block holds them (transposed).
class zuCurrentDepthInputs {
public:
  virtual ~zuCurrentDepthInputs() = default;
  virtual void setReprojection(const float previousViewInverse[16], const float viewScaledProjection[16],
                               const float previousCamera[4], uint32_t width, uint32_t height) = 0;
};

// Task 23 (hizocclusionculling): the view and the scaled-depth projection, transposed.
class zuHiZCullingInputs {
public:
  virtual ~zuHiZCullingInputs() = default;
  virtual void setMatrices(const float view[16], const float scaledProjection[16]) = 0;
};

// Task 19 (glare): the values the renderer sets every frame. A new type raises `rebuild` (the task
// rebinds its glare buffers when it renders and clears the flag) before it is stored.
class zuGlareInputs {
public:
  virtual ~zuGlareInputs() = default;
  std::atomic<uint8_t> rebuild{0};
  int32_t type = 0;
  float scale = 1.0f;
  float brightScale = 1.0f;
};
