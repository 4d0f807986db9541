#pragma once

// The frame block every shader of the deferred pass reads at constant slot 0 (holder constant buffer 0,
// `frame_constants.hlsli`), 576 bytes, filled once per rendered frame. Matrices are stored transposed,
// so each 16-byte row of a matrix field holds one column of the row-vector matrix.

#include <cstddef>
#include <cstdint>

struct zuConstantBufferEvryFrame {
  float view_g[16];                 // V
  float projection_g[16];           // P
  float viewProjection_g[16];       // V x P
  float viewInverse_g[16];          // V^-1
  float prevViewProjection_g[16];   // the previous frame's V x P (the current one after a history reset)
  float eye_g[4];
  float lookAt_g[4];
  float lightDir_g[4];              // xyz toward the light, unit length; w the light word's bits
  float lightColor_g[4];            // colour and intensity
  float screenSize_g[4];            // width, height, 1 / width, 1 / height
  float screenReserveSize_g[4];     // the same for the reserve size
  float time_g[4];                  // frame seconds, seconds within the hour
  float qualitySwitch_g[4];         // ambient switch, specular switch, IBL reflection, IBL ambient
  float cameraParam_g[4];           // field of view, aspect, near, far
  float motionBlurParam_g[4];       // blur length, shutter fraction
  float cameraParamPreCalc_g[4];    // 1 / (far - near), tan(field of view / 2), 0, 1
  float prevViewInverse_g[16];      // the previous frame's V^-1 (the current one after a history reset)
  uint32_t deciamals_g[4];          // shadows on, the render counter
};
static_assert(sizeof(zuConstantBufferEvryFrame) == 576);
static_assert(offsetof(zuConstantBufferEvryFrame, view_g) == 0);
static_assert(offsetof(zuConstantBufferEvryFrame, projection_g) == 64);
static_assert(offsetof(zuConstantBufferEvryFrame, viewProjection_g) == 128);
static_assert(offsetof(zuConstantBufferEvryFrame, viewInverse_g) == 192);
static_assert(offsetof(zuConstantBufferEvryFrame, prevViewProjection_g) == 256);
static_assert(offsetof(zuConstantBufferEvryFrame, eye_g) == 320);
static_assert(offsetof(zuConstantBufferEvryFrame, lookAt_g) == 336);
static_assert(offsetof(zuConstantBufferEvryFrame, lightDir_g) == 352);
static_assert(offsetof(zuConstantBufferEvryFrame, lightColor_g) == 368);
static_assert(offsetof(zuConstantBufferEvryFrame, screenSize_g) == 384);
static_assert(offsetof(zuConstantBufferEvryFrame, screenReserveSize_g) == 400);
static_assert(offsetof(zuConstantBufferEvryFrame, time_g) == 416);
static_assert(offsetof(zuConstantBufferEvryFrame, qualitySwitch_g) == 432);
static_assert(offsetof(zuConstantBufferEvryFrame, cameraParam_g) == 448);
static_assert(offsetof(zuConstantBufferEvryFrame, motionBlurParam_g) == 464);
static_assert(offsetof(zuConstantBufferEvryFrame, cameraParamPreCalc_g) == 480);
static_assert(offsetof(zuConstantBufferEvryFrame, prevViewInverse_g) == 496);
static_assert(offsetof(zuConstantBufferEvryFrame, deciamals_g) == 560);

// The shadow block the cascade set-up fills (holder constant buffer 1): its size.
inline constexpr uint32_t kShadowBlockSize = 408;

// Engine ticks: 60000 a second. The frame block's time runs within the hour, so that float seconds
// keep their precision however long the game runs (the value jumps back to 0 once an hour).
inline constexpr int64_t kTicksPerSecond = 60000;
inline constexpr int64_t kShaderTimePeriodTicks = 3600 * kTicksPerSecond;
