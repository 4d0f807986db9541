#pragma once

// The game system started on a temporary data root with the game's own layouts (the build's
// gui_layouts), its real views from the title on, the save service, the sound manager in manual mode
// on the capture device, and input only through the HID queue: the main frame's routing hands each
// event to the current view as the application's listeners do, then the GUI's ring takes it to the
// GUI.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/app/gamesystem.h"
#include "game/tests/app_gamesystem_support.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframeinput.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uiscreen.h"
#include "mkmedia/soundmanager.h"
#include "gui/nodes/guinode.h"
#include "game/views/appview.h"
#include "game/tests/views_layout_root.h"

namespace brisk::game::testing {

class GameOnLayouts : public ::testing::Test {
protected:
  // The application's listeners: every event to the current view, left unhandled for the GUI.
  class ViewHost final : public fw::frame::IMainFrameInputHost {
  public:
    bool isPaused() const override { return false; }
    void setPausedByte(bool) override {}
    void onNotify() override {}
    bool offerToSubFrames(const fw::io::hid::HidEvent& e) override {
      GameSystem* game = GameSystem::get();
      AppView* view = game != nullptr && game->viewManager() != nullptr ? game->viewManager()->currentView() : nullptr;
      if (view == nullptr) return false;
      bool handled = false;
      switch (e.kind) {
        case fw::io::hid::kHidTouchesBegan: view->onInput0(e.x, e.y, e.count); break;
        case fw::io::hid::kHidTouchesEnded: view->onInput1(e.x, e.y, e.count); break;
        case fw::io::hid::kHidTouchesCancelled: view->onInput2(e.x, e.y, e.count); break;
        case fw::io::hid::kHidTouchesMoved: view->onInput3(e.x, e.y, e.count); break;
        case fw::io::hid::kHidKeyDown: view->onInput8(e.key, e.modifiers, &handled); break;
        case fw::io::hid::kHidKeyUp: view->onInput9(e.key, e.modifiers, &handled); break;
        case fw::io::hid::kHidWheel: view->onInput5(e.wheel, &handled); break;
        default: break;
      }
      return false;
    }
  };

  // Starts the game at the title on a window of the size; brisk.config's "qel" section gets `qel`, and
  // `prepare` may add to the data root first.
  void startGame(int width = 1280, int height = 720, const std::string& qel = "boot_view: title\n",
                 const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    bench = std::make_unique<GameBench>("brisk {\n}\nqel {\n" + qel + "}\n");
    copyGameLayouts(bench->data.root / "data" / "gui");
    if (prepare) prepare(bench->data.root);
    for (int category = 0; category < mk::sound::kSoundCategoryCount; ++category)
      bench->sound.manager->setCategoryVolume(mk::sound::SoundCategory(category), 1.0f);
    GameSystemParts parts = bench->parts();
    parts.views = [this](int id, GameViewManager* manager) -> std::unique_ptr<AppView> {
      if (id == 2 || id == 3 || (id == 4 && realAdventure)) return GameViewManager::defaultFactory()(id, manager);
      requested = id;
      return std::make_unique<RecordingView>(manager, id, &bench->calls);
    };
    parts.screens = UiScreenManager::defaultFactory();
    if (testMode) parts.tester = testMode;
    game = std::make_unique<GameSystem>(std::move(parts));
    GameBench::startUp(*game);
    game->screenManager()->getGuiManager()->setScreenRect(width, height, 0, 0);
    config.debugMode = false;
    ownsHid = fw::io::hid::HidSys::instance() == nullptr;
    hid = fw::io::hid::HidSys::create();
    input = std::make_unique<fw::frame::MainFrameInput>(host, config, file);
    input->attach(hid, nullptr);
    input->start();
  }
  void TearDown() override {
    if (input) input->stop();
    input.reset();
    if (game) game->shutDown();
    game.reset();
    if (ownsHid) fw::io::hid::HidSys::destroy();
    ownsHid = false;
    hid = nullptr;
    bench.reset();
  }

  // One frame: the queue drained through the routing to the view and the GUI, the game's frame,
  // the sound's share.
  void frame(float seconds = 1.0f / 60.0f) {
    input->applyQueuedInput();
    hid->update();
    input->dispatchGuiInput(*bench->gui, {seconds, 1.0f, true, hid->activeTouchCount(), false});
    game->update(seconds);
    bench->sound.tick(1);
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  template <typename Done>
  bool frameUntil(Done done, int limit = 600) {
    for (int i = 0; i < limit && !done(); ++i) frame();
    return done();
  }
  void click(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    frame();
    hid->pushLeftButtonUp(x, y);
    frame();
  }
  void clickOn(const mk::gui::GuiNode* node) {
    ASSERT_NE(node, nullptr);
    const std::array<float, 4>& box = *node->getBounds();
    click(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
  }
  // A two-finger tap (the right button) at the point.
  void twoFingerTap(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushRightButtonDown(x, y);
    frame();
    hid->pushRightButtonUp(x, y);
    frame();
  }
  void key(int32_t code) {
    hid->pushKeyDown(code, 0);
    frame();
    hid->pushKeyUp(code, 0);
    frame();
  }
  AppView* view() const { return game->viewManager()->currentView(); }
  // Of the nodes, the one in the layer the screen shows now; null when none is.
  static mk::gui::GuiNode* shownOf(const std::vector<mk::gui::GuiNode*>& nodes, const UiScreen* screen) {
    mk::gui::GuiLayer* layer = screen != nullptr && screen->menu() != nullptr ? screen->menu()->currentLayer() : nullptr;
    for (mk::gui::GuiNode* node : nodes)
      if (node->getLayer() == layer) return node;
    return nullptr;
  }
  static mk::gui::GuiNode* shownOf(const UiNodeHandle& handle, const UiScreen* screen) {
    return shownOf(handle.nodes(), screen);
  }
  static float volume(int category) {
    return mk::sound::SoundManager::getInstance()->getCategoryVolume(mk::sound::SoundCategory(category));
  }

  // The menu sounds playing now, by file name.
  static std::map<std::string, int> menuSounds() {
    struct Names : mk::sound::ISoundObjectWalker {
      void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
        ++counts[std::filesystem::path(object->getId()).filename().string()];
      }
      std::map<std::string, int> counts;
    } walker;
    mk::sound::SoundManager::getInstance()->walkObjects(mk::sound::kSoundCategory1, &walker);
    return walker.counts;
  }
  // The menu sounds that started during `action`, by file name.
  template <typename Action>
  static std::vector<std::string> started(Action action) {
    const auto before = menuSounds();
    action();
    std::vector<std::string> names;
    for (const auto& [name, count] : menuSounds()) {
      const auto was = before.find(name);
      for (int i = was == before.end() ? 0 : was->second; i < count; ++i) names.push_back(name);
    }
    return names;
  }

  std::unique_ptr<GameBench> bench;
  std::unique_ptr<GameSystem> game;
  // The last view asked for that is not the title or the gallery.
  int requested = 0;
  // The adventure view (4) is the game's own, not a recording one.
  bool realAdventure = false;
  // The test mode the game starts with (none: the program's command line, no test option).
  std::function<std::unique_ptr<AdvTester>()> testMode;
  ViewHost host;
  fw::util::SystemConfig file{"brisk.config", "/nonexistent/brisk.config"};
  fw::frame::MainConfig config;
  fw::io::hid::HidSys* hid = nullptr;
  bool ownsHid = false;
  std::unique_ptr<fw::frame::MainFrameInput> input;
};

}  // namespace brisk::game::testing
