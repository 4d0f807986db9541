/*
 * Builds the camera's perspective and orthographic view-projections, which share one fixed view
 * and the camera's roll, and passes rotation shifts from a background into the camera's placement.
 * A shift is first only requested; it counts as applied once adjustPlacement has added it to the
 * rotation, and the background compares the two before asking again. The matrices contain neither
 * position nor rotation, which users of the camera read separately.
 */
#include "game/scene/objects/adv_camera.h"

#include <bit>
#include <cmath>

#include "game/scene/adv_object_support.h"

namespace brisk::game {

namespace {

constexpr float kVerticalFov = 0.7853982f;  // 45 degrees
constexpr float kNearPlane = 0.01f;
constexpr float kFarPlane = 100000.0f;
// Converts to radians and halves the angle in one step, so 90 degrees becomes about 0.785, whose
// tangent is 1.
constexpr float kHalfDegreeToRadians = 0.008726646f;

AdvVec3 cross(const AdvVec3& a, const AdvVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const AdvVec3& a, const AdvVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

AdvVec3 normalize(const AdvVec3& v) {
  const float length = std::sqrt(dot(v, v));
  // A zero vector is returned unchanged instead of being divided by zero.
  return length > 0.0f ? vec3Scale(v, 1.0f / length) : v;
}

// A new AdvMat4 starts as the identity, so its diagonal has to be cleared. A one left in m[3][3]
// would spoil the perspective divide.
AdvMat4 zeroMatrix() {
  AdvMat4 out;
  out.m[0][0] = out.m[1][1] = out.m[2][2] = out.m[3][3] = 0.0f;
  return out;
}

// The camera's fixed view: from (0, 0, 1) towards the origin, y up.
AdvMat4 cameraView() { return lookAtMatrix({0.0f, 0.0f, 1.0f}, {}, {0.0f, 1.0f, 0.0f}); }

}  // namespace

// The up vector must not be parallel to the viewing direction: their cross product would be zero
// and the matrix would collapse. The first index is the column, so m[3] holds the translation. For
// an eye at (0, 0, 1) looking at the origin, the axes stay unchanged and z moves by -1.
AdvMat4 lookAtMatrix(const AdvVec3& eye, const AdvVec3& target, const AdvVec3& up) {
  const AdvVec3 f = normalize(vec3Sub(target, eye));
  const AdvVec3 s = normalize(cross(f, up));
  const AdvVec3 u = cross(s, f);
  AdvMat4 out;
  out.m[0][0] = s.x, out.m[0][1] = u.x, out.m[0][2] = -f.x;
  out.m[1][0] = s.y, out.m[1][1] = u.y, out.m[1][2] = -f.y;
  out.m[2][0] = s.z, out.m[2][1] = u.z, out.m[2][2] = -f.z;
  out.m[3][0] = -dot(s, eye), out.m[3][1] = -dot(u, eye), out.m[3][2] = dot(f, eye);
  return out;
}

// Maps the box to -1 to 1 on each axis: with left -512 and right 512, x 512 becomes 1. Opposite
// sides must differ, or the divisions fail.
AdvMat4 orthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
  AdvMat4 out;
  out.m[0][0] = 2.0f / (right - left);
  out.m[1][1] = 2.0f / (top - bottom);
  out.m[2][2] = -2.0f / (farPlane - nearPlane);
  out.m[3][0] = -(right + left) / (right - left);
  out.m[3][1] = -(top + bottom) / (top - bottom);
  out.m[3][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  return out;
}

AdvMat4 perspectiveMatrix(float verticalFovRadians, float width, float height, float nearPlane, float farPlane) {
  // The cotangent of half the angle, about 2.414 for 45 degrees. The horizontal scale follows from
  // the aspect, about 1.415 at 1024 by 600.
  const float c = std::cos(verticalFovRadians / 2.0f) / std::sin(verticalFovRadians / 2.0f);
  AdvMat4 out = zeroMatrix();
  out.m[0][0] = c * height / width;
  out.m[1][1] = c;
  out.m[2][2] = (nearPlane + farPlane) / (nearPlane - farPlane);
  // Puts -z into w, so the later divide shrinks things by their distance.
  out.m[2][3] = -1.0f;
  out.m[3][2] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
  return out;
}

AdvCamera::AdvCamera() { setViewSize(1024.0f, 600.0f); }

AdvCamera& AdvCamera::operator=(const AdvCamera& other) {
  copyBase(other);
  exposure_ = other.exposure_;
  distance_ = other.distance_;
  perspective_ = other.perspective_;
  orthographic_ = other.orthographic_;
  viewWidth_ = other.viewWidth_;
  viewHeight_ = other.viewHeight_;
  appliedShift_ = other.appliedShift_;
  requestedShift_ = other.requestedShift_;
  sizedBuild_.reset();  // the other's matrices, made with its roll
  return *this;
}

void AdvCamera::buildViewProjections(const AdvMat4& projection, float width, float height) {
  const AdvMat4 view = cameraView();
  // The depth range reaches equally far on both sides, so depth does not clip a flat picture on
  // either side of the view's origin.
  const AdvMat4 ortho = orthoMatrix(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, -kFarPlane, kFarPlane);
  perspective_ = mat4Multiply(projection, view);
  orthographic_ = mat4Multiply(ortho, view);
  if (roll_ != 0.0f) {
    perspective_ = rotateMatrix(perspective_, roll_, {0.0f, 0.0f, 1.0f});
    orthographic_ = rotateMatrix(orthographic_, roll_, {0.0f, 0.0f, 1.0f});
  }
}

void AdvCamera::setViewSize(float width, float height) {
  // Called every frame with the same size: the matrices are rebuilt only when what they are made of
  // (the size and the roll, to the bit) changed since they were built for a size.
  const SizedBuild build{std::bit_cast<uint32_t>(width), std::bit_cast<uint32_t>(height), std::bit_cast<uint32_t>(roll_)};
  // Comparing bits also lets a NaN match itself, so it would not force a rebuild every frame. An
  // empty record matches nothing.
  if (sizedBuild_ == build) return;
  buildViewProjections(perspectiveMatrix(kVerticalFov, width, height, kNearPlane, kFarPlane), width, height);
  viewWidth_ = width;
  viewHeight_ = height;
  sizedBuild_ = build;
}

// Takes the horizontal angle: 90 degrees at 1024 by 600 gives 1 across and about 1.707 down. It
// needs a view size, and its result lasts only until the next setViewSize, which finds the record
// cleared and builds the fixed 45-degree perspective again.
void AdvCamera::setFieldOfView(float horizontalDegrees) {
  if (viewWidth_ == 0.0f || viewHeight_ == 0.0f) return;
  const float t = std::tan(horizontalDegrees * kHalfDegreeToRadians);
  AdvMat4 projection = zeroMatrix();
  projection.m[0][0] = 1.0f / t;
  projection.m[1][1] = viewWidth_ / (t * viewHeight_);
  // The depth terms of the focal perspective: near plane 0.01, far plane 100000.
  projection.m[2][2] = -1.0000002f;
  projection.m[2][3] = -1.0f;
  projection.m[3][2] = -0.02f;
  buildViewProjections(projection, viewWidth_, viewHeight_);
  sizedBuild_.reset();
}

// Replaces the request rather than adding to it, and takes effect only when adjustPlacement runs.
void AdvCamera::setShift(float x, float y) {
  requestedShift_ = {x, y};
  dirty_ = true;
}

void AdvCamera::resetShift() {
  // Clearing both keeps them equal, so a background may request a new correction at once.
  requestedShift_ = {};
  appliedShift_ = {};
  dirty_ = true;
}

void AdvCamera::adjustPlacement(AdvVec3& /*position*/, AdvVec3& rotation, AdvVec3& /*scale*/) {
  rotation.x += requestedShift_.x;
  rotation.y += requestedShift_.y;
  // Recorded only here, where the rotation really receives the shift.
  appliedShift_ = requestedShift_;
}

bool AdvCamera::propertyHook(AdvVec3& value, const std::string& channelName, const AdvVec3& base, int32_t mode) {
  if (channelName.find("rot") == std::string::npos) return false;
  // Returning true ends the evaluation in the animation player, so the base must be added here. In
  // mode 0 a value of (5, 2, 0) over a base of (10, 0, 0) gives (5, 2, 0), because the pitch is
  // negated first; in another mode it gives (-5, 2, 0).
  value.x = -value.x;
  if (mode == 0) value = vec3Add(value, base);
  return true;
}

}  // namespace brisk::game
