#pragma once

// Small vector maths on three components, one copy for the engine's sources instead of one per
// file: the operators of zuVector3, and the dot product, cross product and length of any vector
// type with x, y and z members (a further member such as w is left value-initialised by zuCross),
// and the same on three floats in a row (a float[3], or the first three of a float[4]).

#include <cmath>

#include "zu/foundation/vector.h"

inline zuVector3 operator+(zuVector3 a, zuVector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline zuVector3 operator-(zuVector3 a, zuVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline zuVector3 operator*(zuVector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

template <class V>
constexpr float zuDot(const V& a, const V& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class V>
constexpr V zuCross(const V& a, const V& b) {
  V r{};
  r.x = a.y * b.z - a.z * b.y;
  r.y = a.z * b.x - a.x * b.z;
  r.z = a.x * b.y - a.y * b.x;
  return r;
}

template <class V>
float zuLength(const V& a) {
  return std::sqrt(zuDot(a, a));
}

// `a` scaled by the reciprocal of its length; `a` itself when its length is zero (or not a number).
inline zuVector3 zuNormalized(zuVector3 a) {
  const float l = zuLength(a);
  return l > 0.0f ? a * (1.0f / l) : a;
}

inline float zuDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void zuCross3(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

inline float zuLength3(const float* v) { return std::sqrt(zuDot3(v, v)); }
