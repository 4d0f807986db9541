/*
 * Drives a scroll view through drags, flicks, wheel turns and knob moves, and checks where its
 * content ends up and what its listener hears. Content positions are the origin or negative: 1200
 * of content in a view of 300 runs from 0 to -900, while the told ratios run from 0 to 1. A press
 * may become a drag, and a release leads to idle, a glide or, in paged views, a settle onto a
 * page; ticks carry the last two to their end. Finger, listener and current view belong to the
 * fixture, so rows that change the finger put it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/input/guitouchmanager.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/tests/scroll_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"

namespace mk::gui {
namespace {

using testing::press;
using testing::release;
using testing::moveTo;
using testing::scrollViewXml;
using View = ScrollviewComponentNode;

// A horizontally paged view: pages (and the view) 100 wide, the content grown to its 400-wide child.
std::string pagedXml() {
  // The setup grows the 100-wide content to 400, which gives four pages at 0, -100, -200 and -300;
  // the tests below rely on these stops.
  return scrollViewXml(100, 100, 100, 100, "<ScrollType>PAGEBYPAGE_H</ScrollType>", 0, 0, "",
                       "<ComponentNode><Name>strip</Name><Size><W>400</W><H>100</H></Size></ComponentNode>");
}

class ScrollViewTest : public testing::ScrollFixture {};

TEST_F(ScrollViewTest, ReadsItsKeysAndIsMadeByTheGenerator) {
  View& v = makeView(scrollViewXml(300, 300, 300, 1200,
                                   "<MaxVelocity>40</MaxVelocity><Acceleration>-35</Acceleration>"
                                   "<ScrollType>PAGEBYPAGE_V</ScrollType>",
                                   5, 7));
  EXPECT_EQ(v.getType(), 21);
  ASSERT_NE(v.content(), nullptr);
  ASSERT_NE(v.collision(), nullptr);
  EXPECT_EQ(v.maxVelocity(), 40.0f);
  EXPECT_EQ(v.acceleration(), -35.0f);
  EXPECT_EQ(v.scrollType(), View::kPageByPageV);
  EXPECT_EQ(v.contentOrigin(), (std::array<float, 2>{5, 7}));
  // The page size read here equals the content's own 300 x 1200, not the 300 x 300 of the view.
  EXPECT_EQ(v.pageSize(), (std::array<float, 2>{300, 1200}));
  EXPECT_TRUE(v.collision()->isSeeThrough());
  // 1200 of content in 300 leaves room to scroll vertically, while 300 in 300 leaves none
  // horizontally.
  EXPECT_TRUE(v.isVerticallyScrollable());
  EXPECT_FALSE(v.isHorizontallyScrollable());
  // The caller owns the generated node, hence the delete at the end of the test.
  GuiNode* made = manager->getElementGenerator()->GenerateElement(
      "ScrollviewComponentNode", element(scrollViewXml(10, 10, 10, 10)), layer.get(), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->asScrollviewComponentNode(), nullptr);
  // A copy finds its own content and collision among its own children.
  std::unique_ptr<GuiNode> copy(v.clone(nullptr));
  View* other = copy->asScrollviewComponentNode();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->content(), v.content());
  EXPECT_EQ(other->content()->getParent(), other);
  EXPECT_EQ(other->scrollType(), View::kPageByPageV);
  delete made;
}

TEST_F(ScrollViewTest, ContentPositionsAreClampedAndReportedAsRatios) {
  struct Row {
    float viewH, contentH, askY, y, ratio;
  };
  // The range is 1200 - 300 = 900. Asking for -450 gives 450 / 900 = 0.5, -2000 is held at -900,
  // and a positive position is held at 0.
  const Row rows[] = {
      {300, 1200, -450, -450, 0.5f},
      {300, 1200, -2000, -900, 1.0f},
      {300, 1200, 50, 0, 0.0f},
      // Content exactly as long as the view has no range: 0, never a division by zero.
      {300, 300, -100, 0, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.contentH) + " " + std::to_string(row.askY));
    View& v = makeView(scrollViewXml(300, row.viewH, 300, row.contentH));
    // Dropping earlier reports lets the size check prove that one position change makes exactly
    // one report.
    heard.ratios.clear();
    v.setContentPosition(0, row.askY);
    EXPECT_EQ(contentY(), row.y);
    ASSERT_EQ(heard.ratios.size(), 1u);
    EXPECT_FLOAT_EQ(heard.ratios[0][1], row.ratio);
    EXPECT_EQ(heard.ratios[0][0], 0.0f);  // 300 wide in 300: no range either
  }
}

TEST_F(ScrollViewTest, AnAxisWhoseContentIsNarrowerThanTheViewStaysAtTheOrigin) {
  // Content 200 wide in a view of 300 has no horizontal range, so x must stay at the origin of 10
  // whichever way the view is moved: by a set position, a diagonal drag or the wheel.
  View& v = makeView(scrollViewXml(300, 300, 200, 1200, "", 10, 0));
  v.setContentPosition(-50, -100);
  EXPECT_EQ(contentX(), 10.0f);
  EXPECT_EQ(contentY(), -100.0f);
  drag({{-20, -20}, {-20, -20}});  // diagonal
  EXPECT_EQ(contentX(), 10.0f);
  EXPECT_LT(contentY(), -100.0f);
  v.onHoverEnter(v.collision(), 0, 0);
  v.setWheelEnabled(true);
  // One wheel unit moves the content by 10 in a tick, and a negative turn moves it towards its
  // end.
  touches()->setMouseWheel(-1.0f);
  const float y = contentY();
  tick();
  EXPECT_EQ(contentX(), 10.0f);
  EXPECT_EQ(contentY(), y - 10.0f);
}

TEST_F(ScrollViewTest, DragStartsBeyondThirtyPixelsOrAtAStepOverSixteen) {
  struct Row {
    std::vector<std::array<float, 2>> steps;
    bool dragging;
  };
  const Row rows[] = {
      {{{0, -5}, {0, -5}, {0, -5}, {0, -5}, {0, -5}}, false},          // 25 pixels slowly: no drag
      {{{0, -5}, {0, -5}, {0, -5}, {0, -5}, {0, -5}, {0, -6}}, true},  // 31 pixels
      {{{0, -16}}, false},                                             // one step of 16
      {{{0, -17}}, true},                                              // one step of 17
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.steps.size());
    View& v = makeView(scrollViewXml(300, 300, 300, 1200));
    // The second argument leaves the finger down, so the drag flag, phase and capture can be read
    // before the touch end below releases them.
    drag(row.steps, true);
    EXPECT_EQ((v.scrollFlags() & View::kDragging) != 0, row.dragging);
    EXPECT_EQ(v.scrollPhase(), row.dragging ? View::kDragPhase : View::kIdle);
    EXPECT_EQ((v.collision()->collisionFlags() & CollisionNode::kCaptured) != 0, row.dragging);
    view->onTouchEnd(&finger);
    EXPECT_EQ(v.collision()->collisionFlags() & CollisionNode::kCaptured, 0);
  }
}

// The drag with real touches: the button under the finger loses its touch when the drag starts.
TEST_F(ScrollViewTest, AFingerDraggingTheViewTakesTheTouchFromTheButtonsBelow) {
  View& v = makeView(scrollViewXml(300, 300, 300, 1200));
  CollisionNode* button = addNode("button", 0, 0, 300, 100);
  (void)button;
  v.collision()->setPriority(1);  // above the button
  // Each frame hands the touches to the managers first and ticks the view afterwards, so the view
  // acts on input of the same frame.
  auto frameAll = [&](const std::vector<GuiInputEvent>& events) {
    frame(events, 1.0f / 60.0f);
    tick();
  };
  frameAll({press(100, 50)});
  frameAll({});
  EXPECT_NE(recorder.take(), std::vector<std::string>{});  // the button heard the press
  for (int32_t y = 45; y >= 25; y -= 5) frameAll({moveTo(100, y)});  // 25 pixels
  EXPECT_EQ(v.scrollPhase(), View::kIdle);
  EXPECT_EQ(recorder.take(), std::vector<std::string>{});
  frameAll({moveTo(100, 19)});  // 31 pixels
  // Holds the finger still for one more frame before the checks, so the capture and the button's
  // lost touch are read after both frames have run.
  frameAll({moveTo(100, 19)});
  EXPECT_NE(v.collision()->collisionFlags() & CollisionNode::kCaptured, 0);
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"cancel button", "end button"}));
  frameAll({release(100, 19)});
  frameAll({});
  EXPECT_EQ(v.collision()->collisionFlags() & CollisionNode::kCaptured, 0);
}

TEST_F(ScrollViewTest, ASecondFingerEndsTheDragAtOnceWhenTheViewAsks) {
  // The manager's setting stays on for both rounds; what differs is the view's own request, which
  // decides whether the touch ends within the batch or at the following tick.
  manager->setCancelOnMultiTouch(1);
  for (bool asks : {true, false}) {
    SCOPED_TRACE(asks);
    View& v = makeView(scrollViewXml(300, 300, 300, 1200));
    v.setCancelOnMultiTouch(asks);
    heard.calls.clear();
    system->setTouchCount(1);
    frame({press(100, 50)});
    tick();
    ASSERT_EQ(heard.calls, std::vector<std::string>{"begin"});
    system->setTouchCount(2);
    frame({press(200, 50)});
    // Asking, the view's touch ends with the batch; otherwise at the collision's own update.
    EXPECT_EQ(heard.count("end"), asks ? 1 : 0);
    tick();
    EXPECT_EQ(heard.count("end"), 1);
    EXPECT_EQ(v.scrollFlags() & View::kPressed, 0);
    // Back to one finger and an empty batch, so the second round's press does not meet the two
    // fingers of the first.
    heard.calls.clear();
    system->setTouchCount(1);
    frame({});
    tick();
  }
}

TEST_F(ScrollViewTest, ASteepDragMovesOnlyAlongItsMainAxis) {
  struct Row {
    float degrees;
    bool movesX, movesY;
  };
  // Degrees are measured from the vertical. At 20 the step is about 6.8 across and 18.8 along, so
  // x is dropped; at 70 the parts swap and y is dropped; at 45 both are kept. The step is 20 long,
  // enough to start a drag by itself.
  const Row rows[] = {{20, false, true}, {45, true, true}, {70, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.degrees);
    makeView(scrollViewXml(300, 300, 1200, 1200));
    const float r = row.degrees * 3.14159265f / 180.0f;
    drag({{-20 * std::sin(r), -20 * std::cos(r)}});
    EXPECT_EQ(contentX() != 0.0f, row.movesX);
    EXPECT_EQ(contentY() != 0.0f, row.movesY);
  }
}

TEST_F(ScrollViewTest, AFreeViewStopsAtItsEdgesAndAPagedOneIsPulledAThirdOfAPageAndSnapsBack) {
  makeView(scrollViewXml(100, 100, 400, 100));
  // Pulls 120 to the right from position 0, where a free view has nowhere to go. The paged view
  // below gives way by 100 / 3 = 33.333 for the same pull.
  drag({{40, 0}, {40, 0}, {40, 0}}, true);
  EXPECT_EQ(contentX(), 0.0f);
  view->onTouchEnd(&finger);
  makeView(pagedXml());
  drag({{40, 0}, {40, 0}, {40, 0}}, true);
  EXPECT_NEAR(contentX(), 33.333f, 0.001f);
  view->onTouchEnd(&finger);
  EXPECT_EQ(view->scrollPhase(), View::kSettlePhase);
  runUntilIdle();
  EXPECT_EQ(contentX(), 0.0f);
  // Pulled beyond the far edge.
  view->setContentPosition(-300, 0);
  drag({{-40, 0}, {-40, 0}}, true);
  EXPECT_NEAR(contentX(), -333.333f, 0.001f);
  view->onTouchEnd(&finger);
  runUntilIdle();
  EXPECT_EQ(contentX(), -300.0f);
}

TEST_F(ScrollViewTest, AReleaseSettlesOnAPage) {
  // Pages 100 wide, content 400 wide at origin 0, pressed at -100.
  struct Row {
    const char* name;
    float moveTo;
    int32_t flick;
    float settles;
  };
  // With no flick along the axis the nearest page wins: -160 goes to -200, -130 back to -100, and
  // -260 to -300, two pages from the press. A flick along the axis decides by itself, so 10 pixels
  // are enough to reach page 0.
  const Row rows[] = {
      {"a slow drag of more than half a page", -160, 0, -200},
      {"a slow drag of less than half a page", -130, 0, -100},
      {"a flick back by ten", -90, kGuiFlickRight, 0},
      {"a slow drag past the last page", -260, 0, -300},
      {"a flick across the axis counts as none", -130, kGuiFlickUp, -100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    View& v = makeView(pagedXml());
    v.setContentPosition(-100, 0);
    v.onPress(&finger, 0, 0);
    // Takes a distance, not a position: from -100, a target of -160 is a move of -60.
    ASSERT_EQ(v.scrollBy(row.moveTo + 100, 0), 1);
    finger.flick = row.flick;
    v.onTouchEnd(&finger);
    runUntilIdle();
    EXPECT_EQ(contentX(), row.settles);
    // The finger outlives the row, so its flick is cleared before the next one.
    finger.flick = 0;
  }
}

TEST_F(ScrollViewTest, ASettleStartsStillAndLandsOnItsTargetWithinPointEightSeconds) {
  View& v = makeView(pagedXml());
  v.setContentPosition(-100, 0);
  v.onPress(&finger, 0, 0);
  v.scrollBy(-60, 0);
  v.onTouchEnd(&finger);
  // The target is chosen at the release: -160 is more than half a page from -100, so it is -200
  // before any tick has moved the content.
  EXPECT_EQ(v.settleTarget(), -200.0f);
  const float dt = 1.0f / 60.0f;
  // The first tick of a settle leaves the content at -160; movement shows from the second on.
  tick(dt);
  EXPECT_EQ(contentX(), -160.0f);
  float t = dt, last = -160.0f;
  while (v.scrollPhase() == View::kSettlePhase) {
    tick(dt);
    t += dt;
    // Positions may fall or stay but not rise, which rules out overshooting -200 and coming back.
    EXPECT_LE(contentX(), last);
    last = contentX();
  }
  EXPECT_EQ(contentX(), -200.0f);
  // Two frames of slack cover the still first tick and the rounding of 0.8 s to whole frames.
  EXPECT_LE(t, 0.8f + 2 * dt);
  EXPECT_EQ(v.scrollFlags() & (View::kSettling | View::kSettlePending), 0);
}

TEST_F(ScrollViewTest, AGlideAtTheLimitLastsAboutOnePointTwoSecondsUnlessAnEdgeEndsIt) {
  struct Row {
    float start;
    float minSeconds, maxSeconds;
    float endsAt;  // NAN: anywhere before the edge
  };
  // The range ends at 300 - 3000 = -2700. From about -100 the glide has room to run out by itself;
  // from -2650 it has at most 50 left, about 0.03 s at 1500 a second, so the edge ends it early.
  const Row rows[] = {{-100, 1.15f, 1.25f, NAN}, {-2650, 0.0f, 0.2f, -2700}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    View& v = makeView(scrollViewXml(300, 300, 300, 3000));
    v.setContentPosition(0, row.start);
    drag({{0, -20}}, true);
    heard.calls.clear();
    finger.windowY = -1.0f;
    // Far above the limit on purpose: the glide speed must come out as 1500, so both rows start
    // equally fast.
    finger.speed = 1.0e6f;
    v.onTouchEnd(&finger);
    EXPECT_EQ(v.glideSpeed(), 1500.0f);
    EXPECT_EQ(v.scrollPhase(), View::kGlidePhase);
    const float t = runUntilIdle(1.0f / 120.0f);
    EXPECT_GE(t, row.minSeconds);
    EXPECT_LE(t, row.maxSeconds);
    // NAN compares unequal to everything, itself included, so the row without a fixed end is
    // recognised by isnan and skips the position check.
    if (!std::isnan(row.endsAt)) {
      EXPECT_EQ(contentY(), row.endsAt);
    }
    EXPECT_EQ(heard.count("end"), 1);
    finger.windowY = 0.0f;
    finger.speed = 0.0f;
  }
}

TEST_F(ScrollViewTest, TheWheelScrollsOnlyUnderThePointerAndWhileEnabled) {
  View& v = makeView(scrollViewXml(300, 300, 1200, 1200));
  v.setContentPosition(-100, -100);
  // The wheel value stays set over the following ticks, so the same turn of -2 is tried without
  // hover, without the wheel enabled, and with both; that last tick moves 2 * 10 = 20, from -100
  // to -120.
  touches()->setMouseWheel(-2.0f);
  tick();
  EXPECT_EQ(contentY(), -100.0f);  // the pointer is elsewhere
  v.onHoverEnter(v.collision(), 0, 0);
  tick();
  EXPECT_EQ(contentY(), -100.0f);  // the wheel is off
  v.setWheelEnabled(true);
  tick();
  EXPECT_EQ(contentY(), -120.0f);
  EXPECT_EQ(contentX(), -100.0f);  // scrollable both ways: only vertically
  v.onHoverLeave(v.collision(), 0, 0);
  tick();
  EXPECT_EQ(contentY(), -120.0f);
  // The mouse's hover over the collision.
  system->setMouseMode(1);
  // The wheel rests while the mouse travels from y 500, outside the 300-high view, to points
  // inside it; otherwise the entering frames could scroll already and the final -140 would not be
  // one turn.
  touches()->setMouseWheel(0.0f);
  for (int32_t x : {50, 150, 160}) {
    frame({testing::mouseAt(x, x == 50 ? 500 : 150)}, 1.0f / 60.0f);
    tick();
  }
  touches()->setMouseWheel(-2.0f);
  tick();
  EXPECT_EQ(contentY(), -140.0f);
}

TEST_F(ScrollViewTest, ATapTellsBeginAndEndAndMovesNothing) {
  View& v = makeView(scrollViewXml(300, 300, 300, 1200));
  v.setContentPosition(0, -50);
  heard.calls.clear();
  // No steps at all: a press followed directly by the release.
  drag({});
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(contentY(), -50.0f);
}

TEST_F(ScrollViewTest, ALockedViewIgnoresPressesAndDragsButNotTheWheel) {
  View& v = makeView(scrollViewXml(300, 300, 300, 1200));
  // The lock concerns touches: two steps of 40 would start a drag in an unlocked view, yet nothing
  // is told here, while the wheel further down still moves the content by 10.
  v.setLocked(true);
  heard.calls.clear();
  drag({{0, -40}, {0, -40}});
  EXPECT_EQ(contentY(), 0.0f);
  EXPECT_EQ(heard.calls, std::vector<std::string>{});
  v.setWheelEnabled(true);
  v.onHoverEnter(v.collision(), 0, 0);
  touches()->setMouseWheel(-1.0f);
  tick();
  EXPECT_EQ(contentY(), -10.0f);
}

TEST_F(ScrollViewTest, SetUpGrowsTheContentToItsChildrenRoundedToPages) {
  const std::string child = "<ComponentNode><Name>c</Name><Position><X>0</X><Y>0</Y></Position>"
                            "<Size><W>50</W><H>250</H></Size></ComponentNode>";
  auto xml = [&](float viewH, const char* type) {
    return "<ScrollviewComponentNode><Name>view</Name><Size><W>100</W><H>" + testing::RecordingScrollListener::num(viewH) +
           "</H></Size><Children><ComponentNode><Name>content</Name><Size><W>10</W><H>10</H></Size><Children>" + child +
           "</Children></ComponentNode></Children><ViewName>content</ViewName><ScrollType>" + type +
           "</ScrollType></ScrollviewComponentNode>";
  };
  struct Row {
    float viewH;
    const char* type;
    float w, h;
  };
  // The content starts at 10 x 10 and grows to its child's 50 x 250. Paging vertically with a view
  // of 100 rounds 250 up to three pages, 300; the width is not on the paged axis and stays 50.
  const Row rows[] = {
      {100, "FREE", 50, 250},
      {100, "PAGEBYPAGE_V", 50, 300},
      {0.5f, "PAGEBYPAGE_V", 50, 250},  // a view under one pixel leaves the size unrounded
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + std::string(" ") + std::to_string(row.viewH));
    makeView(xml(row.viewH, row.type));
    float w = 0.0f, h = 0.0f;
    view->content()->getSize(w, h);
    EXPECT_EQ(w, row.w);
    EXPECT_EQ(h, row.h);
  }
  // Under own-font mode the content keeps the height of 10 it was given, neither grown nor
  // rounded.
  manager->setOwnFontMode(1);
  makeView(xml(100, "PAGEBYPAGE_V"));
  float w = 0.0f, h = 0.0f;
  view->content()->getSize(w, h);
  EXPECT_EQ(h, 10.0f);
}

TEST_F(ScrollViewTest, AKnobDragMovesTheContentAndUnderOwnFontModeTellsNobody) {
  const std::string bar =
      "<ScrollbarComponentNode><Name>bar</Name><Position><X>290</X><Y>0</Y></Position><Size><W>10</W><H>300</H></Size>"
      "<Children><ButtonComponentNode><Name>knob</Name><Size><W>10</W><H>30</H></Size></ButtonComponentNode>"
      "</Children><ButtonName>knob</ButtonName></ScrollbarComponentNode>";
  for (uint8_t ownFont : {0, 1}) {
    SCOPED_TRACE(int(ownFont));
    // Set before the view is made, so setup and the knob move both run under the same mode.
    manager->setOwnFontMode(ownFont);
    View& v = makeView(scrollViewXml(300, 300, 300, 1200, "<VirticalBarName>bar</VirticalBarName>", 0, 0, bar));
    ASSERT_NE(v.verticalBar(), nullptr);
    EXPECT_TRUE(v.verticalBar()->isVertical());
    heard.calls.clear();
    v.onKnobMoved(v.verticalBar(), 0.5f);
    // Half of the 900 range. The content moves in both modes; what the mode switches off is the
    // report to the listener.
    EXPECT_EQ(contentY(), -450.0f);
    EXPECT_EQ(heard.count("ratio 0 0.5"), ownFont != 0 ? 0 : 1);
  }
}

}  // namespace
}  // namespace mk::gui
