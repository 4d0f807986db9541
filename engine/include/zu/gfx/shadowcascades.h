#pragma once

// The sun's shadow cascades: the constant blocks the shadow-map, resolve and lighting shaders read, and
// the two free helpers of the cascade fitting (split distances and the box-to-clip crop). The pass's
// own part (fitting the cascades to the camera, the culling views, drawing the maps) lives with the
// deferred pass.
//
// Matrices are row-vector matrices (p x M); every matrix in a block is stored transposed.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/frameconstants.h"
#include "zu/sg/transformpiece.h"

// The shadow block at constant slot 4 of the resolve and lighting shaders (holder constant buffer 1).
// The shaders declare 416 bytes; the pass fills and uploads the first 408.
struct zuConstantBufferShadow {
  float shadow_viewProjection_g[16];       // the camera's view x projection
  float lightViewProjection_g[4][16];      // cascade k's view-projection
  float shadowSplitDistance_g[4];          // component k: the far split distance of cascade k
  float shadowBias_g[4];                   // component k: cascade k's depth bias
  float shadowMipLevel_g[4];               // component k: the moment map's level for cascade k
  float shadowParam_g[4];                  // moment minimum variance and bleed cut; slope bias scale and limit
  float shadowExpFactor_g[4];              // component k: cascade k's exponent
  uint32_t isSingleShadow_g;               // 1 with one cascade
  uint32_t debugCascadeView_g;             // 1 shows the cascade index in place of the shadow
};
static_assert(sizeof(zuConstantBufferShadow) == kShadowBlockSize);
static_assert(offsetof(zuConstantBufferShadow, lightViewProjection_g) == 64);
static_assert(offsetof(zuConstantBufferShadow, shadowSplitDistance_g) == 320);
static_assert(offsetof(zuConstantBufferShadow, shadowBias_g) == 336);
static_assert(offsetof(zuConstantBufferShadow, shadowMipLevel_g) == 352);
static_assert(offsetof(zuConstantBufferShadow, shadowParam_g) == 368);
static_assert(offsetof(zuConstantBufferShadow, shadowExpFactor_g) == 384);
static_assert(offsetof(zuConstantBufferShadow, isSingleShadow_g) == 400);
static_assert(offsetof(zuConstantBufferShadow, debugCascadeView_g) == 404);

// One cascade's draw block (slot 4 of the shadow-map programs), one constant buffer per cascade.
struct zuConstantBufferSingleShadow {
  float lightViewProjection_g[16];   // as in the shadow block's entry for the cascade
  float shadowBuferSize_g[4];        // map size, map size, 0, 0
  float shadowParam_g[4];            // 0, 0, exponent (or -1: plain moments), 1 (or -1: moments read)
};
static_assert(sizeof(zuConstantBufferSingleShadow) == 96);
static_assert(offsetof(zuConstantBufferSingleShadow, shadowBuferSize_g) == 64);
static_assert(offsetof(zuConstantBufferSingleShadow, shadowParam_g) == 80);

// A box by its minimum and maximum corner (four components each).
struct zuShadowBox {
  float min[4];
  float max[4];
};

// The split weight between logarithmic and uniform splits.
inline constexpr float kShadowSplitLambda = 0.75f;

// count + 1 distances from nearDistance to farDistance: s[i] = lambda N (F / N)^(i / count) +
// (1 - lambda) (N + (i / count)(F - N)) between the ends. With count below 2 only s[0] and s[count].
void zuComputeCascadeSplits(uint32_t count, float lambda, float nearDistance, float farDistance, float* splits);

// The crop of a box: x and y of the box onto -1 to 1, z onto 0 to 1. Written into `out` and returned.
zu::sg::zuMatrix& zuMakeCropMatrix(zu::sg::zuMatrix* out, const zuShadowBox& box);

// Whether a box has room in x, y and z (a cascade over a box without it is skipped).
bool zuShadowBoxHasExtent(const zuShadowBox& box);
