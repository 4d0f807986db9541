/*
 * Each call converts between the viewer camera's vectors and the engine's and goes straight to the
 * piece; no placement is cached, so a read shows the piece's present state.
 */
#include "runtime/tov/src/tov_camerawrapper.h"

#include "zu/foundation/vector.h"
#include "zu/gfw/camerapiece.h"

namespace tov {

namespace {

// All four components cross unchanged in both directions, so a vector read and written back keeps
// its w.
ViewerVector viewerVector(const zuVector& v) { return {v.x, v.y, v.z, v.w}; }
zuVector engineVector(const ViewerVector& v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

// The camera must not be null: the accessors below dereference it unchecked.
CameraWrapper::CameraWrapper(zu::gfw::zuCameraPiece* camera) : camera_(camera) {}
CameraWrapper::~CameraWrapper() = default;

float CameraWrapper::fovY() const { return camera_->vfov(); }
ViewerVector CameraWrapper::eye() const { return viewerVector(camera_->eye()); }
ViewerVector CameraWrapper::aim() const { return viewerVector(camera_->aim()); }
ViewerVector CameraWrapper::up() const { return viewerVector(camera_->upVector()); }
void CameraWrapper::setEye(const ViewerVector& eye) { camera_->setEye(engineVector(eye)); }
void CameraWrapper::setAim(const ViewerVector& aim) { camera_->setAim(engineVector(aim)); }
void CameraWrapper::setUp(const ViewerVector& up) { camera_->setUpVector(engineVector(up)); }

void CameraWrapper::place(const ViewerVector& eye, const ViewerVector& aim, const ViewerVector& up) {
  camera_->lookAt(engineVector(eye), engineVector(aim), engineVector(up));
}

}  // namespace tov
