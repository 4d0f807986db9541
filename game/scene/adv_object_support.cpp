/*
 * Supplies two pieces of scene mathematics: the value of a cubic timing curve at a given input,
 * and a matrix turned about an axis. The curve gives x and y through a shared parameter, so the
 * search walks fixed parameter steps until two neighbouring samples enclose the wanted x, then
 * blends their y values. Neither function keeps state.
 */
#include "game/scene/adv_object_support.h"

#include <cmath>

namespace brisk::game {

namespace {

constexpr int kSegmentSamples = 40;
constexpr float kSegmentStep = 0.025f;

float cubic(float a, float b, float c, float d, float t) {
  const float s = 1.0f - t;
  return s * s * s * a + 3.0f * s * s * t * b + 3.0f * s * t * t * c + t * t * t * d;
}

}  // namespace

float evaluateBezierSegment(const AdvVec2& p0, const AdvVec2& p1, const AdvVec2& p2, const AdvVec2& p3, float x) {
  float previous = p0.x;
  for (int i = 0; i < kSegmentSamples; ++i) {
    const float t0 = static_cast<float>(i) * kSegmentStep;
    const float t1 = static_cast<float>(i + 1) * kSegmentStep;
    const float sample = cubic(p0.x, p1.x, p2.x, p3.x, t1);
    if (x < previous) {
      // Only the first step can tell that x lies before the curve; at a later step the curve has
      // turned back in x, and the search goes on.
      if (i == 0) return p0.y;
    } else if (x <= sample) {
      const float y0 = cubic(p0.y, p1.y, p2.y, p3.y, t0);
      // Two samples at one x bracket only that x: the earlier sample's y stands for it.
      if (sample == previous) return y0;
      const float s = (x - previous) / (sample - previous);
      return cubic(p0.y, p1.y, p2.y, p3.y, t1) * s + y0 * (1.0f - s);
    } else if (x > sample && i == kSegmentSamples - 1) {
      return p3.y;
    }
    previous = sample;
  }
  return 0.0f;
}

AdvMat4 rotateMatrix(const AdvMat4& m, float angle, const AdvVec3& axis) {
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (!(length > 0.0f)) return m;
  const float a = axis.x / length, b = axis.y / length, c = axis.z / length;
  const float cosine = std::cos(angle), sine = std::sin(angle), t = 1.0f - cosine;
  const float r[3][3] = {{t * a * a + cosine, t * a * b + sine * c, t * a * c - sine * b},
                         {t * a * b - sine * c, t * b * b + cosine, t * b * c + sine * a},
                         {t * a * c + sine * b, t * b * c - sine * a, t * c * c + cosine}};
  AdvMat4 out = m;
  for (int k = 0; k < 3; ++k) {
    // Rows of m are mixed: 90 degrees about z makes row 0 of the result m's row 1. Row 3 stays as
    // copied.
    for (int j = 0; j < 4; ++j) out.m[k][j] = m.m[0][j] * r[k][0] + m.m[1][j] * r[k][1] + m.m[2][j] * r[k][2];
  }
  return out;
}

}  // namespace brisk::game
