// A widget turned into a drawer or a swipe pager, driven by touches through the manager's touch and
// collision managers at a fixed frame time: where a release sends it, how it follows and settles, what
// its observer and its tagged nodes see, and that its collision node goes with the mode and the widget.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/tests/touch_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/drawerstate.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::moveTo;
using testing::press;
using testing::release;

class RecordingObserver : public IGuiWidgetObserver {
public:
  void onDrawerMoved(WidgetNode*, float openRatio, int32_t always0, bool finished) override {
    ratios.push_back(openRatio);
    EXPECT_EQ(always0, 0);
    if (finished) finishedAt.push_back(openRatio);
  }
  std::vector<float> ratios;
  std::vector<float> finishedAt;
};

class DrawerTest : public testing::TouchFixture {
protected:
  static constexpr float kWidth = 300.0f;
  static constexpr float kTop = 100.0f;

  DrawerTest() {
    widget = std::make_unique<WidgetNode>(layer.get(), nullptr);
    widget->setName(NmQID("drawer"));
    widget->setSize(kWidth, 200.0f);
    widget->setPosition(0.0f, kTop);
    // A child shown only while the drawer is not fully shut.
    GuiNode* handle = new GuiNode(layer.get(), widget.get());
    handle->setName(NmQID("handle"));
    handle->setTag(NmQID("handle"));
    widget->addChild(handle);
    widget->refresh(0.0f, true);
    widget->setObserver(&observer);
  }
  ~DrawerTest() override { widget.reset(); }

  float x() const {
    float px = 0.0f, py = 0.0f;
    widget->getPosition(px, py);
    EXPECT_EQ(py, kTop);
    return px;
  }
  // The mode, and the tree refreshed so that the drawer's collision node has its place on the screen.
  void setMode(int32_t mode, const NmQID& tag, float grab) {
    widget->setDrawerMode(mode, tag, grab);
    widget->refresh(0.0f, true);
  }
  bool handleShown() const { return widget->findByName(NmQID("handle"))->isVisible(); }
  // One GUI frame: the batch, the manager's update, then the widget's tree updated and refreshed.
  void step(const std::vector<GuiInputEvent>& events = {}, float dt = kSlow) {
    if (!events.empty()) touches()->setTouch(events.data(), int32_t(events.size()));
    manager->update(dt);
    widget->update(dt, false);
    widget->refresh(dt, false);
  }
  // A press at (fromX, 200), `steps` moves of dx each and a release one step further, one frame each.
  void drag(float fromX, int32_t steps, int32_t dx, float dt) {
    int32_t at = int32_t(fromX);
    step({press(at, 200)}, dt);
    for (int32_t i = 0; i < steps; ++i) step({moveTo(at += dx, 200)}, dt);
    step({release(at + dx, 200)}, dt);
  }
  // Frames until the drawer rests (at most `seconds`).
  void settle(float seconds = 2.0f) {
    for (float t = 0.0f; t < seconds && widget->drawer()->phase() != DrawerState::kIdle; t += kSlow) step();
  }

  static constexpr float kSlow = 0.1f;
  static constexpr float kFast = 1.0f / 60.0f;
  std::unique_ptr<WidgetNode> widget;
  RecordingObserver observer;
};

