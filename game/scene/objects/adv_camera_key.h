#pragma once

#include <memory>

#include "game/script/adv_types.h"

namespace brisk::game {

// A camera key of a timeline: the pose a "camera" command gives the scene's camera. The rotation
// override, when there is one, stands in for the rotation; a background that keeps a panned camera
// inside its picture writes its correction there (shared, so every holder of the key sees it).
struct AdvCameraKey {
  AdvVec3 position;
  AdvVec3 rotation;  // degrees: x tilt, y pan
  std::shared_ptr<AdvVec3> rotationOverride;
  float zoom = 720.0f;  // the camera's distance
  float exposure = 0.0f;
};

}  // namespace brisk::game
