#pragma once

// The piece that makes a node a camera: eye, aim point and up vector, vertical field of view, clip
// distances, a culling mask of render layers and an optional texture to render into. The camera keeps
// no placement of its own: placing it writes a camera-to-world matrix into the transform piece of its
// node. Its rendering settings live in the post-effect piece beside it on the same node.
//
// Cameras are right-handed and look down -z of their own space; matrices use the engine's row-vector
// layout (translation in row 3); the projection maps depth to 0 at the near and 1 at the far plane
// and carries no aspect ratio.

#include <cstdint>

#include "zu/foundation/vector.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

struct zvkTextureData;

namespace zu::gfw {

struct zuCameraParameters;

// One entry of a model camera's parameter list: a property key's CRC-32 and a value of the model
// file's curve value types.
struct zuCameraDescriptionParameter {
  enum Type : int32_t { FLOAT = 1, INT = 6, STRING = 8 };
  uint32_t keyCrc = 0;
  int32_t valueType = FLOAT;
  uint32_t bits = 0;              // an INT's value, or a FLOAT's bits
  const char* text = nullptr;     // a STRING's zero-terminated text
};

// What a model file says of one of its cameras (the model loader fills it).
struct zuCameraDescription {
  float vfov = 0.7853982f;
  float znear = 0.001f;
  float zfar = 1000000.0f;
  uint32_t cullingMask = 0xFFFFFFFFu;
  int32_t aimTargetJoint = -1;  // the uid of the joint the camera turns toward; -1: none
  // Applied to the post-effect piece made with the camera (the model keeps the entries).
  const zuCameraDescriptionParameter* parameters = nullptr;
  uint32_t parameterCount = 0;
};

class zuCameraPiece : public zu::sg::zuMatterTrait<zuCameraPiece, zu::sg::zuPiece> {
public:
  static constexpr float kDefaultVFov = 0.7853982f;
  static constexpr float kDefaultZNear = 0.001f;
  static constexpr float kDefaultZFar = 1000000.0f;

  zuCameraPiece();
  ~zuCameraPiece() override;
  static zuGrab<zuCameraPiece> create();

  void dump(zuPackWriter& writer, int depth) override;

  // Stores the three vectors and places the camera. Skipped when they are the ones last applied.
  // Vectors that give no camera basis (eye on the aim point, an up vector along the view, a value
  // that is not finite) are refused with a warning and leave everything as it was.
  void lookAt(const zuVector& eye, const zuVector& aim, const zuVector& up);
  void setEye(const zuVector& eye) { lookAt(eye, aim_, up_); }
  void setAim(const zuVector& aim) { lookAt(eye_, aim, up_); }
  void setUpVector(const zuVector& up) { lookAt(eye_, aim_, up); }
  const zuVector& eye() const { return eye_; }
  const zuVector& aim() const { return aim_; }
  const zuVector& upVector() const { return up_; }
  uint32_t lookAtHash() const { return lookAtHash_; }

  float vfov() const { return vfov_; }
  void setVFov(float radians) { vfov_ = radians; }
  float znear() const { return znear_; }
  float zfar() const { return zfar_; }
  // Also updates the copy in the parameter block of the node's first post-effect piece.
  void setZNear(float value);
  void setZFar(float value);
  uint32_t cullingMask() const { return cullingMask_; }
  void setCullingMask(uint32_t mask) { cullingMask_ = mask; }

  // The texture the camera renders into instead of the back buffer. The target is held by its
  // creation serial, so a texture destroyed meanwhile reads as none.
  zvkTextureData* captureTarget() const;
  uint8_t captureTargetFlag() const { return captureTargetFlag_; }
  void setCaptureTarget(zvkTextureData* texture, bool flag);
  // The same from a texture's address as a number (the "setCaptureTarget" property). 0 clears the
  // target; an address that is no live texture is refused with an error line and changes nothing.
  bool setCaptureTargetAddress(uint64_t address);

  // The piece that carries the camera's placement (cached): the first joint of its node (a camera on
  // a bone of an actor), failing that the node's first transform piece.
  zu::sg::zuPiece* getRelatedTransform();
  zu::sg::zuMatrix worldMatrix();
  // Re-reads eye, aim and up from the related transform (turned toward the aim target when set; a
  // camera on a joint of an actor then carries that joint's child joints along with the turn).
  void syncFromTransform();
  // The joint or transform piece the camera turns toward (one count held); null for none.
  void setAimTargetTransform(zu::sg::zuPiece* target);
  zu::sg::zuPiece* aimTargetTransform() const { return aimTarget_.get(); }

  zu::sg::zuMatrix viewMatrix() const;
  zu::sg::zuMatrix projectionMatrix() const;
  void copyTo(zuCameraPiece* other) const;

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  zuGrab<zu::sg::zuPiece> relatedTransform_;   // a joint or a transform piece
  zuGrab<zu::sg::zuPiece> aimTarget_;   // a joint or a transform piece
  zuVector eye_{0, 0, 0, 1};
  zuVector aim_{0, 0, -1, 1};
  zuVector up_{0, 1, 0, 1};
  uint32_t lookAtHash_ = 0;
  float vfov_ = kDefaultVFov;
  float znear_ = kDefaultZNear;
  float zfar_ = kDefaultZFar;
  uint32_t cullingMask_ = 0xFFFFFFFFu;
  zvkTextureData* captureTarget_ = nullptr;
  uint64_t captureSerial_ = 0;
  uint8_t captureTargetFlag_ = 1;
};

// The CRC-32 of the three vectors' x, y, z, chained eye, aim, up (seed 0).
uint32_t zuCameraLookAtHash(const zuVector& eye, const zuVector& aim, const zuVector& up);

// Makes a camera at the head of the node's pieces and, when the node has none, a post-effect piece in
// front of it whose block takes the camera's clip distances. Null for a null node. The node owns both.
// A description's aim-target joint is looked for among the joints of the first actor above the node.
zuCameraPiece* createCameraPieces(zu::sg::zuNode* node, const zuCameraDescription* description);
// A transform node renamed `name`, with camera pieces; one count for the caller.
zuGrab<zu::sg::zuNode> createCameraNode(const char* name);
// The parameter block of the first post-effect piece on the camera's node, or null.
zuCameraParameters* findCameraParameters(zuCameraPiece* camera);

}  // namespace zu::gfw
