// The widget demo layer as a player meets it, through the real program: run in this process as "dev" on
// an offscreen 640 x 360 window (the 1280 x 720 design at half size) and the software GPU, the layer
// opened as the fixture menu by the application's sub-frame (after the shell's own sub-frames), with IPA
// P Gothic as its "Common" font. SDL mouse, wheel and key events pushed into the real queue drag the
// carousel a card to the left, turn the wheel over it, click the tab's third head, drag the slider's
// knob and type into the input text through the text entry. What the widgets told, the cards selected
// and the knob's place are checked, and the frame after it all is compared with its reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "gui/core/guimanager.h"
#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "gui/input/guifocusmanager.h"
#include "brisk/tests/fixture_menu.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"
#include "gui/tests/widget_demo.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/inputtextcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"
#include "gui/widgets/tabcomponentnode.h"

namespace brisk::fw {
namespace {

constexpr int kWidgetsWidth = 640, kWidgetsHeight = 360;
constexpr double kWidgetsOffShare = 60.0 / (kWidgetsWidth * kWidgetsHeight);

using nutmeg::NmQID;

// What the widgets tell, one line a call (a drag's repeated values once).
class Heard : public mk::gui::IGuiListBehavior,
              public mk::gui::IGuiTabBehavior,
              public mk::gui::IGuiSliderBarBehavior,
              public mk::gui::IGuiInputTextBehavior {
public:
  void onItemSelected(mk::gui::ListItemComponentNode* item) override {
    add("card " + std::to_string(item->getDataIndex()));
  }
  void onTabChanged(mk::gui::TabComponentNode*, int32_t from, int32_t to) override {
    add("tab " + std::to_string(from) + ">" + std::to_string(to));
  }
  void onSliderValue(mk::gui::SliderBarComponentNode*, float) override { add("volume"); }
  void onTextEntered(mk::gui::InputTextComponentNode*, const std::string& text, bool accepted) override {
    add("text " + text + (accepted ? " accepted" : " cancelled"));
  }
  std::vector<std::string> calls;

private:
  void add(const std::string& line) {
    if (calls.empty() || calls.back() != line) calls.push_back(line);
  }
};

class WidgetsDirector : public testing::DirectorSteps {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (!capturePending_) return;
    capturePending_ = false;
    if (!testing::readBackBuffer(shot)) fail("no back buffer to read");
  }

