#pragma once

// The local transform of one hierarchy node: scale, rotation and translation with the authoring
// tool's extra terms (joint orientation, rotation order, scale and rotate pivots and offsets), turned
// into the node's local matrix T(-sp) S T(sp) T(so) T(-rp) R Rjo T(rp) T(ro) T(t). The rotation is three
// Euler angles composed in `rotationOrder`, or a quaternion (order 7); conversions between the two use
// the XYZ order.

#include <cstdint>

#include "zu/sg/transformpiece.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

struct zuQuat {
  float x, y, z, w;
};

namespace zuRotationOrder {
enum : uint8_t { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5, QUATERNION = 7 };   // 6 behaves as XYZ
}  // namespace zuRotationOrder

struct zuSRT {
  static constexpr float kEulerMark = 3.4028235e38f;

  float scale[3] = {1, 1, 1};
  float rotation[4] = {0, 0, 0, 0};
  float translation[3] = {0, 0, 0};
  uint8_t rotationOrder = zuRotationOrder::XYZ;
  float jointOrient[3] = {0, 0, 0};
  float scalePivot[3] = {0, 0, 0};
  float scaleOffset[3] = {0, 0, 0};
  float rotatePivot[3] = {0, 0, 0};
  float rotateOffset[3] = {0, 0, 0};
  bool pivotsDirty = true;
  zuMatrix orientMatrix = zuMatrix::identity();       // Rjo T(rp + ro)
  zuMatrix pivotMatrix = zuMatrix::identity();        // T(sp + so - rp)
  zuMatrix scalePivotMatrix = zuMatrix::identity();   // T(-sp)

  zuMatrix computeMatrix();

  zuQuat getRotationQuaternion() const;
  float getRotationX() const;
  float getRotationY() const;
  float getRotationZ() const;
  // Euler orders 1-5 take the rotation as XYZ angles with order 0 (the cached joint orientation is
  // rebuilt in that order), so the matrix keeps the rotation given.
  void setRotationQuaternion(const zuQuat& q);
  void setRotationEuler(float x, float y, float z);
  void setRotationX(float v);
  void setRotationY(float v);
  void setRotationZ(float v);
  // Scale from the rows' lengths, the rotation from the rows divided by them, translation from row 3.
  void setFromMatrix(const zuMatrix& m);

  // The conversions, usable on their own. The quaternion's rows are normalised; a zero-length
  // quaternion is the identity (reported once per process).
  static void quaternionToMatrix(const zuQuat& q, float rows[3][3]);
  static zuQuat eulerToQuaternion(float x, float y, float z);
  static void matrixToEulerXYZ(const float rows[3][3], float out[3]);
  static zuQuat matrixToQuaternion(const float rows[3][3]);
  // The rotation of angles (x, y, z) composed in `order` (0, 6 and 7 as XYZ; others as XYZ too).
  static void eulerToMatrix(float x, float y, float z, uint8_t order, float rows[3][3]);

private:
  void toEulerFromQuaternion_();
};

}  // namespace zu::gfx::scene
