// One frame of the main frame (update, draw and post-draw) with 100 update callbacks registered,
// against the same 100 callables called in a loop. The frame allocates nothing once warm.
//
// BM_FinaliseAsTheProgramPollsIt: the main frame's finalise polled as the program's shutdown polls it
// (a sleep of 14.285 ms between two polls), over the program's services with the hi-score service
// started from its configuration (its worker running), the database's worker and the sound
// library's own threads on SDL's dummy driver: the time from the first poll to the one that answers
// done, and the polls ("polls") it took.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_count.h"
#include "brisk/fw/frame/mainframe.h"

namespace {

using brisk::fw::frame::CallbackList;
using brisk::fw::frame::MainFrame;

constexpr int kCallbacks = 100;

// A main frame over the program's services in a folder of its own, initialised and running the
// application's stand-in sub-frame.
class RunningMainFrame {
public:
  // With `hiScoreConfiguration`, the hi-score service starts from a configuration file, with its
  // worker.
  explicit RunningMainFrame(bool hiScoreConfiguration = false) {
    char pattern[] = "/tmp/qel_mainframe_bench.XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    brisk::fw::frame::setWorkingFolder(folder_);
    if (hiScoreConfiguration) {
      const std::filesystem::path conf = std::filesystem::path(folder_) / "data/root/data/hiscore.conf";
      std::filesystem::create_directories(conf.parent_path());
      std::ofstream(conf) << "achievement {\n  TROPHY_01: ACH_FIRST_STEPS\n}\n";
    }
    frame_ = std::make_unique<MainFrame>(1280, 750, 0, brisk::fw::frame::programServices());
    while (frame_->onInitialize(0.016f) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 64; ++i) frame_->onUpdate(0.016f);
  }
  ~RunningMainFrame() {
    finalise(std::chrono::milliseconds(1));
    frame_.reset();
    std::filesystem::remove_all(folder_);
  }
  MainFrame& frame() { return *frame_; }
  // Polls the finalise until done, sleeping `between` between two polls (once only); the polls made.
  int finalise(std::chrono::nanoseconds between) {
    int polls = 0;
    if (finalised_) return polls;
    finalised_ = true;
    for (++polls; frame_->onFinalize(0.014285f) == 0; ++polls) std::this_thread::sleep_for(between);
    return polls;
  }

private:
  bool finalised_ = false;
  std::string folder_;
  std::unique_ptr<MainFrame> frame_;
};

void BM_MainFrameUpdateAndDraw(benchmark::State& state) {
  RunningMainFrame running;
  MainFrame& frame = running.frame();
  double sum = 0;
  for (int i = 0; i < kCallbacks; ++i)
    frame.input().addCallback<CallbackList::kUpdate>(i % 2 ? i : -i, false, [&sum, i](float t) { sum += t * i; });
  for (int i = 0; i < 16; ++i) {  // warm
    frame.onUpdate(0.016f);
    frame.onDraw();
    frame.onPostDraw();
  }
  AllocationCount count;
  for (auto _ : state) {
    frame.onUpdate(0.016f);
    frame.onDraw();
    frame.onPostDraw();
  }
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MainFrameUpdateAndDraw);

void BM_CallbacksInALoop(benchmark::State& state) {
  double sum = 0;
  std::vector<std::function<void(float)>> callbacks;
  for (int i = 0; i < kCallbacks; ++i) callbacks.emplace_back([&sum, i](float t) { sum += t * i; });
  AllocationCount count;
  for (auto _ : state)
    for (const auto& callback : callbacks) callback(0.016f);
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CallbacksInALoop);

void BM_FinaliseAsTheProgramPollsIt(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  double polls = 0;
  for (auto _ : state) {
    RunningMainFrame running(true);
    const auto start = std::chrono::steady_clock::now();
    polls += running.finalise(std::chrono::nanoseconds(14285000));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["polls"] = polls / double(state.iterations());
}
BENCHMARK(BM_FinaliseAsTheProgramPollsIt)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
