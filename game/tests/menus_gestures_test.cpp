// The touch gesture recognizer and the swipe detector, each over a table of touch sequences and
// what they leave recognised; the swipe threshold under a real screen manager's reference scale.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "game/menus/swipedetector.h"
#include "game/menus/touchgesture.h"
#include "game/tests/menus_input_fixture.h"

namespace brisk::game {
namespace {

// One step of a sequence: 'b' began, 'm' moved, 'e' ended, 'c' cancelled, 't' time passes, 'u' the
// owner's update ends (the event is cleared); then the touches of the event.
struct Step {
  char op;
  float seconds = 0.0f;
  // At most three points, because run copies them into arrays of three. Left empty for time,
  // update and cancel steps, and for a release that reports no touch at all.
  std::vector<std::pair<int32_t, int32_t>> points = {};
};

Step began(std::initializer_list<std::pair<int32_t, int32_t>> p) { return {'b', 0, p}; }
Step moved(std::initializer_list<std::pair<int32_t, int32_t>> p) { return {'m', 0, p}; }
Step ended(std::initializer_list<std::pair<int32_t, int32_t>> p) { return {'e', 0, p}; }
Step wait(float seconds) { return {'t', seconds}; }
// Needed between a press and what follows it: while the press event is still pending, a release
// makes no new event. The second table row leaves this step out and ends with kPress where the
// third ends with kTap.
const Step kUpdate{'u'};

// Plays the steps in order on one recognizer and drops what began, moved and ended return, so a
// row is judged only by the state left after its last step.
void run(TouchGesture& gesture, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    int32_t x[3] = {}, y[3] = {};
    const int32_t n = int32_t(step.points.size());
    for (int32_t i = 0; i < n; ++i) {
      x[i] = step.points[size_t(i)].first;
      y[i] = step.points[size_t(i)].second;
    }
    switch (step.op) {
      case 'b': gesture.began(x, y, n); break;
      case 'm': gesture.moved(x, y, n); break;
      case 'e': gesture.ended(x, y, n); break;
      case 'c': gesture.cancelled(); break;
      // The recognizer's clock moves only here. Steps with no wait between them fall at the same
      // instant, and a row's hold time is the sum of its waits, whatever the real speed of the
      // test.
      case 't': gesture.addTime(step.seconds); break;
      case 'u': gesture.clearEvent(); break;
      // An unknown letter is skipped without a failure, so a mistyped step shows up only through
      // the row's expectations.
      default: break;
    }
  }
}

TEST(TouchGestures, SequencesOfTouchesMakeTheirEvents) {
  using G = TouchGesture;
  // kMax - kMin is 4294967295, which no int32_t holds. The rows that cross the whole range
  // therefore expect a drag limited to kMax or kMin rather than a wrapped value such as -1.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const struct Row {
    const char* name;
    std::vector<Step> steps;
    // The event still pending at the end of the sequence. One made before a kUpdate is already
    // cleared and does not count.
    int32_t event;
    float pinch = 0.0f;
    // Rows that leave this out expect 0, which is a check too: the tap that ends 10 units to the
    // right of its press must report no drag.
    int32_t dragX = 0;
  } rows[] = {
      {"a press", {began({{100, 100}})}, G::kPress},
      {"press and release before an update: no tap", {began({{100, 100}}), wait(0.1f), ended({{100, 100}})}, G::kPress},
      {"a tap", {began({{100, 100}}), kUpdate, wait(0.2f), ended({{110, 120}})}, G::kTap},
      {"two fingers down and up together", {began({{100, 100}, {160, 100}}), kUpdate, wait(0.3f), ended({{100, 100}, {160, 100}})},
       G::kTwoFingerTap},
      {"two fingers, the first lifted first",
       {began({{100, 100}}), kUpdate, wait(0.1f), began({{300, 100}}), wait(0.1f), ended({{105, 100}})},
       G::kTwoFingerTap},
      {"two fingers, the second lifted first",
       {began({{100, 100}}), kUpdate, wait(0.1f), began({{300, 100}}), wait(0.1f), ended({{300, 100}}), wait(0.1f),
        ended({{100, 100}})},
       G::kNone},
      {"three fingers", {began({{100, 100}, {140, 100}, {180, 100}}), kUpdate, wait(0.2f), ended({{100, 100}, {140, 100}, {180, 100}})},
       G::kThreeFingerTap},
      {"a movement within 0.1 s of the press", {began({{100, 100}}), kUpdate, wait(0.05f), moved({{150, 100}})}, G::kNone},
      {"a movement after 0.1 s", {began({{100, 100}}), kUpdate, wait(0.15f), moved({{150, 90}})}, G::kDrag, 0.0f, 50},
      {"a quick release 50 units away", {began({{100, 100}}), kUpdate, wait(0.2f), ended({{150, 100}})}, G::kFlick, 0.0f, 50},
      {"a slow release after a last drag step of 40",
       {began({{100, 100}}), kUpdate, wait(0.2f), moved({{140, 100}}), kUpdate, wait(0.3f), ended({{140, 100}})},
       G::kFlick, 0.0f, 40},
      {"a slow release after a last drag step of 20",
       {began({{100, 100}}), kUpdate, wait(0.2f), moved({{120, 100}}), kUpdate, wait(0.3f), ended({{300, 100}})},
       G::kNone, 0.0f, 20},
      {"a slow release without drag", {began({{100, 100}}), kUpdate, wait(0.5f), ended({{300, 100}})}, G::kNone},
      {"a pinch", {began({{100, 100}, {200, 100}}), kUpdate, wait(0.2f), moved({{100, 100}, {250, 100}})}, G::kPinch, 50.0f},
      {"a pinch from below 1 unit", {began({{100, 100}, {100, 100}}), kUpdate, wait(0.2f), moved({{100, 100}, {150, 100}})},
       G::kPinch, 0.0f},
      {"a second finger, then one finger moving alone",
       {began({{100, 100}}), kUpdate, began({{200, 100}}), wait(0.2f), moved({{260, 100}})},
       G::kPinch, 60.0f},
      {"a release without touches", {began({{100, 100}}), kUpdate, ended({})}, G::kNone},
      // Differences of coordinates at the ends of the 32-bit range: their squares take all 64 bits.
      {"a quick release across the whole range", {began({{kMin, kMin}}), kUpdate, wait(0.2f), ended({{kMax, kMin}})},
       G::kFlick, 0.0f, kMax},
      {"a movement across the whole range", {began({{kMax, 0}}), kUpdate, wait(0.15f), moved({{kMin, 0}})}, G::kDrag, 0.0f,
       kMin},
      {"fingers at opposite corners, the one near the second moving alone: the first stood still",
       {began({{kMin, kMin}}), kUpdate, began({{kMax, kMax}}), wait(0.2f), moved({{kMax - 10, kMax}})}, G::kPinch, 0.0f},
      {"a cancel forgets the touches", {began({{100, 100}}), kUpdate, {'c'}, wait(0.2f), ended({{100, 100}})}, G::kNone},
  };
  for (const Row& row : rows) {
    // A new recognizer for each row, since touches, elapsed time and the last drag step would
    // otherwise carry over into the next sequence.
    TouchGesture gesture;
    run(gesture, row.steps);
    EXPECT_EQ(gesture.event(), row.event) << row.name;
    // Exact comparison works because the ordinary rows use horizontal distances: 100 apart growing
    // to 150 gives 50, and one finger going from 200 to 260 beside a still one at 100 gives 160 -
    // 100 = 60. In the opposite corners row the fingers are about 6.07e9 apart, where neighbouring
    // floats differ by 512, so coming some 7 units nearer leaves 0. Matching the moved finger to
    // the wrong touch would give billions.
    EXPECT_EQ(gesture.pinchDelta(), row.pinch) << row.name;
    // Clearing the event keeps the drag step. In the slow release after a step of 20 the event is
    // kNone but dragX is still 20, and the 180 units between the last movement and the release
    // point count for nothing.
    EXPECT_EQ(gesture.dragX(), row.dragX) << row.name;
  }
}

