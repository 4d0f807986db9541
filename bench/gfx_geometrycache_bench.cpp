// Geometry caches: four players at 30 frames a second with LZ4 frames of about 1, 2, 3 and 4 MiB
// (the baker's waving grid), read by the buffering thread and its read pool while the render thread
// sleeps out each frame's budget. Measured: the render thread's wait for the current frames in each
// frame's transfer (goal: a mean under 0.1 ms per frame). Without a device the transfer is the wait
// and its bookkeeping only. read_cpu_ms is the reads' work a frame (the buffering thread and the read
// pool): what the machine must give them within a frame for the wait to stay at its bookkeeping.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/tools/geometrycache_writer.h"
#include "zu/foundation/log.h"
#include "zu/gfx/geometrycache.h"

namespace {

using zu::gfx::scene::zuGeometryCacheManager;
using zu::gfx::scene::zuGeometryCachePlayer;
namespace fs = std::filesystem;

// Grids whose frames hold about 1, 2, 3 and 4 MiB of vertices and indices (92 bytes a grid point).
constexpr uint32_t kGrids[4] = {107, 151, 185, 213};
constexpr uint32_t kFrames = 10;

// The caches, written into `dir`.
std::vector<std::string> cacheFiles(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> out;
  for (uint32_t grid : kGrids) {
    std::vector<scenebake::GeometryCacheFrameData> frames;
    for (uint32_t f = 0; f < kFrames; ++f) frames.push_back(scenebake::waveFrame(grid, f, false));
    scenebake::GeometryCacheOptions options;
    options.compress = true;
    options.endTime = -1;
    const std::vector<uint8_t> bytes = scenebake::writeGeometryCache(frames, options);
    const fs::path path = dir / ("grid" + std::to_string(grid) + ".cba");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.push_back(path.string());
  }
  return out;
}

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_FourPlayersAt30FpsRenderThreadWait(benchmark::State& state) {
  zuLogSetLevelThreshold(zuLOG_ERROR);
  const fs::path dir = fs::temp_directory_path() / ("gc_bench_" + std::to_string(getpid()));
  const std::vector<std::string> files = cacheFiles(dir);
  zuGeometryCacheManager manager;
  manager.initialize(nullptr, 4);
  manager.setTransferWaitLimit(std::chrono::milliseconds(30));
  std::vector<zuGeometryCachePlayer*> players;
  for (const std::string& file : files) {
    players.push_back(manager.createGeometryCache(file.c_str()));
    if (!players.back()) {
      state.SkipWithError("a cache did not load");
      return;
    }
    players.back()->setState(zuGeometryCachePlayer::STATE_PLAYING);
  }
  manager.update();
  const auto frameTime = std::chrono::microseconds(33333);
  const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  auto next = std::chrono::steady_clock::now();
  double waited = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    for (zuGeometryCachePlayer* p : players) p->advance(2000);
    manager.update();
    const auto start = std::chrono::steady_clock::now();
    manager.transfer(nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    waited += seconds;
    ++frames;
    manager.destroyStep();
    next += frameTime;
    std::this_thread::sleep_until(next);
  }
  // The buffering thread's and the read pool's work: the process's CPU time less this thread's.
  const double readSeconds = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart);
  state.counters["mean_wait_ms"] = frames ? 1000.0 * waited / double(frames) : 0.0;
  state.counters["read_cpu_ms"] = frames ? 1000.0 * readSeconds / double(frames) : 0.0;
  state.counters["skipped"] = double(manager.skippedTransfers());
  for (zuGeometryCachePlayer* p : players) manager.destroyGeometryCache(p);
  manager.update();
  manager.shutdown();
  fs::remove_all(dir);
}
BENCHMARK(BM_FourPlayersAt30FpsRenderThreadWait)->UseManualTime()->Iterations(150)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
