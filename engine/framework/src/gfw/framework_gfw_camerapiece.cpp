/*
 * Turns an eye, an aim and an up vector into a camera placement and back. lookAt writes a world
 * matrix to the joint or transform piece on the camera's node, and syncFromTransform reads that
 * piece's matrix into the three vectors. viewMatrix works from the stored vectors alone, so a node
 * moved by other means shows there only after a sync. The clip distances are mirrored into the
 * parameters of the node's post effect piece when it has one. The property accessors reach the
 * same methods by key, and the functions at the end put the pieces on a node.
 */
#include "zu/gfw/camerapiece.h"

#include <cfloat>
#include <cmath>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/node.h"
#include "zu/sg/traverser.h"
#include "zu/zvk/zvk.h"

using zu::amf::zuPostEffectPiece;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;
namespace zuPropertyType = zu::sg::zuPropertyType;
using zu::sg::zuTransformPiece;

namespace zu::gfw {

namespace {

zuVector3 v3(const zuVector& v) { return {v.x, v.y, v.z}; }
bool finite(zuVector3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The camera basis of a look-at: forward f, side s and up u. False when the vectors give none.
bool basis(const zuVector& eye, const zuVector& aim, const zuVector& up, zuVector3* f, zuVector3* s, zuVector3* u) {
  // Example: eye (0, 0, 5), aim (0, 0, 0), up (0, 1, 0) give f = (0, 0, -1), s = (1, 0, 0) and u =
  // (0, 1, 0). The outputs are filled step by step, so after a false return some of them may
  // already be overwritten.
  const zuVector3 e = v3(eye), a = v3(aim), w = v3(up);
  if (!finite(e) || !finite(a) || !finite(w)) return false;
  const zuVector3 d = a - e;
  const float dl = zuLength(d);
  // Written as a negated comparison so that a NaN length is refused as well.
  if (!(dl > 0.0f)) return false;
  *f = d * (1.0f / dl);
  // f has length 1, so this length is that of the up vector times the sine of the angle between
  // them. The limit below grows with an up vector longer than 1: at length 1000 it is 0.001.
  const zuVector3 side = zuCross(*f, w);
  const float sl = zuLength(side);
  // An up vector along the view (or of no length) leaves the side direction undefined.
  if (!(sl > 1e-6f * std::max(1.0f, zuLength(w)))) return false;
  *s = side * (1.0f / sl);
  *u = zuCross(*s, *f);
  return finite(*f) && finite(*s) && finite(*u);
}

// Matrices here hold the axes in rows 0 to 2 and the position in row 3; w fills the last column, 0
// for an axis and 1 for a position.
void setRow(zuMatrix& m, int row, zuVector3 v, float w) {
  m.at(row, 0) = v.x;
  m.at(row, 1) = v.y;
  m.at(row, 2) = v.z;
  m.at(row, 3) = w;
}
zuVector3 row3(const zuMatrix& m, int row) { return {m.at(row, 0), m.at(row, 1), m.at(row, 2)}; }

zuPostEffectPiece* firstPostEffect(zuNode* node) { return node ? node->getPiece<zuPostEffectPiece>() : nullptr; }

// The first actor on the node's ancestors, its parent first.
zu::amf::zuActorPiece* actorAbove(zuNode* node) {
  for (zuNode* n = node ? node->parent() : nullptr; n; n = n->parent())
    if (zu::amf::zuActorPiece* actor = n->getPiece<zu::amf::zuActorPiece>()) return actor;
  return nullptr;
}

// The world matrix of a joint or a transform piece; the identity for anything else.
zuMatrix pieceWorldMatrix(zu::sg::zuPiece* piece) {
  if (zu::amf::zuJointPiece* joint = zuMatter::cast<zu::amf::zuJointPiece>(piece)) return joint->worldMatrix();
  if (zuTransformPiece* transform = zuMatter::cast<zuTransformPiece>(piece)) return transform->worldMatrix();
  return zuMatrix::identity();
}

// Each child's world matrix becomes its local matrix x the parent's, down the whole subtree.
void pushDown(zu::gfx::scene::zuHierarchyNode* parent, const zuMatrix& parentWorld) {
  // The parent's own stored matrix is neither read nor written, so the caller may pass one that
  // the parent does not hold. The results are in whatever space parentWorld is in;
  // syncFromTransform passes the actor's model space.
  for (zu::gfx::scene::zuHierarchyNode* child : parent->children()) {
    const zuMatrix world = zu::sg::zuMatrixMultiply(child->localMatrix(), parentWorld);
    child->setWorldMatrixOnly(world);
    pushDown(child, world);
  }
}

}  // namespace

uint32_t zuCameraLookAtHash(const zuVector& eye, const zuVector& aim, const zuVector& up) {
  // 12 bytes are the x, y and z floats, which must lie next to each other; the fourth component
  // does not count. Each checksum seeds the next, so the three vectors form one running hash. It
  // works on bytes, so 0.0 and -0.0 count as different.
  uint32_t h = zuCrc32(&eye.x, 12, 0);
  h = zuCrc32(&aim.x, 12, h);
  return zuCrc32(&up.x, 12, h);
}

zuCameraPiece::zuCameraPiece() {
  ensurePropertyTable<zuCameraPiece>();
  setName(zuInternedString("camera"));
}

zuCameraPiece::~zuCameraPiece() {
  aimTarget_.reset();
  relatedTransform_.reset();
}

zuGrab<zuCameraPiece> zuCameraPiece::create() { return zuGrab<zuCameraPiece>(new zuCameraPiece()); }

void zuCameraPiece::lookAt(const zuVector& eye, const zuVector& aim, const zuVector& up) {
  zuVector3 f, s, u;
  // A refused call changes nothing: the old vectors, hash and matrix stay as they were.
  if (!basis(eye, aim, up, &f, &s, &u)) {
    zuLogWarn("<zuCameraPiece::lookAt()> no camera basis (eye (%g, %g, %g), aim (%g, %g, %g), up (%g, %g, %g)); kept <%s>",
              eye.x, eye.y, eye.z, aim.x, aim.y, aim.z, up.x, up.y, up.z, path().str());
    return;
  }
  // The vectors are stored as given, so up_ need be neither of unit length nor at right angles to
  // the view. Only the matrix gets the squared-up axis u.
  eye_ = eye;
  aim_ = aim;
  up_ = up;
  const uint32_t hash = zuCameraLookAtHash(eye, aim, up);
  // The same vectors again would give the same matrix, so the write is skipped. 0 means that no
  // hash has been taken yet. syncFromTransform renews the hash, so after the node has moved and
  // been synced the earlier vectors are written again.
  if (lookAtHash_ != 0 && lookAtHash_ == hash) return;
  lookAtHash_ = hash;
  zu::sg::zuPiece* related = getRelatedTransform();
  if (!related) return;
  // The inverse of the view matrix: the camera's axes and its position.
  zuMatrix m;
  // Row 2 is the backward axis, as the camera looks along its own -z; syncFromTransform relies on
  // this when it derives the aim. For eye (0, 0, 5) and aim (0, 0, 0) the rows are (1, 0, 0), (0,
  // 1, 0), (0, 0, 1) and (0, 0, 5). The axes have length 1, so a scale in the previous matrix is
  // not carried over.
  setRow(m, 0, s, 0);
  setRow(m, 1, u, 0);
  setRow(m, 2, f * -1.0f, 0);
  setRow(m, 3, v3(eye), 1);
  if (zu::amf::zuJointPiece* joint = zuMatter::cast<zu::amf::zuJointPiece>(related))
    joint->setWorldMatrix(m);
  else
    static_cast<zuTransformPiece*>(related)->setWorldMatrix(m);
}

void zuCameraPiece::setZNear(float value) {
  znear_ = value;
  // Without a post effect piece the value waits in the camera; syncFromTransform, or the code here
  // that later creates the piece, copies it over.
  if (zuPostEffectPiece* fx = firstPostEffect(owner())) {
    if (zuCameraParameters* p = fx->parameters()) p->cameraNearClip = value;
  }
}

void zuCameraPiece::setZFar(float value) {
  zfar_ = value;
  if (zuPostEffectPiece* fx = firstPostEffect(owner())) {
    if (zuCameraParameters* p = fx->parameters()) p->cameraFarClip = value;
  }
}

zvkTextureData* zuCameraPiece::captureTarget() const {
  // Serial 0 stands for no target, including a texture that had no live serial when it was set.
  if (!captureSerial_) return nullptr;
  // A texture destroyed since it was set is not handed out, even when its address came back.
  zvkTextureData* live = zvkFindTextureBySerial(captureSerial_);
  // Both must agree: the serial still names a live texture, and that texture is the one stored.
  // Other code should come through here instead of using captureTarget_ directly.
  return live == captureTarget_ ? live : nullptr;
}

void zuCameraPiece::setCaptureTarget(zvkTextureData* texture, bool flag) {
  captureTarget_ = texture;
  // The serial is taken now, while the texture is there to be looked up; it is what later tells
  // this texture from another one at the same address.
  captureSerial_ = texture ? zvkFindLiveTextureSerial(reinterpret_cast<uintptr_t>(texture)) : 0;
  captureTargetFlag_ = flag ? 1 : 0;
}

bool zuCameraPiece::setCaptureTargetAddress(uint64_t address) {
  // Address 0 is the request to clear the target, not an error.
  if (address == 0) {
    setCaptureTarget(nullptr, true);
    return true;
  }
  // The number is looked up before it is turned into a pointer, and it is not dereferenced here. A
  // refused address leaves the previous target in place.
  const uint64_t serial = zvkFindLiveTextureSerial(address);
  if (!serial) {
    zuLogError("<zuCameraPiece::setCaptureTarget()> 0x%llx is no live texture; refused <%s>",
               static_cast<unsigned long long>(address), path().str());
    return false;
  }
  captureTarget_ = reinterpret_cast<zvkTextureData*>(static_cast<uintptr_t>(address));
  captureSerial_ = serial;
  captureTargetFlag_ = 1;
  return true;
}

zu::sg::zuPiece* zuCameraPiece::getRelatedTransform() {
  // The cached piece counts only while it sits on the camera's own node, so moving either one
  // forces a new search. The last test is needed because two null owners would compare equal.
  if (relatedTransform_ && relatedTransform_->owner() == owner() && owner()) return relatedTransform_.get();
  relatedTransform_.reset();
  if (!owner()) return nullptr;
  // A joint wins over a transform piece when the node has both.
  if (zu::amf::zuJointPiece* joint = owner()->getPiece<zu::amf::zuJointPiece>())
    relatedTransform_ = zuGrab<zu::sg::zuPiece>(joint);
  else
    relatedTransform_ = zuGrab<zu::sg::zuPiece>(owner()->getPiece<zuTransformPiece>());
  return relatedTransform_.get();
}

zuMatrix zuCameraPiece::worldMatrix() {
  zu::sg::zuPiece* related = getRelatedTransform();
  // With no related piece the camera stands at the origin: a sync then yields eye (0, 0, 0), aim
  // (0, 0, -1) and up (0, 1, 0).
  if (!related) return zuMatrix::identity();
  if (zu::amf::zuJointPiece* joint = zuMatter::cast<zu::amf::zuJointPiece>(related)) return joint->worldMatrix();
  // The plain cast holds because getRelatedTransform hands out nothing but a joint or a transform
  // piece.
  return static_cast<zuTransformPiece*>(related)->worldMatrix();
}

// The target has no effect until the next syncFromTransform; lookAt and viewMatrix do not read it.
void zuCameraPiece::setAimTargetTransform(zu::sg::zuPiece* target) { aimTarget_ = zuGrab<zu::sg::zuPiece>(target); }

void zuCameraPiece::syncFromTransform() {
  // m is a working copy. The turn towards the aim target goes into the stored vectors and the
  // child joints, and is not written back to the camera's own piece.
  zuMatrix m = worldMatrix();
  if (aimTarget_) {
    const zuMatrix t = pieceWorldMatrix(aimTarget_.get());
    // d points from the target back to the camera, since row 2 is the backward axis. With the
    // camera at (0, 0, 5) and the target at the origin, d = (0, 0, 1), r = (1, 0, 0) and the new
    // up axis is (0, 1, 0).
    const zuVector3 d = zuNormalized(row3(m, 3) - row3(t, 3));
    // The turn uses the world's y axis as up, so any roll in the node's matrix is dropped. A
    // proper unit vector has length 1 and a failed one about 0; the 0.5 below separates the two.
    const zuVector3 r = zuNormalized(zuCross({0, 1, 0}, d));
    // A target straight above or below the camera (or on it) gives no turn: the placement stays.
    if (zuLength(r) > 0.5f && finite(r) && finite(d)) {
      // The length of a row is the scale of that axis, kept so that the turn changes directions
      // only. FLT_MIN stops an axis of length 0 from losing its new direction entirely.
      const float l0 = std::max(zuLength(row3(m, 0)), FLT_MIN);
      const float l1 = std::max(zuLength(row3(m, 1)), FLT_MIN);
      const float l2 = std::max(zuLength(row3(m, 2)), FLT_MIN);
      setRow(m, 0, r * l0, m.at(0, 3));
      setRow(m, 1, zuCross(d, r) * l1, m.at(1, 3));
      setRow(m, 2, d * l2, m.at(2, 3));
    }
    // A camera on a joint of an actor carries the joint's child joints along: the turned matrix in
    // the model's space (the actor's matrix taken out, the axes back to the model's scale) is pushed
    // down below the joint. The joint itself keeps its matrix.
    zu::amf::zuJointPiece* joint = zuMatter::cast<zu::amf::zuJointPiece>(getRelatedTransform());
    // The push below also runs when the turn was skipped, then with the unturned matrix. It needs
    // a joint, an actor above it, a hierarchy node and an actor matrix that can be inverted;
    // otherwise the children are left alone.
    zu::amf::zuActorPiece* actor = joint ? actorAbove(owner()) : nullptr;
    zuMatrix inverse;
    if (actor && joint->hierarchyNode() && zu::sg::zuMatrixAffineInverse(actor->worldMatrix(), &inverse)) {
      zuMatrix local = zu::sg::zuMatrixMultiply(m, inverse);
      // Only the three axis rows shrink, so an axis of length 100 becomes 1; the position in row 3
      // keeps its value.
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) local.at(row, col) *= 0.01f;
      pushDown(joint->hierarchyNode(), local);
    }
  }
  const zuVector3 eye = row3(m, 3);
  // The aim is a point on the view line, not the target's position: it lies as far ahead of the
  // eye as row 2 is long. With the eye at (0, 0, 5) and row 2 at (0, 0, 100) it is (0, 0, -95).
  const zuVector3 aim = eye - row3(m, 2);
  const zuVector3 up = zuNormalized(row3(m, 1));
  eye_ = {eye.x, eye.y, eye.z, 1};
  aim_ = {aim.x, aim.y, aim.z, 1};
  up_ = {up.x, up.y, up.z, 1};
  // The hash must follow the vectors, or the next lookAt would compare against a placement that no
  // longer holds.
  lookAtHash_ = zuCameraLookAtHash(eye_, aim_, up_);
  // This also reaches a post effect piece that was added after the clip distances were set.
  if (zuPostEffectPiece* fx = firstPostEffect(owner())) {
    if (zuCameraParameters* p = fx->parameters()) {
      p->cameraNearClip = znear_;
      p->cameraFarClip = zfar_;
    }
  }
}

zuMatrix zuCameraPiece::viewMatrix() const {
  zuVector3 f{0, 0, -1}, s{1, 0, 0}, u{0, 1, 0};
  // The stored vectors always give a basis: lookAt refuses any that do not, and the defaults do.
  basis(eye_, aim_, up_, &f, &s, &u);
  const zuVector3 e = v3(eye_);
  zuMatrix m;
  // The axes now stand in the columns, which undoes the rotation that lookAt builds in rows, and
  // row 3 moves the eye to the origin. For eye (0, 0, 5) looking at the origin, row 3 is (0, 0,
  // -5, 1), so the origin lands 5 units ahead along -z.
  setRow(m, 0, {s.x, u.x, -f.x}, 0);
  setRow(m, 1, {s.y, u.y, -f.y}, 0);
  setRow(m, 2, {s.z, u.z, -f.z}, 0);
  setRow(m, 3, {-zuDot(s, e), -zuDot(u, e), zuDot(f, e)}, 1);
  return m;
}

zuMatrix zuCameraPiece::projectionMatrix() const {
  // This is the cotangent of half the view angle, with vfov_ in radians: an angle of pi/2 gives 1,
  // and pi/3 gives about 1.732.
  const float c = std::tan((static_cast<float>(M_PI) - vfov_) * 0.5f);
  zuMatrix m;
  for (float& v : m.m) v = 0.0f;
  // x and y get the same factor, so no aspect ratio enters here.
  m.at(0, 0) = c;
  m.at(1, 1) = c;
  // Together with the terms below this maps the near plane to depth 0 and the far plane to 1. With
  // near 1 and far 101 both quotients are -1.01: z = -1 gives 1.01 - 1.01 = 0, and z = -101 gives
  // 102.01 - 1.01 = 101, divided by w = 101. The two distances must differ, or the divisor is 0.
  m.at(2, 2) = zfar_ / (znear_ - zfar_);
  m.at(2, 3) = -1.0f;
  m.at(3, 2) = znear_ * zfar_ / (znear_ - zfar_);
  return m;
}

void zuCameraPiece::copyTo(zuCameraPiece* other) const {
  if (!other) return;
  // Going through lookAt and the setters also moves the other camera's node and updates its post
  // effect piece. The culling mask, aim target and capture target are not copied.
  other->lookAt(eye_, aim_, up_);
  other->vfov_ = vfov_;
  other->setZNear(znear_);
  other->setZFar(zfar_);
}

void zuCameraPiece::dump(zuPackWriter& w, int depth) {
  zuPiece::dump(w, depth);
  // The cache is read as it stands, without getRelatedTransform, so a dump does not trigger a
  // search or change the camera. A tag is written before the key it belongs to.
  if (depth == 2 && relatedTransform_) {
    w.setTag(relatedTransform_->getTypeInfo()->key());
    w.writeKey(zuKey("relatedTransformCache"));
    w.writeUInt(reinterpret_cast<uintptr_t>(relatedTransform_.get()));
  }
  if (aimTarget_) {
    w.setTag(aimTarget_->getTypeInfo()->key());
    w.writeKey(zuKey("aimTargetTransform"));
    w.writeUInt(reinterpret_cast<uintptr_t>(aimTarget_.get()));
  }
  w.writeKey(zuKey("eye"));
  w.writeFloatArray(&eye_.x, 3);
  w.writeKey(zuKey("aim"));
  w.writeFloatArray(&aim_.x, 3);
  w.writeKey(zuKey("upvector"));
  w.writeFloatArray(&up_.x, 3);
  w.writeKey(zuKey("lookAtHash"));
  w.writeUInt(lookAtHash_);
  w.setTag(zuKey("Radian"));
  w.writeKey(zuKey("vfov"));
  w.writeFloat(vfov_);
  w.writeKey(zuKey("znear"));
  w.writeFloat(znear_);
  w.writeKey(zuKey("zfar"));
  w.writeFloat(zfar_);
  w.writeKey(zuKey("cullingMask"));
  w.writeUInt(cullingMask_);
  // Asking captureTarget() leaves the key out once the texture is gone, instead of writing a stale
  // address.
  if (zvkTextureData* target = captureTarget()) {
    w.setTag(zuKey("zvkTexture"));
    w.writeKey(zuKey("captureTarget"));
    w.writeUInt(reinterpret_cast<uintptr_t>(target));
  }
}

// ---- property table ------------------------------------------------------------------------------

namespace {

// Null for an object of another type; the accessors below then return an empty value or do
// nothing.
zuCameraPiece* asCamera(zuMatter* m) { return zuMatter::cast<zuCameraPiece>(m); }

zuPackVar vectorValue(const zuVector& v) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(&v.x, 3); });
}