TEST_F(DrawerTest, AShutDrawerDraggedOpenSnapsOpenInTheSettleTime) {
  setMode(DrawerState::kClosesLeft, NmQID("handle"), 0.0f);
  EXPECT_EQ(x(), -kWidth);
  EXPECT_FALSE(handleShown());
  // The finger takes the 32-pixel margin beyond the shut drawer's right edge, moves 200 to the right.
  drag(10.0f, 10, 20, kSlow);
  EXPECT_FLOAT_EQ(x(), -100.0f);
  EXPECT_TRUE(handleShown());
  ASSERT_EQ(widget->drawer()->phase(), DrawerState::kSettling);
  EXPECT_EQ(widget->drawer()->settleTarget(), 0.0f);
  observer.ratios.clear();
  int32_t frames = 0;
  for (; frames < 20 && widget->drawer()->phase() == DrawerState::kSettling; ++frames) step();
  EXPECT_LE(float(frames) * kSlow, DrawerState::kSettleTime + 2 * kSlow);
  EXPECT_EQ(x(), 0.0f);
  ASSERT_FALSE(observer.ratios.empty());
  for (size_t i = 1; i < observer.ratios.size(); ++i) EXPECT_LE(observer.ratios[i - 1], observer.ratios[i]);
  EXPECT_EQ(observer.ratios.back(), 0.0f);
  EXPECT_EQ(observer.finishedAt, std::vector<float>{0.0f});
  EXPECT_FALSE(widget->drawer()->isSnapPending());
}

TEST_F(DrawerTest, AReleaseSnapsByTheDragAndTheFlickWithinTheModesRange) {
  struct Row {
    const char* name;
    int32_t mode;
    float start;
    float pressX;
    int32_t steps, dx;
    float dt;
    float rest;
  } rows[] = {
      {"a short drag of a shut drawer goes back", 2, -300, 10, 5, 20, kSlow, -300},
      {"a short drag of an open drawer goes back", 2, 0, 150, 5, -20, kSlow, 0},
      {"a drag past half the width opens", 2, -300, 10, 10, 20, kSlow, 0},
      {"a drag past half the width shuts", 2, 0, 150, 10, -20, kSlow, -300},
      // The first step stays within the margin, or the finger leaves the drawer before it takes hold.
      {"a short flick to the right opens", 2, -300, 0, 3, 30, kFast, 0},
      {"a short flick to the left shuts", 2, 0, 150, 3, -30, kFast, -300},
      {"a flick at the shut end stays there", 2, -300, 10, 3, -30, kFast, -300},
      {"closing to the right: a drag to the left opens", 3, 300, 310, 10, -20, kSlow, 0},
      {"closing to the right: a flick to the right shuts", 3, 0, 150, 3, 30, kFast, 300},
      {"a swipe to the left pages left", 1, 0, 150, 10, -20, kSlow, -300},
      {"a swipe to the right pages right", 1, 0, 150, 10, 20, kSlow, 300},
      {"a short swipe stays on its page", 1, 0, 150, 4, 20, kSlow, 0},
      {"a flick swipes one page", 1, 0, 150, 3, -30, kFast, -300},
      {"a swipe holds at the right end", 1, 300, 450, 10, 20, kSlow, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setMode(0, NmQID(), 0.0f);
    setMode(row.mode, NmQID("handle"), 0.0f);
    widget->setPosition(row.start, kTop);
    widget->refresh(0.0f, true);
    drag(row.pressX, row.steps, row.dx, row.dt);
    settle();
    EXPECT_EQ(widget->drawer()->phase(), DrawerState::kIdle);
    EXPECT_EQ(x(), row.rest);
    EXPECT_FALSE(widget->drawer()->isCaptured());
    EXPECT_FALSE(collisions()->hasCapturedNode());
  }
}

TEST_F(DrawerTest, ASwipeKeepsWithinOneWidthEitherWayAndHidesItsTaggedNodesAtTheEnds) {
  setMode(DrawerState::kSwipe, NmQID("handle"), 0.0f);
  EXPECT_EQ(x(), 0.0f);
  EXPECT_TRUE(handleShown());
  struct Row {
    float start, pressX;
    int32_t moves, dx;
    float end;
    bool shown;
  } rows[] = {
      // Far more than the range allows: the widget stops at the end.
      {0, 150, 20, 40, 300, false},
      {0, 150, 20, -40, -300, false},
      {-300, 10, 40, 20, 300, false},
      {100, 250, 3, -10, 70, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.start) + " by " + std::to_string(row.dx));
    widget->setPosition(row.start, kTop);
    widget->refresh(0.0f, true);
    step({press(int32_t(row.pressX), 200)});
    int32_t at = int32_t(row.pressX);
    for (int32_t i = 0; i < row.moves; ++i) {
      step({moveTo(at += row.dx, 200)});
      EXPECT_GE(x(), -kWidth);
      EXPECT_LE(x(), kWidth);
    }
    step({moveTo(at, 200)});
    EXPECT_EQ(x(), row.end);
    EXPECT_EQ(handleShown(), row.shown);
    step({release(at, 200)});
    settle();
  }
}

