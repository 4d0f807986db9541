#include "brisk/fw/util/rotation.h"

#include <cmath>

namespace brisk::fw::util {
namespace {

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Below this, 1 + from . to is rounding noise and the general formula divides by (almost) zero.
constexpr float kOppositeLimit = 1e-6f;

}  // namespace

Quaternion quaternionBetween(const Vector3& from, const Vector3& to) {
  const float dot = from.x * to.x + from.y * to.y + from.z * to.z;
  if (1.0f + dot <= kOppositeLimit) {
    // Any axis perpendicular to `from` gives a half turn onto `to`: cross `from` with the basis axis
    // it is least aligned with, so the product is never short.
    const float ax = std::fabs(from.x), ay = std::fabs(from.y), az = std::fabs(from.z);
    const Vector3 basis = ax <= ay && ax <= az ? Vector3{1, 0, 0} : ay <= az ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
    const Vector3 axis = cross(from, basis);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    return {axis.x / length, axis.y / length, axis.z / length, 0.0f};
  }
  const float s = std::sqrt(2.0f * (1.0f + dot));
  const Vector3 axis = cross(from, to);
  return {axis.x / s, axis.y / s, axis.z / s, s / 2.0f};
}

Transform transformFromRotation(const Quaternion& q, const Vector3& p) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {{
      {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0},
      {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0},
      {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0},
      {p.x, p.y, p.z, 1},
  }};
}

}  // namespace brisk::fw::util