// The given numbers replace the leading components; the others keep their current values.
zuVector vectorFrom(const zuPackVar& value, const zuVector& current) {
  // Starting from the current vector keeps its fourth component, which the three numbers do not
  // cover.
  zuVector v = current;
  // Filled in advance for short input: the single number 7 over (1, 2, 3) gives (7, 2, 3).
  float xyz[3] = {current.x, current.y, current.z};
  value.copyTo(xyz, 0, 3);
  v.x = xyz[0];
  v.y = xyz[1];
  v.z = xyz[2];
  return v;
}

// Accessors of the vector and number properties, one per camera member pair.
template <const zuVector& (zuCameraPiece::*get)() const>
zuPackVar vectorGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuCameraPiece* c = asCamera(o);
  return c ? vectorValue((c->*get)()) : zuPackVar();
}
template <const zuVector& (zuCameraPiece::*get)() const, void (zuCameraPiece::*set)(const zuVector&)>
void vectorSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuCameraPiece* c = asCamera(o)) (c->*set)(vectorFrom(v, (c->*get)()));
}
template <float (zuCameraPiece::*get)() const>
zuPackVar floatGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuCameraPiece* c = asCamera(o);
  if (!c) return zuPackVar();
  const float value = (c->*get)();
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloat(value); });
}
template <void (zuCameraPiece::*set)(float)>
void floatSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuCameraPiece* c = asCamera(o)) (c->*set)(v.toFloat(1.0f));
}

