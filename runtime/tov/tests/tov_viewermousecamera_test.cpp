/*
 * Feeds a ViewerCamera sequences of presses, moves and wheel turns, then compares the camera it
 * leaves with one worked out independently in double precision. The table-driven test names, for
 * each sequence, the motion and the two positions that should explain the result, so whatever lies
 * between them must not count. The other tests fix exact figures, cameras without a usable basis,
 * the hand-over to object operations and the mouse capture. A press by itself changes no camera
 * here: the first move after it sets the start of the drag, and later moves are measured from
 * there.
 */
#include "runtime/tov/src/tov_viewermousecamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/mouse_capture.h"
#include "platform/window/window.h"

namespace {

using tov::MouseEvent;
using tov::ViewerCamera;
using tov::ViewerVector;

// A camera held as plain values, as the camera jack keeps its copy.
class ViewcamTestCamera final : public tov::ICameraAccess {
public:
  // Public so that a test can place the camera directly, past the setters, without raising the
  // write count.
  ViewerVector eye_, aim_, up_;
  float fov_ = 0.8f;
  // Counts setter calls, so a test can tell a camera that was left alone from one that was
  // rewritten with equal values.
  int writes = 0;

  float fovY() const override { return fov_; }
  ViewerVector eye() const override { return eye_; }
  ViewerVector aim() const override { return aim_; }
  ViewerVector up() const override { return up_; }
  void setEye(const ViewerVector& v) override { eye_ = v, ++writes; }
  void setAim(const ViewerVector& v) override { aim_ = v, ++writes; }
  void setUp(const ViewerVector& v) override { up_ = v, ++writes; }
};

// ---- The reference: the camera motions in double precision, from the drag's first and last
// positions, written with Rodrigues' rotation and the camera basis vectors.
struct ViewcamD {
  double x = 0, y = 0, z = 0;
};
ViewcamD operator+(ViewcamD a, ViewcamD b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ViewcamD operator-(ViewcamD a, ViewcamD b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
ViewcamD operator*(ViewcamD a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double viewcamDot(ViewcamD a, ViewcamD b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ViewcamD viewcamCross(ViewcamD a, ViewcamD b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector with length: a zero vector would divide by zero. The cameras given to the
// reference therefore keep eye and aim apart and up off the view line.
ViewcamD viewcamUnit(ViewcamD a) { return a * (1.0 / std::sqrt(viewcamDot(a, a))); }
// Right-handed turn of v by angle about the unit axis k.
ViewcamD viewcamTurn(ViewcamD v, ViewcamD k, double angle) {
  // The part of v along k stays and the part across it turns. This holds for a unit k only; a
  // longer axis would also scale the result.
  return v * std::cos(angle) + viewcamCross(k, v) * std::sin(angle) + k * (viewcamDot(k, v) * (1 - std::cos(angle)));
}

struct ViewcamCameraD {
  ViewcamD eye, aim, up;
  double fov = 0.8;
};

struct ViewcamPos {
  int x, y, w, h;
  // Pixels to -1..1 from left to right: in a 640 wide window x = 320 gives 0 and x = 480 gives
  // 0.5. The 2.0 keeps the division out of integers.
  double nx() const { return 2.0 * x / w - 1.0; }
  // Turned over, because window y grows downwards: y = 0 gives 1 and y = h gives -1.
  double ny() const { return 1.0 - 2.0 * y / h; }
};

enum class ViewcamMotion { kNone, kOrbit, kPan, kZoom };

// Takes the starting camera by value and returns it moved. Only the two end positions enter, so a
// viewer that added up rounding or steps from the moves in between would drift away from it.
ViewcamCameraD viewcamReference(ViewcamMotion motion, ViewcamCameraD c, ViewcamPos from, ViewcamPos to) {
  // First minus last, so a drag to the right gives a negative dnx: 300 to 380 in 640 pixels is
  // -0.25. Rows that expect no motion pass empty positions, whose zero size gives no usable number
  // here; they must use kNone, which reads neither value.
  const double dnx = from.nx() - to.nx(), dny = from.ny() - to.ny();
  const double r = std::sqrt(viewcamDot(c.aim - c.eye, c.aim - c.eye));
  switch (motion) {
    case ViewcamMotion::kNone: break;
    case ViewcamMotion::kOrbit: {
      // Multiplying by the width cancels the one in nx(), which leaves 0.0066 radians a pixel in a
      // window of any width: 100 pixels to the right give -0.66.
      double yaw = dnx * to.w * 0.0033;
      // With the camera upside down the same world turn looks reversed on screen, so the sign
      // changes and the scene still follows the pointer.
      if (c.up.y < 0) yaw = -yaw;
      // The height cancels in the same way, leaving 0.0104 radians a pixel. A drag down is
      // positive and raises an upright camera: 30 pixels up give -0.312.
      const double pitch = dny * to.h * 0.0052;
      const ViewcamD worldY{0, 1, 0};
      // d points from the aim to the eye. Yaw is applied to it and to up before the side axis is
      // taken, since pitch has to turn about the side of the camera as already yawed; the other
      // order gives a different camera.
      ViewcamD d = viewcamTurn(viewcamUnit(c.eye - c.aim), worldY, yaw);
      ViewcamD up = viewcamTurn(c.up, worldY, yaw);
      const ViewcamD side = viewcamUnit(viewcamCross(d, up));
      d = viewcamTurn(d, side, pitch);
      up = viewcamTurn(up, side, pitch);
      // Only the direction has turned, so putting the old distance back keeps the eye on its
      // sphere round the aim.
      c.eye = c.aim + d * r;
      // The turned up vector is stored as it is, neither made unit length nor squared to the view,
      // so a tilted camera keeps its tilt.
      c.up = up;
      break;
    }
    case ViewcamMotion::kPan: {
      const ViewcamD f = viewcamUnit(c.aim - c.eye);
      const ViewcamD s = viewcamUnit(viewcamCross(f, c.up));
      // Already of unit length, as s and f are perpendicular unit vectors. Unlike c.up it is
      // square to the view, so a pan stays in the view plane.
      const ViewcamD u = viewcamCross(s, f);
      // Half the height of the view at the distance of the aim. An offset of 1 in ny therefore
      // moves the camera by exactly that much, and the point under the pointer on the aim's plane
      // stays under it.
      const double k = std::tan(c.fov / 2) * r;
      // dnx * k comes first so that w / h is never an integer division: 1280 / 360 would be cut to
      // 3. Dragging left from 320 to 250 gives dnx = 0.21875 and moves the camera right.
      const ViewcamD delta = s * (dnx * k * from.w / from.h) + u * (dny * k);
      c.eye = c.eye + delta;
      c.aim = c.aim + delta;
      break;
    }
    case ViewcamMotion::kZoom:
      // Exponential, so equal drags multiply the distance by equal factors and the eye cannot
      // reach the aim. From (320, 240) to (400, 200) the sum is -0.25 - 0.1667, a factor of about
      // 0.633. Aim and up stay.
      c.eye = c.aim + (c.eye - c.aim) * std::pow(3.0, dnx + dny);
      break;
  }
  return c;
}

// ---- Event sequences.
enum class ViewcamStep { kButton, kMove, kWheel };

// One input step. The window size travels with each event, which lets a sequence change it, or
// make it zero, halfway through.
struct ViewcamEvent {
  ViewcamStep step;
  int x = 0, y = 0;
  uint32_t buttons = 0;
  int wheel = 0;
  int w = 640, h = 480;
};

// The default position differs from the first move in several rows, which shows that the drag is
// not measured from the press.
ViewcamEvent viewcamPress(uint32_t buttons, int x = 320, int y = 240) { return {ViewcamStep::kButton, x, y, buttons}; }
ViewcamEvent viewcamRelease(int x = 320, int y = 240) { return {ViewcamStep::kButton, x, y, 0}; }
// Carries no buttons unless told to, so in the rows a drag continues on the strength of the press
// alone.
ViewcamEvent viewcamMove(int x, int y, uint32_t buttons = 0) { return {ViewcamStep::kMove, x, y, buttons}; }
// Placed at (100, 100), off the centre, while the rows expect a zoom about the aim: the pointer's
// place must not matter.
ViewcamEvent viewcamWheel(int wheel) { return {ViewcamStep::kWheel, 100, 100, 0, wheel}; }
// Works on its own copy of the event and returns it with the new size.
ViewcamEvent viewcamSized(ViewcamEvent e, int w, int h) { return e.w = w, e.h = h, e; }

// Leaves manipulate and window at their defaults; tests that need them set them on the result.
MouseEvent viewcamMouse(const ViewcamEvent& e) {
  MouseEvent m;
  m.x = e.x, m.y = e.y, m.buttons = e.buttons, m.wheel = e.wheel, m.width = e.w, m.height = e.h;
  return m;
}

void viewcamFeed(ViewerCamera& viewer, const std::vector<ViewcamEvent>& events) {
  for (const ViewcamEvent& e : events) {
    const MouseEvent m = viewcamMouse(e);
    if (e.step == ViewcamStep::kButton) viewer.onButton(m);
    if (e.step == ViewcamStep::kMove) viewer.onMove(m);
    if (e.step == ViewcamStep::kWheel) viewer.onWheel(m);
  }
}

ViewcamCameraD viewcamUpright() { return {{1.5, 2.0, 8.0}, {0.5, 0.5, -1.0}, {0, 1, 0}, 0.8}; }
// Up is neither of unit length nor square to the view, and the field of view differs from the
// other cameras, so a viewer that assumed either would miss the reference.
ViewcamCameraD viewcamTilted() { return {{-3.0, 4.0, 5.0}, {1.0, 0.0, 0.5}, {0.2, 0.9, 0.3}, 1.1}; }
// The negative up.y takes the branch of the orbit that reverses the yaw.
ViewcamCameraD viewcamUpsideDown() { return {{0.0, 1.0, 6.0}, {0.0, 1.0, 0.0}, {0, -1, 0}, 0.8}; }

// Modifier keys share one mask with the mouse buttons, so a press is written as Alt or-ed with its
// buttons.
constexpr uint32_t kViewcamAlt = MouseEvent::kAlt;
constexpr uint32_t kViewcamL = MouseEvent::kLeft, kViewcamR = MouseEvent::kRight, kViewcamM = MouseEvent::kMiddle;

struct ViewcamRow {
  std::string name;
  ViewcamCameraD start;
  std::vector<ViewcamEvent> events;
  // The expected camera: the motion from the first to the last applied position.
  ViewcamMotion motion;
  // For a drag, from is the first usable move after the press, not the press itself. For the wheel
  // the pair stands for an equal zoom drag, 60 pixels a notch: 120 gives 320 to 380, a factor of
  // about 0.814, and -240 gives 320 to 200, about 1.51.
  ViewcamPos from, to;
};

ViewcamPos viewcamAt(int x, int y, int w = 640, int h = 480) { return {x, y, w, h}; }

// Each row stands alone. Rows with kNone expect the starting camera back, either because nothing
// may start or because the drag returned to its first move. In a_new_press_takes_a_new_snapshot
// the first drag stays on one spot, so the expected zoom can be reckoned from the starting camera.
std::vector<ViewcamRow> viewcamRows() {
  const uint32_t alt = kViewcamAlt;
  return {
      {"orbit_alt_left", viewcamUpright(),
       {viewcamPress(alt | kViewcamL), viewcamMove(300, 200), viewcamMove(330, 260), viewcamMove(380, 170)},
       ViewcamMotion::kOrbit, viewcamAt(300, 200), viewcamAt(380, 170)},
      {"orbit_tilted_up_vector", viewcamTilted(),
       {viewcamPress(alt | kViewcamL), viewcamMove(100, 400), viewcamMove(60, 430)},
       ViewcamMotion::kOrbit, viewcamAt(100, 400), viewcamAt(60, 430)},
      {"orbit_upside_down_turns_the_other_way", viewcamUpsideDown(),
       {viewcamPress(alt | kViewcamL), viewcamMove(320, 240), viewcamMove(420, 240)},
       ViewcamMotion::kOrbit, viewcamAt(320, 240), viewcamAt(420, 240)},
      {"orbit_back_to_the_first_move_restores", viewcamTilted(),
       {viewcamPress(alt | kViewcamL), viewcamMove(200, 200), viewcamMove(500, 50), viewcamMove(200, 200)},
       ViewcamMotion::kNone, {}, {}},
      {"pan_alt_middle", viewcamTilted(),
       {viewcamPress(alt | kViewcamM), viewcamMove(320, 240), viewcamMove(400, 300), viewcamMove(250, 100)},
       ViewcamMotion::kPan, viewcamAt(320, 240), viewcamAt(250, 100)},
      {"pan_wide_window", viewcamUpright(),
       {viewcamSized(viewcamPress(alt | kViewcamM), 1280, 360), viewcamSized(viewcamMove(10, 20), 1280, 360),
        viewcamSized(viewcamMove(900, 300), 1280, 360)},
       ViewcamMotion::kPan, viewcamAt(10, 20, 1280, 360), viewcamAt(900, 300, 1280, 360)},
      {"zoom_alt_right", viewcamUpright(),
       {viewcamPress(alt | kViewcamR), viewcamMove(320, 240), viewcamMove(400, 200)},
       ViewcamMotion::kZoom, viewcamAt(320, 240), viewcamAt(400, 200)},
      {"zoom_alt_left_and_middle", viewcamTilted(),
       {viewcamPress(alt | kViewcamL | kViewcamM), viewcamMove(320, 240), viewcamMove(200, 300)},
       ViewcamMotion::kZoom, viewcamAt(320, 240), viewcamAt(200, 300)},
      {"alt_left_and_right_starts_nothing", viewcamUpright(),
       {viewcamPress(alt | kViewcamL | kViewcamR), viewcamMove(320, 240), viewcamMove(400, 200)},
       ViewcamMotion::kNone, {}, {}},
      {"alt_all_three_starts_nothing", viewcamUpright(),
       {viewcamPress(alt | kViewcamL | kViewcamR | kViewcamM), viewcamMove(320, 240), viewcamMove(400, 200)},
       ViewcamMotion::kNone, {}, {}},
      {"left_without_alt_moves_no_camera", viewcamUpright(),
       {viewcamPress(kViewcamL), viewcamMove(320, 240), viewcamMove(400, 200)},
       ViewcamMotion::kNone, {}, {}},
      {"alt_with_ctrl_still_orbits", viewcamUpright(),
       {viewcamPress(alt | MouseEvent::kCtrl | kViewcamL), viewcamMove(320, 240), viewcamMove(330, 250)},
       ViewcamMotion::kOrbit, viewcamAt(320, 240), viewcamAt(330, 250)},
      {"release_ends_the_drag", viewcamUpright(),
       {viewcamPress(alt | kViewcamL), viewcamMove(300, 200), viewcamMove(350, 230), viewcamRelease(350, 230),
        viewcamMove(500, 400)},
       ViewcamMotion::kOrbit, viewcamAt(300, 200), viewcamAt(350, 230)},
      {"a_new_press_takes_a_new_snapshot", viewcamUpright(),
       {viewcamPress(alt | kViewcamL), viewcamMove(300, 200), viewcamMove(300, 200), viewcamPress(alt | kViewcamR),
        viewcamMove(320, 240), viewcamMove(340, 240)},
       ViewcamMotion::kZoom, viewcamAt(320, 240), viewcamAt(340, 240)},
      {"wheel_forward", viewcamUpright(), {viewcamWheel(120)},
       ViewcamMotion::kZoom, viewcamAt(320, 240), viewcamAt(380, 240)},
      {"wheel_back_two_notches", viewcamTilted(), {viewcamWheel(-240)},
       ViewcamMotion::kZoom, viewcamAt(320, 240), viewcamAt(200, 240)},
      {"wheel_odd_width_centre", viewcamUpright(), {viewcamSized(viewcamWheel(120), 641, 481)},
       ViewcamMotion::kZoom, viewcamAt(320, 240, 641, 481), viewcamAt(380, 240, 641, 481)},
      {"wheel_under_a_notch_does_nothing", viewcamUpright(), {viewcamWheel(60)},
       ViewcamMotion::kNone, {}, {}},
      {"wheel_during_a_drag_does_nothing", viewcamUpright(),
       {viewcamPress(alt | kViewcamM), viewcamMove(320, 240), viewcamMove(300, 260), viewcamWheel(240)},
       ViewcamMotion::kPan, viewcamAt(320, 240), viewcamAt(300, 260)},
      {"zero_width_press_is_dropped", viewcamUpright(),
       {viewcamSized(viewcamPress(alt | kViewcamL), 0, 480), viewcamMove(320, 240), viewcamMove(400, 300)},
       ViewcamMotion::kNone, {}, {}},
      {"zero_height_move_is_dropped_mid_drag", viewcamUpright(),
       {viewcamPress(alt | kViewcamL), viewcamMove(320, 240), viewcamMove(360, 250),
        viewcamSized(viewcamMove(100, 100), 640, 0)},
       ViewcamMotion::kOrbit, viewcamAt(320, 240), viewcamAt(360, 250)},
      {"zero_size_first_move_leaves_the_drag_pending", viewcamUpright(),
       {viewcamPress(alt | kViewcamL), viewcamSized(viewcamMove(0, 0), 0, 0), viewcamMove(320, 240),
        viewcamMove(300, 220)},
       ViewcamMotion::kOrbit, viewcamAt(320, 240), viewcamAt(300, 220)},
      {"zero_size_wheel_is_dropped", viewcamUpright(), {viewcamSized(viewcamWheel(120), 0, 0)},
       ViewcamMotion::kNone, {}, {}},
  };
}

// w is 1 for the points eye and aim and 0 for the direction up.
ViewerVector viewcamF(ViewcamD v, float w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w};
}

// Leaves w out; the caller checks it exactly. The tolerance allows for the viewer's single
// precision, whose steps are about 1e-6 near a value of 10.
void viewcamExpectNear(const ViewerVector& got, ViewcamD want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

TEST(ViewerMouseCamera, EventSequencesMoveTheCameraAsTheReference) {
  for (const ViewcamRow& row : viewcamRows()) {
    SCOPED_TRACE(row.name);
    // A new camera and viewer for each row, so that no drag or snapshot carries over into the
    // next.
    ViewcamTestCamera camera;
    camera.eye_ = viewcamF(row.start.eye, 1.0f);
    camera.aim_ = viewcamF(row.start.aim, 1.0f);
    camera.up_ = viewcamF(row.start.up, 0.0f);
    camera.fov_ = static_cast<float>(row.start.fov);
    ViewerCamera viewer(&camera);
    viewcamFeed(viewer, row.events);

    const ViewcamCameraD want = viewcamReference(row.motion, row.start, row.from, row.to);
    viewcamExpectNear(camera.eye_, want.eye, "eye");
    viewcamExpectNear(camera.aim_, want.aim, "aim");
    viewcamExpectNear(camera.up_, want.up, "up");
    // Compared exactly: moving a camera must keep eye and aim points and up a direction, with no
    // rounding in w.
    EXPECT_EQ(camera.eye_.w, 1.0f);
    EXPECT_EQ(camera.aim_.w, 1.0f);
    EXPECT_EQ(camera.up_.w, 0.0f);
  }
}

// The figures users go by, on a camera 10 from the origin looking down -z.
TEST(ViewerMouseCamera, DragFiguresOfOrbitAndZoom) {
  ViewcamTestCamera camera;
  camera.eye_ = {0, 0, 10, 1};
  camera.aim_ = {0, 0, 0, 1};
  camera.up_ = {0, 1, 0, 0};
  ViewerCamera viewer(&camera);

  // 100 pixels to the right: 0.66 radians about the world Y axis through the aim, same distance.
  viewcamFeed(viewer, {viewcamPress(kViewcamAlt | kViewcamL), viewcamMove(200, 240), viewcamMove(300, 240)});
  // The eye swings towards -x when the drag goes right, hence the minus sign that makes the angle
  // positive.
  EXPECT_NEAR(std::atan2(-camera.eye_.x, camera.eye_.z), 0.66, 1e-5);
  EXPECT_NEAR(camera.eye_.y, 0.0, 1e-5);
  EXPECT_NEAR(std::hypot(camera.eye_.x, camera.eye_.z), 10.0, 1e-5);
  // Ends the orbit before the eye is set by hand, so the zoom below starts from a fresh snapshot.
  viewcamFeed(viewer, {viewcamRelease(300, 240)});

  // Half a window to the left triples the distance; a full width multiplies it by 9.
  camera.eye_ = {0, 0, 10, 1};
  // nx goes from 1 to 0, so dnx is 1 and the distance 10 becomes 30.
  viewcamFeed(viewer, {viewcamPress(kViewcamAlt | kViewcamR), viewcamMove(640, 240), viewcamMove(320, 240)});
  EXPECT_NEAR(camera.eye_.z, 30.0, 1e-4);
  // The same drag goes on: dnx is now 2 from its first move, and 10 * 9 = 90. Applying that total
  // to the camera already moved would give 270.
  viewcamFeed(viewer, {viewcamMove(0, 240)});
  EXPECT_NEAR(camera.eye_.z, 90.0, 1e-4);
  EXPECT_NEAR(camera.eye_.x, 0.0, 1e-5);
}

// Eye on the aim, an up vector along the view, or values that are not numbers leave no basis: the
// drag runs and the camera keeps what it had.
TEST(ViewerMouseCamera, ADegenerateCameraIsLeftAlone) {
  // Three of the cases leave the side vector with no length and the fourth makes it not a number.
  struct Case {
    const char* name;
    ViewerVector eye, aim, up;
  } cases[] = {
      {"eye_on_aim", {1, 2, 3, 1}, {1, 2, 3, 1}, {0, 1, 0, 0}},
      {"up_along_view", {0, 5, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}},
      {"zero_up", {0, 0, 5, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}},
      {"nan_eye", {NAN, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}},
  };
  // Orbit, pan and zoom in turn. Zoom must write nothing either, although the reference formula
  // for it does not use up.
  const uint32_t presses[] = {kViewcamAlt | kViewcamL, kViewcamAlt | kViewcamM, kViewcamAlt | kViewcamR};
  for (const Case& c : cases) {
    for (uint32_t press : presses) {
      SCOPED_TRACE(std::string(c.name) + " buttons " + std::to_string(press));
      ViewcamTestCamera camera;
      camera.eye_ = c.eye, camera.aim_ = c.aim, camera.up_ = c.up;
      ViewerCamera viewer(&camera);
      viewcamFeed(viewer, {viewcamPress(press), viewcamMove(320, 240), viewcamMove(420, 140)});
      // Shows that the drag did start, so the missing writes come from the camera and not from an
      // ignored press.
      EXPECT_TRUE(viewer.isOperating());
      // The count is checked instead of the values because NAN never equals itself, which would
      // fail the nan_eye case even when untouched.
      EXPECT_EQ(camera.writes, 0);
    }
    ViewcamTestCamera camera;
    camera.eye_ = c.eye, camera.aim_ = c.aim, camera.up_ = c.up;
    ViewerCamera viewer(&camera);
    viewcamFeed(viewer, {viewcamWheel(120)});
    EXPECT_EQ(camera.writes, 0) << c.name << " wheel";
  }
}

// An object operation that records what reaches it.
class ViewcamRecordingOperation final : public tov::ViewerOperation {
public:
  // The log is kept by reference, so it must be alive whenever the operation is driven. The code
  // serves as a label in the log; the table gets its key separately.
  ViewcamRecordingOperation(tov::ICameraAccess* access, std::vector<std::string>& log, int code)
      : ViewerOperation(access), log_(log), code_(code) {}
  void begin(const MouseEvent& event) override {
    // The base class still gets its begin, and the entry is logged after it.
    ViewerOperation::begin(event);
    log_.push_back("begin " + std::to_string(code_));
  }
  // Touches no camera, so any camera write counted in these tests comes from a camera operation.
  void apply(const MouseEvent&) override { log_.push_back("apply " + std::to_string(code_)); }

private:
  std::vector<std::string>& log_;
  int code_;
};

TEST(ViewerMouseCamera, LeftPressWithoutAltDrivesTheModesObjectOperation) {
  // Extra buttons or Shift beside the left one do not stop the operation. Camera-only mode, an
  // unknown mode, a zero manipulate, a right press and Alt each do.
  struct Case {
    int32_t mode;
    uint32_t buttons;
    uint8_t manipulate;
    const char* expected;  // the log after a press and two moves
  } cases[] = {
      {ViewerCamera::kMove, kViewcamL, 1, "begin 4,apply 4,apply 4"},
      {ViewerCamera::kRotate, kViewcamL | kViewcamR, 1, "begin 17,apply 17,apply 17"},
      {ViewerCamera::kScale, kViewcamL | MouseEvent::kShift, 1, "begin 26,apply 26,apply 26"},
      {ViewerCamera::kCameraOnly, kViewcamL, 1, ""},
      {7, kViewcamL, 1, ""},
      {ViewerCamera::kMove, kViewcamL, 0, ""},
      {ViewerCamera::kMove, kViewcamR, 1, ""},
      {ViewerCamera::kMove, kViewcamAlt | kViewcamL, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.buttons) + " " + std::to_string(c.manipulate));
    ViewcamTestCamera camera;
    camera.eye_ = {0, 0, 10, 1}, camera.aim_ = {0, 0, 0, 1}, camera.up_ = {0, 1, 0, 0};
    ViewerCamera viewer(&camera);
    std::vector<std::string> log;
    // All three free operations are present in every case, so choosing the wrong one for a mode
    // would show up as another number in the log.
    for (int code : {4, 17, 26})
      viewer.objectOperations().add(code, std::make_unique<ViewcamRecordingOperation>(&camera, log, code));
    viewer.setOperateMode(c.mode);
    // Even a mode without a meaning, such as 7, is kept as given; it just starts nothing.
    EXPECT_EQ(viewer.operateMode(), c.mode);
    MouseEvent e = viewcamMouse(viewcamPress(c.buttons));
    // Set before the press and kept for both moves, since the same event is sent again with a new
    // x.
    e.manipulate = c.manipulate;
    viewer.onButton(e);
    // The press logs nothing; this first move accounts for both the begin and the first apply.
    e.x += 10;
    viewer.onMove(e);
    e.x += 10;
    viewer.onMove(e);
    std::string joined;
    for (const std::string& line : log) joined += (joined.empty() ? "" : ",") + line;
    EXPECT_EQ(joined, c.expected);
    // Only an Alt press moves the camera.
    EXPECT_EQ(camera.writes != 0, (c.buttons & kViewcamAlt) != 0);
  }
}

TEST(ViewerMouseCamera, SelectOperationPicksInBothTablesAndMovesWithoutManipulateSkipObjects) {
  ViewcamTestCamera camera;
  camera.eye_ = {0, 0, 10, 1}, camera.aim_ = {0, 0, 0, 1}, camera.up_ = {0, 1, 0, 0};
  ViewerCamera viewer(&camera);
  std::vector<std::string> log;
  viewer.objectOperations().add(17, std::make_unique<ViewcamRecordingOperation>(&camera, log, 17));

  // The pan is selected but no move follows before the next selection, so it must never reach the
  // camera; the write count at the end relies on that.
  viewer.selectOperation(tov::kViewerPan);
  EXPECT_EQ(viewer.cameraOperations().pending(), viewer.cameraOperations().find(tov::kViewerPan));
  EXPECT_EQ(viewer.objectOperations().pending(), nullptr);

  viewer.selectOperation(17);
  // Selecting a code from one table clears what was waiting in the other, so the two never both
  // have an operation pending.
  EXPECT_EQ(viewer.cameraOperations().pending(), nullptr);
  MouseEvent e = viewcamMouse(viewcamMove(100, 100));
  viewer.onMove(e);  // manipulate 0: the object table is not moved
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(viewer.isOperating());
  // The refused move did not use up the selection: the operation is still waiting and begins on
  // the next move that allows it.
  e.manipulate = 1;
  viewer.onMove(e);
  viewer.onMove(e);
  // Begin and apply from the first move, apply from the second.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "begin 17");
  EXPECT_TRUE(viewer.isOperating());

  // A new object table (a new target's) ends the drag of the old one.
  viewer.replaceObjectOperations(nullptr);
  EXPECT_FALSE(viewer.isOperating());
  // After a null replacement the accessor still yields a table, an empty one, so callers need not
  // test for null.
  EXPECT_TRUE(viewer.objectOperations().empty());
  viewer.onMove(e);
  EXPECT_EQ(log.size(), 3u);
  viewer.replaceObjectOperations(std::make_unique<tov::ViewerOperationTable>());
  viewer.objectOperations().add(17, std::make_unique<ViewcamRecordingOperation>(&camera, log, 17));
  viewer.selectOperation(17);
  viewer.onMove(e);
  // One move adds two entries, begin and apply: the new table starts its own drag and does not
  // continue the old one.
  EXPECT_EQ(log.size(), 5u);

  viewer.selectOperation(99);  // held by neither table
  EXPECT_FALSE(viewer.isOperating());
  EXPECT_EQ(viewer.objectOperations().pending(), nullptr);
  EXPECT_EQ(viewer.cameraOperations().pending(), nullptr);
  viewer.onMove(e);
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(camera.writes, 0);
}

TEST(ViewerMouseCamera, ADragHoldsTheMouseCaptureUntilTheMoveAfterItEnds) {
  // Declared before the viewer, so the window outlives the object that captures the mouse for it.
  auto window = platform::window::Window::create({"viewcam", 64, 48, true, false});
  ASSERT_TRUE(window);
  ViewcamTestCamera camera;
  camera.eye_ = {0, 0, 10, 1}, camera.aim_ = {0, 0, 0, 1}, camera.up_ = {0, 1, 0, 0};
  ViewerCamera viewer(&camera);
  auto event = [&](ViewcamEvent e) {
    MouseEvent m = viewcamMouse(e);
    // The capture needs a real window in the event. The event's size stays 640 by 480, independent
    // of this 64 by 48 window.
    m.window = window.get();
    return m;
  };

  // No operation has been selected yet, so a plain move must not take the capture.
  viewer.onMove(event(viewcamMove(10, 10)));
  EXPECT_EQ(platform::window::mouseCaptureWindow(), nullptr);
  viewer.onButton(event(viewcamPress(kViewcamAlt | kViewcamL)));
  EXPECT_EQ(platform::window::mouseCaptureWindow(), nullptr);  // taken on the first move
  viewer.onMove(event(viewcamMove(20, 10)));
  EXPECT_EQ(platform::window::mouseCaptureWindow(), window.get());
  // The release ends the operation at once, while the capture is checked only after one more move.
  viewer.onButton(event(viewcamRelease(30, 10)));
  EXPECT_FALSE(viewer.isOperating());
  // The move that follows the release still saw the drag end: it lets go.
  viewer.onMove(event(viewcamMove(30, 10)));
  EXPECT_EQ(platform::window::mouseCaptureWindow(), nullptr);

  // A wheel zoom does not touch the capture.
  viewer.onWheel(event(viewcamWheel(120)));
  EXPECT_EQ(platform::window::mouseCaptureWindow(), nullptr);
}

}  // namespace
