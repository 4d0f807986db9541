// A right click in the real program, as a new user gives it: the mouse's right button through the
// HID queue, which makes it a two-finger touch. In play, at the first line's key-wait stop, it opens
// the system menu and leaves the line where it stood; a right click on the menu's background then
// closes the menu, and the line still stands at its stop.

#include <gtest/gtest.h>

#include <atomic>

#include "game/app/gameapplication.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "game/menus/ingamepages.h"
#include "game/menus/ingamescreens.h"
#include "game/player/adv_player.h"
#include "game/script/scenario_command.h"

namespace brisk::game {
namespace {

constexpr int kIngamePanelsWidth = kUnseenWindowWidth, kIngamePanelsHeight = kUnseenWindowHeight;
// Frames for a panel to slide and its page to follow.
constexpr int kIngamePanelsSettleFrames = 40;

TEST(InGamePanelsProgram, ARightClickInPlayOpensTheSystemMenuAndOneOnItsBackgroundClosesIt) {
  FreshStart start;
  start.prepare(kIngamePanelsWidth, kIngamePanelsHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(fw::getApplication(), &Application::instance());
  struct Seen {
    int line = -1;
    int lineWithMenu = -1, lineAfter = -1;
    size_t pagesWithMenu = 0, pagesAfter = 0;
    bool menuShown = false, menuHidden = false, stillWaiting = false;
    int lineWithMenuAgain = -1;
    bool menuShownAgain = false;
  } seen;
  std::atomic<bool> done{false};
  int step = 0, wait = 0;
  const auto lineOf = [](AdventureView& view) {
    const AdvPlayer* player = view.player();
    return player->currentMessage != nullptr ? int(player->currentMessage->line) : -1;
  };
  const auto rightClick = [](int x, int y) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushRightButtonDown(x, y);
    hid->pushRightButtonUp(x, y);
  };
  testing::DemoStartDirector director(kIngamePanelsWidth, kIngamePanelsHeight, [&](AdventureView& view) {
    if (done || (wait > 0 && --wait > 0)) return;
    SystemMenuPanel& menu = view.menuPage()->mainScreen()->systemMenu();
    switch (step++) {
      case 0:
        if (!view.player()->isWaitingForReader()) {
          step = 0;
          return;
        }
        seen.line = lineOf(view);
        rightClick(kIngamePanelsWidth / 2, kIngamePanelsHeight / 2);
        wait = kIngamePanelsSettleFrames;
        return;
      case 1:
        seen.lineWithMenu = lineOf(view);
        seen.pagesWithMenu = view.pages().size();
        seen.menuShown = menu.isShownIdle();
        // Below the menu's items, on its background: (1100, 650) of the layout's 1280 x 720, which
        // the window shows scaled to its size.
        rightClick(kIngamePanelsWidth * 1100 / 1280, kIngamePanelsHeight * 650 / 720);
        wait = kIngamePanelsSettleFrames;
        return;
      case 2:
        seen.lineAfter = lineOf(view);
        seen.pagesAfter = view.pages().size();
        seen.menuHidden = menu.isHidden();
        seen.stillWaiting = view.player()->isWaitingForReader();
        rightClick(kIngamePanelsWidth / 2, kIngamePanelsHeight / 2);
        wait = kIngamePanelsSettleFrames;
        return;
      default:
        seen.lineWithMenuAgain = lineOf(view);
        seen.menuShownAgain = menu.isShownIdle();
        done = true;
        return;
    }
  });
  director.run("the right clicks were made; the main frame's finalise never finished", "play was never reached",
               [&] { return done.load(); });
  ASSERT_TRUE(done.load());
  EXPECT_GE(seen.line, 0);
  EXPECT_TRUE(seen.menuShown);
  EXPECT_EQ(seen.pagesWithMenu, 2u) << "the system menu's page over the in-game page";
  EXPECT_EQ(seen.lineWithMenu, seen.line);
  EXPECT_TRUE(seen.menuHidden);
  EXPECT_EQ(seen.pagesAfter, 1u);
  EXPECT_EQ(seen.lineAfter, seen.line);
  EXPECT_TRUE(seen.stillWaiting);
  EXPECT_TRUE(seen.menuShownAgain) << "a right click in play after the menu closed opens it again";
  EXPECT_EQ(seen.lineWithMenuAgain, seen.line);
}

}  // namespace
}  // namespace brisk::game
