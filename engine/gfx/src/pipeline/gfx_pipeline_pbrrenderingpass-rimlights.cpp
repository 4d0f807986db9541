// Rim lights: up to eight spot lights on a ring in front of the camera, aimed back at a point near the
// eye, so that what stands between the camera and the ring gets a bright outline. The camera set-up
// hands the ring's values and switches; each full frame adds the enabled ones to the light manager as
// ordinary spot lights marked as rim lights.

#include <cmath>

#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace {

struct Vec4 {
  float v[4];
};

Vec4 add(const Vec4& a, const Vec4& b, float scale = 1.0f) {
  return {{a.v[0] + b.v[0] * scale, a.v[1] + b.v[1] * scale, a.v[2] + b.v[2] * scale, a.v[3] + b.v[3] * scale}};
}

// Normalised over all four components; a zero vector stays zero.
Vec4 normalise(const Vec4& a) {
  const float length = std::sqrt(a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2] + a.v[3] * a.v[3]);
  if (!(length > 0.0f)) return {{0, 0, 0, 0}};
  return {{a.v[0] / length, a.v[1] / length, a.v[2] / length, a.v[3] / length}};
}

Vec4 row(const zu::sg::zuMatrix& m, int r) { return {{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}}; }

constexpr float kMinIntensity = 0.001f;
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

void zuPBRRenderingPass::addRimLights_(const zu::sg::zuMatrix& inverseView) {
  if (!lightManager_ || rimLightColor_[3] < kMinIntensity) return;
  const Vec4 right = row(inverseView, 0), up = row(inverseView, 1), back = normalise(row(inverseView, 2));
  const Vec4 eye = row(inverseView, 3);
  const Vec4 r = normalise(right), u = normalise(up), ru = normalise(add(right, up)), rd = normalise(add(right, up, -1));
  // Switch order 0 to 7.
  const Vec4 directions[8] = {r, add({}, r, -1), u, add({}, u, -1), ru, add({}, ru, -1), rd, add({}, rd, -1)};
  const Vec4 centre = add(eye, back, -rimLightRingDistance_);
  const Vec4 target = add(eye, back, rimLightLookAtOffset_);
  const float cone = rimLightRingAngle_ * kDegreesToRadians;
  for (int i = 0; i < 8; ++i) {
    if (!rimLightSwitches_[i]) continue;
    const Vec4 position = add(centre, directions[i], rimLightRingRadius_);
    Vec4 aim = normalise(add(target, position, -1));
    // A light placed on the target itself has no way to it: it looks where the camera looks.
    if (aim.v[0] == 0 && aim.v[1] == 0 && aim.v[2] == 0 && aim.v[3] == 0) aim = add({}, back, -1);
    lightManager_->addSpotLight(position.v, aim.v, cone, rimLightColor_, 0.0f, false, -1.0f, true, 0xFFFFFFFFu);
  }
}
