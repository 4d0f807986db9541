#pragma once

// The engine's matrix convention, worked out independently in double precision, for the rows of the
// pieces that move bones (joints, the animator): four rows of four, rows 0-2 the X, Y and Z axes and
// row 3 the translation; a point is a row vector multiplied on the left (p' = p x M), so A x B applies
// A first. An actor's space is 100 times its model's: a joint's world matrix is H x P with the axis
// rows times 100, and a world matrix written to a joint comes back to model space as W x inverse(P)
// with the axis rows times 0.01.
//
// The table's placements are actor matrices built as scale, then the rotation about X, Y and Z (in
// that order), then the translation. Engine results are compared within 1e-5 of the reference,
// relative to the reference's size where that exceeds 1.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zu/sg/transformpiece.h"

namespace amf::testing {

struct DMatrix {
  double m[16];
  double& at(int row, int col) { return m[row * 4 + col]; }
  double at(int row, int col) const { return m[row * 4 + col]; }

  static DMatrix identity() {
    DMatrix r{};
    for (int i = 0; i < 4; ++i) r.at(i, i) = 1.0;
    return r;
  }
};

inline constexpr double kWorldPerModel = 100.0;   // a joint's axis rows in the world
inline constexpr double kModelPerWorld = 0.01;    // and back, when a world matrix is written

inline DMatrix toDouble(const zu::sg::zuMatrix& f) {
  DMatrix d;
  for (int i = 0; i < 16; ++i) d.m[i] = f.m[i];
  return d;
}

inline zu::sg::zuMatrix toFloat(const DMatrix& d) {
  zu::sg::zuMatrix f;
  for (int i = 0; i < 16; ++i) f.m[i] = float(d.m[i]);
  return f;
}

// a x b: the row-vector product, a applied first.
inline DMatrix multiply(const DMatrix& a, const DMatrix& b) {
  DMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.at(i, j) += a.at(i, k) * b.at(k, j);
  return r;
}

// p x M for the point (x, y, z, 1).
inline void transformPoint(const double p[3], const DMatrix& m, double out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m.at(0, j) + p[1] * m.at(1, j) + p[2] * m.at(2, j) + m.at(3, j);
}

// The inverse of an affine matrix (fourth column 0, 0, 0, 1) by Gauss-Jordan elimination with pivot
// search over the upper 3 x 3 part; the translation row is brought back through it.
inline DMatrix affineInverse(const DMatrix& a) {
  double w[3][6] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) w[i][j] = a.at(i, j);
    w[i][3 + i] = 1.0;
  }
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
    for (int j = 0; j < 6; ++j) std::swap(w[c][j], w[pivot][j]);
    const double k = 1.0 / w[c][c];
    for (int j = 0; j < 6; ++j) w[c][j] *= k;
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = w[r][c];
      for (int j = 0; j < 6; ++j) w[r][j] -= f * w[c][j];
    }
  }
  DMatrix r = DMatrix::identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = w[i][3 + j];
  for (int j = 0; j < 3; ++j) r.at(3, j) = -(a.at(3, 0) * r.at(0, j) + a.at(3, 1) * r.at(1, j) + a.at(3, 2) * r.at(2, j));
  return r;
}

inline DMatrix scaleAxisRows(DMatrix m, double k) {
  for (int i = 0; i < 12; ++i) m.m[i] *= k;
  return m;
}

// The rotation by `angle` radians about axis 0 (X), 1 (Y) or 2 (Z), right-handed, as a row-vector
// matrix: the rotated axes are its rows.
inline DMatrix axisRotation(int axis, double angle) {
  DMatrix r = DMatrix::identity();
  const double c = std::cos(angle), s = std::sin(angle);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r.at(a, a) = c;
  r.at(a, b) = s;
  r.at(b, a) = -s;
  r.at(b, b) = c;
  return r;
}

// Scale, then the rotations about X, Y and Z, then the translation.
inline DMatrix placement(const double scale[3], const double euler[3], const double translate[3]) {
  DMatrix s = DMatrix::identity();
  for (int i = 0; i < 3; ++i) s.at(i, i) = scale[i];
  DMatrix m = multiply(multiply(multiply(s, axisRotation(0, euler[0])), axisRotation(1, euler[1])), axisRotation(2, euler[2]));
  for (int j = 0; j < 3; ++j) m.at(3, j) = translate[j];
  return m;
}

