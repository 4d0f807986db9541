// The in-game menus over the demo in play: the in-game page's keys, wheel, swipes and taps, the system
// menu's cursor and items, the panels' backgrounds by orientation, the drawers' tabs, the playback
// modes and the scenario's sounds under a menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "platform/tests/test_support.h"
#include "game/menus/loadpage.h"
#include "gui/nodes/imagenode.h"
#include "game/menus/savepage.h"
#include "game/menus/titlepage.h"
#include "mkmedia/soundmanager.h"
#include "game/save/saveslotindex.h"
#include "game/tester/advcapturerecorder.h"
#include "game/tester/advtester.h"
#include "game/tests/menus_ingame_fixture.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

class InGameMenus : public testing::InPlay {
protected:
  // The panel's background as shown on its screen.
  static mk::gui::GuiNode* backgroundOf(UiController& panel, UiScreen* screen) {
    for (UiNodeHandle* part : panel.children())
      if (part->name() == nutmeg::NmQID("backcol")) return shownOf(*part, screen);
    return nullptr;
  }
  // A click on the node's top left corner (a panel's background, away from its items).
  void clickNear(const mk::gui::GuiNode* node) {
    ASSERT_NE(node, nullptr);
    const std::array<float, 4>& box = *node->getBounds();
    click(int32_t(box[0]) + 8, int32_t(box[1]) + 8);
  }
  // The node and every parent up to `top` are visible.
  static bool shownUnder(const mk::gui::GuiNode* node, const mk::gui::GuiNode* top) {
    for (; node != nullptr; node = node->getParent()) {
      if (!node->isVisible()) return false;
      if (node == top) return true;
    }
    return false;
  }
  // The pictures below the node that show the image asset.
  static void appendByAsset(mk::gui::GuiNode* node, const char* asset, std::vector<mk::gui::GuiNode*>& out) {
    for (mk::gui::GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
      const mk::gui::ImageNode* image = child->asImageNode();
      if (image != nullptr && std::string(image->getImageAssetId().text) == asset) out.push_back(child);
      appendByAsset(child, asset, out);
    }
  }
  // The panel's background told of a flick in the direction, as its collision tells it.
  static void flick(UiController& panel, UiScreen* screen, int32_t direction) {
    for (UiNodeHandle* part : panel.children()) {
      if (!(part->name() == nutmeg::NmQID("backcol"))) continue;
      mk::gui::GuiNode* node = shownOf(*part, screen);
      auto* listener = dynamic_cast<mk::gui::IGuiCollisionListener*>(part);
      ASSERT_NE(node, nullptr);
      ASSERT_NE(listener, nullptr);
      listener->onFlick(node->asCollisionNode(), direction);
      return;
    }
    FAIL() << "no background";
  }

  // The work folder of a row's test mode. A member, so that it outlives the game: the tester puts the
  // player's save data back into it when the game ends in TearDown.
  std::optional<platform_test::TempFolder> testerWork;
};

// The system menu's cursor: Down and Up wrap through the four items from none, the item under the
// cursor alone is selected with Enter as its hot key, and Right and Left leave it; the same on an
// upright window.
TEST_F(InGameMenus, UpAndDownMoveTheSystemMenusCursorInEitherOrientation) {
  const struct {
    const char* name;
    int width, height;
  } windows[] = {{"wide", 1280, 720}, {"upright", 720, 1280}};
  const struct {
    int32_t key;
    int cursor;
  } steps[] = {
      {AdvMenuPage::kKeyUp, 3},   {AdvMenuPage::kKeyDown, 0},  {AdvMenuPage::kKeyDown, 1},
      {AdvMenuPage::kKeyRight, 1}, {AdvMenuPage::kKeyLeft, 1}, {AdvMenuPage::kKeyDown, 2},
      {AdvMenuPage::kKeyDown, 3}, {AdvMenuPage::kKeyDown, 0},  {AdvMenuPage::kKeyUp, 3},
  };
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    startPlay(window.width, window.height);
    press(AdvMenuPage::kKeyRight);
    ASSERT_EQ(top(), &page().systemMenuPage());
    ASSERT_TRUE(settles(systemMenu(), true));
    EXPECT_EQ(systemMenu().cursor(), SystemMenuPanel::kNoCursor);
    for (const auto& step : steps) {
      SCOPED_TRACE(step.key);
      press(step.key);
      EXPECT_EQ(systemMenu().cursor(), step.cursor);
      for (int i = 0; i < int(SystemMenuPanel::kItemCount); ++i) {
        EXPECT_EQ(systemMenu().item(size_t(i)).isSelected(), i == step.cursor) << i;
        EXPECT_EQ(systemMenu().item(size_t(i)).hotKey, i == step.cursor ? SystemMenuPanel::kKeyEnter : UiTapButton::kNoKey);
      }
    }
    // Enter activates the item under the cursor ("title": the question of going back).
    const std::vector<std::string> sounds = started([&] { press(AdvMenuPage::kKeyEnter); });
    EXPECT_EQ(top(), &page().goTitlePage());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "enter01.kwd"), sounds.end());
    TearDown();
  }
}

