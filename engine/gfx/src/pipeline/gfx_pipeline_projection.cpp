/*
 * Builds right-handed perspective and view matrices for row vectors, with translation in row 3 and
 * the camera looking down negative z. Every function overwrites the whole output matrix. The
 * upright variant calls the scaled-depth one and flips its y scale back.
 */
#include "zu/gfx/projection.h"

#include <cmath>

namespace {

// The tangent of the complementary angle equals the cotangent of the half angle: a right angle, in
// radians, gives tan(pi/4) = 1.
float cotHalf(float fieldOfView) { return std::tan((3.14159265358979f - fieldOfView) * 0.5f); }

}  // namespace

void zuMakePerspective(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear, float zFar) {
  const float c = cotHalf(fieldOfView);
  zu::sg::zuMatrix& m = *out;
  m = zu::sg::zuMatrix{};
  m.at(0, 0) = c / aspect;
  m.at(1, 1) = c;
  // After the divide by w = -z, z = -zNear lands on 0 and z = -zFar on 1, so the two planes must
  // differ.
  m.at(2, 2) = zFar / (zNear - zFar);
  m.at(2, 3) = -1.0f;
  m.at(3, 2) = zNear * zFar / (zNear - zFar);
}

void zuMakePerspectiveScaledDepth(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear, float zFar) {
  const float c = cotHalf(fieldOfView);
  zu::sg::zuMatrix& m = *out;
  m = zu::sg::zuMatrix{};
  m.at(0, 0) = c / aspect;
  m.at(1, 1) = -c;
  // Depth is already linear before the divide by w: with planes 1 and 101, z = -51 gives (-51 + 1)
  // / -100 = 0.5.
  m.at(2, 2) = 1.0f / (zNear - zFar);
  m.at(2, 3) = -1.0f;
  m.at(3, 2) = zNear / (zNear - zFar);
}

void zuMakePerspectiveScaledDepthUpright(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear,
                                         float zFar) {
  zuMakePerspectiveScaledDepth(out, fieldOfView, aspect, zNear, zFar);
  out->at(1, 1) = -out->at(1, 1);
}

void zuMakeLookAt(zu::sg::zuMatrix* out, const float eye[3], const float aim[3], const float up[3]) {
  const auto normalized = [](float x, float y, float z, float v[3]) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector stays zero instead of turning into NaN, for instance the cross product when up
    // is parallel to the view direction.
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    v[0] = x * scale, v[1] = y * scale, v[2] = z * scale;
  };
  float f[3], s[3];
  normalized(aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2], f);
  normalized(f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0], s);
  const float t[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  zu::sg::zuMatrix& m = *out;
  m = zu::sg::zuMatrix::identity();
  for (int r = 0; r < 3; ++r) m.at(r, 0) = s[r], m.at(r, 1) = t[r], m.at(r, 2) = -f[r];
  m.at(3, 0) = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  m.at(3, 1) = -(t[0] * eye[0] + t[1] * eye[1] + t[2] * eye[2]);
  m.at(3, 2) = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
}
