#pragma once

// The Hi-Z builder (task slot 22): fills levels 1 and up of a depth pyramid from its level 0, level
// by level upwards, each texel the farthest of the four below it, through one owned
// `zuDownsampleDepth`. The pass hands it holder render target 9, the render-target form of "Current
// HiZ" (512 x 256, nine levels).
//
// After a build the pyramid's texture shows the last level read (the one below the top); a user that
// samples every level sets the view range itself.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/downsampledepth.h"
#include "zu/gfx/toolkittask.h"

class zuRenderBuffer;

class zuHiZBuilder final : public zuToolkitTask {
public:
  // The pyramid to fill (borrowed).
  explicit zuHiZBuilder(zuRenderBuffer* hiZ) : hiZ_(hiZ) {}
  ~zuHiZBuilder() override;

  // The size of level `level` of a width x height pyramid: each side halved per level, at least 1.
  static uint32_t levelSize(uint32_t size, uint32_t level);

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Levels 1 to n - 1 of the pyramid, one draw each; nothing with a single level (`destination` is
  // not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  zuRenderBuffer* target() const { return hiZ_; }
  zuDownsampleDepth* downSampler() const { return downSampler_.get(); }
  // How many level draws the last render recorded.
  uint32_t lastDrawCount() const { return lastDraws_; }

private:
  zuDeviceObjectOwner<zuDownsampleDepth> downSampler_;
  zuRenderStateSet* stateSets_ = nullptr;
  zuRenderBuffer* hiZ_;
  uint32_t lastDraws_ = 0;
};