// A click on each item plays "enter01" and pushes its page over the menu; Escape closes that page and
// leaves the menu in front.
TEST_F(InGameMenus, EachSystemMenuItemOpensItsPage) {
  startPlay();
  press(AdvMenuPage::kKeyRight);
  ASSERT_TRUE(settles(systemMenu(), true));
  SystemMenuPage& menu = page().systemMenuPage();
  const struct {
    size_t item;
    MenuPage* page;
  } rows[] = {
      {0, &menu.savePage()}, {1, &menu.loadPage()}, {2, &menu.optionPage()}, {3, &page().goTitlePage()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(SystemMenuPanel::kItemNames[row.item]);
    const std::vector<std::string> sounds =
        started([&] { clickOn(shownOf(systemMenu().item(row.item), page().mainScreen())); });
    EXPECT_EQ(top(), row.page);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "enter01.kwd"), sounds.end());
    frames(40);
    press(AdvMenuPage::kKeyEscape);
    ASSERT_TRUE(frameUntil([&] { return top() == &menu; }));
  }
  EXPECT_TRUE(systemMenu().isShownIdle());
}

// A click on a panel's background closes the system menu in either orientation, the playback
// controls only on a wide window; a flick in the panel's direction does the same.
TEST_F(InGameMenus, PanelsCloseOnTheirBackgroundByOrientation) {
  const struct {
    const char* name;
    int width, height;
    bool controlCloses;
  } windows[] = {{"wide", 1280, 720, true}, {"upright", 720, 1280, false}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    startPlay(window.width, window.height);
    press(AdvMenuPage::kKeyRight);
    ASSERT_TRUE(settles(systemMenu(), true));
    clickNear(backgroundOf(systemMenu(), page().mainScreen()));
    EXPECT_TRUE(settles(systemMenu(), false));
    EXPECT_TRUE(frameUntil([&] { return pagesOpen() == 1; }));
    // Flicks on the background, as its collision reports them: only the panel's own direction (right,
    // 3) closes the system menu.
    for (int32_t direction : {4, 1, 2, 3}) {
      SCOPED_TRACE(direction);
      press(AdvMenuPage::kKeyRight);
      ASSERT_TRUE(settles(systemMenu(), true));
      flick(systemMenu(), page().mainScreen(), direction);
      frames(20);
      EXPECT_EQ(systemMenu().isHidden(), direction == 3);
      if (direction == 3) {
        EXPECT_TRUE(frameUntil([&] { return pagesOpen() == 1; }));
      }
    }
    // The playback controls: Down opens them on a wide window; upright they are out already.
    if (window.controlCloses) press(AdvMenuPage::kKeyDown);
    ASSERT_TRUE(settles(playback(), true));
    EXPECT_EQ(pagesOpen(), 1u);
    clickNear(backgroundOf(playback(), page().controlScreen()));
    frames(30);
    EXPECT_EQ(playback().isHidden(), window.controlCloses);
    EXPECT_EQ(playback().isShownIdle(), !window.controlCloses);
    // A flick down (2), or up (1, taken as down), closes them where they may close; right (3) never.
    for (int32_t direction : {3, 1, 2}) {
      SCOPED_TRACE(direction);
      if (window.controlCloses) press(AdvMenuPage::kKeyDown);
      ASSERT_TRUE(settles(playback(), true));
      flick(playback(), page().controlScreen(), direction);
      frames(20);
      EXPECT_EQ(playback().isHidden(), window.controlCloses && direction != 3);
    }
    TearDown();
  }
}

