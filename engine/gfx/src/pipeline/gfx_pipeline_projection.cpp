#include "zu/gfx/projection.h"

#include <cmath>

namespace {

float cotHalf(float fieldOfView) { return std::tan((3.14159265358979f - fieldOfView) * 0.5f); }

}  // namespace

void zuMakePerspective(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear, float zFar) {
  const float c = cotHalf(fieldOfView);
  zu::sg::zuMatrix& m = *out;
  m = zu::sg::zuMatrix{};
  m.at(0, 0) = c / aspect;
  m.at(1, 1) = c;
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
  m.at(2, 2) = 1.0f / (zNear - zFar);
  m.at(2, 3) = -1.0f;
  m.at(3, 2) = zNear / (zNear - zFar);
}

void zuMakePerspectiveScaledDepthUpright(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear,
                                         float zFar) {
  zuMakePerspectiveScaledDepth(out, fieldOfView, aspect, zNear, zFar);
  out->at(1, 1) = -out->at(1, 1);
}
