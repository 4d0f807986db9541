// The pad focus as a player with a game pad sees it, through the real program: run in this process as
// "dev" on an offscreen 640 x 360 window and the software GPU, mouse-pad mode off. The application's
// sub-frame opens a fixture menu of three buttons in a row (design 1280 x 720, on the screen at half
// size). The topmost button takes the focus and the cursor fades in at its left edge; a virtual game
// pad's d-pad pressed left moves the focus to the middle button and the drawn cursor slides there,
// 128 pixels a frame, and rests with its wait picture; the pad's decide button clicks it. Frames are
// read back from the engine's back buffer and compared with their references.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/tests/virtual_controller.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guimanager.h"
#include "brisk/tests/fixture_menu.h"
#include "gui/input/guifocusmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace brisk::fw {
namespace {

constexpr int kPadFocusWidth = 640, kPadFocusHeight = 360;
constexpr double kPadFocusOffShare = 60.0 / (kPadFocusWidth * kPadFocusHeight);

std::vector<std::string>* sClicks = nullptr;

struct Capture : testing::ScreenFrame {
  std::string focused;
  float cursorX = 0.0f, cursorY = 0.0f;
};

// Steps the run from the main frame's update callbacks (render thread): the late callback acts and
// asks for a capture, the early one of the next update reads that frame back.
class PadFocusDirector : public testing::DirectorSteps {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(pendingFrame_)) return fail("no back buffer to read");
    captures_.emplace_back(pending_, pendingFrame_);
    pending_.clear();
  }

  void late(float frameTime) {
    mk::gui::GuiManager* manager = testing::guiManager();
    if (manager == nullptr || done_.load() || !pending_.empty()) return;
    mk::gui::GuiFocusManager* focus = manager->getFocusManager();
    clock_ += frameTime;
    if (clock_ > 20.0f) return fail("stuck at step " + std::to_string(step_));
    const bool moving = (focus->flags & mk::gui::GuiFocusManager::kCursorMoving) != 0;
    switch (step_) {
      case 0:  // the menu is open with the focus on its topmost button
        if (menuOpen(manager) && focusedName(focus) == "right") next(1);
        return;
      case 1:  // the cursor has faded in on it
        if (clock_ > 0.6f) {
          capture("focus_right", focus);
          pad_ = std::make_unique<platform_test::VirtualController>();
          if (!pad_->ok()) return fail("no virtual game pad");
          next(2);
        }
        return;
      case 2:  // the pad is seen; the d-pad pressed left
        if (clock_ > 0.3f) {
          pad_->button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
          next(3);
        }
        return;
      case 3:  // the focus moved: the cursor's first step towards the middle button
        if (focusedName(focus) == "middle") {
          capture("slide_first_step", focus);
          pad_->button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
          next(4);
        }
        return;
      case 4:  // the cursor arrived and rests; the pad's decide button (B by the default mapping)
        if (!moving && clock_ > 0.3f) {
          capture("focus_middle", focus);
          pad_->button(SDL_CONTROLLER_BUTTON_B, true);
          next(5);
        }
        return;
      case 5:
        if (clock_ > 0.2f) {
          pad_->button(SDL_CONTROLLER_BUTTON_B, false);
          next(6);
        }
        return;
      default:
        if (clock_ > 0.3f) {
          pad_.reset();
          done_.store(true);
        }
        return;
    }
  }

  const std::vector<std::pair<std::string, Capture>>& captures() const { return captures_; }

private:
  static bool menuOpen(mk::gui::GuiManager* manager) {
    mk::gui::GuiMenu* menu = manager->findMenu(nutmeg::NmQID("buttons"));
    return menu != nullptr && menu->isActive() && !manager->getTransitionManager()->isBusy();
  }
  static std::string focusedName(mk::gui::GuiFocusManager* focus) {
    mk::gui::CollisionNode* node = focus->focusedNode();
    return node != nullptr && node->getParent() != nullptr ? node->getParent()->getName()->text : "";
  }
  void capture(const char* name, mk::gui::GuiFocusManager* focus) {
    pending_ = name;
    pendingFrame_ = Capture{};
    pendingFrame_.focused = focusedName(focus);
    pendingFrame_.cursorX = focus->cursorCurrent()[12];
    pendingFrame_.cursorY = focus->cursorCurrent()[13];
  }

  std::string pending_;
  Capture pendingFrame_;
  std::vector<std::pair<std::string, Capture>> captures_;
  std::unique_ptr<platform_test::VirtualController> pad_;
};

TEST(PadFocusEndToEnd, TheDpadMovesTheFocusTheCursorSlidesAndDecideClicks) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kPadFocusWidth, kPadFocusHeight, dataRoot);
  if (HasFatalFailure()) return;
  testing::writeFixtureMenu(dataRoot, testing::fixtureLayer());
  if (HasFatalFailure()) return;

  std::vector<std::string> clicks;
  sClicks = &clicks;
  PadFocusDirector director;
  testing::runDirected(
      [] {
        return std::make_unique<testing::FixtureMenuSubFrame>([](mk::gui::GuiManager* manager) {
          manager->setButtonClickCallback([](mk::gui::ButtonComponentNode* button, int32_t) {
            if (sClicks != nullptr) sClicks->push_back(button->getName()->text);
          });
        });
      },
      director);
  sClicks = nullptr;
  if (HasFatalFailure()) return;

  // The cursor marks the middle of a button's left edge: design (x, 360) at half size.
  const struct {
    const char* name;
    const char* focused;
    float cursorX;
  } rows[] = {{"focus_right", "right", 450}, {"slide_first_step", "middle", 450 - 128}, {"focus_middle", "middle", 250}};
  const auto& captures = director.captures();
  ASSERT_EQ(captures.size(), std::size(rows));
  for (size_t i = 0; i < captures.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const auto& [name, capture] = captures[i];
    EXPECT_EQ(name, rows[i].name);
    EXPECT_EQ(capture.focused, rows[i].focused);
    EXPECT_FLOAT_EQ(capture.cursorX, rows[i].cursorX);
    EXPECT_FLOAT_EQ(capture.cursorY, 180.0f);
    testing::expectScreenReference(capture, kPadFocusWidth, kPadFocusHeight, std::string("padfocus_") + name, kPadFocusOffShare);
  }
  EXPECT_EQ(clicks, std::vector<std::string>{"middle"});
}

}  // namespace
}  // namespace brisk::fw
