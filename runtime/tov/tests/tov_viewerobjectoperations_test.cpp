#include "runtime/tov/src/tov_viewerobjectoperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zu/amf/jointpiece.h"
#include "zu/sg/node.h"

namespace {

using tov::MouseEvent;
using tov::ViewerCamera;
using tov::ViewerVector;
using zu::sg::zuMatrix;

class ObjOpCamera final : public tov::ICameraAccess {
public:
  ViewerVector eye_{3, 4, 10, 1}, aim_{0.5f, 1, -1, 1}, up_{0, 1, 0, 0};
  float fov_ = 0.8f;
  float fovY() const override { return fov_; }
  ViewerVector eye() const override { return eye_; }
  ViewerVector aim() const override { return aim_; }
  ViewerVector up() const override { return up_; }
  void setEye(const ViewerVector& v) override { eye_ = v; }
  void setAim(const ViewerVector& v) override { aim_ = v; }
  void setUp(const ViewerVector& v) override { up_ = v; }
};

// Nodes with plain matrices; every write is kept with the slot it went to.
class ObjOpTarget final : public tov::ManipulationTarget {
public:
  struct Write {
    int32_t index;
    bool world;
    zuMatrix matrix;
  };
  std::vector<zuGrab<zu::sg::zuNode>> held;
  std::vector<zu::sg::zuNode*> list;
  std::vector<zuMatrix> local, world;
  std::vector<Write> writes;
  int32_t countOverride = -1;