// The playback bar, once out, stands above the message box, so the box's last line stays in view,
// wide and upright; each toggle lights (its on look, the lit face with the check mark) exactly while
// its mode is on, and an off toggle shows no check mark.
TEST_F(InGameMenus, ThePlaybackBarStandsAboveTheBoxAndLightsTheModesThatAreOn) {
  const struct {
    const char* name;
    int width, height;
  } windows[] = {{"wide", 1280, 720}, {"upright", 720, 1280}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    startPlay(window.width, window.height);
    const bool upright = window.height > window.width;
    if (!upright) press(AdvMenuPage::kKeyDown);
    ASSERT_TRUE(settles(playback(), true));
    frames(2);
    mk::gui::GuiNode* bar = backgroundOf(playback(), page().controlScreen());
    ASSERT_NE(bar, nullptr);
    const AdvMessageLayoutSet& set = adventure()->messageWindow()->layoutSets.at(upright ? 0 : 1);
    ASSERT_NE(set.fullWindow, nullptr);
    ASSERT_NE(set.fullWindow->firstChild(), nullptr);
    const std::array<float, 4> barBox = *bar->getBounds();
    const std::array<float, 4> boxFrame = *set.fullWindow->firstChild()->getBounds();
    EXPECT_LE(barBox[3], boxFrame[1]) << "the bar's bottom " << barBox[3] << ", the box's top " << boxFrame[1];
    UiToggleButton* toggles[] = {&playback().autoToggle(), &playback().fastToggle(), &playback().skipToggle()};
    const auto modeOn = [&](size_t i) {
      return i == 0 ? player()->isAutoMode() : i == 1 ? player()->isSkipMode() : player()->isReadSkipMode();
    };
    for (size_t clicked = 0; clicked < 3; ++clicked) {
      SCOPED_TRACE(clicked);
      clickOn(shownOf(*toggles[clicked], page().controlScreen()));
      hid->pushMouseMove(window.width / 2, 10);
      frame();
      frames(2);
      EXPECT_TRUE(modeOn(clicked));
      for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        mk::gui::GuiNode* toggle = shownOf(*toggles[i], page().controlScreen());
        ASSERT_NE(toggle, nullptr);
        std::vector<mk::gui::GuiNode*> checks;
        appendByAsset(toggle, "option_check", checks);
        ASSERT_FALSE(checks.empty());
        for (mk::gui::GuiNode* check : checks) EXPECT_EQ(shownUnder(check, toggle), modeOn(i));
        mk::gui::GuiNode* lit = shownOf(toggles[i]->selectPart(), page().controlScreen());
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(shownUnder(lit, toggle), modeOn(i));
      }
    }
    player()->setAutoMode(false);
    player()->setSkipMode(false);
    player()->setReadSkipMode(false);
    TearDown();
  }
}

// The pointer at the right edge shows the system menu's tab; once it left, the tab hides after three
// seconds of engine ticks counted by the tab (a 1/60 s frame adds 1000), not before; a click on the
// tab opens the menu.
TEST_F(InGameMenus, TheTabShowsAtTheEdgeAndHidesThreeSecondsAfterThePointerLeft) {
  startPlay();
  MenuTab& tab = page().mainScreen()->tab();
  const mk::gui::GuiNode* handle = shownOf(page().mainScreen()->drawer().handle(), page().mainScreen());
  ASSERT_NE(handle, nullptr);
  const std::array<float, 4>& edge = *handle->getBounds();
  hid->pushMouseMove(int32_t((edge[0] + edge[2]) / 2), 360);
  frames(2);
  ASSERT_TRUE(frameUntil([&] { return tab.state() == MenuTab::kShown; }, 10));
  hid->pushMouseMove(640, 360);
  ASSERT_TRUE(frameUntil([&] { return tab.state() == MenuTab::kCountingDown; }, 10));
  // The tab's own count: just short of three seconds it still shows.
  while (tab.countdown() + 1000 < 3 * MenuTab::kTicksPerSecond && tab.state() == MenuTab::kCountingDown)
    tab.update(1.0 / 60.0);
  EXPECT_EQ(tab.state(), MenuTab::kCountingDown);
  EXPECT_EQ(tab.countdown(), 3 * MenuTab::kTicksPerSecond - 1000);
  tab.update(1.0 / 60.0);
  EXPECT_EQ(tab.state(), MenuTab::kHidden);
  // Shown again and clicked: the menu opens.
  hid->pushMouseMove(int32_t((edge[0] + edge[2]) / 2), 360);
  ASSERT_TRUE(frameUntil([&] { return tab.state() == MenuTab::kShown; }, 10));
  frames(40);
  clickOn(shownOf(tab, page().mainScreen()));
  EXPECT_TRUE(frameUntil([&] { return top() == &page().systemMenuPage(); }, 10));
}