zuPackVar lookAtMethod(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& args) {
  if (zuCameraPiece* c = asCamera(o)) {
    zuPackVar it = args.begin();
    const zuVector eye = vectorFrom(it, c->eye());
    // next() leaves the cursor where it is, which is why the third argument takes two calls. The
    // three vectors are read before the one lookAt, so they are checked and applied together.
    const zuVector aim = vectorFrom(it.next(), c->aim());
    const zuVector up = vectorFrom(it.next().next(), c->upVector());
    c->lookAt(eye, aim, up);
  }
  return zuPackVar();
}

zuPackVar projectionMethod(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& args) {
  zuCameraPiece* c = asCamera(o);
  if (!c) return zuPackVar();
  // The arguments are read by position: kind, view angle, near clip, far clip.
  zuPackVar curs = args.begin();
  // Only perspective projections exist; another kind is reported and the values still apply. The
  // value comes from outside (a timeline, a debug request), so this is no hard assertion.
  if (curs.toInt(0) != 0) zuLogError("<DEBUG_ASSERT> %s", "0 == (curs++).toInt(0)");
  ++curs;
  c->setVFov(curs.toFloat(0.0f));
  ++curs;
  c->setZNear(curs.toFloat(0.0f));
  ++curs;
  c->setZFar(curs.toFloat(0.0f));
  return zuPackVar();
}