  void late(float frameTime) {
    mk::gui::GuiManager* manager = testing::guiManager();
    if (manager == nullptr || done_.load() || capturePending_) return;
    testing::SdlEventPusher desktop(tovwrap::window());
    clock_ += frameTime;
    if (clock_ > 20.0f) return fail("stuck at step " + std::to_string(step_));
    switch (step_) {
      case 0: {  // the menu is open: the carousel gets its cards, the credits their rows
        mk::gui::GuiMenu* menu = manager->findMenu(NmQID("buttons"));
        if (menu == nullptr || !menu->isActive() || manager->getTransitionManager()->isBusy()) return;
        mk::gui::GuiNode* root = menu->currentLayer() ? menu->currentLayer()->widgets()[0] : nullptr;
        const auto find = [root](const char* name) { return root ? root->findByName(NmQID(name)) : nullptr; };
        carousel_ = find("carousel") ? find("carousel")->asAttachmentListComponentNode() : nullptr;
        credits_ = find("credits") ? find("credits")->asAutoScrollListComponentNode() : nullptr;
        tab_ = find("tab") ? find("tab")->asTabComponentNode() : nullptr;
        volume_ = find("volume") ? find("volume")->asSliderBarComponentNode() : nullptr;
        name_ = find("name") ? find("name")->asInputTextComponentNode() : nullptr;
        if (!carousel_ || !credits_ || !tab_ || !volume_ || !name_) return fail("the demo is not as made");
        carousel_->addBehavior(&heard);
        tab_->addBehavior(&heard);
        volume_->addBehavior(&heard);
        name_->addBehavior(&heard);
        carousel_->resetToDefaultCount();
        volume_->gauge()->applyDefaults();
        volume_->setValue(50.0f);
        for (int i = 0; i < 12; ++i) credits_->addImage(i % 2, NmQID(), -1);
        credits_->start();
        next(1);
        return;
      }
      case 1:  // the pointer comes over the carousel and presses
        if (clock_ > 0.3f) {
          fingerX_ = 210;
          desktop.motion(fingerX_, 75);
          desktop.button(SDL_BUTTON_LEFT, true, fingerX_, 75);
          next(2);
        }
        return;
      case 2:  // 15 pixels left a frame: 90, a card's pitch of 180 in the design; held, let go. Each
               // move waits for the last to reach the game: moves the window's pump hands over together
               // (a loaded machine) would make a fling of the drag.
        if (!fingerAt(fingerX_)) return;
        if (fingerX_ > 120) {
          fingerX_ -= 15;
          desktop.motion(fingerX_, 75);
        } else if (heldFrom_ < 0.0f) {
          heldFrom_ = clock_;
        } else if (clock_ - heldFrom_ > 0.3f) {
          desktop.button(SDL_BUTTON_LEFT, false, fingerX_, 75);
          next(3);
        }
        return;
      case 3:  // let go and settled: the pointer leaves the carousel and comes back over it
        if (noFinger() && clock_ > 0.8f && !carousel_->isAnimating()) {
          selections.push_back(selected());
          desktop.motion(600, 300);
          next(20);
        }
        return;
      case 20:  // each move waits for the last to reach the game, or the wheel would turn where the
                // pointer was before the window's pump handed its moves over together
        if (pointerAt(600, 300) && clock_ > 0.1f) {
          desktop.motion(210, 75);
          next(21);
        }
        return;
      case 21:  // the wheel turned down over it steps to the next card
        if (pointerAt(210, 75) && clock_ > 0.1f) {
          desktop.wheel(0.0f, -1.0f);
          next(4);
        }
        return;
      case 4:  // the tab's third head, at design (535, 345)
        if (clock_ > 0.3f && !carousel_->isAnimating()) {
          selections.push_back(selected());
          desktop.motion(267, 172);
          desktop.button(SDL_BUTTON_LEFT, true, 267, 172);
          next(5);
        }
        return;
      case 5:
        if (clock_ > 0.1f) {
          desktop.button(SDL_BUTTON_LEFT, false, 267, 172);
          next(6);
        }
        return;
      case 6:  // the slider's knob (design 940-980 by 330-370) dragged 70 pixels right
        if (clock_ > 0.3f) {
          fingerX_ = 480;
          heldFrom_ = -1.0f;
          desktop.motion(fingerX_, 175);
          desktop.button(SDL_BUTTON_LEFT, true, fingerX_, 175);
          next(7);
        }
        return;
      case 7:  // 10 pixels a frame, each move once the last has reached the game; held for longer than
               // the pad's focus waits for a node that stopped qualifying ("close", while the knob is
               // held), so the focus always moves to the knob (a shorter hold left it on "close" or
               // not, by when the window's pump handed the release over); let go
        if (!fingerAt(fingerX_)) return;
        if (fingerX_ < 550) {
          fingerX_ += 10;
          desktop.motion(fingerX_, 175);
        } else if (heldFrom_ < 0.0f) {
          heldFrom_ = clock_;
        } else if (clock_ - heldFrom_ > mk::gui::GuiFocusManager::kPendingSeconds + 0.2f) {
          desktop.button(SDL_BUTTON_LEFT, false, fingerX_, 175);
          next(8);
        }
        return;
      case 8:  // let go: a click on the input text opens the entry
        if (noFinger() && clock_ > 0.3f) {
          desktop.motion(440, 255);
          desktop.button(SDL_BUTTON_LEFT, true, 440, 255);
          next(9);
        }
        return;
      case 9:
        if (clock_ > 0.1f) {
          desktop.button(SDL_BUTTON_LEFT, false, 440, 255);
          next(10);
        }
        return;
      case 10:  // typed and accepted
        if (mk::gui::GuiTextInputDialog::active() != nullptr && clock_ > 0.3f) {
          desktop.text("abc");
          desktop.key(SDL_SCANCODE_RETURN, true);
          desktop.key(SDL_SCANCODE_RETURN, false);
          next(11);
        }
        return;
      case 11:  // the dialog gone, the pointer away and the glides over: the frame
        if (mk::gui::GuiTextInputDialog::active() == nullptr && clock_ > 1.0f) {
          float x = 0.0f, y = 0.0f;
          volume_->knob()->getPosition(x, y);
          knobX = x;
          // The roll moves by frames, which the machine's pace decides: run again from its start, 150 frames
          // up, for a frame that does not depend on it.
          credits_->clear();
          for (int i = 0; i < 12; ++i) credits_->addImage(i % 2, NmQID(), -1);
          credits_->start();
          for (int i = 0; i < 150; ++i) credits_->update(frameTime, false);
          credits_->refresh(0.0f, false);
          capturePending_ = true;
          next(12);
        }
        return;
      default:
        carousel_->removeBehavior(&heard);
        tab_->removeBehavior(&heard);
        volume_->removeBehavior(&heard);
        name_->removeBehavior(&heard);
        done_.store(true);
        return;
    }
  }

