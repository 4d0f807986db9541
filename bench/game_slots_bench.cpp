// Save slots on a windowless engine over llvmpipe and the real save service in a temporary folder.
//
// SaveRenderThread: what a slot save costs the render thread: the screen picture read back, shrunk to
// the thumbnail, the play document made from a store of 10,000 read lines and the grouped request
// taken (the write itself is the service's worker's and waited for outside the timing).
// BareReadTexture: zvkReadTexture of the same 1280 x 750 texture alone; the goal is within 1.3x.
// SaveListOpening: the save list over the fixture "slots" layout with all 50 slots used and
// thumbnailed, reloaded and stepped at 60 frames a second until every row of the load window shows
// its picture (from the first frame of its fade-in): frames (goal under 30) and longest_frame_ms.
// ListStep: one step of that list with its nine loaded rows, and the frame after it; allocations
// per step (goal 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "bench/allocation_count.h"
#include "game/app/savejob.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guimenu.h"
#include "game/menus/saveslotlist.h"
#include "game/menus/uiscreen.h"
#include "game/menus/uiscreenviewer.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using brisk::fw::db::Database;
using namespace brisk::game;
using Clock = std::chrono::steady_clock;

// The instance, the save service, a player holding 10,000 read lines and a filled screen picture,
// made once for the process.
struct Bench {
  platform_test::TempFolder workspace;
  platform_test::TempFolder saves;
  tovInstanceData* instance = nullptr;
  std::unique_ptr<AdvPlayer> player;
  std::unique_ptr<UiScreenViewer> viewer;
  SaveJobList jobs;
  SystemDataJob system;