  void addNode(const zuMatrix& l, const zuMatrix& w, bool joint) {
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    if (joint) zuGrab<zu::amf::zuJointPiece>(new zu::amf::zuJointPiece())->setOwner(node.get());
    list.push_back(node.get());
    held.push_back(node);
    local.push_back(l);
    world.push_back(w);
  }
  zuMatrix localMatrix(int32_t i) const override { return local[size_t(i)]; }
  zuMatrix worldMatrix(int32_t i) const override { return world[size_t(i)]; }
  void setLocalMatrix(int32_t i, const zuMatrix& m) override { writes.push_back({i, false, m}); }
  void setWorldMatrix(int32_t i, const zuMatrix& m) override { writes.push_back({i, true, m}); }
  const std::vector<zu::sg::zuNode*>& nodes() const override { return list; }
  int32_t count() const override { return countOverride >= 0 ? countOverride : int32_t(list.size()); }
};

// ---- The reference, in double precision, written from vectors: rows as axes, Rodrigues' turn for
// rotations, the camera's basis vectors for the view.
struct ObjOpD {
  double x = 0, y = 0, z = 0;
};
ObjOpD operator+(ObjOpD a, ObjOpD b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ObjOpD operator-(ObjOpD a, ObjOpD b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
ObjOpD operator*(ObjOpD a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double objOpDot(ObjOpD a, ObjOpD b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ObjOpD objOpCross(ObjOpD a, ObjOpD b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double objOpLength(ObjOpD a) { return std::sqrt(objOpDot(a, a)); }
ObjOpD objOpUnit(ObjOpD a) { return a * (1.0 / objOpLength(a)); }
ObjOpD objOpTurn(ObjOpD v, ObjOpD k, double angle) {
  return v * std::cos(angle) + objOpCross(k, v) * std::sin(angle) + k * (objOpDot(k, v) * (1 - std::cos(angle)));
}
ObjOpD objOpAxis(int a) { return {a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0}; }
double objOpComponent(ObjOpD v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// An affine matrix as three axis rows and a translation.
struct ObjOpAffine {
  ObjOpD row[3];
  ObjOpD t;
};
ObjOpAffine objOpFrom(const zuMatrix& m) {
  ObjOpAffine a;
  for (int r = 0; r < 3; ++r) a.row[r] = {m.at(r, 0), m.at(r, 1), m.at(r, 2)};
  a.t = {m.at(3, 0), m.at(3, 1), m.at(3, 2)};
  return a;
}
// v mapped through the unit axes of a (v.x along the first, ...).
ObjOpD objOpThroughUnits(const ObjOpAffine& a, ObjOpD v) {
  return objOpUnit(a.row[0]) * v.x + objOpUnit(a.row[1]) * v.y + objOpUnit(a.row[2]) * v.z;
}

struct ObjOpCameraD {
  ObjOpD eye, aim, up;
  double fov;
  ObjOpD f() const { return objOpUnit(aim - eye); }
  ObjOpD s() const { return objOpUnit(objOpCross(f(), up)); }
  ObjOpD u() const { return objOpCross(s(), f()); }
  double distance() const { return objOpLength(aim - eye); }
  double k() const { return std::tan(fov * 0.5) * distance(); }
  // The point under (nx, ny) on the plane through the aim point facing the camera.
  ObjOpD unproject(double nx, double ny, double aspect) const {
    return eye + f() * distance() + s() * (nx * k() * aspect) + u() * (ny * k());
  }
  // A direction flattened onto the screen and made a unit vector; the screen's X when it is none.
  void screen(ObjOpD d, double& qx, double& qy) const {
    qx = objOpDot(d, s());
    qy = objOpDot(d, u());
    const double len = std::sqrt(qx * qx + qy * qy);
    if (len == 0) {
      qx = 1, qy = 0;
    } else {
      qx /= len, qy /= len;
    }
  }
};

struct ObjOpDrag {
  int x0, y0, x1, y1, w, h;
  bool ctrl;
  double dx() const { return (2.0 * x1 / w - 1.0) - (2.0 * x0 / w - 1.0); }
  double dy() const { return (1.0 - 2.0 * y1 / h) - (1.0 - 2.0 * y0 / h); }
};

// The expected matrix of operation `code` on a node: (result, written to the world slot).
ObjOpAffine objOpReference(int code, const ObjOpCameraD& c, const ObjOpDrag& g, const ObjOpAffine& local,
                           const ObjOpAffine& world, bool joint, bool& toWorld) {
  const double fine = g.ctrl ? 0.1 : 1.0;
  const double jointFactor = joint ? 100.0 : 1.0;
  const double aspect = double(g.w) / g.h;
  const double nx0 = 2.0 * g.x0 / g.w - 1.0, ny0 = 1.0 - 2.0 * g.y0 / g.h;
  const double nx1 = 2.0 * g.x1 / g.w - 1.0, ny1 = 1.0 - 2.0 * g.y1 / g.h;
  const ObjOpD planeOffset = c.unproject(nx1, ny1, aspect) - c.unproject(nx0, ny0, aspect);
  toWorld = false;
  auto scaled = [](ObjOpAffine a, double fx, double fy, double fz) {
    a.row[0] = a.row[0] * fx, a.row[1] = a.row[1] * fy, a.row[2] = a.row[2] * fz;
    return a;
  };
  if (code == 4) {
    ObjOpAffine r = local;
    r.t = r.t + planeOffset * (jointFactor * fine);
    return r;
  }
  if (code >= 5 && code <= 16) {
    const bool plane = code >= 11;
    const int axis = (code - 5) % 3;
    const bool worldAxes = ((code - 5) / 3) % 2 == 1;
    toWorld = worldAxes;
    ObjOpAffine r = worldAxes ? world : local;
    const double e = c.k() * (worldAxes ? 1.0 : jointFactor) * fine;
    const ObjOpD dir = worldAxes ? objOpAxis(axis) : objOpUnit(r.row[axis]);
    if (!plane) {
      double qx, qy;
      c.screen(dir, qx, qy);
      r.t = r.t + dir * ((qx * g.dx() + qy * g.dy()) * e);
    } else {
      const ObjOpD m = c.s() * g.dx() + c.u() * g.dy();
      const ObjOpD p = m - dir * objOpDot(m, dir);
      const double lengthD = std::sqrt(g.dx() * g.dx() + g.dy() * g.dy());
      if (objOpLength(p) > 0) r.t = r.t + objOpUnit(p) * (lengthD * e);
    }
    return r;
  }
  if (code == 17) {
    const double dx = g.dx() * fine, dy = g.dy() * fine;
    // The saved axes are orthogonal here: the inverse's rows are the transposed unit axes.
    ObjOpD inverseRow[2];
    for (int i = 0; i < 2; ++i) {
      const ObjOpD w{objOpComponent(objOpUnit(local.row[0]), i), objOpComponent(objOpUnit(local.row[1]), i),
                     objOpComponent(objOpUnit(local.row[2]), i)};
      inverseRow[i] = objOpUnit(ObjOpD{objOpDot(w, c.s()), objOpDot(w, c.u()), -objOpDot(w, c.f())});
    }
    ObjOpAffine r = local;
    for (int i = 0; i < 3; ++i) {
      const ObjOpD turned = objOpTurn(objOpTurn(objOpAxis(i), inverseRow[0], -2 * dy), inverseRow[1], 2 * dx);
      r.row[i] = objOpThroughUnits(local, turned) * objOpLength(local.row[i]);
    }
    return r;
  }
  if (code >= 18 && code <= 23) {
    const int axis = (code - 18) % 3;
    const bool worldAxes = code >= 21;
    toWorld = worldAxes;
    const ObjOpAffine& saved = worldAxes ? world : local;
    const double major = std::fabs(planeOffset.x) > std::fabs(planeOffset.y) ? planeOffset.x : planeOffset.y;
    const double sign = major < 0 ? -1.0 : 1.0;
    const ObjOpD q = worldAxes ? objOpAxis(axis) : saved.row[axis];
    const ObjOpD rest = planeOffset - q * objOpDot(planeOffset, q);
    const double angle = objOpLength(rest) / c.k() * fine * sign * M_PI;
    ObjOpAffine r = saved;
    for (int i = 0; i < 3; ++i) {
      const double s = objOpLength(saved.row[i]);
      r.row[i] = worldAxes ? objOpTurn(objOpUnit(saved.row[i]), objOpAxis(axis), angle) * s
                           : objOpThroughUnits(saved, objOpTurn(objOpAxis(i), objOpAxis(axis), angle)) * s;
    }
    return r;
  }
  if (code == 24 || code == 25) {
    toWorld = code == 25;
    const ObjOpAffine& saved = toWorld ? world : local;
    const ObjOpD view = c.aim - c.eye;
    // The saved axes are orthogonal: the view direction in the node's space is its projection on
    // each axis over that axis's squared length.
    const ObjOpD axis = objOpUnit(ObjOpD{objOpDot(view, saved.row[0]) / objOpDot(saved.row[0], saved.row[0]),
                                         objOpDot(view, saved.row[1]) / objOpDot(saved.row[1], saved.row[1]),
                                         objOpDot(view, saved.row[2]) / objOpDot(saved.row[2], saved.row[2])});
    const double angle = 2 * M_PI * g.dx();
    ObjOpAffine r = saved;
    for (int i = 0; i < 3; ++i)
      r.row[i] = objOpThroughUnits(saved, objOpTurn(objOpAxis(i), axis, angle)) * objOpLength(saved.row[i]);
    return r;
  }
  const double dx = g.dx() * fine, dy = g.dy() * fine;
  if (code == 26) return scaled(local, 1 + 2 * dx, 1 + 2 * dy, 1);
  if (code >= 27 && code <= 29) {
    const int axis = code - 27;
    double qx, qy;
    c.screen(objOpUnit(local.row[axis]), qx, qy);
    double f[3] = {1, 1, 1};
    f[axis] += 2 * (qx * dx + qy * dy);
    return scaled(local, f[0], f[1], f[2]);
  }
  return scaled(local, 1 + 2 * dx, 1 + 2 * dx, 1 + 2 * dx);  // 30
}

// Scale x a turn about a unit axis, then a translation.
zuMatrix objOpMatrix(ObjOpD scale, ObjOpD axis, double angle, ObjOpD t) {
  zuMatrix m = zuMatrix::identity();
  const ObjOpD a = objOpUnit(axis);
  for (int r = 0; r < 3; ++r) {
    const ObjOpD row = objOpTurn(objOpAxis(r), a, angle) * objOpComponent(scale, r);
    m.at(r, 0) = float(row.x), m.at(r, 1) = float(row.y), m.at(r, 2) = float(row.z);
  }
  m.at(3, 0) = float(t.x), m.at(3, 1) = float(t.y), m.at(3, 2) = float(t.z);
  return m;
}

MouseEvent objOpEvent(int x, int y, int w, int h, uint32_t buttons) {
  MouseEvent e;
  e.x = x, e.y = y, e.width = w, e.height = h, e.buttons = buttons, e.manipulate = 1;
  return e;
}

void objOpExpectNear(const zuMatrix& got, const ObjOpAffine& want, const std::string& what) {
  for (int r = 0; r < 4; ++r) {
    const ObjOpD w = r < 3 ? want.row[r] : want.t;
    for (int col = 0; col < 3; ++col) {
      const double expected = objOpComponent(w, col);
      EXPECT_NEAR(got.at(r, col), expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what << " row " << r << " col " << col;
    }
    EXPECT_EQ(got.at(r, 3), r < 3 ? 0.0f : 1.0f) << what << " row " << r;
  }
}

// Runs one drag of `code`: a first move at (x0, y0), a second at (x1, y1).
void objOpDrag(ViewerCamera& viewer, int code, const ObjOpDrag& g) {
  viewer.selectOperation(code);
  viewer.onMove(objOpEvent(g.x0, g.y0, g.w, g.h, MouseEvent::kLeft));
  viewer.onMove(objOpEvent(g.x1, g.y1, g.w, g.h, MouseEvent::kLeft | (g.ctrl ? uint32_t(MouseEvent::kCtrl) : 0u)));
}

TEST(ViewerObjectOperations, EveryCodeFineAndJointAgainstTheReference) {
  const zuMatrix local = objOpMatrix({1.5, 0.75, 2.0}, {0.3, 1.0, -0.4}, 0.9, {1.0, -2.0, 0.5});
  const zuMatrix world = objOpMatrix({3.0, 1.5, 4.0}, {-0.6, 0.2, 1.0}, -1.3, {4.0, 1.0, -3.0});
  ObjOpCamera camera;
  const ObjOpCameraD cd{{3, 4, 10}, {0.5, 1, -1}, {0, 1, 0}, camera.fov_};
  int checked = 0;
  for (int code = 4; code <= 30; ++code) {
    for (bool ctrl : {false, true}) {
      for (bool joint : {false, true}) {
        const std::string what = "code " + std::to_string(code) + (ctrl ? " ctrl" : "") + (joint ? " joint" : "");
        SCOPED_TRACE(what);
        ObjOpTarget target;
        target.addNode(local, world, joint);
        ViewerCamera viewer(&camera, &target);
        const ObjOpDrag g{300, 200, 372, 158, 640, 480, ctrl};
        objOpDrag(viewer, code, g);
        bool toWorld = false;
        const ObjOpAffine want = objOpReference(code, cd, g, objOpFrom(local), objOpFrom(world), joint, toWorld);
        ASSERT_EQ(target.writes.size(), 2u);  // the first move writes the start, the second the drag
        EXPECT_EQ(target.writes[1].index, 0);
        EXPECT_EQ(target.writes[1].world, toWorld);
        objOpExpectNear(target.writes[1].matrix, want, what);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 27 * 4);
}

// Back at the position of the first move every operation gives the saved matrix again, for every
// selected node, and nothing drifts between applies.
TEST(ViewerObjectOperations, BackAtTheFirstMoveEveryNodeIsAsSaved) {
  ObjOpCamera camera;
  ObjOpTarget target;
  target.addNode(objOpMatrix({1.5, 0.75, 2.0}, {0.3, 1.0, -0.4}, 0.9, {1, -2, 0.5}), zuMatrix::identity(), false);
  target.addNode(objOpMatrix({1, 2, 3}, {1, 0, 0}, 0.4, {-3, 0, 2}), objOpMatrix({2, 2, 2}, {0, 0, 1}, 0.2, {0, 5, 0}), true);
  ViewerCamera viewer(&camera, &target);
  for (int code = 4; code <= 30; ++code) {
    SCOPED_TRACE(code);
    target.writes.clear();
    viewer.selectOperation(code);
    viewer.onMove(objOpEvent(100, 90, 640, 480, MouseEvent::kLeft));
    viewer.onMove(objOpEvent(400, 300, 640, 480, MouseEvent::kLeft));
    viewer.onMove(objOpEvent(100, 90, 640, 480, MouseEvent::kLeft));
    ASSERT_EQ(target.writes.size(), 6u);
    for (size_t i = 4; i < 6; ++i) {
      const ObjOpTarget::Write& w = target.writes[i];
      const zuMatrix& saved = w.world ? target.world[size_t(w.index)] : target.local[size_t(w.index)];
      for (int e = 0; e < 16; ++e) EXPECT_NEAR(w.matrix.m[e], saved.m[e], 1e-5f) << "node " << w.index << " element " << e;
    }
  }
}

TEST(ViewerObjectOperations, FiguresOfTheEdgeCases) {
  // Looking down -Z: the world Z axis points at the camera, so its move follows the horizontal
  // offset along Z.
  ObjOpCamera camera;
  camera.eye_ = {0, 0, 10, 1}, camera.aim_ = {0, 0, 0, 1};
  ObjOpTarget target;
  target.addNode(zuMatrix::identity(), zuMatrix::identity(), true);
  ViewerCamera viewer(&camera, &target);
  const double k = std::tan(0.4) * 10;
  objOpDrag(viewer, 10, {320, 240, 480, 100, 640, 480, false});
  ASSERT_EQ(target.writes.size(), 2u);
  EXPECT_TRUE(target.writes[1].world);
  EXPECT_NEAR(target.writes[1].matrix.at(3, 2), 0.5 * k, 1e-5);  // dx 0.5, no joint factor on world axes
  EXPECT_EQ(target.writes[1].matrix.at(3, 0), 0.0f);
  // The local Z axis moves a joint node 100 times as far.
  target.writes.clear();
  objOpDrag(viewer, 7, {320, 240, 480, 100, 640, 480, false});
  EXPECT_NEAR(target.writes[1].matrix.at(3, 2), 50 * k, 1e-3);

  // Free scale a quarter width right doubles X, a quarter left makes it 0; uniform scale at
  // dx -0.5 collapses the node to its point.
  struct Case {
    int code, x1;
    float scaleX;
  } cases[] = {{26, 480, 2.0f}, {26, 160, 0.0f}, {30, 160, 0.0f}};
  for (const Case& c : cases) {
    target.writes.clear();
    objOpDrag(viewer, c.code, {320, 240, c.x1, 240, 640, 480, false});
    ASSERT_EQ(target.writes.size(), 2u);
    EXPECT_FLOAT_EQ(target.writes[1].matrix.at(0, 0), c.scaleX);
    if (c.code == 30) {
      EXPECT_EQ(target.writes[1].matrix.at(2, 2), 0.0f);
    }
  }
  // Half a window width turns the node once round the view axis.
  target.writes.clear();
  objOpDrag(viewer, 24, {160, 240, 480, 240, 640, 480, true});  // Ctrl does not slow it
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(target.writes[1].matrix.m[e], zuMatrix::identity().m[e], 1e-5f);
}

TEST(ViewerObjectOperations, DegenerateInputsAndChangingTargetsWriteNothingWrong) {
  ObjOpCamera camera;
  const zuMatrix good = objOpMatrix({1, 1, 1}, {0, 1, 0}, 0.5, {1, 2, 3});
  zuMatrix flat = good;  // its Y axis has no length: no unit axes and no inverse
  for (int c = 0; c < 3; ++c) flat.at(1, c) = 0.0f;

  // Rotations and the local-Y moves of a node without a Y axis leave it alone; the other node moves.
  for (int code : {6, 12, 17, 19, 22, 24, 25, 28}) {
    SCOPED_TRACE(code);
    ObjOpTarget target;
    target.addNode(flat, flat, false);
    target.addNode(good, good, false);
    ViewerCamera viewer(&camera, &target);
    objOpDrag(viewer, code, {300, 200, 372, 158, 640, 480, false});
    for (const ObjOpTarget::Write& w : target.writes) {
      EXPECT_EQ(w.index, 1);
      for (float v : w.matrix.m) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(target.writes.size(), 2u);
  }

  // A target that lost nodes after begin is moved for those it still has; one that gained nodes
  // only for those saved.
  ObjOpTarget target;
  for (int i = 0; i < 3; ++i) target.addNode(good, good, false);
  ViewerCamera viewer(&camera, &target);
  viewer.selectOperation(4);
  viewer.onMove(objOpEvent(300, 200, 640, 480, MouseEvent::kLeft));
  target.writes.clear();
  target.countOverride = 1;
  viewer.onMove(objOpEvent(350, 200, 640, 480, MouseEvent::kLeft));
  ASSERT_EQ(target.writes.size(), 1u);
  EXPECT_EQ(target.writes[0].index, 0);
  target.writes.clear();
  target.countOverride = 5;
  target.addNode(good, good, false);
  target.addNode(good, good, false);
  viewer.onMove(objOpEvent(360, 200, 640, 480, MouseEvent::kLeft));
  EXPECT_EQ(target.writes.size(), 3u);

  // A new target ends the drag: further moves write nothing until a new selection.
  ObjOpTarget other;
  other.addNode(good, good, false);
  viewer.setTarget(&other);
  EXPECT_FALSE(viewer.isOperating());
  target.writes.clear();
  viewer.onMove(objOpEvent(380, 200, 640, 480, MouseEvent::kLeft));
  EXPECT_TRUE(target.writes.empty());
  EXPECT_TRUE(other.writes.empty());

  // Without a target, with a zero viewport or with the eye on the aim point, nothing is written.
  viewer.setTarget(nullptr);
  viewer.selectOperation(4);
  viewer.onMove(objOpEvent(300, 200, 640, 480, MouseEvent::kLeft));
  viewer.onMove(objOpEvent(350, 200, 640, 480, MouseEvent::kLeft));
  EXPECT_TRUE(viewer.isOperating());
  viewer.setTarget(&other);
  viewer.selectOperation(4);
  viewer.onMove(objOpEvent(300, 200, 0, 480, MouseEvent::kLeft));
  viewer.onMove(objOpEvent(350, 200, 640, 0, MouseEvent::kLeft));
  EXPECT_TRUE(other.writes.empty());
  camera.aim_ = camera.eye_;
  viewer.selectOperation(5);
  viewer.onMove(objOpEvent(300, 200, 640, 480, MouseEvent::kLeft));
  viewer.onMove(objOpEvent(350, 200, 640, 480, MouseEvent::kLeft));
  EXPECT_TRUE(other.writes.empty());
}

// The left button without Alt starts the operate mode's free operation on the viewer's target.
TEST(ViewerObjectOperations, TheOperateModesFreeOperationMovesTheTarget) {
  ObjOpCamera camera;
  ObjOpTarget target;
  target.addNode(zuMatrix::identity(), zuMatrix::identity(), false);
  ViewerCamera viewer(&camera, &target);
  viewer.setOperateMode(ViewerCamera::kScale);
  MouseEvent e = objOpEvent(320, 240, 640, 480, MouseEvent::kLeft);
  viewer.onButton(e);
  viewer.onMove(e);
  e.x = 480;
  viewer.onMove(e);
  ASSERT_EQ(target.writes.size(), 2u);
  EXPECT_FLOAT_EQ(target.writes[1].matrix.at(0, 0), 2.0f);
  e.buttons = 0;
  viewer.onButton(e);  // the release ends it
  viewer.onMove(e);
  EXPECT_EQ(target.writes.size(), 2u);
}

}  // namespace