// A joint's world matrix for its model-space matrix h under the actor's matrix p.
inline DMatrix jointWorld(const DMatrix& h, const DMatrix& p) { return scaleAxisRows(multiply(h, p), kWorldPerModel); }
// The model-space matrix a world matrix w written to a joint under p gives.
inline DMatrix jointModelFromWorld(const DMatrix& w, const DMatrix& p) {
  return scaleAxisRows(multiply(w, affineInverse(p)), kModelPerWorld);
}

// The unit quaternion (x, y, z, w) of a rotation matrix's upper 3 x 3 part (rows normalised first),
// for rows that compare rotations up to the quaternion's sign.
inline void rotationQuaternion(const DMatrix& m, double q[4]) {
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    const double l = std::sqrt(m.at(i, 0) * m.at(i, 0) + m.at(i, 1) * m.at(i, 1) + m.at(i, 2) * m.at(i, 2));
    for (int j = 0; j < 3; ++j) r[i][j] = m.at(i, j) / l;
  }
  // Row vectors: r is the transpose of the column-vector rotation R.
  auto R = [&](int i, int j) { return r[j][i]; };
  const double trace = R(0, 0) + R(1, 1) + R(2, 2);
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q[3] = 0.25 * s;
    q[0] = (R(2, 1) - R(1, 2)) / s;
    q[1] = (R(0, 2) - R(2, 0)) / s;
    q[2] = (R(1, 0) - R(0, 1)) / s;
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    const double s = std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2)) * 2;
    q[3] = (R(2, 1) - R(1, 2)) / s;
    q[0] = 0.25 * s;
    q[1] = (R(0, 1) + R(1, 0)) / s;
    q[2] = (R(0, 2) + R(2, 0)) / s;
  } else if (R(1, 1) > R(2, 2)) {
    const double s = std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2)) * 2;
    q[3] = (R(0, 2) - R(2, 0)) / s;
    q[0] = (R(0, 1) + R(1, 0)) / s;
    q[1] = 0.25 * s;
    q[2] = (R(1, 2) + R(2, 1)) / s;
  } else {
    const double s = std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1)) * 2;
    q[3] = (R(1, 0) - R(0, 1)) / s;
    q[0] = (R(0, 2) + R(2, 0)) / s;
    q[1] = (R(1, 2) + R(2, 1)) / s;
    q[2] = 0.25 * s;
  }
}

inline bool nearValue(double got, double want, double tolerance) {
  return std::fabs(got - want) <= tolerance * std::fmax(1.0, std::fabs(want));
}

inline ::testing::AssertionResult matricesNear(const zu::sg::zuMatrix& got, const DMatrix& want, double tolerance = 1e-5) {
  for (int i = 0; i < 16; ++i) {
    if (!nearValue(got.m[i], want.m[i], tolerance)) {
      char text[160];
      std::snprintf(text, sizeof text, "element %d (row %d, column %d) is %.9g, the reference %.9g", i, i / 4, i % 4,
                    double(got.m[i]), want.m[i]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// Quaternions (x, y, z, w) equal up to sign.
inline ::testing::AssertionResult quaternionsNear(const float got[4], const double want[4], double tolerance = 1e-5) {
  for (double sign : {1.0, -1.0}) {
    bool all = true;
    for (int i = 0; i < 4; ++i) all = all && nearValue(got[i], sign * want[i], tolerance);
    if (all) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                                       << ") against (" << want[0] << ", " << want[1] << ", " << want[2] << ", "
                                       << want[3] << ") either sign";
}

// Actor placements the rows run under: plain, moved, turned, scaled unevenly, mirrored, and all of
// them at once.
struct ActorPlacement {
  const char* name;
  double scale[3];
  double euler[3];   // radians, about X, then Y, then Z
  double translate[3];

  DMatrix matrix() const { return placement(scale, euler, translate); }
};

inline const std::vector<ActorPlacement>& actorPlacements() {
  static const std::vector<ActorPlacement> table = {
      {"identity", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"translated", {1, 1, 1}, {0, 0, 0}, {3, -2, 5}},
      {"quarter turn about z", {1, 1, 1}, {0, 0, M_PI / 2}, {0, 0, 0}},
      {"turned about x, y and z", {1, 1, 1}, {0.3, -0.7, 1.1}, {-4, 1, 2}},
      {"uneven scale", {2, 0.5, 3}, {0, 0.4, 0}, {1, 1, 1}},
      {"mirrored", {-1, 1, 1}, {0.2, 0, 0}, {0, 2, 0}},
      {"everything", {0.25, 1.5, 0.8}, {-1.2, 0.5, 2.5}, {10, -7, 0.5}},
  };
  return table;
}

}  // namespace amf::testing