TEST_F(DrawerTest, APressStopsTheSettleWhichMovesAndReleasesCannotTouch) {
  setMode(DrawerState::kClosesLeft, NmQID(), 0.0f);
  drag(10.0f, 10, 20, kSlow);
  step();
  step();
  ASSERT_EQ(widget->drawer()->phase(), DrawerState::kSettling);
  const float during = x();
  // The listener slots are ignored while the slide runs.
  CollisionNode* collision = widget->drawer()->collision();
  widget->onMoveInside(collision, 200, 200);
  widget->onTouchEnd(collision);
  EXPECT_EQ(widget->drawer()->phase(), DrawerState::kSettling);
  EXPECT_EQ(x(), during);
  // A press on the drawer stops it where it is, and holding still keeps it there.
  const float pressAt = during + kWidth + 10.0f;
  step({press(int32_t(pressAt), 200)});
  EXPECT_EQ(widget->drawer()->phase(), DrawerState::kIdle);
  EXPECT_FALSE(widget->drawer()->isSettling());
  const float stopped = x();
  step({moveTo(int32_t(pressAt), 200)});
  step({moveTo(int32_t(pressAt), 200)});
  EXPECT_EQ(x(), stopped);
  EXPECT_NE(stopped, 0.0f);
  // Letting go without a move resumes the slide towards the target it had.
  step({release(int32_t(pressAt), 200)});
  EXPECT_EQ(widget->drawer()->phase(), DrawerState::kSettling);
  settle();
  EXPECT_EQ(x(), 0.0f);
}

TEST_F(DrawerTest, ADragTakesThePressAwayFromTheButtonsUnderIt) {
  auto* button = static_cast<ButtonComponentNode*>(widget->createButtonChild(false, 100, 50, 100, 100));
  ASSERT_NE(button, nullptr);
  button->setName(NmQID("button"));
  button->onSetup();
  // The drawer's collision node comes after the button's: it is above it, and sees through.
  setMode(DrawerState::kSwipe, NmQID(), 0.0f);
  widget->refresh(0.0f, true);
  // The button's collision node lies at (100, 50) within the button.
  step({press(250, 250)});
  step({moveTo(250, 250)});
  EXPECT_NE(button->buttonFlags() & ButtonComponentNode::kPressed, 0) << "the button took the press";
  step({moveTo(300, 250)});
  EXPECT_TRUE(widget->drawer()->isCaptured());
  EXPECT_EQ(button->buttonFlags() & ButtonComponentNode::kPressed, 0);
  EXPECT_EQ(collisions()->capturedNode(), widget->drawer()->collision());
  step({release(300, 250)});
  settle();
  EXPECT_FALSE(collisions()->hasCapturedNode());
}

TEST_F(DrawerTest, TheGrabMarginIsAtLeast32PixelsEachSide) {
  struct Row {
    float grab, left, width;
  } rows[] = {{0, -32, 364}, {10, -32, 364}, {32, -32, 364}, {50, -50, 400}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.grab);
    setMode(0, NmQID(), 0.0f);
    setMode(DrawerState::kClosesRight, NmQID(), row.grab);
    CollisionNode* collision = widget->drawer()->collision();
    float cx = 0.0f, cy = 0.0f, w = 0.0f, h = 0.0f;
    collision->getPosition(cx, cy);
    collision->getSize(w, h);
    EXPECT_EQ(cx, row.left);
    EXPECT_EQ(cy, 0.0f);
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, 200.0f);
    EXPECT_EQ(*collision->getName(), NmQID("ravov_drawer"));
    EXPECT_TRUE(collision->isSeeThrough());
  }
}

