/*
 * Keeps a local and a world matrix for each transform piece, with the rule world = local x nearest
 * ancestor's world, or world = local when there is no such ancestor or inheritance is off. Setting
 * either matrix derives the other through the multiply and affine inverse helpers. A setter
 * changes its own piece alone, so updateHierarchy() has to run afterwards to bring descendants up
 * to date. The property getters and setters at the end expose both matrices as packed arrays of 16
 * floats and go through the same two setters.
 */
#include "zu/sg/transformpiece.h"

#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/traverser.h"

namespace zu::sg {

zuMatrix zuMatrix::identity() {
  zuMatrix r;
  std::memset(r.m, 0, sizeof(r.m));
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

// Compares bits, not values: 0.0f and -0.0f count as different, and a NaN equals a NaN with the
// same bits.
bool zuMatrix::operator==(const zuMatrix& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }

// Translation sits in row 3, so points are row vectors and a x b applies a first, then b. That is
// why world matrices are built as local x parent; swapping the arguments gives a different
// transform.
zuMatrix zuMatrixMultiply(const zuMatrix& a, const zuMatrix& b) {
  zuMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.at(i, j) = a.at(i, 0) * b.at(0, j) + a.at(i, 1) * b.at(1, j) + a.at(i, 2) * b.at(2, j) + a.at(i, 3) * b.at(3, j);
  return r;
}

// Inverts the upper 3x3 by cofactors, then derives the translation. Column 3 of the input is never
// read and is taken to be 0, 0, 0, 1, so a projective matrix needs zuMatrixInverse(). On false,
// *out is left untouched.
bool zuMatrixAffineInverse(const zuMatrix& a, zuMatrix* out) {
  const float m00 = a.at(0, 0), m01 = a.at(0, 1), m02 = a.at(0, 2);
  const float m10 = a.at(1, 0), m11 = a.at(1, 1), m12 = a.at(1, 2);
  const float m20 = a.at(2, 0), m21 = a.at(2, 1), m22 = a.at(2, 2);
  // These are plain minors; the minus sign that belongs to c01 is applied where it is used. For a
  // uniform scale of 2, c00 = 4, d = 8 and k = 0.125, so r(0, 0) becomes 0.5.
  const float c00 = m11 * m22 - m12 * m21, c01 = m10 * m22 - m12 * m20, c02 = m10 * m21 - m11 * m20;
  const float d = m00 * c00 - m01 * c01 + m02 * c02;
  if (d == 0.0f || !std::isfinite(d)) return false;
  const float k = 1.0f / d;
  zuMatrix r = zuMatrix::identity();
  r.at(0, 0) = c00 * k;
  r.at(0, 1) = -(m01 * m22 - m02 * m21) * k;
  r.at(0, 2) = (m01 * m12 - m02 * m11) * k;
  r.at(1, 0) = -c01 * k;
  r.at(1, 1) = (m00 * m22 - m02 * m20) * k;
  r.at(1, 2) = -(m00 * m12 - m02 * m10) * k;
  r.at(2, 0) = c02 * k;
  r.at(2, 1) = -(m00 * m21 - m01 * m20) * k;
  r.at(2, 2) = (m00 * m11 - m01 * m10) * k;
  const float tx = a.at(3, 0), ty = a.at(3, 1), tz = a.at(3, 2);
  // Undoes the translation in the inverted axes, so the 3x3 part of r must be complete by now.
  // With scale 2 and tx = 10 this gives -(10 * 0.5) = -5, and the point 10 maps back to 10 * 0.5 -
  // 5 = 0.
  for (int j = 0; j < 3; ++j) r.at(3, j) = -(tx * r.at(0, j) + ty * r.at(1, j) + tz * r.at(2, j));
  // A tiny non-zero d passes the earlier test yet can make 1 / d overflow, so the result is
  // checked before anything reaches *out.
  for (float v : r.m)
    if (!std::isfinite(v)) return false;
  *out = r;
  return true;
}

// General 4x4 inverse by cofactors, with no assumption about the last column. Unlike the affine
// version it reports no failure: a determinant of zero yields the identity.
void zuMatrixInverse(const zuMatrix& a, zuMatrix* out) {
  const float* m = a.m;
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // inv already holds the transposed cofactors, so those of m[0] to m[3] are found at 0, 4, 8 and
  // 12.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) {
    *out = zuMatrix::identity();
    return;
  }
  // The input has been fully read by now, so out may point to the same matrix as a.
  for (int i = 0; i < 16; ++i) out->m[i] = float(inv[i] / det);
}

zuTransformPiece::zuTransformPiece()
    : localMatrix_(zuMatrix::identity()), worldMatrix_(zuMatrix::identity()) {
  ensurePropertyTable<zuTransformPiece>();
  setName(zuInternedString("transform"));
}

zuGrab<zuTransformPiece> zuTransformPiece::create() { return zuGrab<zuTransformPiece>(new zuTransformPiece()); }

zuGrab<zuNode> zuTransformPiece::createTransformNode() {
  zuGrab<zuNode> node = zuNode::create();
  node->setName(zuInternedString("transform"));
  zuGrab<zuTransformPiece> piece = create();
  piece->setOwner(node.get(), false);
  return node;
}

// Starts at the owner's parent, so a transform on the piece's own node is not considered.
// Ancestors without a transform are passed over; null means no owner or no transform above.
zuTransformPiece* zuTransformPiece::findParentTransform() const {
  if (!owner()) return nullptr;
  for (zuNode* n = owner()->parent(); n; n = n->parent())
    if (zuTransformPiece* t = n->getPiece<zuTransformPiece>()) return t;
  return nullptr;
}

// Reads the parent's stored world matrix as it stands, so the parent has to be current before this
// is called.
void zuTransformPiece::setLocalMatrix(const zuMatrix& m) {
  localMatrix_ = m;
  const zuTransformPiece* parent = inheritsTransform_ ? findParentTransform() : nullptr;
  worldMatrix_ = parent ? zuMatrixMultiply(localMatrix_, parent->worldMatrix_) : localMatrix_;
}

// Solves local x parent world = w for local. With the parent moved by 10 in x and w by 15, local
// becomes a move by 5.
void zuTransformPiece::setWorldMatrix(const zuMatrix& w) {
  const zuTransformPiece* parent = inheritsTransform_ ? findParentTransform() : nullptr;
  if (!parent) {
    localMatrix_ = w;
    worldMatrix_ = w;
    return;
  }
  zuMatrix inverse;
  if (!zuMatrixAffineInverse(parent->worldMatrix_, &inverse)) {
    // A singular parent has no inverse: spreading infinities down the tree would poison every
    // child, so both matrices keep their values (local x parent world stays the world matrix).
    zuLogWarn("<zuTransformPiece::setWorldMatrix()> parent world matrix is singular; local matrix kept <%s>",
              path().str());
    return;
  }
  localMatrix_ = zuMatrixMultiply(w, inverse);
  // Stores w itself rather than multiplying back, so the caller reads exactly the matrix it set,
  // free of rounding.
  worldMatrix_ = w;
}

void zuTransformPiece::updateHierarchy() {
  // Setting the unchanged local matrix again recomputes world from the current parent; this piece
  // goes first because those below build on its result.
  setLocalMatrix(localMatrix_);
  if (!owner()) return;
  zuTraverser walk(owner());
  while (zuTransformPiece* t = walk.nextPiece<zuTransformPiece>()) {
    if (t->inheritsTransform_) {
      t->setLocalMatrix(t->localMatrix_);
    } else {
      // A piece that does not inherit takes nothing from above, so its subtree is unaffected by
      // the change and is left out.
      walk.skipChildren();
    }
  }
}

namespace {

zuTransformPiece* asTransform(zuMatter* m) { return zuMatter::cast<zuTransformPiece>(m); }

zuPackVar matrixValue(const zuMatrix& m) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(m.m, 16, zuPackPrecision::FLOAT32); });
}
zuMatrix matrixFrom(const zuPackVar& v) {
  // Any element that copyTo() does not write keeps its identity value.
  zuMatrix m = zuMatrix::identity();
  v.copyTo(m.m, 0, 16);
  return m;
}

// Returns an empty value when the object is not a transform piece; the setters ignore such an
// object.
zuPackVar worldGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTransformPiece* t = asTransform(o);
  return t ? matrixValue(t->worldMatrix()) : zuPackVar();
}
void worldSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuTransformPiece* t = asTransform(o)) t->setWorldMatrix(matrixFrom(v));
}
zuPackVar localGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTransformPiece* t = asTransform(o);
  return t ? matrixValue(t->localMatrix()) : zuPackVar();
}
void localSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuTransformPiece* t = asTransform(o)) t->setLocalMatrix(matrixFrom(v));
}
zuPackVar localSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::matrix44(0.1f, 1.0f, 0.1f); }

}  // namespace

// Each setter recomputes the other matrix, so when both properties are written the later one
// decides the result.
void zuTransformPiece::registerProperties(zuPropertyTable* table) {
  table->add(zuPropertyDescriptor("world", worldGetter, worldSetter));
  zuPropertyDescriptor local("local", localGetter, localSetter);
  local.label = zuInternedString("Local");
  local.uiSpec = localSpec;
  table->add(local);
}

}  // namespace zu::sg
