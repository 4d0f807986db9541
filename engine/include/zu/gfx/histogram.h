#pragma once

// The histogram overlay (task slot 21): counts the red, green, blue and luma of each pixel of the
// final picture into 256 bins on the GPU and draws the four distributions as vertical lines over the
// right quarter of the output, on grey panels through which the picture shows. Nothing is read back:
// the bins are cleared, counted and drawn in the frame's own commands.
//
// The count covers the whole output, the partial 16 x 16 groups at its right and bottom edges
// included (an output of 1920 x 1080 counts its 1080th row).

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuPipeline;

class zuHistogram final : public zuToolkitTask {
public:
  static constexpr uint32_t kBins = 256;
  static constexpr uint32_t kGroupSize = 16;
  static constexpr int32_t kClearShader = 3, kCountShader = 4;     // "clear_histogram", "calc_histogram"
  static constexpr int32_t kLineVertexShader = 4;                   // "histogram"
  static constexpr int32_t kLinePixelShader = 51, kPanelPixelShader = 76;   // "histogram", "copy"
  static constexpr int32_t kGrayTexture = 10, kDarkGrayTexture = 11, kPlaceholderTexture = 9;

  zuHistogram() = default;
  ~zuHistogram() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Clears and counts the bins over `destination`'s viewport size from the source, then draws the
  // panels and the lines into `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The bins: element b holds the pixels whose red, green, blue and luma fall in bin b (x to w).
  zuBuffer* histogramBuffer() const { return histogramBuffer_.get(); }
  // The groups of the last count in x and y.
  uint32_t lastGroupsX() const { return lastGroups_[0]; }
  uint32_t lastGroupsY() const { return lastGroups_[1]; }
  // The groups that count a width x height output: every pixel once, at most 65535 a direction.
  static uint32_t groupsFor(uint32_t size);

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> backgroundPipeline_, linePipeline_, clearPipeline_, countPipeline_;
  zuGrab<zuBuffer> histogramBuffer_;
  uint32_t lastGroups_[2] = {};
};
