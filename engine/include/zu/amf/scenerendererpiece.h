#pragma once

// The piece on the scene's root node that holds the scene's current camera: the camera the renderer
// draws the frame from. It keeps its camera alive by a count but treats a camera that lost its node
// as gone.

#include "zu/sg/piece.h"

namespace zu::gfw {
class zuCameraPiece;
}

namespace zu::amf {

class zuSceneRendererPiece : public zu::sg::zuMatterTrait<zuSceneRendererPiece, zu::sg::zuPiece> {
public:
  zuSceneRendererPiece();
  ~zuSceneRendererPiece() override;
  static zuGrab<zuSceneRendererPiece> create();

  // Null when there is none, or when the camera has left its node (which drops it).
  zu::gfw::zuCameraPiece* getCurrentCamera();
  void setCurrentCamera(zu::gfw::zuCameraPiece* camera);

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  zuGrab<zu::gfw::zuCameraPiece> currentCamera_;
};

}  // namespace zu::amf