zuPackVar cullingGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuCameraPiece* c = asCamera(o);
  if (!c) return zuPackVar();
  const uint32_t mask = c->cullingMask();
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeUInt(mask); });
}
void cullingSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // The cast keeps the bits of a negative number, so -1 sets the whole mask.
  if (zuCameraPiece* c = asCamera(o)) c->setCullingMask(static_cast<uint32_t>(v.toInt(0)));
}

zuPackVar setCaptureTargetMethod(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& args) {
  // The result of the call is dropped: the caller gets an empty value whether the address was
  // accepted or refused.
  if (zuCameraPiece* c = asCamera(o)) c->setCaptureTargetAddress(args.begin().toUInt(0));
  return zuPackVar();
}
zuPackVar getCaptureTargetMethod(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar&) {
  zuCameraPiece* c = asCamera(o);
  if (!c) return zuPackVar();
  // The target is checked on each read, so a destroyed texture reads as 0.
  const uint64_t target = reinterpret_cast<uintptr_t>(c->captureTarget());
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeUInt(target); });
}

zuPackVar presetGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuCameraPiece* c = asCamera(o);
  zuPostEffectPiece* fx = c ? firstPostEffect(c->owner()) : nullptr;
  // The camera holds no preset of its own. Reading does not create a post effect piece, while
  // setting does.
  return fx ? fx->getProperty(zuKey("preset")) : zuPackVar();
}
void presetSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuCameraPiece* c = asCamera(o);
  if (!c || !c->owner()) return;
  zuPostEffectPiece* fx = firstPostEffect(c->owner());
  if (!fx) {
    zuGrab<zuPostEffectPiece> made = zuPostEffectPiece::create();
    made->setOwner(c->owner(), false);
    // setZNear and setZFar had no piece to write to before, so the new parameters get the
    // distances here.
    made->parameters()->cameraNearClip = c->znear();
    made->parameters()->cameraFarClip = c->zfar();
    // The grab ends with this block while fx is used after it, so the node must be holding the
    // piece from setOwner on.
    fx = made.get();
  }
  fx->setProperty(zuKey("preset"), v);
}