// A toggles auto (once per press however long it is held) and turns skip off; left Control turns
// skip on while held, and its release turns skip and auto off.
TEST_F(InGameMenus, AAndLeftControlSwitchAutoAndSkip) {
  startPlay();
  struct Step {
    bool down;
    int32_t key;
    bool autoMode, skipMode;
  };
  const Step steps[] = {
      {true, AdvMenuPage::kKeyA, true, false},
      // Auto-repeated key-downs of a held A change nothing.
      {true, AdvMenuPage::kKeyA, true, false},
      {true, AdvMenuPage::kKeyA, true, false},
      {false, AdvMenuPage::kKeyA, true, false},
      {true, AdvMenuPage::kKeyLeftControl, false, true},
      {true, AdvMenuPage::kKeyLeftControl, false, true},
      {true, AdvMenuPage::kKeyA, true, false},
      {false, AdvMenuPage::kKeyA, true, false},
      {false, AdvMenuPage::kKeyLeftControl, false, false},
      {true, AdvMenuPage::kKeyA, true, false},
      {false, AdvMenuPage::kKeyA, true, false},
      {true, AdvMenuPage::kKeyA, false, false},
      {false, AdvMenuPage::kKeyA, false, false},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    if (step.down) {
      hid->pushKeyDown(step.key, 0);
    } else {
      hid->pushKeyUp(step.key, 0);
    }
    frame();
    EXPECT_EQ(player()->isAutoMode(), step.autoMode);
    EXPECT_EQ(player()->isSkipMode(), step.skipMode);
  }
}

