// The sliding panel over the "menupanel" fixture screen (a 400-wide drawer at the left of the
// landscape layer, its twin in the portrait layer), driven frame by frame through the HID queue and
// the GUI's routing by a page that feeds its swipe detector as the in-game page does.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/menus/swipedetector.h"
#include "game/menus/uislidepanel.h"
#include "game/menus/uitoucharea.h"
#include "game/tests/menus_input_fixture.h"

namespace brisk::game {
namespace {

using Calls = std::vector<std::string>;

// Slides in from the left (the backlog's side); a right swipe drags it open.
class LeftPanel : public UiSlidePanel {
public:
  explicit LeftPanel(Calls* calls) : calls_(calls) {}
  void onBound() override {
    UiSlidePanel::onBound();
    addPart(&content, "menu");
    setContent(&content);
    presetLeft();
    startClosed();
  }
  void onOpenStarted() override { calls_->push_back("open started"); }
  void onCloseStarted() override { calls_->push_back("close started"); }
  void onOpened() override { calls_->push_back("opened"); }
  void onClosed() override { calls_->push_back("closed"); }

  UiSlideContent content;

private:
  Calls* calls_;
};

// The in-game page's share: touches into the swipe detector; a right swipe over the hidden panel
// starts the detector's drag and the panel's drag open; then the panel's update.
class SwipePage : public UiContainerController {
public:
  void onTouchBegan(int32_t x, int32_t y, int32_t n, uint8_t* handled) override {
    UiContainerController::onTouchBegan(x, y, n, handled);
    swipe.began(x, y, n);
  }
  void onTouchMoved(int32_t x, int32_t y, int32_t n) override {
    UiContainerController::onTouchMoved(x, y, n);
    swipe.moved(x, y, n);
  }
  void onTouchEnded(int32_t x, int32_t y, int32_t n, uint8_t* handled) override {
    UiContainerController::onTouchEnded(x, y, n, handled);
    swipe.ended(x, y, n);
  }
  void update(double seconds) override {
    if (panel != nullptr && panel->isHidden() && swipe.swipeDirection() == SwipeDetector::kRight && swipe.takeSwipe()) {
      swipe.beginDrag(swipe.swipeX(), swipe.swipeY(), swipe.swipeDirection());
      panel->beginDragOpen();
    }
    UiContainerController::update(seconds);
  }
  SwipeDetector swipe;
  UiSlidePanel* panel = nullptr;
};

class SlidePanels : public ControlsOnGui {
protected:
  void SetUp() override {
    ControlsOnGui::SetUp();
    menu = open("menupanel");
    ASSERT_NE(menu, nullptr);
    panel.bindInMenu(menu, "drawer");
    ASSERT_EQ(panel.nodes().size(), 2u) << "the portrait drawer, then the landscape one";
    panel.setSwipeDetector(&page.swipe);
    page.panel = &panel;
    page.addChild(&panel);
    host.target = &page;
    calls.clear();
  }
  // The landscape drawer's horizontal offset.
  float offset() const {
    float x = 0, y = 0;
    panel.nodes()[1]->getPositionOffset(x, y);
    return x;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }

  mk::gui::GuiMenu* menu = nullptr;
  Calls calls;
  LeftPanel panel{&calls};
  SwipePage page;
};

TEST_F(SlidePanels, AnOpeningSettlesSevenTenthsAFrameAndEndsOnTheThirteenth) {
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(offset(), -400.0f) << "out of view to the left";
  panel.requestClose();
  EXPECT_TRUE(panel.isHidden()) << "a close request while hidden does nothing";
  ASSERT_TRUE(panel.requestOpen());
  float progress = 1.0f;
  for (int k = 1; k <= 13; ++k) {
    // The step is per frame, whatever the frame's time.
    frame(k % 2 == 0 ? 0.5f : 1.0f / 60.0f);
    progress *= 0.7f;
    if (k < 13) {
      EXPECT_EQ(panel.state(), UiSlidePanel::kOpening) << k;
      EXPECT_FLOAT_EQ(panel.progress(), progress) << k;
      EXPECT_FLOAT_EQ(offset(), -400.0f * progress) << k;
      EXPECT_TRUE(panel.moving().take() && panel.moving().value == 1) << k;
      EXPECT_FALSE(panel.opened().changed) << k;
    }
  }
  EXPECT_LT(progress, 0.01f);
  EXPECT_EQ(panel.state(), UiSlidePanel::kEntering);
  EXPECT_EQ(offset(), 0.0f);
  EXPECT_TRUE(panel.opened().take());
  EXPECT_EQ(panel.opened().value, 1);
  EXPECT_TRUE(panel.moving().take());
  EXPECT_EQ(panel.moving().value, 0);
  EXPECT_EQ(calls, (Calls{"open started", "opened"}));

  // Shown: the content takes input again and the panel holds the swipe detector.
  frame();
  EXPECT_TRUE(panel.isShownIdle());
  EXPECT_TRUE(panel.content.isEnabled());
  EXPECT_EQ(page.swipe.captureOwner(), &panel);
  EXPECT_FALSE(panel.requestOpen()) << "already shown";
  EXPECT_TRUE(panel.isShownIdle());
}

TEST_F(SlidePanels, AClosedPanelEndsTheTouchThatWasUnderWay) {
  UiTouchArea area;
  area.bindInMenu(menu, "area");
  panel.openNow();
  frame();
  ASSERT_TRUE(panel.isShownIdle());
  // A press is held while the content asks the panel to close.
  press(950, 550);
  panel.content.closeRequest.set(1);
  calls.clear();
  int count = 0;
  for (; count < 20 && !panel.isHidden(); ++count) frame();
  EXPECT_EQ(count, 14) << "the request, then 13 frames of settling";
  EXPECT_EQ(calls, (Calls{"close started", "closed"}));
  EXPECT_TRUE(panel.closed().take());
  EXPECT_FALSE(panel.content.isEnabled());
  EXPECT_TRUE(page.swipe.enabled()) << "the detector is released";
  EXPECT_EQ(page.swipe.captureOwner(), nullptr);
  EXPECT_FALSE(area.takeClick()) << "the finger is still down";
  // The hidden panel's next update posts a touch end at the pointer; the frame after, the GUI has it.
  frame();
  frame();
  const auto click = area.takeClick();
  ASSERT_TRUE(click);
  EXPECT_EQ(click->x, 950);
  frames(3);
  EXPECT_FALSE(area.takeClick()) << "posted once";
  hid->pushLeftButtonUp(950, 550);
  frame();
}

TEST_F(SlidePanels, InPortraitTheContentClosesThePanelOnlyWhenEveryOrientationMay) {
  panel.setFlag(UiSlidePanel::kCloseInAnyOrientation, false);
  screens->getGuiManager()->setScreenRect(720, 1280, 0, 0);
  panel.openNow();
  frame();
  panel.content.closeRequest.set(1);
  frame();
  EXPECT_TRUE(panel.isShownIdle()) << "portrait: ignored";
  EXPECT_FALSE(panel.content.closeRequest.changed) << "the request was read";
  screens->getGuiManager()->setScreenRect(1280, 720, 0, 0);
  panel.content.closeRequest.set(1);
  frame();
  EXPECT_EQ(panel.state(), UiSlidePanel::kCloseRequested);
}

TEST_F(SlidePanels, ADraggedPanelOpensOrClosesByItsFlickOrItsHalfwayMark) {
  // A press at x 100 and a move to 140 make the right swipe; the drag starts there. Each row moves
  // on to `to`, then lifts the finger at `lift` (the difference is the last movement).
  const struct Row {
    const char* name;
    int32_t to, lift;
    bool opens;
  } rows[] = {
      {"dragged 250, lifted still", 390, 390, true},
      {"dragged 200 (halfway), lifted still", 340, 340, true},
      {"dragged 150, lifted still", 290, 290, false},
      {"dragged 100, flicked 30 on", 240, 270, true},
      {"dragged 300, flicked 10 back", 440, 430, false},
      {"dragged 300, a last movement of 9 back", 440, 431, true},
      {"dragged past the end", 600, 600, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(panel.isHidden());
    press(100, 300);
    moveTo(140, 300);
    EXPECT_EQ(panel.state(), UiSlidePanel::kDragging);
    EXPECT_EQ(offset(), -400.0f) << "starts out of view";
    moveTo(row.to, 300);
    if (row.to < 540) {
      EXPECT_FLOAT_EQ(offset(), float(row.to - 140) - 400.0f) << "follows the finger";
    }
    hid->pushLeftButtonUp(row.lift, 300);
    frames(30);
    EXPECT_EQ(panel.isShownIdle(), row.opens);
    EXPECT_EQ(panel.isHidden(), !row.opens);
    EXPECT_EQ(offset(), row.opens ? 0.0f : -400.0f);
    // While it is shown it holds the detector: a swipe is no swipe.
    EXPECT_EQ(page.swipe.enabled(), !row.opens);
    if (row.opens) {
      panel.closeNow();
      frame();
    }
    page.swipe.reset();
  }
}

TEST_F(SlidePanels, APanelWithoutNodesEndsItsDragAtOnce) {
  LeftPanel bare(&calls);
  bare.bindInMenu(menu, "nothing");
  bare.setSwipeDetector(&page.swipe);
  page.swipe.beginDrag(100, 300, SwipeDetector::kRight);
  bare.beginDragOpen();
  bare.update(1.0 / 60.0);
  EXPECT_TRUE(bare.isHidden());
  EXPECT_TRUE(bare.closed().take());
  EXPECT_EQ(page.swipe.state(), SwipeDetector::kIdle) << "the drag is cancelled";
  EXPECT_EQ(calls, (Calls{"open started", "closed"}));
}

}  // namespace
}  // namespace brisk::game