TEST(TouchGestures, AnEventLivesUntilTheOwnerClearsIt) {
  TouchGesture gesture;
  const int32_t x[] = {10}, y[] = {10};
  // A press sets kPress and yet returns false, so the return value does not tell whether an event
  // is pending.
  EXPECT_FALSE(gesture.began(x, y, 1));
  EXPECT_FALSE(gesture.began(x, y, 0)) << "no touches: nothing";
  // The call with no touches left the finger already down in place; it did not reset the count to
  // 0.
  EXPECT_EQ(gesture.touchCount(), 1);
  // Without this the press would still be pending at the release, and no tap would be made.
  gesture.clearEvent();
  gesture.addTime(0.2f);
  EXPECT_TRUE(gesture.ended(x, y, 1));
  EXPECT_EQ(gesture.event(), TouchGesture::kTap);
  EXPECT_FALSE(gesture.touching());
  // The next release sees the tap still pending and only resets.
  EXPECT_TRUE(gesture.ended(x, y, 1));
  EXPECT_EQ(gesture.event(), TouchGesture::kTap);
  gesture.clearEvent();
  EXPECT_EQ(gesture.event(), TouchGesture::kNone);
}

// Swipe sequences: 'b', 'm', 'e' touches of one point with a count, 'd' a drag begun at the point
// along the axis given as the count, 'k' captured by owner 1, 'r' released by the owner of the count.
struct Touch {
  char op;
  // For 'r' the count is an index into the three owners, so it must lie between 0 and 2.
  int32_t x = 0, y = 0, count = 1;
};