  bool make() {
    if (instance != nullptr) return true;
    static const std::string ws = workspace.path();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = ws.c_str();
    args.width = 1280;
    args.height = 720;
    args.asyncLoaderWorkers = 2;
    if (tovCreateInstance(&args, &instance) != tovSUCCESS) return false;
    AdvPlayer::setEngineInstance(instance);
    setAdvLogWriter([](int32_t, const char*) {});
    Database::create();
    for (int step = 0; step < 10 && !Database::instance()->open(saves.path()); ++step) {
    }
    player = std::make_unique<AdvPlayer>();
    player->initialize();
    AdvValueStore values;
    values.systemValues["__script_path__"] = "scr/chapter01.xml";
    for (int s = 0; s < 10; ++s) {
      std::set<int>& lines = values.readLines["scr/chapter" + std::to_string(s) + ".xml"];
      for (int i = 0; i < 1000; ++i) lines.insert(i * 3 + 1);
    }
    for (int i = 0; i < 50; ++i) values.playValues["flag_" + std::to_string(i)] = std::to_string(i);
    player->applySystemData(values);
    viewer = std::make_unique<UiScreenViewer>();
    viewer->bindToNodes({});
    std::vector<uint8_t> picture(UiScreenViewer::kTextureBytes);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 13 + (i >> 12));
    const zvkTextureSubresource layer{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D extent{UiScreenViewer::kTextureWidth, UiScreenViewer::kTextureHeight, 1};
    return viewer->texture() != nullptr &&
           zvkUpdateTexture(viewer->texture(), &layer, &origin, &extent, uint32_t(picture.size()), picture.data()) ==
               zvkSUCCESS;
  }
  SaveSlotSources sources() {
    SaveSlotSources made;
    made.jobs = &jobs;
    made.systemData = &system;
    made.player = player.get();
    UiScreenViewer* screen = viewer.get();
    made.readScreen = [screen] { return screen->readScreenTexture(); };
    return made;
  }
  void finishJobs() {
    while (!jobs.empty()) {
      jobs.step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
};

Bench bench;

void SaveRenderThread(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no engine instance");
  SaveSlotIndex index;
  int slot = 0;
  for (auto _ : state) {
    SaveSlotWriter writer(bench.sources());
    writer.start(slot, &index);
    writer.step();  // the picture, the thumbnail, the document and the group queued
    bench.jobs.step();  // the group's values written and the request taken
    state.PauseTiming();
    while (writer.isBusy()) {
      writer.step();
      bench.jobs.step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (writer.hasFailed()) state.SkipWithError("the save failed");
    slot = (slot + 1) % 50;
    state.ResumeTiming();
  }
}
BENCHMARK(SaveRenderThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareReadTexture(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no engine instance");
  std::vector<uint8_t> pixels(UiScreenViewer::kTextureBytes);
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{UiScreenViewer::kTextureWidth, UiScreenViewer::kTextureHeight, 1};
  for (auto _ : state) {
    std::vector<uint8_t> copy(UiScreenViewer::kTextureBytes);
    zvkReadTexture(bench.viewer->texture(), &layer, &origin, &extent, uint32_t(copy.size()), copy.data());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BareReadTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI with the fixture layouts and the "slots" screen, its list over the saved slots.
struct ListBench {
  mk::gui::GuiSystem* system = nullptr;
  GuiNodeFinder* finder = nullptr;
  UiScreenManager* screens = nullptr;
  mk::gui::GuiMenu* menu = nullptr;
  std::unique_ptr<SaveSlotList> slots;

  bool make() {
    if (slots) return true;
    if (!bench.make()) return false;
    // Fifty used slots, each with its thumbnail.
    SaveSlotWriter writer(bench.sources());
    SaveSlotIndex index;
    for (int slot = 0; slot < 50; ++slot) {
      writer.start(slot, &index);
      while (writer.isBusy()) {
        writer.step();
        bench.jobs.step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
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
    UiScreen* screen = screens->openScreen("slots", true);
    if (screen == nullptr) return false;
    for (int i = 0; i < 20; ++i) system->update(0.1f);
    menu = screen->menu();
    slots = std::make_unique<SaveSlotList>(false);
    slots->setSaveServices(&bench.jobs, &bench.system);
    slots->bindInMenu(menu, "main");
    return true;
  }
  // One frame at 60 frames a second; its own time in ms.
  double frame() {
    const auto start = Clock::now();
    system->update(1.0f / 60.0f);
    slots->update(1.0 / 60.0);
    bench.jobs.step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    return ms;
  }
  bool windowShown() const {
    UiListController* list = slots->list();
    const int32_t current = list->currentIndex();
    if (list->itemCount() == 0 || current < 0) return false;
    for (int32_t row = std::max(0, current - 4); row <= std::min(list->itemCount() - 1, current + 4); ++row) {
      auto* item = dynamic_cast<SaveSlotItem*>(list->itemAt(row));
      // Shown from the first frame of its fade-in.
      if (item == nullptr || item->texture() == nullptr) return false;
    }
    return true;
  }
};

ListBench listBench;

void SaveListOpening(benchmark::State& state) {
  if (!listBench.make()) return state.SkipWithError("no list");
  double frames = 0, longest = 0;
  for (auto _ : state) {
    listBench.slots->reload();
    int count = 0;
    double worst = 0;
    // The reload's first frame drops the rows; from there until the window's pictures show.
    do {
      worst = std::max(worst, listBench.frame());
      ++count;
    } while (!listBench.windowShown() && count < 600);
    frames = count;
    longest = std::max(longest, worst);
  }
  state.counters["frames"] = frames;
  state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(SaveListOpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ListStep(benchmark::State& state) {
  if (!listBench.make()) return state.SkipWithError("no list");
  listBench.slots->reload();
  for (int i = 0; i < 600 && !listBench.windowShown(); ++i) listBench.frame();
  int64_t allocations = 0;
  bool forward = true;
  for (auto _ : state) {
    // Back and forth over rows whose pictures are loaded already.
    AllocationCount count;
    if (forward) {
      listBench.slots->stepForward();
    } else {
      listBench.slots->stepBack();
    }
    forward = !forward;
    listBench.system->update(1.0f / 60.0f);
    listBench.slots->update(1.0 / 60.0);
    allocations += sAllocations;
  }
  state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ListStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
