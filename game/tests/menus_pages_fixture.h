#pragma once

// Menu pages over the real GUI with the game's own layouts (the build's gui_layouts and the game's
// screen controllers), a page stack fed by the HID queue through the main frame's input routing (keys
// and touches reach the stack as the view passes them on, then the GUI), the real save service in a
// temporary folder, a windowless engine for the slot thumbnails, and the process's system dialog
// queue.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/application/systemdialogqueue.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframeinput.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/gamescreenfactory.h"
#include "game/menus/menupage.h"
#include "game/menus/pagestack.h"
#include "game/menus/uiscreen.h"
#include "game/menus/uiscreenviewer.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "game/tests/views_layout_root.h"

namespace brisk::game {

class PagesOnGui : public ::testing::Test {
protected:
  class StackHost final : public fw::frame::IMainFrameInputHost {
  public:
    bool isPaused() const override { return false; }
    void setPausedByte(bool) override {}
    void onNotify() override {}
    bool offerToSubFrames(const fw::io::hid::HidEvent& e) override {
      if (stack == nullptr) return false;
      uint8_t handled = 0;
      switch (e.kind) {
        case fw::io::hid::kHidTouchesBegan: stack->touchBegan(e.x, e.y, e.count, handled); break;
        case fw::io::hid::kHidTouchesMoved: stack->touchMoved(e.x, e.y, e.count); break;
        case fw::io::hid::kHidTouchesEnded: stack->touchEnded(e.x, e.y, e.count, handled); break;
        case fw::io::hid::kHidTouchesCancelled: stack->touchCancelled(e.x, e.y, e.count, handled); break;
        case fw::io::hid::kHidKeyDown: stack->keyDown(e.key, 0); break;
        case fw::io::hid::kHidKeyUp: stack->keyUp(e.key, 0); break;
        default: break;
      }
      return false;
    }
    PageStack* stack = nullptr;
  };

  void SetUp() override {
    fw::db::Database::create();
    database = fw::db::Database::instance();
    for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
    }
    gui = new mk::gui::GuiSystem;
    gui->initialize();
    finder = new GuiNodeFinder;
    UiScreenManager::GuiManagerSource source{[this] { return gui->createManager(); },
                                             [this](mk::gui::GuiManager* made) { gui->destroyManager(&made); }};
    screens = new UiScreenManager(source, gameScreenFactory());
    screens->initialize(root.path().c_str(), 1280, 720);
    screens->getGuiManager()->setScreenRect(1280, 720, 0, 0);
    config.debugMode = false;
    ownsHid = fw::io::hid::HidSys::instance() == nullptr;
    hid = fw::io::hid::HidSys::create();
    input.attach(hid, nullptr);
    input.start();
    ownsDialogs = fw::frame::systemDialogQueue() == nullptr;
    if (ownsDialogs) fw::frame::createSystemDialogQueue();
    host.stack = &stack;
  }
  void TearDown() override {
    host.stack = nullptr;
    input.stop();
    for (MenuPage* page : loaded_) {
      for (int i = 0; i < 100 && !page->unload(); ++i) frame();
    }
    delete screens;
    delete finder;
    gui->finalize();
    if (ownsHid) fw::io::hid::HidSys::destroy();
    if (ownsDialogs) fw::frame::deleteSystemDialogQueue();
    const auto start = std::chrono::steady_clock::now();
    while (!database->close() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fw::db::Database::destroy();
  }

  // A page the fixture owns: it lives until after TearDown has unloaded it. A page given to load()
  // must outlive TearDown, so a test's own page is made here rather than on the test's stack.
  template <class Page>
  Page& own(std::unique_ptr<Page> page) {
    Page& kept = *page;
    owned_.push_back(std::move(page));
    return kept;
  }
  // Loads the page (polled as a view does) and keeps it to unload at the end.
  void load(MenuPage& page) {
    for (int i = 0; i < 200 && !page.load(); ++i) frame();
    ASSERT_TRUE(page.load());
    loaded_.push_back(&page);
  }
  // One frame of 1/60 s: the HID queue through the routing, the GUI, the stack, the job list.
  void frame(float seconds = 1.0f / 60.0f) {
    input.applyQueuedInput();
    hid->update();
    input.dispatchGuiInput(*gui, {seconds, 1.0f, true, hid->activeTouchCount(), false});
    stack.update(seconds);
    jobs.step();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  // Frames until the condition holds (at most `limit`); whether it did.
  template <typename Condition>
  bool frameUntil(Condition condition, int limit = 3000) {
    for (int i = 0; i < limit && !condition(); ++i) frame();
    return condition();
  }
  void key(int32_t code) {
    hid->pushKeyDown(code, 0);
    hid->pushKeyUp(code, 0);
    frame();
  }
  // The message ids the dialog queue was asked for since the last call.
  std::vector<std::string> dialogIds() {
    std::vector<std::string> ids;
    fw::frame::SystemDialogQueue* queue = fw::frame::systemDialogQueue();
    if (queue == nullptr) return ids;
    for (const nutmeg::NmQID& id : queue->pendingIds()) ids.push_back(id.text);
    fw::frame::deleteSystemDialogQueue();
    fw::frame::createSystemDialogQueue();
    return ids;
  }
  // Saves slots the way the save page does, each in one save.
  void save(std::initializer_list<int> numbers) {
    SaveSlotWriter writer(sources());
    SaveSlotIndex index;
    for (int slot : numbers) {
      ASSERT_TRUE(writer.start(slot, &index));
      for (int i = 0; i < 5000 && writer.isBusy(); ++i) {
        writer.step();
        jobs.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(writer.hasFailed()) << slot;
    }
  }
  SaveSlotSources sources() {
    SaveSlotSources made;
    made.jobs = &jobs;
    made.systemData = &system;
    made.clockMs = [this] { return saveClock(); };
    made.readScreen = [] { return std::vector<uint8_t>(UiScreenViewer::kTextureBytes, 0x80); };
    return made;
  }

  // The time each save is dated with.
  std::function<int64_t()> saveClock = [] { return int64_t(1797672600000); };
  testing::GameLayoutRoot root;
  testing::EngineInstance engine{root.data};
  platform_test::TempFolder folder;
  platform_test::ScopedEnv zone{"TZ", "Asia/Tokyo"};
  fw::db::Database* database = nullptr;
  SaveJobList jobs;
  SystemDataJob system;
  mk::gui::GuiSystem* gui = nullptr;
  GuiNodeFinder* finder = nullptr;
  UiScreenManager* screens = nullptr;
  PageStack stack;
  fw::util::SystemConfig file{"brisk.config", "/nonexistent/brisk.config"};
  fw::frame::MainConfig config;
  StackHost host;
  fw::io::hid::HidSys* hid = nullptr;
  bool ownsHid = false;
  bool ownsDialogs = false;
  fw::frame::MainFrameInput input{host, config, file};

private:
  std::vector<MenuPage*> loaded_;
  std::vector<std::unique_ptr<MenuPage>> owned_;
};

}  // namespace brisk::game
