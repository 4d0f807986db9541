/*
 * Scene maths as free functions that return new values and leave their arguments alone, so no
 * state is shared between calls. The combined transforms multiply a translation with an Euler
 * rotation, then scale the rows of the product. A curve segment goes from four control points
 * through the Bernstein sum down to factorials and powers. The one side effect is the log line for
 * a missing current point.
 */
#include "game/scene/draw/adv_geometry.h"

#include <cmath>

#include "game/player/adv_player.h"

namespace brisk::game {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

AdvMat4 zeroMatrix() {
  AdvMat4 out;
  for (auto& row : out.m) {
    for (float& value : row) value = 0.0f;
  }
  return out;
}

float powerOf(float base, int exponent) {
  return exponent == 2 ? base * base : std::pow(base, static_cast<float>(exponent));
}

}  // namespace

AdvVec3 vec3Make(float x, float y, float z) { return {x, y, z}; }
AdvVec3 vec3Copy(const AdvVec3& v) { return v; }
AdvVec3 vec3Add(const AdvVec3& a, const AdvVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
AdvVec3 vec3Sub(const AdvVec3& a, const AdvVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
AdvVec3 vec3Scale(const AdvVec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
AdvVec3 vec3Negate(const AdvVec3& v) { return {-v.x, -v.y, -v.z}; }

// Row i of the result is row i of b carried through a, so the later transform is the first
// argument: mat4Multiply(T, R) rotates, then translates.
AdvMat4 mat4Multiply(const AdvMat4& a, const AdvMat4& b) {
  AdvMat4 out = zeroMatrix();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += b.m[i][k] * a.m[k][j];
      out.m[i][j] = sum;
    }
  }
  return out;
}

AdvVec4 mat4TransformVec4(const AdvMat4& m, const AdvVec4& v) {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float out[4] = {};
  for (int j = 0; j < 4; ++j) {
    for (int row = 0; row < 4; ++row) out[j] += in[row] * m.m[row][j];
  }
  return {out[0], out[1], out[2], out[3]};
}

// Row 3 stays as it is, so a translation already in m is not scaled.
AdvMat4 mat4Scale(const AdvMat4& m, const AdvVec3& s) {
  AdvMat4 out = m;
  const float factors[3] = {s.x, s.y, s.z};
  for (int row = 0; row < 3; ++row) {
    for (float& value : out.m[row]) value *= factors[row];
  }
  return out;
}

// The shift is carried through m's upper rows: where m doubles x, a t.x of 3 moves the point by 6.
AdvMat4 mat4Translate(const AdvMat4& m, const AdvVec3& t) {
  AdvMat4 out = m;
  for (int j = 0; j < 4; ++j) out.m[3][j] = m.m[3][j] + t.x * m.m[0][j] + t.y * m.m[1][j] + t.z * m.m[2][j];
  return out;
}

// The product Rz x Ry x Rx written out; row 3 and column 3 keep the identity's values. Angles (0,
// 0, 90) turn (1, 0, 0) into (0, 1, 0).
AdvMat4 mat4EulerDegrees(const AdvVec3& angles) {
  const float x = angles.x * kDegreesToRadians;
  const float y = angles.y * kDegreesToRadians;
  const float z = angles.z * kDegreesToRadians;
  const float sx = std::sin(x), cx = std::cos(x);
  const float sy = std::sin(y), cy = std::cos(y);
  const float sz = std::sin(z), cz = std::cos(z);
  AdvMat4 out;
  out.m[0][0] = cz * cy;
  out.m[0][1] = sz * cx + cz * sy * sx;
  out.m[0][2] = sz * sx - cz * sy * cx;
  out.m[1][0] = -sz * cy;
  out.m[1][1] = cz * cx - sz * sy * sx;
  out.m[1][2] = sz * sy * cx + cz * sx;
  out.m[2][0] = sy;
  out.m[2][1] = -cy * sx;
  out.m[2][2] = cy * cx;
  return out;
}

AdvMat4 mat4FromScaleRotateTranslate(const AdvVec3& scale, const AdvVec3& angles, const AdvVec3& translation) {
  const AdvMat4 rotated = mat4Multiply(mat4Translate(AdvMat4{}, translation), mat4EulerDegrees(angles));
  return mat4Scale(rotated, scale);
}

AdvMat4 mat4FromScaleTranslateRotate(const AdvVec3& scale, const AdvVec3& angles, const AdvVec3& translation) {
  const AdvMat4 translated = mat4Multiply(mat4EulerDegrees(angles), mat4Translate(AdvMat4{}, translation));
  return mat4Scale(translated, scale);
}

// The view looks down -z and w becomes -z, which needs m[3][3] at 0 instead of the default 1. A
// point at z = -focal, x = width / 2 gets x = w = focal and lands on the edge at 1. Width and
// height must not be 0.
AdvMat4 mat4PerspectiveFocal(float focal, float width, float height) {
  AdvMat4 out = zeroMatrix();
  out.m[0][0] = 2.0f * focal / width;
  out.m[1][1] = 2.0f * focal / height;
  out.m[2][2] = -1.0000002f;
  out.m[2][3] = -1.0f;
  out.m[3][2] = -0.02f;
  return out;
}

// (0, 16384, 0) becomes 90 degrees about x. Nothing wraps: a full turn gives 360, not 0.
AdvVec3 angle65536ToDegrees(const AdvVec3& v) {
  return {v.y * 360.0f / 65536.0f, -v.x * 360.0f / 65536.0f, -v.z * 360.0f / 65536.0f};
}

AdvVec3 angle4096ToDegrees(const AdvVec3& v) {
  return {v.y * 360.0f / 4096.0f, -v.x * 360.0f / 4096.0f, -v.z * 360.0f / 4096.0f};
}

AdvVec3 degreesToAngle65536(const AdvVec3& v) {
  return {-v.y * 65536.0f / 360.0f, v.x * 65536.0f / 360.0f, -v.z * 65536.0f / 360.0f};
}

AdvVec3 degreesToAngle4096(const AdvVec3& v) {
  return {-v.y * 4096.0f / 360.0f, v.x * 4096.0f / 360.0f, -v.z * 4096.0f / 360.0f};
}

float factorial(int n) {
  float result = 1.0f;
  // Eight factors at a time keeps the chain of roundings short for the larger degrees.
  for (; n > 7; n -= 8) {
    float block = 1.0f;
    for (int k = 0; k < 8; ++k) block *= static_cast<float>(n - k);
    result *= block;
  }
  for (; n > 0; --n) result *= static_cast<float>(n);
  return result;
}

// Expects i in 0..n. std::pow(0, 0) is 1, so at t = 0 the first point has weight 1, and at t = 1
// the last.
float bernstein(float t, int n, int i) {
  const float binomial = factorial(n) / (factorial(n - i) * factorial(i));
  return binomial * powerOf(t, i) * powerOf(1.0f - t, n - i);
}

AdvVec3 bezierPoint(std::span<const AdvVec3> points, float t) {
  AdvVec3 sum;
  const int n = static_cast<int>(points.size()) - 1;
  for (int i = 0; i <= n; ++i) sum = vec3Add(sum, vec3Scale(points[i], bernstein(t, n, i)));
  return sum;
}

AdvVec3 bezierSegment(const AdvVec3* previous, const AdvVec3* current, const AdvVec3& next, const AdvVec3* afterNext,
                      float tension, float t) {
  if (!current) {
    advLog(400, "ベジェ曲線を構成するためのノードが不足しています.");
    current = &next;
  }
  // These stay zero without the neighbour, which puts that handle on its own end point.
  AdvVec3 d0, d1, d2, d3;
  if (previous) {
    d1 = vec3Sub(next, *current);
    d0 = vec3Sub(*current, *previous);
  }
  if (afterNext) {
    d3 = vec3Sub(*afterNext, next);
    d2 = vec3Sub(next, *current);
  }
  // d0 + d1 is next - previous and d2 + d3 is afterNext - current, so adjoining segments with
  // equal tension share a tangent. For x of 0, 10, 20, 30 and tension 0.1 the handles are 12 and
  // 18.
  const AdvVec3 points[4] = {*current, vec3Add(*current, vec3Scale(vec3Add(d0, d1), tension)),
                             vec3Sub(next, vec3Scale(vec3Add(d2, d3), tension)), next};
  return bezierPoint(points, t);
}

}  // namespace brisk::game
