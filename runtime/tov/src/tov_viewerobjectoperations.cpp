/*
 * Moves, turns and scales the nodes of a manipulation target by mouse drag. A single operation
 * class covers all the manipulations, told apart by a kind, an axis and whether world axes are
 * used; the factory at the end registers each combination under its code. begin adds every node's
 * local and world matrix to the camera snapshot, and apply computes each new matrix from the saved
 * one and the cursor's whole offset. Because of that, begin has to run before apply, and repeated
 * moves do not accumulate error.
 */
#include "runtime/tov/src/tov_viewerobjectoperations.h"

#include <cmath>

#include "zu/amf/jointpiece.h"
#include "zu/foundation/vectormath.h"
#include "zu/sg/node.h"

using zu::sg::zuMatrix;

namespace tov {
namespace {

constexpr float kPi = 3.14159265358979323846f;

struct Vec {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// The arithmetic operators clear w, so their results are directions; row() keeps the fourth
// column.
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vec operator*(const Vec& a, float k) { return {a.x * k, a.y * k, a.z * k, 0.0f}; }
Vec fromViewer(const ViewerVector& v) { return {v.x, v.y, v.z, 0.0f}; }
Vec row(const zuMatrix& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; }
Vec row(const ViewerMatrix& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
Vec unitAxis(int32_t axis) {
  Vec v;
  (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = 1.0f;
  return v;
}

// A direction (rows 0 to 2 only) as seen by the view matrix.
Vec directionTimes(const Vec& d, const ViewerMatrix& m) {
  Vec r;
  r.x = d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0];
  r.y = d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1];
  r.z = d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2];
  return r;
}

// The screen direction of an axis: the view-space direction flattened onto the screen and made a
// unit vector, or the screen's X when the axis points straight at the camera.
Vec screenDirection(const Vec& axis, const ViewerMatrix& view) {
  // Only the direction on screen is kept: (3, 4, 12) in view space becomes (0.6, 0.8). An axis
  // that leans towards the camera therefore answers a drag as strongly as one lying flat.
  Vec q = directionTimes(axis, view);
  q.z = 0.0f;
  const float len = zuLength(q);
  if (len == 0.0f) return {1.0f, 0.0f, 0.0f, 0.0f};
  return q * (1.0f / len);
}

bool finiteMatrix(const zuMatrix& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

zuMatrix translated(zuMatrix m, const Vec& t) {
  m.at(3, 0) += t.x;
  m.at(3, 1) += t.y;
  m.at(3, 2) += t.z;
  return m;
}

// Scaling the rows puts the scale before the rest of the matrix for row vectors, that is along the
// node's own axes. The translation row stays as it was.
zuMatrix rowsScaled(zuMatrix m, float sx, float sy, float sz) {
  const float s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.at(r, c) *= s[r];
  return m;
}

// Right-handed rotation about a unit axis, in the row-vector form.
zuMatrix rotation(const Vec& a, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  zuMatrix r = zuMatrix::identity();
  r.at(0, 0) = t * a.x * a.x + c;
  r.at(0, 1) = t * a.x * a.y + s * a.z;
  r.at(0, 2) = t * a.x * a.z - s * a.y;
  r.at(1, 0) = t * a.y * a.x - s * a.z;
  r.at(1, 1) = t * a.y * a.y + c;
  r.at(1, 2) = t * a.y * a.z + s * a.x;
  r.at(2, 0) = t * a.z * a.x + s * a.y;
  r.at(2, 1) = t * a.z * a.y - s * a.x;
  r.at(2, 2) = t * a.z * a.z + c;
  return r;
}

// A saved matrix as scale, unit axes and translation. False when an axis row has no length.
struct Decomposed {
  float scale[3] = {};
  zuMatrix units = zuMatrix::identity();        // unit rows, no translation
  zuMatrix translation = zuMatrix::identity();  // the translation alone
  zuMatrix unitsAndTranslation = zuMatrix::identity();
};

// A row (0, 3, 0) gives scale 3 and unit row (0, 1, 0). Lengths are positive, so any mirroring
// stays in the unit rows. On false the output may be partly filled and must not be used.
bool decompose(const zuMatrix& m, Decomposed& out) {
  for (int r = 0; r < 3; ++r) {
    const float len = zuLength(row(m, r));
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    out.scale[r] = len;
    for (int c = 0; c < 3; ++c) out.units.at(r, c) = m.at(r, c) / len;
    out.units.at(r, 3) = 0.0f;
  }
  out.unitsAndTranslation = out.units;
  for (int c = 0; c < 3; ++c) {
    out.translation.at(3, c) = m.at(3, c);
    out.unitsAndTranslation.at(3, c) = m.at(3, c);
  }
  return true;
}

zuMatrix times(const zuMatrix& a, const zuMatrix& b) { return zu::sg::zuMatrixMultiply(a, b); }

// A node with a joint piece gets its moves multiplied by 100, others by 1. An index outside the
// node list counts as no joint; the cast to size_t makes a negative one fail the range test as
// well.
float jointFactor(const ManipulationTarget& target, int32_t index) {
  const std::vector<zu::sg::zuNode*>& nodes = target.nodes();
  zu::sg::zuNode* node = size_t(index) < nodes.size() ? nodes[size_t(index)] : nullptr;
  return node && node->getPiece<zu::amf::zuJointPiece>() ? 100.0f : 1.0f;
}

}  // namespace

ObjectOperation::ObjectOperation(ICameraAccess* access, ManipulationTarget* target, Kind kind, int32_t axis,
                                 bool worldAxes)
    : ViewerOperation(access), target_(target), kind_(kind), axis_(axis), worldAxes_(worldAxes) {}

// Both matrices are saved because apply decides which one an operation works on. Clearing first
// keeps the arrays in step with the target's indices.
void ObjectOperation::begin(const MouseEvent& event) {
  ViewerOperation::begin(event);
  if (!target_) return;
  savedLocal_.clear();
  savedWorld_.clear();
  const int32_t count = target_->count();
  for (int32_t i = 0; i < count; ++i) {
    savedLocal_.push_back(target_->localMatrix(i));
    savedWorld_.push_back(target_->worldMatrix(i));
  }
}

void ObjectOperation::apply(const MouseEvent& event) {
  if (!target_ || !usable_ || event.width <= 0 || event.height <= 0) return;
  float nx0, ny0, nx, ny;
  normalisedPosition(event0_, nx0, ny0);
  normalisedPosition(event, nx, ny);
  // Ctrl cuts the effect to a tenth. It is read from the current event and acts on the whole
  // offset since begin, so pressing it in the middle of a drag draws the node back towards its
  // start.
  const float fine = (event.buttons & MouseEvent::kCtrl) ? 0.1f : 1.0f;
  float dx = nx - nx0, dy = ny - ny0;
  // Half the height of the view at the aim point's distance: it turns normalised offsets into
  // scene units there. For a 90 degree view at distance 10 it is 10.
  const float k = std::tan(fovY0_ * 0.5f) * distance0_;

  // The saved arrays hold the nodes counted at begin: a target that has since lost nodes is moved
  // for those it still has.
  int32_t count = target_->count();
  if (size_t(count) > savedLocal_.size()) count = int32_t(savedLocal_.size());

  // Terms shared by every node.
  Vec moveDelta, rotateOffset;
  float rotateSign = 1.0f;
  if (kind_ == kFreeMove || kind_ == kAxisRotate) {
    // The cursor's path on the focus plane, in world units. Free move uses it as the translation,
    // axis rotation as the measure of its angle.
    const Vec p0 = fromViewer(unproject(nx0, ny0));
    const Vec p1 = fromViewer(unproject(nx, ny));
    moveDelta = rotateOffset = p1 - p0;
    // The rotation's size comes from a length, which has no sign, so the larger of the world X and
    // Y parts supplies it: (-3, 2, 0) turns negatively. At equal size Y decides.
    const float major = std::fabs(rotateOffset.x) > std::fabs(rotateOffset.y) ? rotateOffset.x : rotateOffset.y;
    rotateSign = major < 0.0f ? -1.0f : 1.0f;
  }
  if (kind_ == kFreeRotate || kind_ == kFreeScale || kind_ == kAxisScale || kind_ == kUniformScale) {
    // The move kinds and the axis rotation multiply by fine in their own branches, so scaling dx
    // and dy for them here would apply it twice.
    dx *= fine;
    dy *= fine;
  }
  const Vec offset{dx, dy, 0.0f, 0.0f};

  for (int32_t i = 0; i < count; ++i) {
    // World axes need the world matrix for both reading and writing; the remaining kinds work on
    // the local matrix even if the flag is set.
    const bool useWorld = worldAxes_ &&
                          (kind_ == kAxisMove || kind_ == kPlaneMove || kind_ == kAxisRotate || kind_ == kViewAxisRotate);
    const zuMatrix& saved = useWorld ? savedWorld_[size_t(i)] : savedLocal_[size_t(i)];
    zuMatrix result = saved;
    bool ok = true;
    switch (kind_) {
      case kFreeMove:
        result = translated(saved, moveDelta * (jointFactor(*target_, i) * fine));
        break;
      case kAxisMove:
      case kPlaneMove: {
        const float e = k * (worldAxes_ ? 1.0f : jointFactor(*target_, i)) * fine;
        // For own axes the direction is the saved matrix's row. It is normalised below, so a
        // node's scale does not change how far a drag takes it; a row without length skips the
        // node.
        Vec u = worldAxes_ ? unitAxis(axis_) : row(saved, axis_);
        u.w = 0.0f;
        const float len = zuLength(u);
        if (!(len > 0.0f)) {
          ok = false;
          break;
        }
        u = u * (1.0f / len);
        if (kind_ == kAxisMove) {
          const Vec q = screenDirection(u, view0_);
          // Only the part of the drag along the axis's screen direction counts. With the axis
          // pointing right on screen, dx = 0.5 and e = 10 the node moves 5 units; a drag at right
          // angles moves it not at all.
          const float amount = zuDot(q, offset);
          result = translated(saved, u * (amount * e));
        } else {
          // The drag is laid out along the camera's right and up vectors, then its part along the
          // plane's normal u is removed.
          const Vec m = row(cameraToWorld0_, 0) * dx + row(cameraToWorld0_, 1) * dy;
          const Vec p = m - u * zuDot(m, u);
          const float plen = zuLength(p);
          // The flattened vector is stretched back to the drag's full length, so a plane seen at a
          // slant does not slow the move: an offset of (0.3, 0.4) with e = 10 covers 5 units. If
          // nothing is left after flattening, the node stays.
          const Vec delta = plen > 0.0f ? p * (zuLength(offset) * e / plen) : Vec{};
          result = translated(saved, delta);
        }
        break;
      }
      case kFreeRotate: {
        Decomposed d;
        zuMatrix inverse;
        if (!decompose(saved, d) || !zu::sg::zuMatrixAffineInverse(d.unitsAndTranslation, &inverse)) {
          ok = false;
          break;
        }
        auto viewAxis = [&](int r) {
          const Vec w = row(inverse, r);
          const ViewerMatrix& v = view0_;
          Vec a;
          a.x = w.x * v.m[0][0] + w.y * v.m[1][0] + w.z * v.m[2][0] + w.w * v.m[3][0];
          a.y = w.x * v.m[0][1] + w.y * v.m[1][1] + w.z * v.m[2][1] + w.w * v.m[3][1];
          a.z = w.x * v.m[0][2] + w.y * v.m[1][2] + w.z * v.m[2][2] + w.w * v.m[3][2];
          a.w = w.x * v.m[0][3] + w.y * v.m[1][3] + w.z * v.m[2][3] + w.w * v.m[3][3];
          const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
          return Vec{a.x / len, a.y / len, a.z / len, a.w / len};
        };
        // Vertical drag drives the first turn and horizontal drag the second, at 2 radians per
        // normalised unit, so dx = 0.5 is 1 radian.
        const zuMatrix r1 = rotation(viewAxis(0), -2.0f * dy);
        const zuMatrix r2 = rotation(viewAxis(1), 2.0f * dx);
        // The turns stand before the units and translation, so the node spins about its own
        // origin. The scale was taken off to rotate unit axes and is put back last.
        result = rowsScaled(times(times(r1, r2), d.unitsAndTranslation), d.scale[0], d.scale[1], d.scale[2]);
        break;
      }
      case kAxisRotate: {
        Decomposed d;
        if (!decompose(saved, d)) {
          ok = false;
          break;
        }
        Vec q = worldAxes_ ? unitAxis(axis_) : row(saved, axis_);
        q.w = 0.0f;
        // The part of the drag along the rotation axis is dropped, so pulling along the axis does
        // not turn the node.
        const Vec rest = rotateOffset - q * zuDot(rotateOffset, q);
        // A drag as long as k, half the view's height, is half a turn; with k = 10, 5 units give a
        // quarter turn.
        const float angle = zuLength(rest) / k * fine * rotateSign * kPi;
        const zuMatrix r = rotation(unitAxis(axis_), angle);
        // Order selects the frame: multiplying on the right turns about the fixed axis, on the
        // left about the node's own. The translation is multiplied in afterwards, so the node
        // turns in place either way.
        const zuMatrix turned = worldAxes_ ? times(d.units, r) : times(r, d.units);
        result = rowsScaled(times(turned, d.translation), d.scale[0], d.scale[1], d.scale[2]);
        break;
      }
      case kViewAxisRotate: {
        Decomposed d;
        zuMatrix inverse;
        if (!decompose(saved, d) || !zu::sg::zuMatrixAffineInverse(saved, &inverse)) {
          ok = false;
          break;
        }
        const Vec view = fromViewer(aim0_) - fromViewer(eye0_);
        // Carries the direction from eye to aim into the space of the saved matrix. The inverse's
        // translation row is left out because a direction has no position, and the scale in the
        // inverse makes the normalising below necessary.
        Vec a = row(inverse, 0) * view.x + row(inverse, 1) * view.y + row(inverse, 2) * view.z;
        const float len = zuLength(a);
        if (!(len > 0.0f)) {
          ok = false;
          break;
        }
        a = a * (1.0f / len);
        // A normalised offset of 1, half the window's width, is a full turn; dx = 0.25 is a
        // quarter turn.
        const zuMatrix r = rotation(a, 2.0f * kPi * dx);
        result = rowsScaled(times(times(r, d.units), d.translation), d.scale[0], d.scale[1], d.scale[2]);
        break;
      }
      case kFreeScale:
        // Horizontal drag scales the X row and vertical drag the Y row, while Z keeps its size. dx
        // = 0.5 doubles X.
        result = rowsScaled(saved, 1.0f + 2.0f * dx, 1.0f + 2.0f * dy, 1.0f);
        break;
      case kAxisScale: {
        Vec g = row(saved, axis_);
        g.w = 0.0f;
        const float len = zuLength(g);
        if (!(len > 0.0f)) {
          ok = false;
          break;
        }
        const Vec q = screenDirection(g * (1.0f / len), view0_);
        float f[3] = {1.0f, 1.0f, 1.0f};
        // Dragging along the axis as it appears on screen enlarges it: a projected offset of 0.25
        // gives the factor 1.5. The other two factors stay at 1.
        f[axis_] += 2.0f * zuDot(q, offset);
        result = rowsScaled(saved, f[0], f[1], f[2]);
        break;
      }
      case kUniformScale: {
        const float f = 1.0f + 2.0f * dx;
        result = rowsScaled(saved, f, f, f);
        break;
      }
    }
    // A node whose saved matrix gives no axes or no inverse, or a result that is not finite, keeps
    // its matrix.
    if (!ok || !finiteMatrix(result)) continue;
    // The result goes back to the space its saved matrix came from; mixing the two would bring in
    // or lose the parent's transform.
    if (useWorld)
      target_->setWorldMatrix(i, result);
    else
      target_->setLocalMatrix(i, result);
  }
}

// The table is full even when the target is null; apply then returns at once. Each operation keeps
// the access and target pointers without owning them.
std::unique_ptr<ViewerOperationTable> makeObjectOperationTable(ICameraAccess* access, ManipulationTarget* target) {
  auto table = std::make_unique<ViewerOperationTable>();
  auto add = [&](int32_t code, ObjectOperation::Kind kind, int32_t axis, bool world) {
    table->add(code, std::make_unique<ObjectOperation>(access, target, kind, axis, world));
  };
  add(4, ObjectOperation::kFreeMove, 0, false);
  // Each family takes three consecutive codes, one per axis: the world-axis plane move for Y is 14
  // + 1 = 15. Together with the single entries, codes 4 to 30 are each used once; an overlap would
  // replace the earlier operation without notice.
  for (int32_t axis = 0; axis < 3; ++axis) {
    add(5 + axis, ObjectOperation::kAxisMove, axis, false);
    add(8 + axis, ObjectOperation::kAxisMove, axis, true);
    add(11 + axis, ObjectOperation::kPlaneMove, axis, false);
    add(14 + axis, ObjectOperation::kPlaneMove, axis, true);
    add(18 + axis, ObjectOperation::kAxisRotate, axis, false);
    add(21 + axis, ObjectOperation::kAxisRotate, axis, true);
    add(27 + axis, ObjectOperation::kAxisScale, axis, false);
  }
  add(17, ObjectOperation::kFreeRotate, 0, false);
  add(24, ObjectOperation::kViewAxisRotate, 0, false);
  add(25, ObjectOperation::kViewAxisRotate, 0, true);
  add(26, ObjectOperation::kFreeScale, 0, false);
  add(30, ObjectOperation::kUniformScale, 0, false);
  return table;
}

}  // namespace tov