constexpr float kMaxFloat = 3.4028235e+38f;

zuPackVar positionSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::position(-kMaxFloat, kMaxFloat, 0.1f, 3); }
zuPackVar xyzSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::xyz(-kMaxFloat, kMaxFloat, 0.1f, 1); }
zuPackVar distanceSpec(zuMatter*, const zuPropertyDescriptor*) {
  // The lower limit lies just above 0. It is only part of the spec: setZNear and setZFar store
  // whatever they are given.
  return zuUiSpec::distance(1.1920929e-07f, kMaxFloat, 0.1f, 3, "m");
}
zuPackVar angleSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::angle(1.0f, 180.0f, 0.1f, 1); }

zuPropertyDescriptor labelled(zuPropertyDescriptor d, const char* label, zu::sg::zuPropertyUiSpecFn spec) {
  // The descriptor is a copy that is changed and returned, which lets these helpers be nested in
  // the registration calls.
  d.label = zuInternedString(label);
  d.uiSpec = spec;
  return d;
}

zuPropertyDescriptor modifiable(zuPropertyDescriptor d) {
  // Added with |= so that flags already set on the descriptor survive.
  d.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  return d;
}

}  // namespace

void zuCameraPiece::registerProperties(zuPropertyTable* table) {
  using C = zuCameraPiece;
  const auto number = [](const char* key, zu::sg::zuPropertyGetterFn get, zu::sg::zuPropertySetterFn set) {
    return zuPropertyDescriptor(key, zuPropertyType::FLOAT, get, set);
  };
  table->add(zuPropertyDescriptor("preset", presetGetter, presetSetter));
  // An entry with a single function is a method called with arguments; the others have a getter
  // and a setter.
  table->add(zuPropertyDescriptor("projection", projectionMethod));
  table->add(labelled(zuPropertyDescriptor("eye", vectorGetter<&C::eye>, vectorSetter<&C::eye, &C::setEye>), "位置",
                      positionSpec));
  table->add(labelled(zuPropertyDescriptor("aim", vectorGetter<&C::aim>, vectorSetter<&C::aim, &C::setAim>),
                      "注視点", positionSpec));
  table->add(labelled(zuPropertyDescriptor("upVector", vectorGetter<&C::upVector>,
                                           vectorSetter<&C::upVector, &C::setUpVector>),
                      "上ベクトル", xyzSpec));
  table->add(zuPropertyDescriptor("lookAt", lookAtMethod));
  table->add(modifiable(labelled(number("znear", floatGetter<&C::znear>, floatSetter<&C::setZNear>), "ニア",
                                 distanceSpec)));
  table->add(modifiable(labelled(number("zfar", floatGetter<&C::zfar>, floatSetter<&C::setZFar>), "ファー",
                                 distanceSpec)));
  zuPropertyDescriptor vfov =
      modifiable(labelled(number("vfov", floatGetter<&C::vfov>, floatSetter<&C::setVFov>), "視野角", angleSpec));
  table->add(vfov);
  // A second key, fovy, shares the accessors, label and spec, so both names read and write one
  // value. The name is changed only after the first entry has been added.
  if (table->find(zuKey("vfov"))) {
    vfov.name = zuInternedString("fovy");
    table->add(vfov);
  }
  table->add(modifiable(zuPropertyDescriptor("cullingMask", zuPropertyType::INT, cullingGetter, cullingSetter)));
  table->add(zuPropertyDescriptor("setCaptureTarget", setCaptureTargetMethod));
  // Both keys run the same method.
  table->add(zuPropertyDescriptor("setCaptureTargetHandle", setCaptureTargetMethod));
  table->add(zuPropertyDescriptor("getCaptureTarget", getCaptureTargetMethod));
}

