// A character's view-projection: on a 2-D background it stands on the screen plane, scaled by its
// distance; in a polygon scene it stands in the rotated scene; before a billboard its position turns
// with the camera while the picture keeps facing the viewer. A character whose own projection is not
// 0 ignores the camera's placement (a fixed camera at the reference distance).

#include <cmath>
#include <initializer_list>

#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/objects/adv_camera.h"

namespace brisk::game {

namespace {

// The reference focal distance and screen height, and the camera's height over the floor.
constexpr float kReferenceDistance = 720.0f;
constexpr float kCameraHeight = 1550.0f;
constexpr float kViewWidth = 1024.0f;
constexpr float kViewHeight = 600.0f;
// The shift per degree of pan or tilt, per unit of depth (1/45).
constexpr float kShiftPerDegree = 65536.0f * 3.390842e-7f;
// The depth a character at the camera's own depth is given, so that nothing divides by zero.
constexpr float kNearestDepth = 1.1920929e-6f;

// The factors in composition order: the last acts on a point first.
AdvMat4 compose(std::initializer_list<AdvMat4> factors) {
  AdvMat4 out;
  for (const AdvMat4& factor : factors) out = mat4Multiply(out, factor);
  return out;
}

AdvMat4 translation(const AdvVec3& t) { return mat4Translate(AdvMat4{}, t); }
AdvMat4 diagonal(float x, float y, float z) { return mat4Scale(AdvMat4{}, {x, y, z}); }

}  // namespace

void AdvChara::computeMatrix(const AdvBackground* background, const AdvCamera& camera, const AdvChara* parent) {
  AdvMat4 world = world_;
  AdvMat4 local = local_;
  if (parent) {
    world = mat4Multiply(parent->worldMatrix(), world);
    local = mat4Multiply(parent->localMatrix(), local);
  }
  const bool followsCamera = projection == 0;
  const AdvVec3 c = followsCamera ? camera.currentPosition() : AdvVec3{};
  const AdvVec3 r = followsCamera ? camera.currentRotation() : AdvVec3{};
  const float tilt = r.x, pan = r.y, roll = r.z;
  const float d = followsCamera ? camera.distance() : kReferenceDistance;

  const float px = world.m[3][0] + spriteOffset.x;
  const float py = world.m[3][1] + spriteOffset.y;
  const float z = world.m[3][2] + spriteOffset.z - c.z;
  depth = z;
  const float az = z == 0.0f ? kNearestDepth : std::fabs(z);
  const float s = d * 0.0013888889f;
  const AdvMat4 focal = diagonal(kReferenceDistance / d, kReferenceDistance / d, 1.0f);

  AdvMat4 m;
  if (background && (background->isPolygon() || background->isBillboard())) {
    const AdvVec3 p{px - c.x, py - (c.y + kCameraHeight), -az};
    AdvMat4 placed = translation(p);
    if (followsCamera && background->isPolygon()) {
      placed = compose({diagonal(s, s, 1.0f), mat4EulerDegrees({tilt, pan, roll}), translation(p), diagonal(s, s, s)});
    } else if (followsCamera) {
      const AdvVec4 q = mat4TransformVec4(mat4EulerDegrees({tilt, pan, roll}), {p.x, p.y, p.z, 1.0f});
      placed = compose({diagonal(s, s, 1.0f), translation({q.x, q.y, q.z}), diagonal(s, s, s)});
    }
    m = compose({mat4PerspectiveFocal(kReferenceDistance, kViewWidth, kViewHeight), placed, local, focal});
  } else {
    float k = 0.0f, sx = 0.0f, sy = 0.0f;
    if (followsCamera) {
      k = kViewWidth / (az * camera.viewWidth()) * d;
      sx = (px - c.x) * k - pan * kShiftPerDegree * az * k;
      sy = (py - (c.y + kCameraHeight)) * k + tilt * kShiftPerDegree * az * k;
    } else {
      k = d / az;
      sx = px * k;
      sy = (py - kCameraHeight) * k;
    }
    // Only the local matrix enters: the position is carried by (sx, sy).
    m = compose({camera.perspectiveViewProjection(), translation({sx, sy, -kReferenceDistance}), diagonal(s, s, 1.0f),
                 diagonal(k, k, k), local, focal});
  }
  if (sprite_) {
    sprite_->setMatrix(&m.m[0][0]);
    return;
  }
  for (auto& [index, drawer] : partDrawers_) {
    if (drawer) drawer->setMatrix(&m.m[0][0]);
  }
}

}  // namespace brisk::game
