#pragma once

// The lights a rendering pass holds for a frame, as the renderer's light gizmos read them: point,
// spherical, oriented, spot, rectangular and projective spot lights, decal volumes, and the shadow
// cascades the pass kept for the cascade display. Positions and directions are world space; a transform is four rows (X
// axis, Y axis, Z axis, position); colours are linear red, green, blue and the intensity. The lists
// are filled by whoever hands the scene's lights to the pass and emptied by its drop of the lights.
// Render thread only.

#include <cstdint>
#include <vector>

namespace zu::gfw {

struct zuPassPointLight {
  // A first direction component at or above this: the light has no direction.
  static constexpr float kNoDirection = 100.0f;
  float position[3] = {};
  float radius = 0;   // its reach; 0 or less: none
  float colour[4] = {1, 1, 1, 1};
  // The x and y of a unit direction; z is what makes the length 1 (never negative).
  float direction[2] = {kNoDirection, 0};
};

struct zuPassSphereLight {
  float position[3] = {};
  float radius = 0;
};

struct zuPassOrientedLight {
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // the light's quad: X and Y from -0.5 to 0.5
  float colour[4] = {1, 1, 1, 1};
};

struct zuPassSpotLight {
  float position[3] = {};
  float direction[3] = {0, -1, 0};
  float coneAngle = 0;   // the whole cone, radians
  float colour[4] = {1, 1, 1, 1};
};

struct zuPassRectLight {
  float position[3] = {};
  float halfAxis[2][3] = {};   // the rectangle's corners are position ± halfAxis[0] ± halfAxis[1]
  float distanceLimit = 0;     // its reach; 0 or less: none
  float colour[4] = {1, 1, 1, 1};
};

struct zuPassProjectiveLight {
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // shines along -Y
  float coneAngle = 0;   // the whole cone, degrees
  float colour[4] = {1, 1, 1, 1};
};

struct zuPassDecalLight {
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // projects along +Z
  float extent[2] = {1, 1};             // the near face's half width and height along X and Y
  float screenRect[4] = {0, 0, 0, 0};   // left, top, right, bottom in normalised device coordinates
};

struct zuPassLightLists {
  static constexpr uint32_t kMaxShadowCascades = 4;

  std::vector<zuPassPointLight> points;
  std::vector<zuPassSphereLight> spheres;
  std::vector<zuPassOrientedLight> oriented;
  std::vector<zuPassSpotLight> spots;
  std::vector<zuPassRectLight> rects;
  std::vector<zuPassProjectiveLight> projectives;
  std::vector<zuPassDecalLight> decals;

  // The lights of the frame dropped; the cascades stay until the pass keeps others.
  void clear() {
    points.clear();
    spheres.clear();
    oriented.clear();
    spots.clear();
    rects.clear();
    projectives.clear();
    decals.clear();
  }
  size_t count() const {
    return points.size() + spheres.size() + oriented.size() + spots.size() + rects.size() + projectives.size() +
           decals.size();
  }
};

}  // namespace zu::gfw
