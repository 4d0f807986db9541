#pragma once

#include "brisk/fw/world/scene/scenemath.h"
#include "brisk/fw/world/scene/sceneobject.h"

namespace brisk::fw::world::scene {

// A camera: eye, target and up, field of view (degrees) and clip distances. Its transform follows eye,
// target and up only after an operation that rebuilds the basis (not at construction). Eye and target
// must differ.
class SceneCamera : public SceneObject {
public:
  explicit SceneCamera(World* world);

  // Field of view 60, far 10000, near 1; done at once.
  int load() override;
  // Eye, up and the view direction from the transform; the target keeps its distance to the eye.
  void setTransform(const float transform[16]) override;
  SceneCamera* asCamera() override { return this; }
  int getKind() const override { return kSceneCamera; }
  void advance(float) override {}

  virtual void setFov(float degrees) { fov_ = degrees; }
  virtual float getFov() const { return fov_; }
  virtual void setNear(float distance) { near_ = distance; }
  virtual float getNear() const { return near_; }
  virtual void setFar(float distance) { far_ = distance; }
  virtual float getFar() const { return far_; }
  virtual const float* getEye() const { return eye_; }
  virtual const float* getTarget() const { return target_; }
  virtual const float* getUp() const { return up_; }

  // Transform rows from the camera: up x forward, up, forward = normalise(target - eye), eye.
  void rebuildBasis();
  // Moves the eye to `point`, looking at the same target with up kept square to the view.
  void setEyeKeepTarget(const float point[4]);
  // Copies eye, target, up, clip distances, field of view and transform from another camera.
  void copyViewFrom(const SceneCamera& other);

protected:
  float eye_[4] = {0.0f, 5.0f, -5.0f, 1.0f};
  float target_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float up_[4];
  float fov_ = 60.0f;
  float near_ = 2.0f;
  float far_ = 100000.0f;
};

// The free camera of the debug pages: orbits with a one-point drag, pans with two points and dollies
// with the wheel.
class SceneDebugCamera final : public SceneCamera {
public:
  using SceneCamera::SceneCamera;
  int getKind() const override { return kSceneDebugCamera; }

  // One point orbits about the target (0.6 degrees per pixel, the larger of the two movements only,
  // never within about 8 degrees of vertical); two points pan by 0.04 per pixel of their mean; other
  // counts do nothing. Movements are measured from the positions of the previous call.
  void drag(const int xs[], const int ys[], int count);
  // Moves eye and target along the view by 0.15 per wheel step.
  void dolly(float wheel);
  // Where the next orbit step measures from (a gesture began there).
  void setDragStart(int x, int y);
  // Forgets the remembered positions (a gesture ended): they start from 0 again.
  void clearDrag();

private:
  float lastDragY_ = 0.0f, lastPanY_ = 0.0f, lastDragX_ = 0.0f, lastPanX_ = 0.0f;
};

// The camera whose values the world hands to the engine; it follows the current camera every frame.
class SceneDriverCamera final : public SceneCamera {
public:
  using SceneCamera::SceneCamera;
  int getKind() const override { return kSceneDriverCamera; }
};

}  // namespace brisk::fw::world::scene