// Swipes of one finger: up pulls the playback controls in (without a page) only on a wide window,
// left the system menu and right the backlog (each with its page); down nothing.
TEST_F(InGameMenus, SwipesPullTheirPanelsIn) {
  const struct {
    const char* name;
    int width, height;
    int32_t dx, dy;
    int panel;  // 0 none, 1 system menu, 2 backlog, 3 playback controls
  } rows[] = {
      {"up, wide", 1280, 720, 0, -160, 3},   {"left, wide", 1280, 720, -200, 0, 1},
      {"right, wide", 1280, 720, 200, 0, 2}, {"down, wide", 1280, 720, 0, 160, 0},
      {"up, upright", 720, 1280, 0, -160, 0}, {"left, upright", 720, 1280, -200, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    startPlay(row.width, row.height);
    // Upright, the controls are out from the start and stay.
    const bool upright = row.height > row.width;
    frames(2);
    EXPECT_EQ(playback().isShownIdle(), upright);
    drag(row.width / 2, row.height / 2, row.dx, row.dy);
    frames(60);
    EXPECT_EQ(systemMenu().isShownIdle(), row.panel == 1);
    EXPECT_EQ(backlog().isShownIdle(), row.panel == 2);
    EXPECT_EQ(playback().isShownIdle(), row.panel == 3 || upright);
    const MenuPage* expected = row.panel == 1   ? static_cast<MenuPage*>(&page().systemMenuPage())
                               : row.panel == 2 ? static_cast<MenuPage*>(&page().backlogPage())
                                                : static_cast<MenuPage*>(&page());
    EXPECT_EQ(top(), expected);
    TearDown();
  }
}

// The wheel turned towards the player (above 0) opens the backlog; 0 and below do nothing.
TEST_F(InGameMenus, OnlyAWheelTurnAboveZeroOpensTheBacklog) {
  startPlay();
  for (float delta : {0.0f, -1.0f, -120.0f}) {
    hid->pushWheel(delta);
    frames(20);
    EXPECT_EQ(pagesOpen(), 1u) << delta;
    EXPECT_TRUE(backlog().isHidden()) << delta;
  }
  hid->pushWheel(1.0f);
  frame();
  EXPECT_EQ(top(), &page().backlogPage());
  EXPECT_TRUE(settles(backlog(), true));
}

// While a scripted autoplay runs no panel opens: by key, wheel, swipe or two-finger tap.
TEST_F(InGameMenus, NoPanelOpensDuringAScriptedAutoplay) {
  startPlay();
  player()->playbackState = kAdvPlaybackScriptAuto;
  EXPECT_FALSE(page().canOpenMenu());
  for (int32_t code : {AdvMenuPage::kKeyRight, AdvMenuPage::kKeyLeft, AdvMenuPage::kKeyDown}) press(code);
  hid->pushWheel(1.0f);
  frame();
  drag(640, 360, -200, 0);
  drag(640, 360, 200, 0);
  drag(640, 360, 0, -160);
  twoFingerTap(640, 360);
  frames(30);
  EXPECT_EQ(pagesOpen(), 1u);
  EXPECT_TRUE(systemMenu().isHidden());
  EXPECT_TRUE(backlog().isHidden());
  EXPECT_TRUE(playback().isHidden());
  // Once it is over, the same tap opens the system menu.
  player()->playbackState = kAdvPlaybackNormal;
  twoFingerTap(640, 360);
  EXPECT_TRUE(frameUntil([&] { return top() == &page().systemMenuPage(); }, 10));
}

// Each panel closes by a click on its background, the left button or the right (whose two-finger
// touch the background takes as a click): on the system menu's below its items, on the backlog's in
// its margin and below its rows, on the playback controls' between their toggles. No key closes a
// panel, not even the one that opened it, nor does a click on the scene beside it. The playback
// controls keep no menu from opening (only the system menu and the backlog do), so a right click on
// them is also the play screen's two-finger tap, which opens the system menu as they close.
TEST_F(InGameMenus, EachPanelClosesByAClickOnItsBackgroundAndByNoKey) {
  enum Panel { kSystemMenu, kBacklog, kPlayback };
  enum Way { kClick, kRightClick, kEscape, kOpeningKey, kSceneClick };
  const struct {
    const char* name;
    Panel panel;
    Way way;
    int32_t x, y;
    bool closes;
    bool opensSystemMenu = false;
  } rows[] = {
      {"system menu, click below the items", kSystemMenu, kClick, 1100, 650, true},
      {"system menu, right click below the items", kSystemMenu, kRightClick, 1100, 650, true},
      {"system menu, Escape", kSystemMenu, kEscape, 0, 0, false},
      {"system menu, Right again", kSystemMenu, kOpeningKey, 0, 0, false},
      {"system menu, click on the scene", kSystemMenu, kSceneClick, 300, 300, false},
      {"backlog, click in the margin", kBacklog, kClick, 360, 710, true},
      {"backlog, click below the rows", kBacklog, kClick, 360, 600, true},
      {"backlog, right click below the rows", kBacklog, kRightClick, 360, 600, true},
      {"backlog, Escape", kBacklog, kEscape, 0, 0, false},
      {"backlog, Left again", kBacklog, kOpeningKey, 0, 0, false},
      {"backlog, click on the scene", kBacklog, kSceneClick, 1000, 300, false},
      {"playback, click between the toggles", kPlayback, kClick, 455, 444, true},
      {"playback, right click between the toggles", kPlayback, kRightClick, 455, 444, true, true},
      {"playback, Escape", kPlayback, kEscape, 0, 0, false},
      {"playback, Down again", kPlayback, kOpeningKey, 0, 0, false},
      {"playback, click on the scene", kPlayback, kSceneClick, 640, 300, false},
  };
  const int32_t openingKeys[] = {AdvMenuPage::kKeyRight, AdvMenuPage::kKeyLeft, AdvMenuPage::kKeyDown};
  startPlay();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UiSlidePanel& panel = row.panel == kSystemMenu ? static_cast<UiSlidePanel&>(systemMenu())
                          : row.panel == kBacklog  ? static_cast<UiSlidePanel&>(backlog())
                                                   : static_cast<UiSlidePanel&>(playback());
    ASSERT_TRUE(frameUntil([&] { return page().canOpenMenu() && playback().isHidden(); }, 120));
    press(openingKeys[row.panel]);
    ASSERT_TRUE(settles(panel, true));
    switch (row.way) {
      case kClick:
      case kSceneClick: click(row.x, row.y); break;
      case kRightClick: twoFingerTap(row.x, row.y); break;
      case kEscape: press(AdvMenuPage::kKeyEscape); break;
      case kOpeningKey: press(openingKeys[row.panel]); break;
    }
    frames(30);
    EXPECT_EQ(panel.isHidden(), row.closes);
    if (row.opensSystemMenu) {
      EXPECT_EQ(top(), &page().systemMenuPage());
      ASSERT_TRUE(settles(systemMenu(), true));
      systemMenu().requestClose();
      ASSERT_TRUE(settles(systemMenu(), false));
      ASSERT_TRUE(frameUntil([&] { return pagesOpen() == 1; }));
    }
    EXPECT_EQ(pagesOpen(), row.closes || row.panel == kPlayback ? 1u : 2u);
    if (!panel.isHidden()) {
      panel.requestClose();
      ASSERT_TRUE(settles(panel, false));
      ASSERT_TRUE(frameUntil([&] { return pagesOpen() == 1; }));
    }
    // Escape in play hides the message window: it comes back for the next row.
    adventure()->messageWindow()->showAgain();
  }
}

