#pragma once

// Anti-aliasing from the G-buffer's geometry (task slot 32): each pixel of an object whose draw
// record takes it (mask bit 0x400) is rebuilt from its 3 x 3 neighbours, weighed by how alike their
// normals (RT1) and depths (RT4) are, so colours do not bleed across surfaces. A debug variant shows
// the edges it finds. The pass writes its scale and depth scale into the global post-effect block
// (record 25 for the filter, 26 for the edge view) and sets the inputs before each render.

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuSRAA final : public zuToolkitTask {
public:
  // The holder's pixel shaders "sraa" and "sraaedge".
  static constexpr int32_t kPixelShader = 71, kEdgePixelShader = 72;
  // Records of the global post-effect block the two read: x scale, y depth scale.
  static constexpr int32_t kRecord = zuPostEffectPS::kSRAA, kEdgeRecord = zuPostEffectPS::kSRAAEdge;

  zuSRAA() = default;
  ~zuSRAA() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Filters the source into `destination`, or shows the edges while `showEdges_` is set. Without its
  // pipelines or the draw parameters it is a failed assertion and nothing is drawn.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The pass's per-frame draw-parameter buffer (borrowed).
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuBuffer* drawParameter() const { return drawParameter_; }
  void setShowEdges(bool show) { showEdges_ = show ? 1 : 0; }
  bool showEdges() const { return showEdges_ != 0; }
  zuPipeline* sraaPipeline() const { return sraaPipeline_.get(); }
  zuPipeline* sraaEdgePipeline() const { return sraaEdgePipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> sraaPipeline_;
  zuDeviceObjectOwner<zuPipeline> sraaEdgePipeline_;
  zuBuffer* drawParameter_ = nullptr;
  uint8_t showEdges_ = 0;
};