// ---- camera pieces of a node ---------------------------------------------------------------------

zuCameraPiece* createCameraPieces(zuNode* node, const zuCameraDescription* description) {
  if (!node) return nullptr;
  zuGrab<zuCameraPiece> camera = zuCameraPiece::create();
  // The owner comes first: the clip setters look for a post effect piece through it, and the sync
  // finds the transform through it.
  camera->setOwner(node, false);
  if (description) {
    camera->setVFov(description->vfov);
    camera->setZNear(description->znear);
    camera->setZFar(description->zfar);
    camera->setCullingMask(description->cullingMask);
    // The aim target: the first joint under the actor above whose uid is the description's index.
    if (description->aimTargetJoint != -1) {
      if (zu::amf::zuActorPiece* actor = actorAbove(node)) {
        // The search starts at the actor's node and stops at the first match. Without a match the
        // camera simply has no aim target.
        zu::sg::zuTraverser walk(actor->owner());
        while (zu::amf::zuJointPiece* joint = walk.nextPiece<zu::amf::zuJointPiece>())
          if (joint->uid() == description->aimTargetJoint) {
            camera->setAimTargetTransform(joint);
            break;
          }
      }
    }
    // Runs after the aim target is set so that the first placement already turns towards it.
    // Without a description there is no sync, and the vectors keep their defaults until one is
    // made.
    camera->syncFromTransform();
  }
  // A post effect piece already on the node is kept, and the description is not applied to it.
  if (!firstPostEffect(node)) {
    zuGrab<zuPostEffectPiece> fx = zuPostEffectPiece::create();
    fx->setOwner(node, false);
    // The block made for this camera takes its clip distances (the camera's own near clip, not
    // the block's default).
    fx->parameters()->cameraNearClip = camera->znear();
    fx->parameters()->cameraFarClip = camera->zfar();
    if (description) fx->applyCameraDescription(*description);
  }
  // A plain pointer: the node has to keep the camera once the local grab is gone.
  return camera.get();
}

zuGrab<zuNode> createCameraNode(const char* name) {
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  node->setName(zuInternedString(name));
  // With no description the new camera starts from its default values.
  if (!createCameraPieces(node.get(), nullptr)) return nullptr;
  return node;
}

zuCameraParameters* findCameraParameters(zuCameraPiece* camera) {
  zuPostEffectPiece* fx = camera ? firstPostEffect(camera->owner()) : nullptr;
  // Null for a null camera, one without a node, or a node without a post effect piece, so callers
  // must check. The block belongs to that piece, not to the caller.
  return fx ? fx->parameters() : nullptr;
}

}  // namespace zu::gfw