// Puts everything observable into one string, in a fixed order that the rows must follow. A part
// that is absent is checked as well: plain "state 0" also means no swipe, no drag, no flick and
// not captured. The take calls may change the detector, so call this once, after the last touch.
std::string outcome(SwipeDetector& d) {
  std::string text = "state " + std::to_string(d.state());
  if (d.takeSwipe()) text += " swipe " + std::to_string(d.swipeDirection());
  if (d.dragging()) text += " dragging " + std::to_string(d.dragDelta());
  // The cast cuts the fraction off towards zero, so a flick of 10.9 would read as 10.
  if (d.takeFlick()) text += " flick " + std::to_string(int(d.flickDistance()));
  if (!d.enabled()) text += " captured";
  return text;
}

// No screen manager is set up here, so the distances are plain units: 20 is a swipe and 19 is not.
// A flick is measured from the last movement to the lift, not from where the drag began: 440 to
// 430 gives -10, although the finger travelled 70 in all.
TEST(SwipeDetectors, SequencesOfTouchesMakeTheirSwipesAndDrags) {
  // Declared outside the loop so that the handles outlive every detector that is given a pointer
  // to one.
  UiPartHandle owners[3];
  const struct Row {
    const char* name;
    std::vector<Touch> touches;
    const char* outcome;
  } rows[] = {
      {"a press", {{'b', 500, 500}}, "state 2"},
      {"20 units left", {{'b', 500, 500}, {'m', 480, 500}}, "state 0 swipe 4"},
      {"19 units left", {{'b', 500, 500}, {'m', 481, 500}}, "state 2"},
      {"right", {{'b', 500, 500}, {'m', 530, 490}}, "state 0 swipe 3"},
      {"up", {{'b', 500, 500}, {'m', 505, 470}}, "state 0 swipe 1"},
      {"left before up", {{'b', 500, 500}, {'m', 470, 470}}, "state 0 swipe 4"},
      {"down is never a swipe", {{'b', 500, 500}, {'m', 500, 600}}, "state 2"},
      {"released without moving 20", {{'b', 500, 500}, {'m', 490, 500}, {'e', 490, 500}}, "state 0"},
      {"a second finger abandons the press", {{'b', 500, 500}, {'m', 500, 500, 2}, {'m', 400, 500}}, "state 0"},
      {"two fingers down make no press", {{'b', 500, 500, 2}, {'m', 400, 500}}, "state 0"},
      {"a drag follows the finger", {{'d', 500, 300, 4}, {'m', 440, 310}}, "state 1 dragging -60"},
      {"a drag's last movement of 9", {{'d', 500, 300, 4}, {'m', 440, 300}, {'e', 431, 300}}, "state 0"},
      {"a drag's last movement of 10", {{'d', 500, 300, 4}, {'m', 440, 300}, {'e', 430, 300}}, "state 0 flick -10"},
      {"a vertical drag", {{'d', 500, 300, 1}, {'m', 520, 250}, {'e', 520, 270}}, "state 0 flick 20"},
      {"a drag on no axis never flicks", {{'d', 500, 300, 0}, {'m', 500, 250}, {'e', 500, 200}}, "state 0"},
      {"a lift of one of two fingers keeps dragging", {{'d', 500, 300, 3}, {'m', 560, 300}, {'e', 560, 300, 2}},
       "state 1 dragging 60"},
      {"captured: touches are ignored", {{'k'}, {'b', 500, 500}, {'m', 400, 500}}, "state 0 captured"},
      {"released by another owner", {{'k'}, {'r', 0, 0, 2}, {'b', 500, 500}, {'m', 400, 500}}, "state 0 captured"},
      {"released by its owner", {{'k'}, {'r', 0, 0, 1}, {'b', 500, 500}, {'m', 400, 500}}, "state 0 swipe 4"},
  };
  for (const Row& row : rows) {
    SwipeDetector detector;
    for (const Touch& t : row.touches) {
      switch (t.op) {
        case 'b': detector.began(t.x, t.y, t.count); break;
        case 'm': detector.moved(t.x, t.y, t.count); break;
        case 'e': detector.ended(t.x, t.y, t.count); break;
        case 'd': detector.beginDrag(t.x, t.y, t.count); break;
        // The owner is fixed here, so a release with count 1 comes from the same owner and one
        // with count 2 from another, which must leave the capture in place.
        case 'k': detector.capture(&owners[1]); break;
        case 'r': detector.release(&owners[t.count]); break;
        default: break;
      }
    }
    // The left side is a std::string, so this compares the characters and not the two pointers.
    EXPECT_EQ(outcome(detector), row.outcome) << row.name;
  }
}