TEST_F(DrawerTest, TheDrawersCollisionNodeGoesWithTheModeAndWithTheWidget) {
  const int32_t before = nutmeg::NmOsMemorySpace::blockCount();
  for (int32_t mode : {2, 1, 3, 1}) {
    setMode(mode, NmQID(), 0.0f);
    int32_t children = 0;
    for (GuiNode* child = widget->firstChild(); child != nullptr; child = child->nextSibling()) ++children;
    EXPECT_EQ(children, 2) << "the handle and one drawer collision";
    ASSERT_EQ(collisions()->nodes().size(), 1u);
    EXPECT_EQ(collisions()->nodes()[0], widget->drawer()->collision());
  }
  setMode(0, NmQID(), 0.0f);
  EXPECT_EQ(widget->drawer(), nullptr);
  EXPECT_TRUE(collisions()->nodes().empty());
  EXPECT_EQ(nutmeg::NmOsMemorySpace::blockCount(), before);

  // A widget deleted with its drawer held mid-drag leaves nothing behind, capture included.
  const int32_t withoutWidget = nutmeg::NmOsMemorySpace::blockCount();
  auto other = std::make_unique<WidgetNode>(layer.get(), nullptr);
  other->setSize(kWidth, 200.0f);
  other->refresh(0.0f, true);
  other->setDrawerMode(DrawerState::kSwipe, NmQID(), 0.0f);
  other->drawer()->collision()->setCaptured(true);
  other.reset();
  EXPECT_FALSE(collisions()->hasCapturedNode());
  EXPECT_EQ(collisions()->nodes().size(), 0u);
  EXPECT_EQ(nutmeg::NmOsMemorySpace::blockCount(), withoutWidget);
}

TEST_F(DrawerTest, ResetAndExclusiveAndTheAccumulatedOffset) {
  setMode(DrawerState::kClosesLeft, NmQID(), 0.0f);
  widget->setDrawerExclusive(true);
  CollisionNode* collision = widget->drawer()->collision();
  EXPECT_TRUE(collision->isExclusive());
  EXPECT_EQ(collisions()->exclusiveNode(), nullptr);
  EXPECT_NE(collision->collisionFlags() & CollisionNode::kIgnoreDisableBit6, 0);
  widget->setDrawerExclusive(false);
  EXPECT_FALSE(collision->isExclusive());

  step({press(10, 200)});
  step({moveTo(30, 200)});
  ASSERT_TRUE(widget->drawer()->isCaptured());
  widget->resetDrawer();
  EXPECT_FALSE(widget->drawer()->isCaptured());
  EXPECT_FALSE(widget->drawer()->isTouchActive());
  EXPECT_FALSE(collisions()->hasCapturedNode());

  GuiNode* inner = new GuiNode(layer.get(), widget->findByName(NmQID("handle")));
  widget->findByName(NmQID("handle"))->addChild(inner);
  widget->findByName(NmQID("handle"))->setPosition(10.0f, 20.0f);
  inner->setPosition(1.0f, 2.0f);
  inner->setPositionOffset(100.0f, 200.0f);
  float ox = -1.0f, oy = -1.0f;
  widget->getAccumulatedOffset(inner, &ox, &oy, false);
  EXPECT_EQ(ox, x() + 10.0f + 1.0f + 100.0f);
  EXPECT_EQ(oy, kTop + 20.0f + 2.0f + 200.0f);
  widget->getAccumulatedOffset(nullptr, &ox, &oy, true);
  EXPECT_EQ(ox, 0.0f);
  EXPECT_EQ(oy, 0.0f);
}

}  // namespace
}  // namespace mk::gui
