// The runtime's frame loop: pacing on the real clock, the cost of an unpaced frame with many
// behaviours, and the behaviour pass against the same callables called in a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "platform/os/clock.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfw/rendererwithoutpass.h"   // TOV_RODUVA: the full build's interface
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

// N behaviours on their own nodes, each with an update hook, and the same std::functions in a vector.
struct HookScene {
  explicit HookScene(int n) {
    for (int i = 0; i < n; ++i) {
      std::function<void(int32_t)> fn = [this](int32_t d) { sum += d; };
      plain.push_back(fn);
      zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
      zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
      b->setOnUpdate(fn);
      b->setOwner(node.get());
      scene->addNode(node.get());
    }
    scene->update(1);   // lists collected, behaviours started
  }
  ~HookScene() {
    delete scene;
    db->destroy();
  }
  void plainLoop() {
    for (auto& fn : plain) fn(1);
  }
  // Times each call as the update pass must for its slow-hook lines: one coarse clock reading after
  // each call, the first before the loop, each span checked.
  void timedLoop() {
    zuFrameClock& clock = zuFrameClock::current();
    int64_t start = clock.coarseNow();
    for (auto& fn : plain) {
      fn(1);
      const int64_t end = clock.coarseNow();
      if (end - start >= 50000000) ++slow;
      start = end;
    }
  }
  void updatePass() { scene->update(1); }

  zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();
  zu::amf::zuSceneManager* scene = new zu::amf::zuSceneManager();
  std::vector<std::function<void(int32_t)>> plain;
  int64_t sum = 0;
  int64_t slow = 0;
};

// The update pass over N behaviours (second argument 1) against the same std::functions called in a
// plain loop (0) and in the timed loop (2).
void BM_HookDispatch(benchmark::State& state) {
  const int n = int(state.range(0));
  HookScene hooks(n);
  const int64_t loop = state.range(1);
  for (auto _ : state) {
    if (loop == 1) {
      hooks.updatePass();
    } else if (loop == 2) {
      hooks.timedLoop();
    } else {
      hooks.plainLoop();
    }
  }
  benchmark::DoNotOptimize(hooks.sum);
  benchmark::DoNotOptimize(hooks.slow);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HookDispatch)
    ->Args({100, 0})
    ->Args({100, 2})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 2})
    ->Args({1000, 1});

int64_t threadCpuNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The update pass and the timed loop over N behaviours in alternating blocks of this thread's CPU
// time, so that a busy machine slows both alike: counters per hook and their ratio.
void BM_HookDispatchAgainstTimedLoop(benchmark::State& state) {
  const int n = int(state.range(0));
  const int rounds = std::max(1, 20000 / n);   // blocks of about 20,000 calls
  HookScene hooks(n);
  int64_t passNs = 0, loopNs = 0;
  for (auto _ : state) {
    const int64_t t0 = threadCpuNanoseconds();
    for (int r = 0; r < rounds; ++r) hooks.updatePass();
    const int64_t t1 = threadCpuNanoseconds();
    for (int r = 0; r < rounds; ++r) hooks.timedLoop();
    const int64_t t2 = threadCpuNanoseconds();
    passNs += t1 - t0;
    loopNs += t2 - t1;
  }
  benchmark::DoNotOptimize(hooks.sum);
  benchmark::DoNotOptimize(hooks.slow);
  const double calls = double(state.iterations()) * rounds * n;
  state.counters["pass_ns_per_hook"] = double(passNs) / calls;
  state.counters["timed_loop_ns_per_hook"] = double(loopNs) / calls;
  state.counters["ratio"] = double(passNs) / double(loopNs);
}
BENCHMARK(BM_HookDispatchAgainstTimedLoop)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
