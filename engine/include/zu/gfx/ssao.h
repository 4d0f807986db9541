#pragma once

// Screen-space ambient occlusion (task slot 33): for every lit pixel of the G-buffer, 64 points of a
// fixed hemisphere kernel around its view-space position are projected and compared with the scene's
// depth there; the share of them the scene leaves open, raised to the power, goes into "SSAO Target"
// (holder target 6, one float channel: 1 open), which the blur and the lighting read. The destination
// of `render` is not used. While off the target is cleared to white once. The radius and the power
// reach the program through record 27 of the post-effect block; the kernel, the same for every pixel,
// through a block of the task's own at b3, made once.

#include <cstdint>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuSSAO final : public zuToolkitTask, public zuSSAOParameters {
public:
  static constexpr int32_t kPixelShader = 2;   // "ssao"
  static constexpr int32_t kRecord = 27;
  static constexpr int32_t kTarget = 6;        // "SSAO Target"
  static constexpr uint32_t kKernelSize = 64;
  static constexpr int32_t kKernelSlot = 3;    // the kernel block's pixel constant-buffer slot

  zuSSAO() = default;
  ~zuSSAO() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Draws into the holder's target 6 while enabled; off, clears it to white once (`destination` is
  // not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  bool isEnabled() const override { return enabled_; }

  // Record 27 from the pass's eight SSAO settings: param0 values 2-5; param1 max(radius, 0.001),
  // max(power, 0.001), three times the radius so kept; the rest of the record untouched.
  void writeGlobalValues(uint8_t* block, const float settings[8]) override;

  void setEnabled(bool on) { enabled_ = on; }
  bool needsClear() const { return needsClear_; }
  zuPipeline* pipeline() const { return ssaoPipeline_.get(); }

  // The hash the kernel and the per-pixel turn are made of: fract(sin(x) x 43758.5469).
  static double hash(double x);
  // The kernel: vector i from a = H(s), b = H(s + 1), c = H(s + 2) with s = 1000 + 3i, z = 2b - 1,
  // r = sqrt(1 - z^2): (r cos 2 pi a, r sin 2 pi a, z) and the length factor c in w, 4 floats a vector.
  static void buildKernel(float out[kKernelSize * 4]);

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> ssaoPipeline_;
  zuGrab<zuConstantBuffer> kernel_;
  bool enabled_ = false;
  bool needsClear_ = true;
};
