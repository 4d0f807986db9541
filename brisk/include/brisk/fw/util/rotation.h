#pragma once

namespace brisk::fw::util {

struct Vector3 {
  float x, y, z;
};

// x, y, z and the scalar part w.
struct Quaternion {
  float x, y, z, w;
};

// Row-major, for row vectors (p' = p * M): rows 0-2 are the images of the x, y and z axes, row 3
// the translation.
struct Transform {
  float m[4][4];
};

// The shortest-arc rotation taking unit vector `from` onto unit vector `to`. For opposite
// directions it is the half turn about an axis perpendicular to `from`.
Quaternion quaternionBetween(const Vector3& from, const Vector3& to);

// The transform that rotates by the unit quaternion and then moves to the position.
Transform transformFromRotation(const Quaternion& rotation, const Vector3& position);

}  // namespace brisk::fw::util
