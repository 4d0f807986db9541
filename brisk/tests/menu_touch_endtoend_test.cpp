// Touches on the real main frame: the program run in this process as "dev" on an offscreen 640 x 270
// window and the software GPU. The application's sub-frame loads the fixture menus "home" and "next"
// from the work folder's ".brisk/gui" through the main frame's GUI manager and opens "home", whose
// button (design 100, 100, 400 x 300; on the screen 117-267 by 37-150) acts "go", which its action
// controller turns into a push of "next"; "next" pops itself on a flick to the right. SDL mouse events
// pushed into the real queue, as a desktop sends them: a press and a slow release that click the
// button (its labels play, a recording behaviour and the manager's click callback hear it, "next"
// opens); a fast drag to the right over "next" that pops it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace brisk::fw {
namespace {

using Calls = std::vector<std::string>;

constexpr int kWidth = 640, kHeight = 270;
constexpr int kButtonX = 192, kButtonY = 94;

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string label(int frame, const char* type, const char* name) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>" + type + "</LabelType><Label>" +
         name + "</Label></AnimationKey>";
}
std::string homeLayer() {
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>page</Name>" +
         place(0, 0, 1280, 720) + "<Children><ButtonComponentNode><Name>ok</Name>" + place(100, 100, 400, 300) +
         "<Children><CollisionNode><Name>hit</Name>" + place(0, 0, 400, 300) +
         "<Children/></CollisionNode></Children><TimeLine><Fps>30</Fps><KeyFrameListContainer>"
         "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         label(0, "Play", "off") + label(1, "Stop", "off_end") + label(10, "Play", "down_start") +
         label(11, "Stop", "down_end") + label(20, "Play", "on_start") + label(30, "Stop", "on_end") +
         "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine><Label/><TextName/>"
         "<CollisionName>hit</CollisionName><ActionParam>go</ActionParam><SeNo>5</SeNo></ButtonComponentNode>"
         "</Children></WidgetNode></Widgets></Layer>";
}
std::string emptyLayer() {
  return "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight></Layer>";
}

// Each call with the label the button plays when it is made.
class RecordingBehavior final : public mk::gui::IGuiButtonBehavior {
public:
  void onButtonClicked(mk::gui::GuiNode* b, const nutmeg::NmQID* id, int32_t, int32_t) override {
    add(b, std::string("clicked ") + id->text);
  }
  void onButtonDown(mk::gui::GuiNode* b, const nutmeg::NmQID* id, int32_t, int32_t) override {
    add(b, std::string("down ") + id->text);
  }
  void onButtonTouchEnd(mk::gui::GuiNode* b) override { add(b, "touchEnd"); }
  Calls calls;

private:
  void add(mk::gui::GuiNode* button, const std::string& what) {
    mk::gui::KeyFrameTimeline* timeline = button->getTimeline();
    calls.push_back(what + " (" + (timeline != nullptr ? timeline->getLabel().text : "") + ")");
  }
};

RecordingBehavior* sBehavior = nullptr;
Calls* sSounds = nullptr;

mk::gui::GuiManager* guiManager() {
  std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
  return main ? main->guiManager() : nullptr;
}

// The application's sub-frame: the screen faded in, the menus loaded and "home" opened at once.
class MenuSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    mk::gui::GuiManager* manager = guiManager();
    if (manager == nullptr || manager->loadMenu("home") == nullptr || manager->loadMenu("next") == nullptr) return 1;
    manager->setButtonClickCallback([](mk::gui::ButtonComponentNode*, int32_t sound) {
      if (sSounds != nullptr) sSounds->push_back("sound " + std::to_string(sound));
    });
    mk::gui::GuiMenu* home = manager->findMenu(nutmeg::NmQID("home"));
    mk::gui::GuiLayer* layer = home->currentLayer() != nullptr ? home->currentLayer()
                               : home->landscapeDefinition  ? home->landscapeDefinition->layer
                                                            : nullptr;
    mk::gui::GuiNode* node = layer != nullptr && !layer->widgets().empty()
                                 ? layer->widgets()[0]->findByName(nutmeg::NmQID("ok"))
                                 : nullptr;
    if (mk::gui::ButtonComponentNode* button = node != nullptr ? node->asButtonComponentNode() : nullptr)
      button->addBehavior(sBehavior);
    manager->getTransitionManager()->pushMenu(nutmeg::NmQID("home"), 0, 0.0f);
    return 1;
  }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

