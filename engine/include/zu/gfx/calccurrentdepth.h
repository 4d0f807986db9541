#pragma once

// The depth reprojection (task slot 4): an estimate of this frame's depth before anything is drawn,
// from the previous frame's static depth ("Previous Static Depth", holder render target 10) moved
// into the current camera, written into level 0 of the Hi-Z pyramid ("Current HiZ", holder render
// target 9). Three steps: a compute clear of the unsigned depth image "Curent RW Depth Buffer"
// (holder texture 4, 512 x 256) to all bits set, a compute pass that rebuilds five points of each
// previous texel nearer than 0.9999 and keeps the nearest depth landing on each texel with an atomic
// minimum (trunc(depth x 2^32)), and a full-screen pass that turns the stored words into depths
// (word x 2^-32, so a texel no point reached reads 1). Every dispatch covers its image in 16 x 16
// groups rounded up, and the programs check their bounds, so partial tiles are processed.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuCalcCurrentDepthTask final : public zuToolkitTask, public zuCurrentDepthInputs {
public:
  static constexpr int32_t kClearShader = 0, kCalcShader = 1;   // holder compute shaders
  static constexpr int32_t kConvertPixelShader = 5;               // "calc_uint32_to_unorm"
  static constexpr int32_t kConstantBuffer = 4, kDepthWords = 4, kPreviousDepth = 10, kHiZTarget = 9;
  static constexpr uint32_t kBlockSize = 176, kPushSize = 48, kGroupSize = 16;
  // The block (holder constant buffer 4) by float.
  enum BlockOffset : uint32_t {
    kInBufferSize = 0, kOutBufferSize = 4, kPrevCameraParam = 8, kPrevViewInv = 12, kCurrentWVP = 28
  };

  // Groups of 16 covering `size` (rounded up; a size above 0xFFFFF gives 0xFFFF).
  static uint32_t groupCount(uint32_t size);

  zuCalcCurrentDepthTask() = default;
  ~zuCalcCurrentDepthTask() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The three steps (`destination` is not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  void setPrevCameraParam(const float param[4]);
  void setPrevViewInv(const float matrix[16]);
  void setCurrentWVP(const float matrix[16]);
  void setScreenSize(uint32_t width, uint32_t height) { screenWidth_ = width, screenHeight_ = height; }
  // zuCurrentDepthInputs: the pass's hand-off each frame (matrices as the frame block holds them).
  void setReprojection(const float previousViewInverse[16], const float viewScaledProjection[16],
                       const float previousCamera[4], uint32_t width, uint32_t height) override;

  const float* constants() const { return constants_; }
  // The dispatches of the last render, x and y.
  uint32_t lastGroupsX() const { return lastGroups_[0]; }
  uint32_t lastGroupsY() const { return lastGroups_[1]; }

private:
  zuDeviceObjectOwner<zuPipeline> clearPipeline_, calcPipeline_, convertPipeline_;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  uint32_t screenWidth_ = 0, screenHeight_ = 0;
  float constants_[kBlockSize / 4] = {};
  uint32_t lastGroups_[2] = {};
};
