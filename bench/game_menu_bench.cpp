// The game's menus over the demo's own layouts (the build's demo data root, its GUI and a windowless
// engine) on a 1280 x 720 screen.
//
// InGameFrame: one frame of play with the in-game page loaded and in front and every in-game screen
// open ("main", "control", "backlog", "screen", and the system menu's save, load and option screens
// and the go-to-title question, loaded with their pages), no input: the page stack's update and the
// in-game screens' controllers. Goal: 1 % of a 60 fps frame, 0.17 ms (counter goal_ms).
//
// Further rows join as further menus are measured: each a function over `MenuBench` and a
// BENCHMARK line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/uiscreenmanager.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "core/guimanager.h"
#include "core/guisystem.h"
#include "menus/advmenupage.h"
#include "menus/gamescreenfactory.h"
#include "menus/ingamescreens.h"
#include "menus/pagestack.h"
#include "menus/positionscreen.h"
#include "player/adv_player.h"
#include "qel_build_paths.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::game;

constexpr float kFrameSeconds = 1.0f / 60.0f;

// The engine over the demo's data root, the GUI with the demo's layouts and the game's screens, made
// once for the process.
struct MenuBench {
  tovInstanceData* instance = nullptr;
  mk::gui::GuiSystem* gui = nullptr;
  std::unique_ptr<UiScreenManager> screens;

  bool make() {
    if (screens) return true;
    const fs::path assets = fs::path(DEMO_DATA_DIR) / "root" / "assets";
    static const std::string ws = assets.string();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = ws.c_str();
    args.width = 1280;
    args.height = 720;
    args.asyncLoaderWorkers = 2;
    if (tovCreateInstance(&args, &instance) != tovSUCCESS) return false;
    AdvPlayer::setEngineInstance(instance);
    setAdvLogWriter([](int32_t, const char*) {});
    gui = new mk::gui::GuiSystem;
    gui->initialize();
    UiScreenManager::GuiManagerSource source{[this] { return gui->createManager(); },
                                             [this](mk::gui::GuiManager* made) { gui->destroyManager(&made); }};
    screens = std::make_unique<UiScreenManager>(source, gameScreenFactory());
    screens->initialize((assets / "data" / "gui").string().c_str(), 1280, 720);
    screens->getGuiManager()->setScreenRect(1280, 720, 0, 0);
    return true;
  }
  // One frame of the GUI (its menus' transitions and fixed-step updates).
  void guiFrame() { screens->getGuiManager()->update(kFrameSeconds); }
};

MenuBench& bench() {
  static MenuBench made;
  return made;
}

void InGameFrame(benchmark::State& state) {
  MenuBench& menus = bench();
  if (!menus.make()) {
    state.SkipWithError("no engine instance");
    return;
  }
  AdvMenuPage page(menus.screens.get());
  for (int i = 0; i < 600 && !page.load(); ++i) menus.guiFrame();
  if (!page.load() || page.mainScreen() == nullptr || page.controlScreen() == nullptr ||
      page.backlogScreen() == nullptr || page.playScreen() == nullptr) {
    state.SkipWithError("the in-game screens did not open");
    return;
  }
  PageStack stack;
  stack.push(&page);
  // The screens' transitions in have ended.
  for (int i = 0; i < 60; ++i) {
    stack.update(kFrameSeconds);
    menus.guiFrame();
  }
  UiScreen* const inGame[] = {page.mainScreen(), page.controlScreen(), page.backlogScreen(), page.playScreen()};
  for (auto _ : state) {
    stack.update(kFrameSeconds);
    for (UiScreen* screen : inGame) screen->update(kFrameSeconds);
  }
  state.counters["goal_ms"] = 0.17;
  stack.closeAll();
  for (int i = 0; i < 120 && stack.size() != 0; ++i) {
    stack.update(kFrameSeconds);
    menus.guiFrame();
  }
  for (int i = 0; i < 120 && !page.unload(); ++i) menus.guiFrame();
}
BENCHMARK(InGameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