// Steps the run from the main frame's late update callback (render thread).
class Director {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
  }
  void late(float frameTime) {
    mk::gui::GuiManager* manager = guiManager();
    if (manager == nullptr || done_.load()) return;
    testing::SdlEventPusher desktop(tovwrap::window());
    clock_ += frameTime;
    ++frames_;
    const auto active = [&](const char* name) {
      mk::gui::GuiMenu* menu = manager->findMenu(nutmeg::NmQID(name));
      return menu != nullptr && menu->isActive();
    };
    if (clock_ > 20.0f) return fail("stuck at step " + std::to_string(step_));
    switch (step_) {
      case 0:  // home is open: the pointer comes over the button
        if (active("home") && !manager->getTransitionManager()->isBusy()) {
          desktop.motion(kButtonX, kButtonY);
          next(4);
        }
        return;
      case 4:  // a press on the button
        if (clock_ > 0.3f) {
          desktop.motion(kButtonX, kButtonY);
          desktop.button(SDL_BUTTON_LEFT, true, kButtonX, kButtonY);
          next(5);
        }
        return;
      case 5:  // and its slow release
        if (clock_ > 0.7f) {
          desktop.button(SDL_BUTTON_LEFT, false, kButtonX, kButtonY);
          next(6);
        }
        return;
      case 6:  // "next" opened: the pointer leaves the button for the drag's start
        if (active("next") && !manager->getTransitionManager()->isBusy() && clock_ > 0.3f) {
          nextOpened_ = true;
          desktop.motion(300, 200);
          next(10);
        }
        return;
      case 10:  // a few frames later, when the GUI has seen the pointer leave, a fast drag to the right
        if (frames_ >= 3) {
          desktop.button(SDL_BUTTON_LEFT, true, 300, 200);
          next(7);
        }
        return;
      case 7:  // once the GUI holds the press, the drag; once it has moved, the release
        if (pressedAt(manager) == 300) {
          desktop.motion(420, 200);
          next(8);
        }
        return;
      case 8:
        if (pressedAt(manager) == 420) {
          desktop.motion(540, 200);
          desktop.button(SDL_BUTTON_LEFT, false, 540, 200);
          next(9);
        }
        return;
      case 9:  // "next" closed
        if (!active("next") && !manager->getTransitionManager()->isBusy()) {
          nextPopped_ = true;
          done_.store(true);
        } else if (clock_ > 3.0f) {
          fail("the flick did not pop the next menu");
        }
        return;
      default: return;
    }
  }
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }

  // The x of the pressed touch the GUI tracks, -1 when there is none.
  static int32_t pressedAt(mk::gui::GuiManager* manager) {
    for (const mk::gui::GuiTouch* touch : manager->getTouchManager()->activeTouches())
      if (touch->pressed) return touch->x;
    return -1;
  }

  bool nextOpened_ = false, nextPopped_ = false;

private:
  void next(int step) {
    step_ = step;
    clock_ = 0.0f;
    frames_ = 0;
  }
  void fail(const std::string& why) {
    failure_ = why;
    done_.store(true);
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  int step_ = 0;
  int frames_ = 0;
  float clock_ = 0.0f;
};

TEST(MenuTouchEndToEnd, MouseEventsPressClickAndFlickMenus) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kWidth, kHeight, dataRoot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/home.gut", homeLayer()));
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/next.gut", emptyLayer()));
  ASSERT_TRUE(tools::writeTextFile(
      dataRoot + "/.brisk/gui/frame/home.xml",
      "<root><menu><hLayer><layer>home</layer><triggers><trigger type=\"ActionController\"><actions>"
      "<action type=\"PushAction\"><nextMenu>next</nextMenu><triggerAction>go</triggerAction></action>"
      "</actions></trigger></triggers></hLayer></menu></root>"));
  ASSERT_TRUE(tools::writeTextFile(
      dataRoot + "/.brisk/gui/frame/next.xml",
      "<root><menu><hLayer><layer>next</layer><triggers><trigger type=\"FlickController\"><flicks>"
      "<flick type=\"PopAction\"><direction>right</direction></flick></flicks></trigger></triggers></hLayer>"
      "</menu></root>"));

  RecordingBehavior behavior;
  Calls sounds;
  sBehavior = &behavior;
  sSounds = &sounds;
  Director director;
  testing::runDirected([] { return std::make_unique<MenuSubFrame>(); }, director);
  sBehavior = nullptr;
  sSounds = nullptr;
  if (HasFatalFailure()) return;

  EXPECT_EQ(behavior.calls, (Calls{"down go (down_start)", "clicked go (on_start)", "touchEnd (on_start)"}));
  EXPECT_EQ(sounds, Calls{"sound 5"});
  EXPECT_TRUE(director.nextOpened_);
  EXPECT_TRUE(director.nextPopped_);
}

}  // namespace
}  // namespace brisk::fw
