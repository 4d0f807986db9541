// The keyboard on the title, before and after play, as a new user gives it, through the real program in this
// process (a fresh start, an offscreen 320 x 180 window on the software GPU, the runtime on fixed frame
// time): keys through the window's entry, as the desktop hands them over, so that they also reach the
// game pad manager, whose action table turns the arrows and Enter into the GUI's pad bits; clicks
// through the HID queue.
// The title's menu alone answers the keyboard: its items are no place for the GUI's pad focus, so no
// focus cursor rests on an item the menu has not lit, and Enter never chooses such an item. The title
// opens with no item lit, at the first start and after play alike, and Enter then does nothing; the
// first Right lights "new" and Enter chooses it. In play Enter goes on with the text: the in-game
// panels slid out of view take no input, so the pad focus finds nothing there to press.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "game/app/gameapplication.h"
#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "game/tests/fresh_start_support.h"
#include "gui/input/guifocusmanager.h"
#include "game/menus/advmenupage.h"
#include "game/menus/gamescreen.h"
#include "game/menus/ingamepages.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/titlepage.h"
#include "game/player/adv_player.h"
#include "game/tests/program_run_support.h"
#include "game/views/advview.h"
#include "game/views/titleview.h"
#include "game/script/scenario_command.h"
#include "gui/widgets/collisionnode.h"