TEST(SwipeDetectors, ADragBegunAfterTheSwipeFingerLiftedFinishesAtOnce) {
  SwipeDetector detector;
  detector.began(500, 500, 1);
  detector.moved(470, 500, 1);
  // Stops the test on failure, because the release steps below only have a meaning after a swipe.
  ASSERT_TRUE(detector.takeSwipe());
  EXPECT_EQ(detector.swipeX(), 470);
  EXPECT_EQ(detector.releaseStep(), 1);
  detector.ended(470, 500, 1);
  EXPECT_EQ(detector.releaseStep(), 2);
  // This early call must not use up the lift: the same call succeeds below once the drag has
  // begun.
  EXPECT_FALSE(detector.finishPendingDrag()) << "not dragging yet";
  // The finger is already up, so no further ended call will arrive to close this drag.
  // finishPendingDrag has to do it.
  detector.beginDrag(470, 500, SwipeDetector::kLeft);
  EXPECT_TRUE(detector.takeDraggingChanged());
  EXPECT_TRUE(detector.dragging());
  EXPECT_TRUE(detector.finishPendingDrag());
  EXPECT_FALSE(detector.dragging());
  EXPECT_TRUE(detector.takeDraggingChanged());
  // The change is reported once for each start or finish, and asking again gives false.
  EXPECT_FALSE(detector.takeDraggingChanged());
  EXPECT_EQ(detector.state(), SwipeDetector::kIdle);
  // While a drag runs, its finger is still down: no pending finish.
  detector.beginDrag(470, 500, SwipeDetector::kLeft);
  // The earlier lift was spent by the first finish, so it cannot end this second drag as well.
  EXPECT_FALSE(detector.finishPendingDrag());
  detector.cancelDrag();
  EXPECT_EQ(detector.state(), SwipeDetector::kIdle);
}

// Distances are judged against the screen manager's reference scale: on a 1280 x 720 screen the
// 1920 x 1440 reference is drawn at 2/3, so a swipe takes 20 / (2/3) = 30 pixels.
using SwipeOnScreen = ControlsOnGui;

TEST_F(SwipeOnScreen, ASwipeTakesTwentyUnitsOverTheReferenceScale) {
  // The scale is the width's ratio, 1280 / 1920; the height's, 720 / 1440, would be 1/2 and would
  // raise the threshold to 40 pixels. Checked first because the distances below depend on it.
  ASSERT_FLOAT_EQ(screens->computeBackdropScale(), 2.0f / 3.0f);
  // The two sides of the threshold: 29 pixels are 19.33 pixels' worth at scale 2/3 and fall short,
  // while exactly 30 give 20 and already count.
  for (const auto& [move, swipe] : {std::pair{29, false}, std::pair{30, true}}) {
    SwipeDetector detector;
    detector.began(600, 400, 1);
    detector.moved(600 - move, 400, 1);
    EXPECT_EQ(detector.takeSwipe(), swipe) << move;
  }
}

}  // namespace
}  // namespace brisk::game
