#pragma once

// The viewer camera's access over a camera piece: the piece's eye, aim point, up vector and vertical
// field of view, moved through its own setters. The instance's camera jack and the debug listener's
// viewer camera both work on the scene's cameras through it. The piece is held while wrapped.

#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/foundation/reference.h"

namespace zu::gfw {
class zuCameraPiece;
}

namespace tov {

class CameraWrapper final : public ICameraAccess {
public:
  explicit CameraWrapper(zu::gfw::zuCameraPiece* camera);
  ~CameraWrapper() override;

  float fovY() const override;
  ViewerVector eye() const override;
  ViewerVector aim() const override;
  ViewerVector up() const override;
  void setEye(const ViewerVector& eye) override;
  void setAim(const ViewerVector& aim) override;
  void setUp(const ViewerVector& up) override;
  // A whole placement with one look-at, so no half-moved camera (the new eye on the old aim point)
  // is ever asked for.
  void place(const ViewerVector& eye, const ViewerVector& aim, const ViewerVector& up);
  zu::gfw::zuCameraPiece* camera() const { return camera_.get(); }

private:
  zuGrab<zu::gfw::zuCameraPiece> camera_;
};

}  // namespace tov
