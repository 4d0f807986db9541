#pragma once

// Widget controllers over real screens of the fixture layouts under game/tests/data/gui, with input
// from the HID queue through the main frame's input routing: touches and keys reach the controller
// under test as a menu page passes them on, then the GUI's ring takes them to the GUI.

#include <gtest/gtest.h>

#include <string>

#include "game/app/uiscreenmanager.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframeinput.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uiscreen.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"

namespace brisk::game {

class ControlsOnGui : public ::testing::Test {
protected:
  // The main frame's side of the routing: every event is offered to the page's controller first and
  // left unhandled, so the GUI gets it too.
  class PageHost final : public fw::frame::IMainFrameInputHost {
  public:
    bool isPaused() const override { return false; }
    void setPausedByte(bool) override {}
    void onNotify() override {}
    bool offerToSubFrames(const fw::io::hid::HidEvent& e) override {
      if (target == nullptr) return false;
      uint8_t handled = 0;
      switch (e.kind) {
        case fw::io::hid::kHidTouchesBegan: target->deliverTouchBegan(e.x[0], e.y[0], e.count, &handled); break;
        case fw::io::hid::kHidTouchesMoved: target->deliverTouchMoved(e.x[0], e.y[0], e.count); break;
        case fw::io::hid::kHidTouchesEnded: target->deliverTouchEnded(e.x[0], e.y[0], e.count, &handled); break;
        case fw::io::hid::kHidTouchesCancelled:
          target->deliverTouchCancelled(e.x[0], e.y[0], e.count, &handled);
          break;
        case fw::io::hid::kHidMouseMove: target->deliverMouseMove(e.x[0], e.y[0], e.buttons, 0); break;
        case fw::io::hid::kHidKeyDown: target->deliverKeyDown(e.key); break;
        case fw::io::hid::kHidKeyUp: target->deliverKeyUp(e.key); break;
        default: break;
      }
      return false;
    }
    UiNodeHandle* target = nullptr;
  };

  void SetUp() override {
    system = new mk::gui::GuiSystem;
    system->initialize();
    finder = new GuiNodeFinder;
    UiScreenManager::GuiManagerSource source{[this] { return system->createManager(); },
                                             [this](mk::gui::GuiManager* gui) { system->destroyManager(&gui); }};
    screens = new UiScreenManager(source, [](const nutmeg::NmQID&, UiScreenManager* manager) {
      return new UiScreen(manager);
    });
    screens->initialize((std::string(QEL_SOURCE_ROOT) + "/game/tests/data/gui").c_str(), 1280, 720);
    screens->getGuiManager()->setScreenRect(1280, 720, 0, 0);
    config.debugMode = false;
    // The process's queue, which the panels post their touch ends to.
    ownsHid = fw::io::hid::HidSys::instance() == nullptr;
    hid = fw::io::hid::HidSys::create();
    input.attach(hid, nullptr);
    input.start();
    settle();
  }
  void TearDown() override {
    input.stop();
    delete screens;
    delete finder;
    system->finalize();
    if (ownsHid) fw::io::hid::HidSys::destroy();
  }

  // Opens the screen at once and lets its transition end.
  mk::gui::GuiMenu* open(const char* name) {
    UiScreen* screen = screens->openScreen(name, true);
    if (screen == nullptr) return nullptr;
    settle();
    return screen->menu();
  }
  void settle() {
    system->update(0.1f);
    for (int i = 0; i < 20 && screens->getGuiManager()->getTransitionManager()->isBusy(); ++i) system->update(0.1f);
    system->update(0.1f);
  }
  // One frame: the HID queue drained through the routing, the GUI's turn, the controller's update.
  void frame(float seconds = 1.0f / 60.0f) {
    input.applyQueuedInput();
    hid->update();
    input.dispatchGuiInput(*system, {seconds, 1.0f, true, hid->activeTouchCount(), false});
    if (host.target != nullptr) host.target->update(seconds);
  }
  void press(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    frame();
  }
  void release(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonUp(x, y);
    frame();
  }
  void click(int32_t x, int32_t y) {
    press(x, y);
    release(x, y);
  }
  void moveTo(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    frame();
  }
  void keyDown(int32_t key) {
    hid->pushKeyDown(key, 0);
    frame();
  }
  void keyUp(int32_t key) {
    hid->pushKeyUp(key, 0);
    frame();
  }
  static mk::gui::GuiNode* nodeNamed(mk::gui::GuiMenu* menu, const char* name) {
    return menu->landscapeDefinition->layer->widgets()[0]->findByName(nutmeg::NmQID(name));
  }

  mk::gui::GuiSystem* system = nullptr;
  GuiNodeFinder* finder = nullptr;
  UiScreenManager* screens = nullptr;
  fw::util::SystemConfig file{"brisk.config", "/nonexistent/brisk.config"};
  fw::frame::MainConfig config;
  PageHost host;
  fw::io::hid::HidSys* hid = nullptr;
  bool ownsHid = false;
  fw::frame::MainFrameInput input{host, config, file};
};

}  // namespace brisk::game
