#pragma once

// The instance window's free viewer camera. A press with Alt alone in the instance window (debug
// mode, no debug listener) makes a jack from the scene's current camera; the mouse then orbits,
// pans and zooms the jack's own placement, and each frame draws the current camera from it:
// beginDraw puts the jack's eye, aim and up vector into the camera piece just before the draw and
// endDraw puts the camera's own back after it, so the scene's camera is untouched between frames.
// Escape, or a frame without a current camera, ends the jack.
//
// The jack has no lock of its own: the window thread feeds it and the render thread uses it, both
// under the instance mutex.

#include <memory>

#include "runtime/tov/src/tov_camerawrapper.h"
#include "runtime/tov/src/tov_viewermousecamera.h"

namespace zu::gfw {
class zuCameraPiece;
}

namespace tov {

class CameraJack final : public ICameraAccess {
public:
  // Copies the camera's eye, aim, up vector and field of view; the viewer camera moves the copy.
  explicit CameraJack(const ICameraAccess& current);
  ~CameraJack() override;
  CameraJack(const CameraJack&) = delete;
  CameraJack& operator=(const CameraJack&) = delete;

  float fovY() const override { return fovY_; }
  ViewerVector eye() const override { return eye_; }
  ViewerVector aim() const override { return aim_; }
  ViewerVector up() const override { return up_; }
  void setEye(const ViewerVector& eye) override { eye_ = eye; }
  void setAim(const ViewerVector& aim) override { aim_ = aim; }
  void setUp(const ViewerVector& up) override { up_ = up; }

  // A drag selected by a press (waiting for its first move) or running: the jack then owns the
  // button's release and the moves.
  bool isDragging() const;
  void onButton(const MouseEvent& event) { viewer_->onButton(event); }
  void onMove(const MouseEvent& event) { viewer_->onMove(event); }
  void onWheel(const MouseEvent& event) { viewer_->onWheel(event); }

  // Saves the camera's placement and field of view (the jack's field of view follows the camera's),
  // then places the camera where the jack is.
  void beginDraw(CameraWrapper& camera);
  // Puts the saved placement back.
  void endDraw(CameraWrapper& camera);

private:
  ViewerVector eye_, aim_, up_;
  float fovY_ = 0.0f;
  ViewerVector savedEye_, savedAim_, savedUp_;
  std::unique_ptr<ViewerCamera> viewer_;
};

}  // namespace tov
