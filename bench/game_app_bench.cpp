// The game's start-up and shutdown through its application object, and its idle frame.
//
// StartUpAndShutdown: from the first IApplication::initialize to the one that answers done, and from
// the first finalize to done, polled at 60 frames a second (frames and wall milliseconds each), on a
// data root with the game's fixture files, the save service in a temporary folder, the sound library
// on SDL's dummy driver and the GUI system; the engine instance is windowless on llvmpipe.
// IdleUpdate: one GameSystem::update of a started game (the event manager's step with the view
// manager's listeners and no view, an empty job list) with 20 screens open; the goal is under 1 % of
// a 60 fps frame (167 us).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "game/app/gameapplication.h"
#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guisystem.h"
#include "mkmedia/soundmanager.h"
#include "qel_build_paths.h"
#include "game/tests/app_game_fixtures.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace {

namespace fs = std::filesystem;
using brisk::game::Application;
using brisk::game::GameSystem;
using brisk::game::GameSystemParts;

constexpr int kOpenScreens = 20;
constexpr auto kFrame = std::chrono::microseconds(16667);

// The game's fixture files below a fresh root, with 20 extra screens over the panel layers.
const fs::path& dataRoot() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("game_app_bench_" + std::to_string(getpid()));
    brisk::game::testing::writeGameFixtures(dir);
    for (int i = 0; i < kOpenScreens; ++i)
      std::ofstream(dir / "data" / "gui" / "frame" / ("bench_" + std::to_string(i) + ".xml"))
          << "<root><menu><hLayer><layer>panel_h</layer></hLayer><vLayer><layer>panel_v</layer></vLayer></menu></root>";
    fs::create_directories(dir / "saves");
    return dir;
  }();
  return root;
}

// The services the game runs beside, made once.
struct Services {
  Services() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const std::string ws = dataRoot().string();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = ws.c_str();
    args.width = 1280;
    args.height = 720;
    args.asyncLoaderWorkers = 2;
    if (tovCreateInstance(&args, &instance) != tovSUCCESS) instance = nullptr;
    brisk::fw::setLogOutput(+[](int, const char*) {});
    brisk::fw::db::Database::create();
    for (int step = 0; step < 10 && !brisk::fw::db::Database::instance()->open((dataRoot() / "saves").string()); ++step) {
    }
    mk::sound::SoundManager::createInstance(std::make_shared<brisk::game::GameSoundProvider>(), -1);
    while (mk::sound::SoundManager::getInstance()->doInitialize(44100) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    gui = new mk::gui::GuiSystem;
    gui->initialize();
  }
  GameSystemParts parts() {
    GameSystemParts parts;
    parts.guiManagers = {[this] { return gui->createManager(); },
                         [this](mk::gui::GuiManager* manager) { gui->destroyManager(&manager); }};
    return parts;
  }
  // Everything made, torn down before exit while the engine's threads and the GL library still run:
  // an engine instance left to the exit handlers ended the process, now and then, in the GL
  // library's dispatch assertion.
  void destroy() {
    if (gui != nullptr) {
      gui->finalize();  // deletes the system
      gui = nullptr;
    }
    if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) {
      while (sound->doTerminate(10) == 0) {
      }
      mk::sound::SoundManager::releaseInstance();
    }
    if (brisk::fw::db::Database* db = brisk::fw::db::Database::instance()) {
      while (!db->close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      brisk::fw::db::Database::destroy();
    }
    if (instance != nullptr) {
      tovDestroyInstance(instance);
      instance = nullptr;
    }
  }
  tovInstanceData* instance = nullptr;
  mk::gui::GuiSystem* gui = nullptr;
};

Services& services() {
  static Services made;
  return made;
}

// Polls `step` once a frame until it answers non-zero; the frames it took.
template <class Step>
int pollFrames(Step step) {
  int frames = 0;
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    ++frames;
    if (step() != 0) return frames;
    next += kFrame;
    std::this_thread::sleep_until(next);
  }
}

void BM_StartUpAndShutdown(benchmark::State& state) {
  Services& s = services();
  if (!s.instance) return state.SkipWithError("no engine instance");
  Application& app = Application::instance();
  app.setSystemMaker([&s] { return std::make_unique<GameSystem>(s.parts()); });
  double startFrames = 0, startMs = 0, stopFrames = 0, stopMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    startFrames += pollFrames([&] { return app.initialize(); });
    const auto t1 = std::chrono::steady_clock::now();
    stopFrames += pollFrames([&] { return app.finalize(); });
    const auto t2 = std::chrono::steady_clock::now();
    startMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    stopMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  app.setSystemMaker(nullptr);
  const double n = double(state.iterations());
  state.counters["startup_frames"] = startFrames / n;
  state.counters["startup_ms"] = startMs / n;
  state.counters["shutdown_frames"] = stopFrames / n;
  state.counters["shutdown_ms"] = stopMs / n;
}
BENCHMARK(BM_StartUpAndShutdown)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleUpdate(benchmark::State& state) {
  Services& s = services();
  if (!s.instance) return state.SkipWithError("no engine instance");
  GameSystem game(s.parts());
  while (game.startUp() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  for (int i = 0; i < kOpenScreens; ++i)
    if (!game.screenManager()->openScreen(("bench_" + std::to_string(i)).c_str(), true))
      return state.SkipWithError("a screen did not open");
  game.viewManager()->requestView(0);
  game.update(1.0f / 60);
  for (auto _ : state) benchmark::DoNotOptimize(game.update(1.0f / 60));
  state.counters["open_screens"] = double(game.screenManager()->openScreenCount());
  game.shutDown();
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  services().destroy();
  std::error_code ignored;
  fs::remove_all(dataRoot(), ignored);
  return 0;
}
