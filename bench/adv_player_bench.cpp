// The adventure player: one frame (update and draw) of a player idling in a running script, against
// a bare zvk frame on the same device (one empty command buffer with a debug marker, submitted and
// waited for: the least a frame of the player's costs); cached localised path lookups; 100 small PNGs
// made ready through the player's loader against the same loads issued straight to the engine, four
// in flight; a numbered-sequence request probing 1024 frame names, first and with the existence cache
// warm; and the longest frame of the demo scenario played in production mode.
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <png.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/player/tests/adv_player_demo_support.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"
#include "qel_build_paths.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using brisk::game::AdvPlayer;

// A data root with the player's system shaders and one script that waits for input.
const fs::path& dataRoot() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("adv_player_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "data/adv/sys");
    fs::create_directories(dir / "data_spec/adv/game/scr");
    fs::create_directories(dir / "data_spec/adv/game/bg");
    for (const auto& entry : fs::directory_iterator(fs::path(ADV_SYSTEM_DIR) / "sys")) {
      fs::copy_file(entry.path(), dir / "data/adv/sys" / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    std::ofstream(dir / "data_spec/adv/game/scr/idle.xml") << "<node>\n<wait_user_input/>\n</node>\n";
    std::ofstream(dir / "data_spec/adv/game/bg/sky.png") << "x";
    return dir;
  }();
  return root;
}

// The benchmarks' instance, made on first use; the process holds one instance at a time, so the demo
// run, which makes its own, has it destroyed first (the next use makes it again).
tovInstanceData* made = nullptr;
bool refused = false;

tovInstanceData* instance() {
  if (made || refused) return made;
  static const std::string ws = dataRoot().string();
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  args.workspaceDir = ws.c_str();
  args.width = 1280;
  args.height = 720;
  args.asyncLoaderWorkers = 2;
  if (tovCreateInstance(&args, &made) != tovSUCCESS) {
    made = nullptr;
    refused = true;
    return nullptr;
  }
  tov::Instance::castTo(made)->setImageDecoder(zuCallback<tov::ImageDecoderSignature>(&brisk::fw::tovwrap::decodeImage));
  AdvPlayer::setEngineInstance(made);
  return made;
}

void destroyInstance() {
  if (!made) return;
  AdvPlayer::setEngineInstance(nullptr);
  tovDestroyInstance(made);
  made = nullptr;
}

void BM_PlayerIdleFrame(benchmark::State& state) {
  if (!instance()) return state.SkipWithError("no instance");
  brisk::game::setAdvLogWriter([](int32_t, const char*) {});
  AdvPlayer player;
  player.initialize();
  if (!player.loadScriptRelative("game/scr/idle.xml", true)) return state.SkipWithError("no script");
  for (auto _ : state) {
    benchmark::DoNotOptimize(player.update(1.0f / 60.0f));
    player.draw();
  }
  player.waitForFrame();
  if (player.isScriptEnded()) state.SkipWithError("the script ended");
  player.finalize();
  brisk::game::setAdvLogWriter(nullptr);
}
BENCHMARK(BM_PlayerIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_BareZvkFrame(benchmark::State& state) {
  if (!instance()) return state.SkipWithError("no instance");
  zvkInstanceData* device = tovGetDrawHandle(instance());
  for (auto _ : state) {
    zvkCreateCommandBufferArgs create{};
    create.code = 1100;
    zvkCommandBufferData* commandBuffer = nullptr;
    zvkCreateCommandBuffer(device, &create, &commandBuffer);
    zvkBeginCommandBufferArgs begin{};
    begin.code = zvkBEGIN_COMMAND_BUFFER_ARGS_CODE;
    zvkBeginCommandBuffer(commandBuffer, &begin);
    zvkCmdDebugMarkerArgs marker{};
    marker.code = 3300;
    marker.name = "ADV";
    zvkCmdDebugMarkerBegin(commandBuffer, &marker);
    zvkCmdDebugMarkerEnd(commandBuffer);
    zvkEndCommandBuffer(commandBuffer);
    zvkSubmitCommandBufferArgs submit{};
    submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    zvkSubmitCommandBuffer(commandBuffer, &submit);
    zvkWaitCommandBuffersArgs wait{};
    wait.code = zvkWAIT_COMMAND_BUFFERS_ARGS_CODE;
    wait.waitAll = 1;
    wait.timeout = ~0ull;
    zvkWaitCommandBuffers(1, &commandBuffer, &wait);
    zvkDestroyCommandBuffer(commandBuffer);
  }
}
BENCHMARK(BM_BareZvkFrame)->Unit(benchmark::kMicrosecond);

// Lookups of paths already in the cache, with a language code: the localised name first, then the base.
void BM_CachedLocalizedLookup(benchmark::State& state) {
  AdvPlayer player;
  player.languageHook = [] { return std::string("en"); };
  const std::string base = (dataRoot() / "data_spec/adv/game/bg/sky.png").string();
  std::string path = base;
  player.resolveLocalizedPath(path, false);
  for (auto _ : state) {
    path = base;
    benchmark::DoNotOptimize(player.resolveLocalizedPath(path, false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedLocalizedLookup);

// 100 small RGBA PNGs (64 x 64) under the scenario's bg folder, named as stills (no trailing digits,
// which would make each a numbered-sequence request); their absolute paths.
const std::vector<std::string>& smallPngs() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> made;
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int i = 0; i < 100; ++i) {
      for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t(p * 7 + i);
      const fs::path path = dataRoot() / "data_spec/adv/game/bg" / ("small_" + std::to_string(i) + "_still.png");
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = image.height = 64;
      image.format = PNG_FORMAT_RGBA;
      png_image_write_to_file(&image, path.string().c_str(), 0, pixels.data(), 0, nullptr);
      made.push_back(path.string());
    }
    return made;
  }();
  return paths;
}

void pause() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

// Requests for the 100 images, then loader steps (100 us apart) until every image is ready.
void BM_HundredPngsThroughTheLoader(benchmark::State& state) {
  if (!instance()) return state.SkipWithError("no instance");
  const std::vector<std::string>& paths = smallPngs();
  AdvPlayer player;
  player.scriptEngine = std::make_unique<brisk::game::AdvScriptEngine>();
  for (auto _ : state) {
    for (const std::string& path : paths) player.requestImage(path);
    for (;;) {
      player.stepLoader();
      if (!player.loadsPending()) break;
      pause();
    }
    state.PauseTiming();
    if (player.loadedImages.size() != paths.size()) state.SkipWithError("an image is missing");
    player.loadedImages.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_HundredPngsThroughTheLoader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loads issued straight to the engine, never more than four in flight, polled as often.
void BM_HundredPngsLoadedDirectly(benchmark::State& state) {
  if (!instance()) return state.SkipWithError("no instance");
  const std::vector<std::string>& paths = smallPngs();
  std::vector<tovHandleData*> handles(paths.size(), nullptr);
  for (auto _ : state) {
    size_t issued = 0;
    size_t done = 0;
    std::vector<size_t> flight;
    while (done < paths.size()) {
      for (size_t i = 0; i < flight.size();) {
        if (tovWaitResource(handles[flight[i]], 0) != tovERROR_NOT_READY) {
          flight.erase(flight.begin() + long(i));
          ++done;
        } else {
          ++i;
        }
      }
      while (flight.size() < 4 && issued < paths.size()) {
        tovResourceArgs args{};
        args.version = tovRESOURCE_ARGS_VERSION;
        args.path = paths[issued].c_str();
        args.kind = 7;
        tovLoadResource(instance(), &args, &handles[issued]);
        flight.push_back(issued++);
      }
      if (done < paths.size()) pause();
    }
    state.PauseTiming();
    for (tovHandleData*& handle : handles) {
      if (handle) tovReleaseReference(handle);
      handle = nullptr;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_HundredPngsLoadedDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One request of "seq_0000.png" (four digits: 1024 probes, twelve frames present), taken by the
// loader step; with a fresh existence cache each time, and with the cache of an earlier request.
void sequenceRequest(benchmark::State& state, bool cached) {
  if (!instance()) return state.SkipWithError("no instance");
  const fs::path folder = dataRoot() / "data_spec/adv/game/chr";
  fs::create_directories(folder);
  for (int i = 0; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "seq_%04d$.png", i);
    std::ofstream(folder / name) << "x";
  }
  std::ofstream(folder / "seq_0000.png") << "x";
  const std::string path = (folder / "seq_0000.png").string();
  auto player = std::make_unique<AdvPlayer>();
  player->scriptEngine = std::make_unique<brisk::game::AdvScriptEngine>();
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      player->fileExistsCache.clear();
      player->scriptEngine = std::make_unique<brisk::game::AdvScriptEngine>();
      state.ResumeTiming();
    }
    player->requestImage(path);
    player->stepLoader();
    state.PauseTiming();
    if (player->pendingLoads.size() != 1 || player->pendingLoads.begin()->second.toIssue.size() != 13) {
      state.SkipWithError("the sequence was not found");
    }
    player->pendingLoads.clear();
    state.ResumeTiming();
  }
}
void BM_SequenceRequestFirst(benchmark::State& state) { sequenceRequest(state, false); }
void BM_SequenceRequestCached(benchmark::State& state) { sequenceRequest(state, true); }
BENCHMARK(BM_SequenceRequestFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceRequestCached)->Unit(benchmark::kMicrosecond);

// The demo scenario in production mode (the sound library on its own threads over SDL's "disk"
// driver, frames paced at 60 a second, played to the end and resumed from a save): the time of its
// longest frame (update and draw) less the player clock's sleeps in it, which are the reload's; the
// counters give the longest frame with them, the frame count, the median frame (less its sleeps), the
// median CPU of all the process's threads a frame (the renderer's threads drawing it among them) and
// which frame the longest was (its number and the script line current at its start); a line after
// the table tells each run's longest frame: the commands at its start and end and the handler calls
// it made.
std::vector<std::string> longestFrameLines;

void BM_DemoLongestFrame(benchmark::State& state) {
  destroyInstance();
  for (auto _ : state) {
    const brisk::game::testing::DemoRealTimeRun run = brisk::game::testing::runDemoInRealTime();
    if (!run.ended || !run.resumedToEnd) state.SkipWithError("the demo did not end");
    state.SetIterationTime(run.longestAwakeFrameMs / 1000.0);
    state.counters["with_sleeps_ms"] = run.longestFrameMs;
    state.counters["frames"] = run.frames;
    const auto& at = run.longestAwakeFrame;
    state.counters["longest_frame"] = at.frame;
    state.counters["longest_line"] = at.startLine;
    state.counters["median_ms"] = run.medianAwakeFrameMs;
    state.counters["median_cpu_ms"] = run.medianFrameCpuMs;
    std::string line = "longest frame " + std::to_string(run.longestAwakeFrameMs) + " ms: frame " +
                       std::to_string(at.frame) + (at.resumed ? " (resumed)" : "") + ", from <" + at.startCommand +
                       "> line " + std::to_string(at.startLine) + " to <" + at.endCommand + "> line " +
                       std::to_string(at.endLine) + ", handler calls (id@line):";
    for (const auto& raise : at.raises) line += " " + std::to_string(raise.id) + "@" + std::to_string(raise.line);
    longestFrameLines.push_back(line);
  }
}
BENCHMARK(BM_DemoLongestFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& line : longestFrameLines) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  destroyInstance();
  std::error_code ignored;
  fs::remove_all(dataRoot(), ignored);
  return 0;
}
