/*
 * Supplies the vector and matrix arithmetic the scene code builds on. Vectors are rows multiplied
 * from the left, v * M, so a matrix holds its translation in row 3. The functions ending in 3
 * compute with the first three components alone.
 */
#include "brisk/fw/world/scene/scenemath.h"

#include <cmath>

namespace brisk::fw::world::scene {

Matrix4 Matrix4::identity() {
  Matrix4 out{};
  for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
  return out;
}

// The result is gathered in locals first, so out may be the same array as a or b.
void cross3(const float a[4], const float b[4], float out[4]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = 0.0f;
}

float dot3(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float length3(const float v[4]) { return std::sqrt(dot3(v, v)); }

void normalize3(const float v[4], float out[4]) {
  const float length = length3(v);
  // A zero vector stays zero instead of dividing by zero, so callers can test the result's length.
  const float scale = length > 0.0f ? 1.0f / length : 0.0f;
  out[0] = v[0] * scale;
  out[1] = v[1] * scale;
  out[2] = v[2] * scale;
  out[3] = 0.0f;
}

void transformRow(const float v[4], const Matrix4& m, float out[4]) {
  // The temporary lets out alias v, which callers use to turn a row in place.
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
  for (int j = 0; j < 4; ++j) out[j] = r[j];
}

// Builds a view matrix that looks along -z. With the eye at (0, 0, 5), the target at the origin
// and up (0, 1, 0), the eye maps to the origin and the target to (0, 0, -5).
Matrix4 lookAtMatrix(const float eye[4], const float target[4], const float up[4]) {
  const float difference[4] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2], 0.0f};
  float f[4], s[4], v[4];
  normalize3(difference, f);
  cross3(f, up, s);
  normalize3(s, s);
  cross3(s, f, v);
  Matrix4 out{};
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = s[i];
    out.m[i][1] = v[i];
    out.m[i][2] = -f[i];
  }
  out.m[3][0] = -dot3(s, eye);
  out.m[3][1] = -dot3(v, eye);
  out.m[3][2] = dot3(f, eye);
  out.m[3][3] = 1.0f;
  return out;
}

// The axis must have unit length and the angle is in radians. About (0, 1, 0), pi/2 takes (0, 0,
// 1) to (1, 0, 0).
Matrix4 rotationAboutAxis(const float axis[4], float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = axis[0], y = axis[1], z = axis[2];
  // Row i holds what component i of v contributes to each component of v * M.
  Matrix4 out{};
  out.m[0][0] = c + x * x * t;
  out.m[0][1] = x * y * t + z * s;
  out.m[0][2] = x * z * t - y * s;
  out.m[1][0] = y * x * t - z * s;
  out.m[1][1] = c + y * y * t;
  out.m[1][2] = y * z * t + x * s;
  out.m[2][0] = z * x * t + y * s;
  out.m[2][1] = z * y * t - x * s;
  out.m[2][2] = c + z * z * t;
  out.m[3][3] = 1.0f;
  return out;
}

// Computes b * a, so for a row vector b applies first and a second. Swapping the arguments changes
// the result.
Matrix4 multiplyMatrix(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int i = 0; i < 4; ++i) transformRow(b.m[i], a, out.m[i]);
  return out;
}

}  // namespace brisk::fw::world::scene
