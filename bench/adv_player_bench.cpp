// The adventure player: one frame (update and draw) of a player idling in a running script, against
// a bare zvk frame on the same device (one empty command buffer with a debug marker, submitted and
// waited for: the least a frame of the player's costs); and cached localised path lookups.
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "player/adv_player.h"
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

tovInstanceData* instance() {
  static tovInstanceData* made = [] {
    static const std::string ws = dataRoot().string();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = ws.c_str();
    args.width = 1280;
    args.height = 720;
    args.asyncLoaderWorkers = 2;
    tovInstanceData* in = nullptr;
    if (tovCreateInstance(&args, &in) != tovSUCCESS) return static_cast<tovInstanceData*>(nullptr);
    AdvPlayer::setEngineInstance(in);
    return in;
  }();
  return made;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (tovInstanceData* in = instance()) {
    AdvPlayer::setEngineInstance(nullptr);
    tovDestroyInstance(in);
  }
  std::error_code ignored;
  fs::remove_all(dataRoot(), ignored);
  return 0;
}
