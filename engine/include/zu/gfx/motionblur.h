#pragma once

// Motion blur, a task of the pass's table ("motionblur"): moving objects are blurred along their
// screen-space velocity by a reconstruction filter in four passes. The velocity pass over the view's
// velocity map; each tile of the tile target takes the largest velocity of its block of the map; each
// tile of the neighbour target the largest of the 3 x 3 tiles around it; and the gather averages
// jittered samples along the neighbourhood's (and, with front blur off, every other sample along the
// pixel's own) velocity, weighted by depth and speed. Only objects whose draw record carries the
// motion-blur bit (0x80) are blurred or give samples.
//
// Velocities are stored encoded, v = 2 x texel.xy - 1, in units of the scaled tile o (pixels); the
// encoded (0.5, 0.5) is no motion. Tiles are 20, 15 or 10 pixels at a screen height of 720 by quality
// 0, 1 or 2, o = tile x H / 720; the tile targets are the holder's render targets 20 + q (tile maxima)
// and 24 + q (neighbour maxima).
//
// The renderer keeps the pass's switch off; the task is complete and runs through its own rows.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkittask.h"

class zuRenderBuffer;

class zuMotionBlur final : public zuToolkitTask {
public:
  // The holder's pixel shaders.
  static constexpr int32_t kVelocityShader = 43, kTileMaxShader = 44, kNeighborMaxShader = 45;
  static constexpr int32_t kGatherShader = 46, kGatherBilinearShader = 47;
  // Post-effect records: the gather's (22), the history's (31), the neighbour pass's (37) and the tile
  // pass's (38).
  static constexpr int32_t kGatherRecord = 22, kHistoryRecord = 31, kNeighborRecord = 37, kTileRecord = 38;
  static constexpr uint32_t kMotionBlurBit = 0x80;

  explicit zuMotionBlur(zuRenderBuffer* velocityMap = nullptr) : velocityMap_(velocityMap) {}
  ~zuMotionBlur() override;

  // The tile of a quality at a screen height of 720: 20, 15 or 10; another quality is 0 with a line.
  static uint32_t tileSize(int32_t quality);
  // The scaled tile o = tile x height / 720.
  static float scaledTile(int32_t quality, uint32_t height);

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The velocity, tile, neighbour and gather passes; the gather into `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // A new quality re-binds the neighbour pass to its tile target and the gather that quality draws
  // with to its neighbour target.
  void setQuality(zuDevice* device, int32_t quality);
  int32_t quality() const { return quality_; }
  // The map; the velocity pass is built with the first one.
  void setVelocityMap(zuDevice* device, zuRenderBuffer* map);
  zuRenderBuffer* velocityMap() const { return velocityMap_; }
  void setPrevDepth(zuTexture* texture) { prevDepth_ = texture; }
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  // Records 22, 31, 37 and 38 of the post-effect block (nothing without a velocity map); the screen
  // W x H inside a reserve of RW x RH.
  void writeGlobalValues(uint8_t* block, int32_t sampleCount, bool frontBlur, bool historyInvalid, uint32_t width,
                         uint32_t height, uint32_t reserveWidth, uint32_t reserveHeight) const;

  zuPipeline* gatherPipeline(int32_t index) const { return gatherPipelines_[index].get(); }

private:
  zuRenderBuffer* tileTarget_(int32_t kind, int32_t quality) const;
  void buildVelocityPipeline_(zuDevice* device);

  zuRenderBuffer* velocityMap_ = nullptr;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> velocityPipeline_;
  zuDeviceObjectOwner<zuPipeline> velocityTileMaxPipeline_;
  zuDeviceObjectOwner<zuPipeline> velocityNeighborMaxPipeline_;
  zuDeviceObjectOwner<zuPipeline> gatherPipelines_[2];   // [0] bilinear (quality 0), [1] point
  zuGrab<zuTexture> prevDepth_;
  zuBuffer* drawParameter_ = nullptr;
  int32_t quality_ = 0;
};