  Heard heard;
  std::vector<int32_t> selections;
  float knobX = 0.0f;
  testing::ScreenFrame shot;

private:
  // Whether the game holds the one touch (the pressed left button) at x.
  static bool fingerAt(int32_t x) {
    const io::hid::HidSys* hid = io::hid::HidSys::instance();
    return hid != nullptr && hid->activeTouchCount() == 1 && hid->activeX(0) == x;
  }
  // Whether the game's pointer, no button held, is at (x, y).
  static bool pointerAt(int32_t x, int32_t y) {
    const io::hid::HidSys* hid = io::hid::HidSys::instance();
    return hid != nullptr && hid->activeTouchCount() == 0 && hid->activeX(0) == x && hid->activeY(0) == y;
  }
  static bool noFinger() {
    const io::hid::HidSys* hid = io::hid::HidSys::instance();
    return hid != nullptr && hid->activeTouchCount() == 0;
  }
  int32_t selected() const {
    mk::gui::GuiNode* item = carousel_->getSelectedItem();
    return item != nullptr ? item->asListItemComponentNode()->getDataIndex() : -1;
  }

  mk::gui::AttachmentListComponentNode* carousel_ = nullptr;
  mk::gui::AutoScrollListComponentNode* credits_ = nullptr;
  mk::gui::TabComponentNode* tab_ = nullptr;
  mk::gui::SliderBarComponentNode* volume_ = nullptr;
  mk::gui::InputTextComponentNode* name_ = nullptr;
  int fingerX_ = 0;
  float heldFrom_ = -1.0f;  // the step's time when the drag's last move had arrived
  bool capturePending_ = false;
};

TEST(WidgetsEndToEnd, TheDemoLayerAnswersTheDesktopsMouseWheelAndKeys) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kWidgetsWidth, kWidgetsHeight, dataRoot);
  if (HasFatalFailure()) return;
  testing::writeFixtureMenu(dataRoot, mk::gui::testing::demo::layer());
  if (HasFatalFailure()) return;
  std::filesystem::create_directories(dataRoot + "/.brisk/gui/components");
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/components/demo_window.gut",
                                   mk::gui::testing::demo::windowComponent()));
  testing::writeCommonFont(dataRoot);
  if (HasFatalFailure()) return;
  mk::gui::testing::setTextInputDpi(96.0f, 96.0f);

  WidgetsDirector director;
  testing::runDirected([] { return std::make_unique<testing::FixtureMenuSubFrame>(nullptr); }, director);
  mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
  if (HasFatalFailure()) return;
  EXPECT_EQ(director.selections, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(director.heard.calls, (std::vector<std::string>{"card 0", "volume", "card 1", "card 2", "tab 0>2",
                                                             "volume", "text abc accepted"}));
  EXPECT_NEAR(director.knobX, 400.0f, 2.0f) << "260 and the drag's 140";
  testing::expectScreenReference(director.shot, kWidgetsWidth, kWidgetsHeight, "widgets_demo", kWidgetsOffShare);
}

}  // namespace
}  // namespace brisk::fw
