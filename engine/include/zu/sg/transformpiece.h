#pragma once

// A node's place in space: a local matrix relative to the nearest ancestor transform and a world
// matrix in scene space. Matrices are four rows of four floats, points are row vectors (v x M), the
// translation is in row 3, and world = local x parent world.

#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::sg {

struct alignas(16) zuMatrix {
  float m[16];
  static zuMatrix identity();
  float& at(int row, int col) { return m[row * 4 + col]; }
  float at(int row, int col) const { return m[row * 4 + col]; }
  bool operator==(const zuMatrix& o) const;
};

zuMatrix zuMatrixMultiply(const zuMatrix& a, const zuMatrix& b);
// The affine inverse (upper 3x3 inverted, translation row brought back, fourth column 0,0,0,1); false
// and the output untouched when the 3x3 part is singular or the result is not finite.
bool zuMatrixAffineInverse(const zuMatrix& a, zuMatrix* out);
// The general inverse by cofactors (in double precision); a singular matrix gives the identity.
void zuMatrixInverse(const zuMatrix& a, zuMatrix* out);

class zuTransformPiece : public zuMatterTrait<zuTransformPiece, zuPiece> {
public:
  zuTransformPiece();
  static zuGrab<zuTransformPiece> create();
  // A node named "transform" that carries a transform piece named "transform".
  static zuGrab<zuNode> createTransformNode();

  // The first transform of the nearest ancestor of the owner that has one.
  zuTransformPiece* findParentTransform() const;
  void setLocalMatrix(const zuMatrix& m);
  // With a singular parent the local matrix keeps its previous value (logged).
  void setWorldMatrix(const zuMatrix& w);
  const zuMatrix& localMatrix() const { return localMatrix_; }
  const zuMatrix& worldMatrix() const { return worldMatrix_; }
  bool inheritsTransform() const { return inheritsTransform_ != 0; }
  void setInheritsTransform(bool on) { inheritsTransform_ = on ? 1 : 0; }
  // Recomputes this transform and the inheriting transforms below its node, parents first.
  void updateHierarchy();

  static void registerProperties(zuPropertyTable* table);

private:
  zuMatrix localMatrix_;
  zuMatrix worldMatrix_;
  uint8_t inheritsTransform_ = 1;
};

}  // namespace zu::sg
