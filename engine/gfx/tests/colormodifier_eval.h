#pragma once

// The colour modifiers' rules as a reader of them writes them, for the rows that check the programs
// and the stored values against them: one colour-correction step and one graded channel.

#include <algorithm>
#include <cmath>

#include "zu/gfx/colorcorrector.h"

namespace gfx::testing {

inline float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// One correction of the colour x with range k of the block: the hue matrix, the brightest channel
// restored, saturation about the luminance, brightness.
inline void correctColor(const float x[4], const zuConstantBufferColorCorrect& b, int k, float h[4]) {
  const float* m = b.huematrix[k];
  const float brightest = std::max({x[0], x[1], x[2]});
  for (int r = 0; r < 3; ++r) h[r] = x[0] * m[4 * r] + x[1] * m[4 * r + 1] + x[2] * m[4 * r + 2] + x[3] * m[4 * r + 3];
  h[3] = clamp01(x[0] * m[12] + x[1] * m[13] + x[2] * m[14] + x[3] * m[15]);
  const float hb = std::max({h[0], h[1], h[2]});
  for (int r = 0; r < 3; ++r) h[r] = clamp01(h[r] + (brightest - hb));
  const float luminance = 0.299f * h[0] + 0.587f * h[1] + 0.114f * h[2];
  for (int i = 0; i < 4; ++i) h[i] = h[i] + (h[i] - luminance) * b.param[k][0];
  for (int r = 0; r < 3; ++r) h[r] += b.param[k][1];
}

// One channel graded with a range's stored values: p0 white point, black point, lift, gain; p1
// offset, gamma.
inline float gradeChannel(float v, const float p0[4], const float p1[4]) {
  v = ((v / p0[0]) - p0[1]) / (1.0f - p0[1]);
  v = v * (1.0f - p0[2]) + p0[2];
  v = v * p0[3] + p1[0];
  const float s = v == 0.0f ? 1.0f : (v > 0.0f ? 1.0f : -1.0f);
  return s * std::pow(std::fabs(v), 1.0f / p1[1]);
}

}  // namespace gfx::testing
