#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/scene/draw/adv_geometry.h"
#include "game/scene/objects/adv_object.h"

namespace brisk::game {

// The three matrix builders of the camera, in the row-vector layout of AdvMat4; all produce clip-space
// depth from -1 to 1.
AdvMat4 lookAtMatrix(const AdvVec3& eye, const AdvVec3& target, const AdvVec3& up);
AdvMat4 orthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane);
AdvMat4 perspectiveMatrix(float verticalFovRadians, float width, float height, float nearPlane, float farPlane);

// The camera of a timeline scene. Its placement (position; rotation x = tilt, y = pan, in degrees) is
// the object's, set by the timeline's camera keys and moved by key-frame animations; on top of that it
// keeps the focal distance of the 2-D scene, a roll about the view axis, the view size and the
// perspective and orthographic view-projections built from them. A 2-D background asks for a rotation
// shift so that a panned or tilted camera never shows past its edges; the next update adds it to the
// rotation. The camera draws nothing.
class AdvCamera : public AdvObject {
 public:
  AdvCamera();
  // Copies the placement, the exposure, the distance, both view-projections, the view size and the
  // shifts; the roll stays this camera's own.
  AdvCamera& operator=(const AdvCamera& other);

  // Rebuilds both view-projections for the view size (45-degree vertical field of view) and keeps it.
  void setViewSize(float width, float height);
  // Rebuilds both view-projections with a horizontal field of view for the kept view size; nothing
  // while the view has no width or height.
  void setFieldOfView(float horizontalDegrees);
  void setShift(float x, float y);
  void resetShift();

  void setDistance(float distance) { distance_ = distance; }
  void setExposure(float exposure) { exposure_ = exposure; }
  // Radians; reaches the matrices at the next setViewSize or setFieldOfView.
  void setRoll(float roll) { roll_ = roll; }

  float distance() const { return distance_; }
  float exposure() const { return exposure_; }
  float roll() const { return roll_; }
  float viewWidth() const { return viewWidth_; }
  float viewHeight() const { return viewHeight_; }
  const AdvMat4& perspectiveViewProjection() const { return perspective_; }
  const AdvMat4& orthographicViewProjection() const { return orthographic_; }
  const AdvVec2& appliedShift() const { return appliedShift_; }
  const AdvVec2& requestedShift() const { return requestedShift_; }

  void adjustPlacement(AdvVec3& position, AdvVec3& rotation, AdvVec3& scale) override;
  bool propertyHook(AdvVec3& value, const std::string& channelName, const AdvVec3& base, int32_t mode) override;

 private:
  // Both view-projections from a projection, the fixed view and the roll.
  void buildViewProjections(const AdvMat4& projection, float width, float height);

  float exposure_ = 0.0f;
  float distance_ = 720.0f;
  float roll_ = 0.0f;
  AdvMat4 perspective_;
  AdvMat4 orthographic_;
  float viewWidth_ = 1024.0f;
  float viewHeight_ = 600.0f;
  AdvVec2 appliedShift_;
  AdvVec2 requestedShift_;
  // The bits of the size and the roll the matrices were last built from by setViewSize; none after
  // setFieldOfView or an assignment.
  struct SizedBuild {
    uint32_t width, height, roll;
    bool operator==(const SizedBuild&) const = default;
  };
  std::optional<SizedBuild> sizedBuild_;
};

}  // namespace brisk::game
