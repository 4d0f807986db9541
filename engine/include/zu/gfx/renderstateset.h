#pragma once

// The rendering pass's catalogue of common fixed-function states: eight blend pairs (a variant whose
// first target's settings apply to all eight targets, and one with eight target entries), two sets
// of five depth-stencil states (one writing the stencil reference, one without stencil), eight
// rasterizer states and eight samplers. Made once when the pass is set up and handed out by index,
// so no pipeline builder makes its own copies of the common states.
//
// Blend pairs: 0 opaque; 1 alpha blending (alpha: ZERO, INV_SRC_ALPHA); 2 additive weighted by the
// source alpha; 3 additive; 4 the destination scaled by the source alpha plus the source; 5 no colour
// written; 6 opaque into target 0 only; 7 alpha blending of colour and alpha.
// Rasterizer states: 0 no culling, 1 front culled, 2 front culled without depth clip, 3 back culled,
// 4 wireframe back culled, 5-7 as 0, 1, 3 with a slope-scaled depth bias of 1.6.
// Samplers: 0 point wrap, 1 anisotropic wrap, 2 point wrap comparing LESS, 3 point clamp, 4 point
// mirror, 5 anisotropic clamp, 6 linear clamp comparing LESS_OR_EQUAL, 7 linear clamp.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/state.h"

class zuContext;
class zuDevice;

class zuRenderStateSet {
public:
  static constexpr int32_t kBlendPairCount = 8, kDepthStencilCount = 5, kRasterizerCount = 8, kSamplerCount = 8;

  zuRenderStateSet() = default;
  ~zuRenderStateSet();
  zuRenderStateSet(const zuRenderStateSet&) = delete;
  zuRenderStateSet& operator=(const zuRenderStateSet&) = delete;

  // Makes all 42 states; a state already held goes to the releaser when its replacement is stored.
  bool create(zuDevice* device);
  // Hands every state to the releaser: samplers, rasterizer states, depth-stencil states, blend pairs.
  bool release();

  // Entry 1 of the pair (eight target entries) when `perTarget`, else entry 0. Null, with an error
  // line, for an index outside 0-7.
  zuBlendState* getBlendState(int32_t index, bool perTarget) const;
  // From the stencil-writing set when `stencilWrite`, else from the set without stencil.
  zuDepthStencilState* getDepthStencilState(bool depthTest, bool depthWrite, bool stencilWrite) const;
  // Null for an index outside 0-7.
  zuRasterizerState* getRasterizerState(int32_t index) const;
  zuSampler* getSampler(int32_t index) const;

private:
  zuDeviceObjectOwner<zuBlendState> blendStates_[kBlendPairCount][2];
  zuDeviceObjectOwner<zuDepthStencilState> stencilWriteStates_[kDepthStencilCount];
  zuDeviceObjectOwner<zuDepthStencilState> depthStencilStates_[kDepthStencilCount];
  zuDeviceObjectOwner<zuRasterizerState> rasterizerStates_[kRasterizerCount];
  zuDeviceObjectOwner<zuSampler> samplers_[kSamplerCount];
};

// Records one scissor rectangle and the matching viewport on the context. The state set is not read;
// whole-target draws pass (0, 0, target width, target height, 0, 1).
void zuSetViewportAndScissor(const zuRenderStateSet* states, zuContext* context, int32_t x, int32_t y, uint32_t width,
                             uint32_t height, float minDepth, float maxDepth);
