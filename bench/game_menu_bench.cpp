// The game's menus over the demo's own layouts (the build's demo data root, its GUI and a windowless
// engine) on a 1280 x 720 screen.
//
// InGameFrame: one frame of play with the in-game page loaded and in front and every in-game screen
// open ("main", "control", "backlog", "screen", and the system menu's save, load and option screens
// and the go-to-title question, loaded with their pages), no input: the page stack's update and the
// in-game screens' controllers. Goal: 1 % of a 60 fps frame, 0.17 ms (counter goal_ms).
//
// GalleryScroll/N: the gallery screen's thumbnail list over 100 unlocked entries (the demo's two
// pictures in turn), scrolled from the first to the last a row every N frames (4 and 12) and back to
// the first at once: each frame is the screen's controllers and the GUI's update, the thumbnails
// loading on the engine's threads. Counters: the longest frame (goal: a 60 fps frame, 16.6 ms) and the
// most thumbnails held at once (at most nine: the current one and four on each side).
//
// Further rows join as further menus are measured: each a function over `MenuBench` and a
// BENCHMARK line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/adv_bench_instance.h"
#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "game/menus/advmenupage.h"
#include "game/menus/gallerylist.h"
#include "game/menus/gamescreen.h"
#include "game/menus/gamescreenfactory.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/pagestack.h"
#include "game/menus/positionscreen.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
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
    instance = makeAdvBenchInstance(ws.c_str());
    if (instance == nullptr) return false;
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
  // Everything made, in the order the game tears it down; called before exit, while the GUI's
  // memory space and the engine's statics still exist.
  void destroy() {
    screens.reset();
    if (gui != nullptr) {
      gui->finalize();  // deletes the system
      gui = nullptr;
    }
    if (instance != nullptr) {
      AdvPlayer::setEngineInstance(nullptr);
      tovDestroyInstance(instance);
      instance = nullptr;
    }
  }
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

// The textures the rows hold now.
int32_t heldThumbnails(const GalleryListModel& model) {
  int32_t held = 0;
  for (int32_t i = 0; i < model.size(); ++i) held += model.item(i)->texture() != nullptr ? 1 : 0;
  return held;
}

void GalleryScroll(benchmark::State& state) {
  MenuBench& menus = bench();
  if (!menus.make()) {
    state.SkipWithError("no engine instance");
    return;
  }
  UiScreen* opened = menus.screens->openScreen("gallery", true);
  auto* screen = opened != nullptr ? static_cast<GalleryScreen*>(opened->asGalleryScreen()) : nullptr;
  if (screen == nullptr) {
    state.SkipWithError("the gallery screen did not open");
    return;
  }
  std::vector<GalleryEntry> entries(100);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].label = "cg_" + std::to_string(i);
    entries[i].flag = entries[i].label;
    entries[i].asset = i % 2 == 0 ? "gallery/cg_room.png" : "gallery/cg_street.png";
    entries[i].w = 640;
    entries[i].h = 360;
  }
  GalleryListModel model(entries);
  UiGalleryPanel& panel = screen->gallery();
  panel.setModel(&model);
  panel.setItemCount(model.size());
  panel.reload();
  panel.setUnlockedCount(model.size());
  const auto frame = [&] {
    screen->update(kFrameSeconds);
    menus.guiFrame();
  };
  // The screen's transition in has ended and the first rows have loaded.
  for (int i = 0; i < 120; ++i) frame();
  double longest = 0.0;
  int32_t held = 0;
  for (auto _ : state) {
    for (int32_t row = 0; row < model.size(); ++row) {
      panel.list()->setCurrentIndex(row);
      for (int64_t i = 0; i < state.range(0); ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
        held = std::max(held, heldThumbnails(model));
      }
    }
    panel.list()->setCurrentIndex(0);
    for (int i = 0; i < 8; ++i) frame();
  }
  state.counters["longest_ms"] = longest;
  state.counters["goal_ms"] = 16.6;
  state.counters["held_max"] = held;
  menus.screens->closeScreenOf(screen);
  for (int i = 0; i < 60; ++i) menus.guiFrame();
}
BENCHMARK(GalleryScroll)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench().destroy();
  return 0;
}
