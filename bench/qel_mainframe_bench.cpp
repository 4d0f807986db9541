// One frame of the main frame (update, draw and post-draw) with 100 update callbacks registered,
// against the same 100 callables called in a loop. The frame allocates nothing once warm.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "allocation_count.h"
#include "brisk/fw/frame/mainframe.h"

namespace {

using brisk::fw::frame::CallbackList;
using brisk::fw::frame::MainFrame;

constexpr int kCallbacks = 100;

// A main frame over the stand-in services in a folder of its own, initialised and running the
// application's stand-in sub-frame.
class RunningMainFrame {
public:
  RunningMainFrame() {
    char pattern[] = "/tmp/qel_mainframe_bench.XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    brisk::fw::frame::setWorkingFolder(folder_);
    frame_ = std::make_unique<MainFrame>(1280, 750, 0, brisk::fw::frame::standInServices());
    while (frame_->onInitialize(0.016f) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 64; ++i) frame_->onUpdate(0.016f);
  }
  ~RunningMainFrame() {
    while (frame_->onFinalize(0.016f) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame_.reset();
    std::filesystem::remove_all(folder_);
  }
  MainFrame& frame() { return *frame_; }

private:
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

}  // namespace

BENCHMARK_MAIN();
