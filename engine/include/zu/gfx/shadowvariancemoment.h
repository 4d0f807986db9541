#pragma once

// The moment maps' mip builder (task slot 42): builds, with one compute program, the levels of
// "Variance Shadow Maps" (holder texture 5: four layers, the full chain, R32G32_FLOAT) that the soft
// shadow filters read. Each cascade names the (fractional) level it reads; only the levels on the way
// there and the one or two around it are written, three levels a dispatch, the levels between kept in
// group-shared memory. Level 0 is what the shadow maps left.
//
// Every view the builder binds is clamped to the texture's last level, so a map with fewer than seven
// levels (under 64 x 64) builds too; after the dispatches the texture shows its whole chain again.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuShadowVarianceMoment final : public zuToolkitTask {
public:
  static constexpr int32_t kComputeShader = 9;   // "shadow_downsample"
  static constexpr int32_t kMomentMaps = 5;
  static constexpr uint32_t kLevelsPerDispatch = 3;
  static constexpr uint32_t kGroupSize = 8;
  static constexpr uint32_t kPushSize = 48;

  zuShadowVarianceMoment() = default;
  ~zuShadowVarianceMoment() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The dispatches for the largest target level (`destination` is not used); nothing when there is no
  // layer to build or no target above 0.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Cascade k's level (x to w), set by the pass every frame.
  void setMipLevels(const float levels[4]);
  // 1 with a single shadow map, else 4.
  void setLayerCount(uint32_t count) { layerCount_ = count; }
  const float* mipLevels() const { return mipLevels_; }
  uint32_t layerCount() const { return layerCount_; }
  zuPipeline* pipeline() const { return downsample_.get(); }
  // How many dispatches the last render recorded.
  uint32_t lastDispatchCount() const { return lastDispatches_; }

private:
  zuDeviceObjectOwner<zuPipeline> downsample_;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  uint32_t layerCount_ = 1;
  float mipLevels_[4] = {};
  uint32_t lastDispatches_ = 0;
};
