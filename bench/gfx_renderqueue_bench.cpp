// The render queue's sort of 10,000 draw items (the pass's queue capacity) against std::sort of the
// same 10,000 keys as bare floats, and of the same items by key. Each round sorts a fresh copy of one
// shuffled set; the refill is outside the timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/engine_allocator_main.h"
#include "zu/gfx/renderqueue.h"

namespace {

constexpr uint32_t kItems = 10000;

const std::vector<float>& keys() {
  static const std::vector<float> k = [] {
    std::mt19937 random(10000);
    std::uniform_real_distribution<float> depth(-500.0f, -0.1f);   // view-space z in front of the camera
    std::vector<float> v(kItems);
    for (float& x : v) x = depth(random);
    return v;
  }();
  return k;
}

void noDraw(zuDrawContext*, const zuDrawItem*) {}

void QueueSort(benchmark::State& state) {
  zuRenderQueue queue(kItems);
  for (auto _ : state) {
    state.PauseTiming();
    queue.clearCount();
    for (uint32_t i = 0; i < kItems; ++i) queue.push({&noDraw, &queue}, keys()[i]);
    state.ResumeTiming();
    queue.sort();
    benchmark::DoNotOptimize(queue.items());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(QueueSort)->Unit(benchmark::kMicrosecond);

void StdSortKeys(benchmark::State& state) {
  std::vector<float> v;
  for (auto _ : state) {
    state.PauseTiming();
    v = keys();
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(StdSortKeys)->Unit(benchmark::kMicrosecond);

void StdSortItems(benchmark::State& state) {
  std::vector<zuRenderQueue::Item> v(kItems);
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < kItems; ++i) v[i] = {{&noDraw, &v}, keys()[i]};
    state.ResumeTiming();
    std::sort(v.begin(), v.end(),
              [](const zuRenderQueue::Item& a, const zuRenderQueue::Item& b) { return a.sortValue < b.sortValue; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(StdSortItems)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
