// The runtime's frame loop: pacing on the real clock, the cost of an unpaced frame with many
// behaviours, and the behaviour pass against the same callables called in a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../runtime/tov/src/tov_instance.h"
#include "platform/os/clock.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfw/clearrenderer.h"   // TOV_RODUVA: the full build's interface
#include "zu/sg/propertydatabase.h"

namespace {

struct Run {
  int frames = 0;
  int stopAt = 0;
  int behaviours = 0;
  uint32_t rate = 0;
  std::vector<int64_t> starts;
  tovInstanceData* instance = nullptr;
};

// Runs `stopAt` frames of a windowless instance without a GPU; frame starts recorded by a behaviour
// of execution order 65535, plus `behaviours` empty ones.
void runFrames(Run& run) {
  tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new zu::gfw::zuRendererWithoutPass(); });
  tovExecuteInstantArgs ex{};
  ex.create.version = 1013;
  ex.create.width = 64;
  ex.create.height = 64;
  ex.create.asyncLoaderWorkers = 0;
  ex.create.asyncLoaderQueueCapacity = 16;
  ex.userData = &run;
  ex.onReady = [](tovInstanceData* in, void* user) {
    auto* r = static_cast<Run*>(user);
    r->instance = in;
    in->m.targetFramerate.store(r->rate);
    auto add = [in](std::function<void(int32_t)> update, uint16_t order) {
      zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
      zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
      b->setOnUpdate(std::move(update));
      b->setExecutionOrder(order);
      b->setOwner(node.get());
      in->m.sceneManager->addNode(node.get());
    };
    add(
        [r](int32_t) {
          r->starts.push_back(platform::os::performanceCounter());
          if (++r->frames == r->stopAt) tovDestroyInstance(r->instance);
        },
        65535);
    for (int i = 0; i < r->behaviours; ++i) add([](int32_t) {}, 0);
  };
  tovExecuteInstant(&ex);
  tovSetRendererFactoryForTesting({});
}

void BM_PacingRealClock(benchmark::State& state) {
  const uint32_t rate = uint32_t(state.range(0));
  Run run;
  for (auto _ : state) {
    run = Run();
    run.rate = rate;
    run.stopAt = int(rate) * 2 + 1;   // two seconds of frames
    runFrames(run);
  }
  std::vector<double> gaps;
  for (size_t i = 1; i < run.starts.size(); ++i) gaps.push_back(double(run.starts[i] - run.starts[i - 1]) / 1e6);
  const double budget = 1000.0 / rate;
  double mean = 0;
  for (double g : gaps) mean += g;
  mean /= double(gaps.size());
  std::vector<double> jitter;
  for (double g : gaps) jitter.push_back(std::fabs(g - budget));
  std::sort(jitter.begin(), jitter.end());
  state.counters["budget_ms"] = budget;
  state.counters["mean_ms"] = mean;
  state.counters["mean_error_pct"] = 100.0 * (mean - budget) / budget;
  state.counters["p99_jitter_ms"] = jitter[size_t(double(jitter.size() - 1) * 0.99)];
}
BENCHMARK(BM_PacingRealClock)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnpacedFrame(benchmark::State& state) {
  Run run;
  int64_t total = 0;
  int frames = 0;
  for (auto _ : state) {
    run = Run();
    run.behaviours = int(state.range(0));
    run.stopAt = 2000;
    const int64_t start = platform::os::performanceCounter();
    runFrames(run);
    total += platform::os::performanceCounter() - start;
    frames += run.frames;
  }
  state.counters["ns_per_frame"] = double(total) / frames;
}
BENCHMARK(BM_UnpacedFrame)->Arg(0)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The update pass over N behaviours (second argument 1) against the same std::functions called in a
// plain loop (0), and in a plain loop that times each call as the pass must for its slow-hook lines:
// one coarse clock reading after each call, the first before the loop, each span checked (2).
void BM_HookDispatch(benchmark::State& state) {
  auto* db = new zu::sg::zuPropertyDatabase();
  auto* scene = new zu::amf::zuSceneManager();
  const int n = int(state.range(0));
  int64_t sum = 0;
  std::vector<std::function<void(int32_t)>> plain;
  for (int i = 0; i < n; ++i) {
    std::function<void(int32_t)> fn = [&sum](int32_t d) { sum += d; };
    plain.push_back(fn);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
    b->setOnUpdate(fn);
    b->setOwner(node.get());
    scene->addNode(node.get());
  }
  scene->update(1);   // lists collected, behaviours started
  const int64_t loop = state.range(1);
  int64_t slow = 0;
  for (auto _ : state) {
    if (loop == 1) {
      scene->update(1);
    } else if (loop == 2) {
      zuFrameClock& clock = zuFrameClock::current();
      int64_t start = clock.coarseNow();
      for (auto& fn : plain) {
        fn(1);
        const int64_t end = clock.coarseNow();
        if (end - start >= 50000000) ++slow;
        start = end;
      }
    } else {
      for (auto& fn : plain) fn(1);
    }
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(slow);
  state.SetItemsProcessed(state.iterations() * n);
  delete scene;
  db->destroy();
}
BENCHMARK(BM_HookDispatch)
    ->Args({100, 0})
    ->Args({100, 2})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 2})
    ->Args({1000, 1});

}  // namespace

BENCHMARK_MAIN();