// While the playback controls are out, their focus takes Left and Right: the backlog and the system
// menu stay closed. Once the controls are closed again, Left opens the backlog.
TEST_F(InGameMenus, WhileThePlaybackControlsAreOutLeftAndRightOpenNoPanel) {
  startPlay();
  ASSERT_TRUE(frameUntil([&] { return page().canOpenMenu() && playback().isHidden(); }, 120));
  press(AdvMenuPage::kKeyDown);
  ASSERT_TRUE(settles(playback(), true));
  for (int32_t key : {AdvMenuPage::kKeyLeft, AdvMenuPage::kKeyRight}) {
    SCOPED_TRACE(key);
    press(key);
    frames(30);
    EXPECT_TRUE(backlog().isHidden());
    EXPECT_TRUE(systemMenu().isHidden());
    EXPECT_EQ(pagesOpen(), 1u);
    EXPECT_FALSE(playback().isHidden());
  }
  playback().requestClose();
  ASSERT_TRUE(settles(playback(), false));
  press(AdvMenuPage::kKeyLeft);
  EXPECT_TRUE(settles(backlog(), true));
}

// Hiding the message window (Space, then Escape) fades its text's roots out: the lines and the
// speaker's tag, a child of the text's root, drawn at alpha 0, the marks with them; the box's
// placement and its frame are no part of that fade and stay. Space again, or Escape, brings it back.
TEST_F(InGameMenus, HidingTheWindowFadesTheTextAndTheSpeakersTagButNotTheBox) {
  startPlay();
  AdvMessageWindow* window = adventure()->messageWindow();
  const AdvMessageLayoutSet& set = window->layoutSets.at(1);
  ASSERT_NE(set.singleSpeaker, nullptr);
  ASSERT_NE(set.fullWindow, nullptr);
  ASSERT_NE(set.fullWindow->firstChild(), nullptr);
  ASSERT_FALSE(set.singleSpeakerText.empty()) << "the first line has a speaker";
  // The alpha a node is drawn with: its colour matrix's, which takes its parents' in.
  const auto drawnAlpha = [](const mk::gui::GuiNode* node) {
    const auto* matrix = node->getColorMatrix();
    return matrix != nullptr ? (*matrix)[15] : -1.0f;
  };
  mk::gui::GuiNode* tag = set.singleSpeaker->firstChild();
  ASSERT_NE(tag, nullptr);
  mk::gui::GuiNode* box = set.fullWindow->firstChild();
  EXPECT_FLOAT_EQ(drawnAlpha(tag), 1.0f);
  for (int32_t key : {AdvMenuPage::kKeySpace, AdvMenuPage::kKeyEscape}) {
    SCOPED_TRACE(key);
    press(key);
    frames(30);
    ASSERT_TRUE(window->isHiddenByUser());
    EXPECT_FLOAT_EQ(drawnAlpha(tag), 0.0f);
    EXPECT_FLOAT_EQ(set.singleRoot->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(set.keyWait->getAlpha(), 0.0f);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FLOAT_EQ(drawnAlpha(box), 1.0f);
    press(key);
    frames(30);
    EXPECT_FALSE(window->isHiddenByUser());
    EXPECT_FLOAT_EQ(drawnAlpha(tag), 1.0f);
  }
}

// Space hides the message window; Enter then only shows it again, and the next Enter goes on past the
// first message's key wait.
TEST_F(InGameMenus, EnterWithTheWindowHiddenOnlyShowsIt) {
  startPlay();
  AdvMessageWindow* window = adventure()->messageWindow();
  ASSERT_NE(window, nullptr);
  const auto atKeyWait = [&] { return window->presenter && window->presenter->isAtKeyWait(); };
  ASSERT_TRUE(atKeyWait());
  press(AdvMenuPage::kKeySpace);
  EXPECT_TRUE(window->isHiddenByUser());
  press(AdvMenuPage::kKeyEnter);
  EXPECT_FALSE(window->isHiddenByUser());
  frames(30);
  EXPECT_TRUE(atKeyWait());
  press(AdvMenuPage::kKeyEnter);
  EXPECT_TRUE(frameUntil([&] { return !atKeyWait(); }, 60));
}

// Under a menu the scenario's categories (music 4 and 3, effects 6, voice 5) pause only while the
// script does not record its position (an autoplay or a timed passage); in ordinary play they go on.
// The menu sounds (1) and the replayed voices (7) never pause; closing the menu resumes the others.
TEST_F(InGameMenus, AMenuPausesTheScenariosSoundsOnlyWhileThePositionIsNotRecorded) {
  const int categories[] = {1, 3, 4, 5, 6, 7};
  for (const bool recording : {true, false}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    startPlay();
    std::vector<std::shared_ptr<mk::sound::SoundObject>> sounds;
    const std::string rain = AdvPlayer::absolutePath("ws://data_spec/adv/demo/se/rain.kwd");
    for (int category : categories) {
      auto sound = mk::sound::SoundManager::getInstance()->create(rain.c_str(), mk::sound::SoundCategory(category));
      ASSERT_NE(sound, nullptr);
      sound->setVolume(1.0f, 0.0f);
      mk::sound::SoundPlayInfo loop;
      loop.flags = mk::sound::kSoundPlayLoop;
      sound->play(loop);
      sounds.push_back(sound);
    }
    ASSERT_TRUE(frameUntil([&] {
      for (const auto& sound : sounds)
        if (sound->getBase()->channel() < 0 || !sound->isPlaying()) return false;
      return true;
    }));
    // How much of each sound the device took over the next frames.
    const auto heardOver = [&](int count) {
      std::vector<size_t> before;
      for (const auto& sound : sounds) before.push_back(bench->sound.heard(sound->getBase()->channel()).size());
      frames(count);
      std::vector<bool> grew;
      for (size_t i = 0; i < sounds.size(); ++i)
        grew.push_back(bench->sound.heard(sounds[i]->getBase()->channel()).size() > before[i]);
      return grew;
    };
    // Right opens the menu as it is released; the player, which records its position again at every
    // step, does not step once a menu is open.
    hid->pushKeyDown(AdvMenuPage::kKeyRight, 0);
    frame();
    player()->scriptEngine->setRecordPosition(recording);
    hid->pushKeyUp(AdvMenuPage::kKeyRight, 0);
    frame();
    ASSERT_EQ(top(), &page().systemMenuPage());
    EXPECT_EQ(page().isSoundPaused(), !recording);
    const std::vector<bool> underMenu = heardOver(20);
    for (size_t i = 0; i < sounds.size(); ++i) {
      const bool scenario = categories[i] >= 3 && categories[i] <= 6;
      EXPECT_EQ(underMenu[i], recording || !scenario) << "category " << categories[i];
    }
    ASSERT_TRUE(settles(systemMenu(), true));
    clickNear(backgroundOf(systemMenu(), page().mainScreen()));
    ASSERT_TRUE(frameUntil([&] { return pagesOpen() == 1; }));
    frame();
    EXPECT_FALSE(page().isSoundPaused());
    const std::vector<bool> afterMenu = heardOver(20);
    for (size_t i = 0; i < sounds.size(); ++i) EXPECT_TRUE(afterMenu[i]) << "category " << categories[i];
    for (const auto& sound : sounds) sound->stopImmediately();
    sounds.clear();
    TearDown();
  }
}

// The playback controls' toggles set the player's modes with "enter01": auto and fast (skip) each
// turn the other off, "skip" is the skip of read text; the toggles follow the player's modes.
TEST_F(InGameMenus, ThePlaybackTogglesSetThePlayersModes) {
  startPlay();
  press(AdvMenuPage::kKeyDown);
  ASSERT_TRUE(settles(playback(), true));
  EXPECT_EQ(pagesOpen(), 1u);
  const struct {
    const char* name;
    UiToggleButton* toggle;
    bool autoMode, skipMode, readSkip;
  } rows[] = {
      {"auto", &playback().autoToggle(), true, false, false},
      {"fast", &playback().fastToggle(), false, true, false},
      {"auto again", &playback().autoToggle(), true, false, false},
      {"auto off", &playback().autoToggle(), false, false, false},
      {"skip", &playback().skipToggle(), false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The last click's sound has ended.
    frames(60);
    const std::vector<std::string> sounds = started([&] { clickOn(shownOf(*row.toggle, page().controlScreen())); });
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "enter01.kwd"), sounds.end());
    EXPECT_EQ(player()->isAutoMode(), row.autoMode);
    EXPECT_EQ(player()->isSkipMode(), row.skipMode);
    EXPECT_EQ(player()->isReadSkipMode(), row.readSkip);
    EXPECT_EQ(playback().autoToggle().isOn(), row.autoMode);
    EXPECT_EQ(playback().fastToggle().isOn(), row.skipMode);
    EXPECT_EQ(playback().skipToggle().isOn(), row.readSkip);
  }
  // A key's change shows at once.
  player()->setReadSkipMode(false);
  press(AdvMenuPage::kKeyA);
  EXPECT_TRUE(playback().autoToggle().isOn());
}

