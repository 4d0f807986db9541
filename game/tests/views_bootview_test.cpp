// The boot view over the real GUI with the game's controllers and a generated boot screen, with
// frame times handed in by the test: each card's fades and its 2 s hold, a tap remembered from the
// fade-in, and the title requested at the end.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "game/app/gameviewmanager.h"
#include "game/menus/gamescreen.h"
#include "game/tests/menus_gui_fixture.h"
#include "game/views/bootview.h"

namespace brisk::game {
namespace {

class BootViewRun : public ScreensOnGui {
protected:
  void SetUp() override {
    start(root.path());
    view = std::make_unique<BootView>(&views, screens);
  }
  void TearDown() override {
    view.reset();
    ScreensOnGui::TearDown();
  }

  // One frame: the view, then the GUI (the screens and the fade step in thirtieths); counted under
  // the state the frame ends in.
  void frame() {
    view->update(kFrame);
    step(kFrame);
    ++frames[view->state()];
  }
  void runTo(int state) {
    for (int i = 0; i < 1000 && view->state() != state; ++i) frame();
    ASSERT_EQ(view->state(), state);
  }

  static constexpr float kFrame = 0.05f;  // 3000 ticks
  GeneratedRoot root{{"boot"}};
  GameViewManager views;
  std::unique_ptr<BootView> view;
  std::map<int, int> frames;
};

TEST_F(BootViewRun, EachCardHoldsTwoSecondsAfterItsFadeInThenTheTitleFollows) {
  frame();
  ASSERT_NE(view->screen(), nullptr);
  EXPECT_EQ(view->state(), 3);  // opened, ready and fading in within the first frame
  EXPECT_TRUE(screens->isFading());
  EXPECT_EQ(screens->findScreen("boot"), view->screen());
  runTo(14);
  // Forty frames of 0.05 s after each fade-in: the frame that ends the fade and 39 more, the 40th
  // counted frame starting the fade-out.
  EXPECT_EQ(frames[4], 40);
  EXPECT_EQ(frames[7], 40);
  EXPECT_EQ(frames[10], 40);
  // Each fade waits its half second (one second for the last fade-out) in thirtieth steps.
  EXPECT_GE(frames[3] + 1, 10);
  EXPECT_GE(frames[11], 20);
  EXPECT_EQ(views.nextView, 2);
  EXPECT_EQ(screens->findScreen("boot"), nullptr);
  EXPECT_FALSE(screens->isFading());
  // The view is done: further frames change nothing.
  frame();
  EXPECT_EQ(view->state(), 14);
}

// Enter released during a fade-in ends that card when its wait begins; every card hears the key, but
// the next card shown does not keep it: the caution waits its time.
TEST_F(BootViewRun, EnterDuringAFadeInEndsThatCardWhenItsWaitBegins) {
  runTo(6);  // the ages card fading in
  BootScreen* screen = view->screen();
  ASSERT_NE(screen, nullptr);
  bool handled = false;
  view->onInput9(CautionAreaController::kKeyEnter, 0, &handled);
  runTo(8);
  EXPECT_EQ(frames[7], 1);  // the wait's first frame ends it
  EXPECT_FALSE(screen->ages().takeResult().has_value());
  EXPECT_EQ(frames[4], 40);
  runTo(14);
  EXPECT_EQ(frames[10], 40);
}

TEST_F(ScreensOnGui, ABootScreenThatCannotOpenHoldsTheBootView) {
  GeneratedRoot root{{}};
  start(root.path());
  GameViewManager views;
  BootView view(&views, screens);
  for (int i = 0; i < 10; ++i) view.update(0.05f);
  EXPECT_EQ(view.state(), 1);
  EXPECT_EQ(view.screen(), nullptr);
  EXPECT_EQ(views.nextView, 0);
}

}  // namespace
}  // namespace brisk::game
