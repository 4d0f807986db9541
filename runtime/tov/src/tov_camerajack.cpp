#include "runtime/tov/src/tov_camerajack.h"


namespace tov {

CameraJack::CameraJack(const ICameraAccess& current)
    : eye_(current.eye()),
      aim_(current.aim()),
      up_(current.up()),
      fovY_(current.fovY()),
      viewer_(std::make_unique<ViewerCamera>(this)) {}

CameraJack::~CameraJack() = default;

bool CameraJack::isDragging() const {
  // A press selects its drag for the next move; until then it is pending, and the release that
  // follows must still reach the viewer camera, or the next move without a button would drag.
  return viewer_->isOperating() || viewer_->cameraOperations().pending();
}

void CameraJack::beginDraw(CameraWrapper& camera) {
  savedEye_ = camera.eye();
  savedAim_ = camera.aim();
  savedUp_ = camera.up();
  fovY_ = camera.fovY();
  camera.place(eye_, aim_, up_);
}

void CameraJack::endDraw(CameraWrapper& camera) { camera.place(savedEye_, savedAim_, savedUp_); }

}  // namespace tov