// The question of going back to the title: "back" (or Escape) returns to the menu, "ok" plays
// "enter01" and the adventure view leaves for the title.
TEST_F(InGameMenus, GoingBackToTheTitleAsksFirst) {
  startPlay();
  press(AdvMenuPage::kKeyRight);
  ASSERT_TRUE(settles(systemMenu(), true));
  GoTitlePage& question = page().goTitlePage();
  ASSERT_NE(question.screen(), nullptr);
  const auto button = [&](const char* name) {
    const std::vector<mk::gui::GuiNode*> nodes = question.screen()->findNodesByName(name);
    return shownOf(nodes, question.screen());
  };
  for (const char* way : {"back", "Escape"}) {
    SCOPED_TRACE(way);
    clickOn(shownOf(systemMenu().item(3), page().mainScreen()));
    ASSERT_EQ(top(), &question);
    frames(40);
    const std::vector<std::string> sounds = started([&] {
      if (std::string(way) == "back") {
        clickOn(button("back"));
      } else {
        press(GoTitlePage::kKeyEscape);
      }
    });
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "cancel.kwd"), sounds.end());
    EXPECT_TRUE(frameUntil([&] { return top() == &page().systemMenuPage(); }));
    EXPECT_EQ(question.result(), 0);
  }
  clickOn(shownOf(systemMenu().item(3), page().mainScreen()));
  frames(40);
  clickOn(button("ok"));
  EXPECT_EQ(question.result(), GoTitlePage::kConfirmed);
  EXPECT_TRUE(frameUntil([&] { return view() != nullptr && view()->kind() == 2; }, 1200));
}

