#include "tov_camerajack.h"

#include "zu/foundation/vector.h"
#include "zu/gfw/camerapiece.h"

namespace tov {

namespace {

ViewerVector viewerVector(const zuVector& v) { return {v.x, v.y, v.z, v.w}; }
zuVector engineVector(const ViewerVector& v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

float CameraPieceAccess::fovY() const { return camera_->vfov(); }
ViewerVector CameraPieceAccess::eye() const { return viewerVector(camera_->eye()); }
ViewerVector CameraPieceAccess::aim() const { return viewerVector(camera_->aim()); }
ViewerVector CameraPieceAccess::up() const { return viewerVector(camera_->upVector()); }
void CameraPieceAccess::setEye(const ViewerVector& eye) { camera_->setEye(engineVector(eye)); }
void CameraPieceAccess::setAim(const ViewerVector& aim) { camera_->setAim(engineVector(aim)); }
void CameraPieceAccess::setUp(const ViewerVector& up) { camera_->setUpVector(engineVector(up)); }

void CameraPieceAccess::place(const ViewerVector& eye, const ViewerVector& aim, const ViewerVector& up) {
  camera_->lookAt(engineVector(eye), engineVector(aim), engineVector(up));
}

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

void CameraJack::beginDraw(CameraPieceAccess& camera) {
  savedEye_ = camera.eye();
  savedAim_ = camera.aim();
  savedUp_ = camera.up();
  fovY_ = camera.fovY();
  camera.place(eye_, aim_, up_);
}

void CameraJack::endDraw(CameraPieceAccess& camera) { camera.place(savedEye_, savedAim_, savedUp_); }

}  // namespace tov
