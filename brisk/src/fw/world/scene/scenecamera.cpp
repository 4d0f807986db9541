/*
 * Holds a camera as eye, target and up vectors and derives the transform rows from them. Code that
 * moves the camera changes those vectors first and then calls rebuildBasis(), except
 * copyViewFrom(), which copies the finished matrix as well. The debug camera turns pointer and
 * wheel input into such moves: one pointer orbits the target, two pan, and the wheel shifts eye
 * and target forward. Its drag steps are differences from the last stored pointer position.
 */
#include "brisk/fw/world/scene/scenecamera.h"

#include <cmath>
#include <cstring>

namespace brisk::fw::world::scene {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kOrbitDegreesPerPixel = 0.6f;
constexpr float kPanPerPixel = 0.04f;
constexpr float kDollyPerStep = 0.15f;
// An orbit that would look closer to straight up or down than this is refused.
constexpr float kOrbitVerticalLimit = 0.99f;

}  // namespace

SceneCamera::SceneCamera(World* world) : SceneObject(world) {
  const float view[4] = {target_[0] - eye_[0], target_[1] - eye_[1], target_[2] - eye_[2], 0.0f};
  const float xAxis[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float direction[4];
  normalize3(view, direction);
  // The cross product with the x axis gives (0, z, -y) of the direction, so a view along +z gets
  // up (0, 1, 0). Its length is 1 only when the view has no x part.
  cross3(direction, xAxis, up_);
}

int SceneCamera::load() {
  setFov(60.0f);
  setFar(10000.0f);
  setNear(1.0f);
  return 1;
}

// Rows are right, up, forward and eye. Right is not normalized here, so it has unit length only if
// up_ is a unit vector perpendicular to the view. With eye and target at the same point, forward
// and right become zero.
void SceneCamera::rebuildBasis() {
  const float view[4] = {target_[0] - eye_[0], target_[1] - eye_[1], target_[2] - eye_[2], 0.0f};
  float forward[4];
  normalize3(view, forward);
  cross3(up_, forward, transform_[0]);
  std::memcpy(transform_[1], up_, sizeof up_);
  std::memcpy(transform_[2], forward, sizeof forward);
  std::memcpy(transform_[3], eye_, sizeof eye_);
}

void SceneCamera::setTransform(const float transform[16]) {
  const float view[4] = {target_[0] - eye_[0], target_[1] - eye_[1], target_[2] - eye_[2], 0.0f};
  // Measured before eye_ is overwritten, because a matrix carries no target distance. At distance
  // 5, a matrix with position (1, 2, 3) and forward (0, 0, 1) puts the target at (1, 2, 8).
  const float distance = length3(view);
  const float* row1 = transform + 4;
  const float* row2 = transform + 8;
  const float* row3 = transform + 12;
  for (int i = 0; i < 3; ++i) {
    eye_[i] = row3[i];
    up_[i] = row1[i];
    target_[i] = eye_[i] + distance * row2[i];
  }
  eye_[3] = 1.0f;
  up_[3] = 0.0f;
  target_[3] = 1.0f;
  rebuildBasis();
}

// The old up_ serves as a hint: right is built from it, then up is rebuilt perpendicular to both.
// If the new view is parallel to up_, right and up collapse to zero, so callers must keep away
// from that case.
void SceneCamera::setEyeKeepTarget(const float point[4]) {
  const float view[4] = {target_[0] - point[0], target_[1] - point[1], target_[2] - point[2], 0.0f};
  float forward[4], right[4];
  normalize3(view, forward);
  cross3(up_, forward, right);
  normalize3(right, right);
  cross3(forward, right, up_);
  normalize3(up_, up_);
  std::memcpy(eye_, point, sizeof eye_);
  eye_[3] = 1.0f;
  rebuildBasis();
}

void SceneCamera::copyViewFrom(const SceneCamera& other) {
  std::memcpy(eye_, other.getEye(), sizeof eye_);
  std::memcpy(target_, other.getTarget(), sizeof target_);
  std::memcpy(up_, other.getUp(), sizeof up_);
  near_ = other.getNear();
  far_ = other.getFar();
  fov_ = other.getFov();
  std::memcpy(transform_, other.getTransformPtr(), sizeof transform_);
}

void SceneDebugCamera::drag(const int xs[], const int ys[], int count) {
  if (count == 1) {
    // Converts pixels to radians: 100 pixels are 60 degrees, about 1.047.
    const float dx = (float(xs[0]) - lastDragX_) * kOrbitDegreesPerPixel * kDegreesToRadians;
    const float dy = (float(ys[0]) - lastDragY_) * kOrbitDegreesPerPixel * kDegreesToRadians;
    const float away[4] = {eye_[0] - target_[0], eye_[1] - target_[1], eye_[2] - target_[2], 0.0f};
    const float distance = length3(away);
    float v[4];
    normalize3(away, v);
    const Matrix4 yaw = rotationAboutAxis(transform_[1], dx);
    const Matrix4 pitch = rotationAboutAxis(transform_[0], dy);
    // One drag step turns about a single axis, the one with the larger movement; a tie goes to
    // pitch.
    transformRow(v, std::fabs(dx) > std::fabs(dy) ? yaw : pitch, v);
    normalize3(v, v);
    if (std::fabs(v[1]) < kOrbitVerticalLimit) {
      // Starting again from the vertical keeps roll from building up over many steps. The limit
      // check above keeps the view from becoming parallel to this vector.
      up_[0] = 0.0f;
      up_[1] = 1.0f;
      up_[2] = 0.0f;
      up_[3] = 0.0f;
      const float point[4] = {target_[0] + distance * v[0], target_[1] + distance * v[1],
                              target_[2] + distance * v[2], target_[3] + distance * v[3]};
      setEyeKeepTarget(point);
    }
    // Stored even when the orbit was refused, so the refused movement is dropped and does not pile
    // up into a later jump.
    lastDragX_ = float(xs[0]);
    lastDragY_ = float(ys[0]);
  } else if (count == 2) {
    const float meanX = float(xs[0] + xs[1]) * 0.5f;
    const float meanY = float(ys[0] + ys[1]) * 0.5f;
    // Both points moving 50 pixels shift the view by 2 units, while one of them moving 50 shifts
    // it by 1.
    const float gx = (meanX - lastPanX_) * kPanPerPixel;
    const float gy = (meanY - lastPanY_) * kPanPerPixel;
    for (int i = 0; i < 3; ++i) {
      const float move = gx * transform_[0][i] + gy * transform_[1][i];
      eye_[i] += move;
      target_[i] += move;
    }
    eye_[3] = 1.0f;
    target_[3] = 1.0f;
    rebuildBasis();
    lastPanX_ = meanX;
    lastPanY_ = meanY;
  }
}

void SceneDebugCamera::dolly(float wheel) {
  const float step = kDollyPerStep * wheel;
  for (int i = 0; i < 3; ++i) {
    eye_[i] += step * transform_[2][i];
    // The target moves along with the eye, so the distance between them stays the same and the
    // orbit centre travels forward. A wheel value of 2 moves both by 0.3.
    target_[i] += step * transform_[2][i];
  }
  eye_[3] = 1.0f;
  target_[3] = 1.0f;
  rebuildBasis();
}

// Call before a one-pointer drag begins; otherwise its first step is measured from an older
// position.
void SceneDebugCamera::setDragStart(int x, int y) {
  lastDragX_ = float(x);
  lastDragY_ = float(y);
}

void SceneDebugCamera::clearDrag() { lastDragY_ = lastPanY_ = lastDragX_ = lastPanX_ = 0.0f; }

}  // namespace brisk::fw::world::scene
