#pragma once

// The reflections' mip blur (task slot 36): every level above 0 of the half-size lit image
// "Deferred Result For SSR" (holder render target 13) blurred in place by a separable 15-tap filter
// whose kernel widens with the level (level i takes kernel i - 1), through "Temp For SSR" (holder
// render target 14), an x pass and a y pass a level. Taps on the negative side are not clamped; those
// on the positive side stop at the level's used part; a result whose brightest channel passes 5 is
// scaled so that channel is 5.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuSSRBlur final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 42;              // "ssrblur_xy"
  static constexpr int32_t kChain = 13, kTemporary = 14;   // holder render targets
  static constexpr uint32_t kPushSize = 48, kKernelCount = 4, kTaps = 8;
  // w_0 ... w_7 of each kernel: the centre tap takes w_0, each of the two taps at +-j takes w_j / 2.
  static constexpr float kKernels[kKernelCount][kTaps] = {
      {0.857365012f, 0.110339999f, 0.0171150006f, 0.00603999989f, 0.0033199999f, 0.002324f, 0.00186700001f,
       0.00162899995f},
      {0.476588994f, 0.269059002f, 0.105457999f, 0.0521260016f, 0.0330380015f, 0.0247670002f, 0.0206240006f,
       0.0183380004f},
      {0.251450986f, 0.212924004f, 0.150040001f, 0.107640997f, 0.0841109976f, 0.0710979998f, 0.0636079982f,
       0.0591269992f},
      {0.108604997f, 0.110251002f, 0.114657f, 0.120672002f, 0.127238005f, 0.133690998f, 0.139708996f,
       0.145177007f}};

  // The pushed block of one pass of level `level` (1 up) of a chain whose level 0 is viewportWidth x
  // viewportHeight inside attachmentWidth x attachmentHeight: the tap step (x pass: (s, 0); y pass:
  // (0, s)), the positive side's limit, the kernel index.
  struct Params {
    float step[2];
    float limit[2];
    uint32_t kernel;
    uint32_t unused[7];
  };
  static_assert(sizeof(Params) == kPushSize);
  static Params params(uint32_t level, bool yPass, uint32_t viewportWidth, uint32_t viewportHeight,
                       uint32_t attachmentWidth, uint32_t attachmentHeight);
  // The levels a chain of `levels` levels blurs: 1 up to at most the kernels' (4).
  static uint32_t lastLevel(uint32_t levels);

  zuSSRBlur() = default;
  ~zuSSRBlur() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Both passes of every level above 0 (`destination` is not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  zuPipeline* pipeline() const { return blurPipeline_.get(); }
  uint32_t lastPassCount() const { return lastPasses_; }

private:
  zuDeviceObjectOwner<zuPipeline> blurPipeline_;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  uint32_t lastPasses_ = 0;
};