// A build of the test mode: once a capture is due the in-game page opens the system menu, which opens
// the save page; the save goes into the recorder's slot, the recorder writes its test and goes on,
// and the menu closes again for play to go on.
TEST_F(InGameMenus, ADueCaptureIsSavedThroughTheSystemMenu) {
  platform_test::TempFolder& work = testerWork.emplace();
  std::filesystem::create_directories(std::filesystem::path(work.path()) / "root");
  std::ofstream(std::filesystem::path(work.path()) / "root" / AdvTester::kConfigFile)
      << R"({"width": 1280, "height": 720, "env": "env1"})";
  testMode = [&] {
    AdvTesterHost host;
    host.workFolder = [&] { return work.path(); };
    host.saveDataPath = [&] { return work.path() + "/udat.bin"; };
    std::vector<std::string> line = {"qel", "-tdir", "root", "-tbuild", "builds", "1", "30", "lab"};
    return std::make_unique<AdvTester>(line, host);
  };
  startPlay(1280, 720, false);
  ASSERT_NE(game->tester(), nullptr);
  EXPECT_FALSE(game->tester()->refused());
  EXPECT_TRUE(game->tester()->isActive());
  AdvCaptureRecorder* recorder = game->tester()->recorder();
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(frameUntil([&] { return recorder->state() == AdvCaptureRecorder::kRunning && pagesOpen() == 1; }));
  const int captured = recorder->recordIndex();
  bool menuOpened = false, saved = false, failed = false;
  ASSERT_TRUE(frameUntil([&] {
    menuOpened = menuOpened || top() == &page().systemMenuPage();
    saved = saved || top() == &page().systemMenuPage().savePage();
    const SavePage& save = page().systemMenuPage().savePage();
    failed = failed || (save.hasSaved() && save.lastSaveFailed());
    return recorder->recordIndex() == captured + 1 && pagesOpen() == 1;
  }, 1200));
  EXPECT_TRUE(menuOpened);
  EXPECT_TRUE(saved);
  EXPECT_FALSE(failed);
  EXPECT_EQ(recorder->state(), AdvCaptureRecorder::kRunning);
  ASSERT_EQ(recorder->list().size(), size_t(captured + 1));
  const AdvTestEntry& entry = recorder->list().back();
  EXPECT_EQ(entry.name, "lab-" + std::to_string(captured));
  EXPECT_TRUE(systemMenu().isHidden());
  // The entry's slot holds the save.
  SaveSlotIndex index;
  ASSERT_TRUE(index.queueLoad(*game->jobList(), SaveSlotIndex::kSlot));
  ASSERT_TRUE(frameUntil([&] { return !index.isBusy(); }));
  EXPECT_NE(index.entries()[size_t(entry.data)].flag, 0);
}

}  // namespace
}  // namespace brisk::game
