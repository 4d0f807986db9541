#pragma once

namespace brisk::fw::world::scene {

// Scene vectors are four floats (x, y, z, w): points have w = 1, directions w = 0. A transform is four
// rows (right, up, forward, position) and a point is transformed as a row vector:
// v' = v.x * row0 + v.y * row1 + v.z * row2 + v.w * row3.
struct Matrix4 {
  float m[4][4];
  static Matrix4 identity();
};

// a x b over x, y, z (w 0).
void cross3(const float a[4], const float b[4], float out[4]);
float dot3(const float a[4], const float b[4]);
float length3(const float v[4]);
// v / |v| over x, y, z (w 0); a zero vector stays zero.
void normalize3(const float v[4], float out[4]);
// out = v * m, all four components.
void transformRow(const float v[4], const Matrix4& m, float out[4]);

// The look-at view matrix of the right-handed convention, laid out for row vectors: f = normalise(target
// - eye), s = normalise(f x up), v = s x f; rows (s.x, v.x, -f.x, 0), (s.y, v.y, -f.y, 0),
// (s.z, v.z, -f.z, 0), (-s.eye, -v.eye, f.eye, 1).
Matrix4 lookAtMatrix(const float eye[4], const float target[4], const float up[4]);
// The rotation by `angle` radians about the unit `axis` (right-hand rule) for row vectors:
// v * M = v cos(angle) + (axis x v) sin(angle) + axis (axis . v)(1 - cos(angle)).
Matrix4 rotationAboutAxis(const float axis[4], float angle);
// Each row of b transformed by a: the product b * a in the row-vector convention.
Matrix4 multiplyMatrix(const Matrix4& a, const Matrix4& b);

}  // namespace brisk::fw::world::scene