namespace brisk::game {
namespace {

using testing::windowKey;

constexpr int kKeyboardFocusWidth = kUnseenWindowWidth, kKeyboardFocusHeight = kUnseenWindowHeight;
constexpr int kSettleFrames = 30;
constexpr int32_t kEnter = 257, kRight = 262, kUp = 265;

mk::gui::GuiManager* gameGui() {
  UiScreenManager* screens = GameSystem::get()->screenManager();
  return screens != nullptr ? screens->getGuiManager() : nullptr;
}
// A menu transition of some manager runs: the frame's touches and pad bits do not reach the GUI.
bool guiBusy() { return mk::gui::GuiSystem::instance()->isTransitionBusy(); }
mk::gui::GuiFocusManager* padFocus() {
  mk::gui::GuiManager* gui = gameGui();
  return gui != nullptr ? gui->getFocusManager() : nullptr;
}

// The title as the keyboard found it at one moment.
struct TitleSeen {
  int selected = -2;          // the menu's lit item, -1 none
  int litMarks = 0;           // items showing their "select" mark
  bool padFocusOnItem = true;  // the GUI's pad focus holds one of the title's items
  bool cursorShown = true;    // the focus cursor is drawn
};

struct Seen {
  TitleSeen firstOpened, firstAfterRight, againOpened, againAfterEnter, againAfterRight;
  bool stayedAfterEnter = false;   // Enter with nothing lit left the title as it was
  bool newGameFromLitItem = false;  // Enter on the lit "new" started play
  // In play, Enter at the first line's stop and again at the next one: the lines before and after,
  // the playback modes on after the first Enter and whether the pad focus then held a node to press.
  int lineBeforeEnter = -1, lineAfterEnter = -1, modesAfterEnter = -1;
  bool padFocusInPlay = true;
  // The system menu's panel lights its items with Up and Down and gives Enter to the lit one: whether
  // the pad focus also rested on one of its items, which Enter would then choose too.
  bool padFocusOnSystemMenuItem = true;
};

int lineOf(AdventureView& view) {
  const AdvPlayer* player = view.player();
  return player->currentMessage != nullptr ? int(player->currentMessage->line) : -1;
}

class Director {
public:
  void late() {
    if (done_.load()) return;
    if (++frames_ > 20000) return fail("the run took more than 20000 frames at step " + std::to_string(step_));
    AppView* view = testing::currentView();
    if (view == nullptr || boot_.step(view)) return;
    auto* title = dynamic_cast<TitleView*>(view);
    auto* adventure = dynamic_cast<AdventureView*>(view);
    const bool titleShown = title != nullptr && title->state() == 4 && title->page().screen() != nullptr &&
                            title->page().screen()->lockMask() == 0;
    const bool playing = adventure != nullptr && adventure->state() == 11 && adventure->player() != nullptr;
    switch (step_) {
      case kFirstTitle:
        if (!titleShown || ++rested_ < kSettleFrames) return;
        seen_.firstOpened = look(*title);
        windowKey(kRight);
        return next(kFirstRight);
      case kFirstRight:
        if (++rested_ < kSettleFrames) return;
        seen_.firstAfterRight = look(*title);
        windowKey(kEnter);
        return next(kFirstLine);
      case kFirstLine:  // play, at the first line's stop: Enter, which goes on with the text
        if (!playing || !adventure->player()->isWaitingForReader() || ++rested_ < kSettleFrames) return;
        seen_.lineBeforeEnter = lineOf(*adventure);
        windowKey(kEnter);
        return next(kEnterInPlay);
      case kEnterInPlay:  // the modes of the playback bar (out of view) as they were; Enter again
        if (!playing || !adventure->player()->isWaitingForReader() || ++rested_ < kSettleFrames) return;
        seen_.modesAfterEnter = int(adventure->player()->isAutoMode()) + int(adventure->player()->isSkipMode()) +
                                int(adventure->player()->isReadSkipMode());
        seen_.padFocusInPlay = padFocus() != nullptr && padFocus()->focusedNode() != nullptr &&
                               padFocus()->isFocusedNodeFocusable();
        windowKey(kEnter);
        return next(kSecondEnterInPlay);
      case kSecondEnterInPlay:  // the next line (the first one's key-wait stop passed); the system menu (Right)
        if (!playing || !adventure->player()->isWaitingForReader() || ++rested_ < kSettleFrames) return;
        seen_.lineAfterEnter = lineOf(*adventure);
        windowKey(kRight);
        return next(kSystemMenu);
      case kSystemMenu: {  // its item "title" (Up from the first, wrapping), Enter
        AdvMenuPage& page = *adventure->menuPage();
        if (adventure->pages().top() != &page.systemMenuPage() || !page.mainScreen()->panel().isShownIdle()) return;
        if (++rested_ < kSettleFrames) return;
        seen_.padFocusOnSystemMenuItem = false;
        const mk::gui::CollisionNode* focused = padFocus() != nullptr ? padFocus()->focusedNode() : nullptr;
        for (const char* name : {"save", "load", "option", "title"}) {
          const mk::gui::GuiNode* button =
              testing::shownNode(page.mainScreen()->findNodesByName(name), page.mainScreen());
          if (focused != nullptr && button != nullptr && focused->getParent() == button)
            seen_.padFocusOnSystemMenuItem = true;
        }
        windowKey(kUp);
        windowKey(kEnter);
        return next(kGoTitle);
      }
      case kGoTitle: {  // the question: "ok"
        if (adventure == nullptr) return fail("play ended before the question");
        GoTitlePage& page = adventure->menuPage()->goTitlePage();
        const mk::gui::GuiNode* ok =
            page.screen() != nullptr ? testing::shownNode(page.screen()->findNodesByName("ok"), page.screen()) : nullptr;
        // A click while a menu transition runs is not handed to the GUI: the question's opening may
        // still run when it is on top, so the frames are counted once the GUI is still.
        if (adventure->pages().top() != &page || ok == nullptr || guiBusy() || ++rested_ < kSettleFrames) return;
        testing::clickOnNode(ok);
        return next(kTitleAgain);
      }
      case kTitleAgain:
        if (!titleShown || ++rested_ < kSettleFrames) return;
        seen_.againOpened = look(*title);
        windowKey(kEnter);
        return next(kEnterOnNothing);
      case kEnterOnNothing:
        if (++rested_ < kSettleFrames) return;
        if (title == nullptr) return fail("Enter with nothing lit left the title");
        seen_.againAfterEnter = look(*title);
        seen_.stayedAfterEnter = titleShown && !title->page().isSuspended() && title->pages().size() == 1;
        windowKey(kRight);
        return next(kRightAgain);
      case kRightAgain:
        if (++rested_ < kSettleFrames) return;
        seen_.againAfterRight = look(*title);
        windowKey(kEnter);
        return next(kSecondPlay);
      case kSecondPlay:  // the lit "new" chosen: play again
        if (title != nullptr && title->page().chosenViewId == TitlePage::kPlayView) seen_.newGameFromLitItem = true;
        if (!playing) return;
        done_.store(true);
        return;
      default:
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const Seen& seen() const { return seen_; }

private:
  enum Step {
    kFirstTitle, kFirstRight, kFirstLine, kEnterInPlay, kSecondEnterInPlay, kSystemMenu, kGoTitle, kTitleAgain, kEnterOnNothing, kRightAgain,
    kSecondPlay,
  };
  void next(Step step) {
    step_ = step;
    rested_ = 0;
  }
  void fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    done_.store(true);
  }
  static TitleSeen look(TitleView& title) {
    TitleSeen seen;
    UiTitleMenu& menu = title.page().screen()->titleMenu();
    seen.selected = menu.selectedIndex();
    seen.litMarks = 0;
    seen.padFocusOnItem = false;
    const mk::gui::GuiFocusManager* focus = padFocus();
    const mk::gui::CollisionNode* focused = focus != nullptr ? focus->focusedNode() : nullptr;
    for (size_t i = 0; i < UiTitleMenu::kItemCount; ++i) {
      UiTitleMenuItem& item = menu.item(i);
      const mk::gui::GuiNode* mark = testing::shownNode(item.selectPart(), title.page().screen());
      seen.litMarks += mark != nullptr && mark->isVisible();
      const mk::gui::GuiNode* button = testing::shownNode(item, title.page().screen());
      if (focused != nullptr && button != nullptr && focused->getParent() == button) seen.padFocusOnItem = true;
    }
    seen.cursorShown = focus != nullptr && (focus->flags & mk::gui::GuiFocusManager::kCursorShown) != 0;
    return seen;
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  Seen seen_;
  Step step_ = kFirstTitle;
  int rested_ = 0;
  int64_t frames_ = 0;
  testing::BootCardTapper boot_{kKeyboardFocusWidth, kKeyboardFocusHeight, 6};
};

void expectTitle(const TitleSeen& seen, int selected, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(seen.selected, selected);
  EXPECT_EQ(seen.litMarks, selected >= 0 ? 1 : 0);
  EXPECT_FALSE(seen.padFocusOnItem) << "the pad focus rests on a title item";
  EXPECT_FALSE(seen.cursorShown) << "a focus cursor is drawn over the title";
}

TEST(KeyboardProgram, EnterChoosesOnlyTheLitTitleItemAndInPlayPressesNoHiddenPanelsButton) {
  FreshStart start;
  start.prepare(kKeyboardFocusWidth, kKeyboardFocusHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(fw::getApplication(), &Application::instance());
  Director director;
  const int status = testing::runProgramSteered([] {}, [&](float) { director.late(); },
                                                [&] { return director.done(); },
                                                "the keys were given; the main frame's finalise never finished",
                                                "the keys were never all given", std::chrono::seconds(200));
  EXPECT_EQ(status, fw::kExitOk);
  ASSERT_EQ(director.failure(), "");
  const Seen& seen = director.seen();

  // The title opens with no item lit, at the first start and after play; the first Right lights "new".
  expectTitle(seen.firstOpened, -1, "the first title");
  expectTitle(seen.firstAfterRight, 0, "the first title after Right");
  expectTitle(seen.againOpened, -1, "the title after play");
  // Enter with nothing lit chooses nothing; Right lights "new", and Enter chooses it.
  expectTitle(seen.againAfterEnter, -1, "the title after play, after Enter");
  EXPECT_TRUE(seen.stayedAfterEnter);
  expectTitle(seen.againAfterRight, 0, "the title after play, after Right");
  EXPECT_TRUE(seen.newGameFromLitItem);

  // In play Enter goes on with the text and nothing else: the playback bar, out of view, takes no
  // input, so the pad focus has nothing to press there (it held the bar's "skip", and each Enter, also
  // the pad's decide, turned read skip on or off).
  EXPECT_GT(seen.lineAfterEnter, seen.lineBeforeEnter);
  EXPECT_EQ(seen.modesAfterEnter, 0) << "Enter turned on a playback mode";
  EXPECT_FALSE(seen.padFocusInPlay) << "the pad focus holds a button of a hidden panel";
  // The system menu answers the keys itself: no pad focus rests on its items.
  EXPECT_FALSE(seen.padFocusOnSystemMenuItem) << "the pad focus rests on a system menu item";
}

}  // namespace
}  // namespace brisk::game
