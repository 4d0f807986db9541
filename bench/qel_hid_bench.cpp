// The input queue between the window thread and the frame: 63 mixed pushes (key, character, wheel
// and pointer moves, the second move of a pair folding into the first) and one drain to a listener,
// against the same records through a mutex-guarded std::deque. The queue allocates nothing once warm.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "brisk/fw/io/hid/hidsys.h"
#include "bench/allocation_count.h"
#include "zu/foundation/memory.h"

namespace {

using brisk::fw::io::hid::HidEvent;
using brisk::fw::io::hid::HidSys;
using brisk::fw::io::hid::IHidSysCallback;

// Folds what it hears into one sum, which both benchmarks hand to DoNotOptimize so that the
// deliveries have a visible result.
class SumListener final : public IHidSysCallback {
public:
  void onTouchesBegan(const int32_t*, const int32_t*, int32_t count) override { sum += count; }
  void onTouchesEnded(const int32_t*, const int32_t*, int32_t count) override { sum += count; }
  void onTouchesCancelled(const int32_t*, const int32_t*, int32_t count) override { sum += count; }
  void onTouchesMoved(const int32_t*, const int32_t*, int32_t count) override { sum += count; }
  void onMouseMove(int32_t x, int32_t y, int32_t) override { sum += x + y; }
  // The cast drops the fraction: 1.0 adds 1, while 0.5 would add nothing.
  void onMouseWheel(float wheel) override { sum += int64_t(wheel); }
  void onMouseEnter() override { ++sum; }
  void onMouseLeave() override { ++sum; }
  void onKeyDown(int32_t key, int32_t) override { sum += key; }
  // Subtracted, so a key's press and release cancel out: 65 down and 65 up leave the sum
  // unchanged.
  void onKeyUp(int32_t key, int32_t) override { sum -= key; }
  void onChar(int32_t character) override { sum += character; }
  int64_t sum = 0;
};

constexpr int kCycles = 7;  // 9 pushes each: 63 pushes, 56 queued records

// One round of input. The order matters: only the two adjacent moves can fold, which leaves 8
// records of each 9 pushes. The last move follows a character and precedes a key, so it stays a
// record of its own.
void pushMix(HidSys& hid, int round) {
  for (int i = 0; i < kCycles; ++i) {
    // Rounds start 16 apart and i stays below 7, so the x ranges of neighbouring rounds do not
    // overlap even with the + 2 below.
    const int x = round * 16 + i;
    hid.pushKeyDown(65 + i, 0);
    hid.pushMouseMove(x, i);
    hid.pushMouseMove(x + 1, i);  // folds into the move before
    hid.pushChar(97 + i);
    hid.pushKeyUp(65 + i, 0);
    hid.pushWheel(1.0f);
    hid.pushChar(48 + i);
    hid.pushMouseMove(x + 2, i + 1);
    hid.pushKeyDown(32, 1);
  }
}

// The listener is added before the first push, and one full round is drained ahead of the count,
// so growth on first use stays out of the allocation figure.
void BM_HidSysPushAndDrain(benchmark::State& state) {
  HidSys hid;
  SumListener listener;
  hid.addCallback(&listener);
  pushMix(hid, 0);
  hid.update();  // warm
  int round = 1;
  AllocationCount count;
  for (auto _ : state) {
    // The mask keeps the round within 0..1023, so x never exceeds 1023 * 16 + 6 + 2 = 16376
    // however long the run.
    pushMix(hid, round++ & 1023);
    hid.update();
  }
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_HidSysPushAndDrain);

// The same records through a locked deque, delivered one by one without merging.
class DequeQueue {
public:
  // The lock is taken once for each record, so a round costs 56 lockings for the pushes and one
  // more for the drain.
  void push(const HidEvent& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  template <typename Visit>
  void drain(Visit visit) {
    // Swapping with an empty deque keeps the lock short: the visits run unlocked, in push order,
    // and a record pushed meanwhile waits for the next drain. The storage taken goes away with
    // `batch`, so it is not reused by the next round.
    std::deque<HidEvent> batch;
    {
      std::lock_guard<std::mutex> guard(lock_);
      batch.swap(events_);
    }
    for (const HidEvent& event : batch) visit(event);
  }

private:
  std::mutex lock_;
  std::deque<HidEvent> events_;
};

HidEvent record(int32_t kind, int32_t x, int32_t y, int32_t key, int32_t character, float wheel) {
  // Value-initialised, because the drain also reads fields that are not set here, such as
  // `modifiers` and `buttons`.
  HidEvent event{};
  event.kind = kind;
  event.count = kind == brisk::fw::io::hid::kHidMouseMove ? 1 : 0;
  event.x[0] = x;
  event.y[0] = y;
  event.key = key;
  event.character = character;
  event.wheel = wheel;
  return event;
}

// There is no warm-up round here, so the first iteration's allocations are counted too and
// averaged over all of them.
void BM_MutexDequePushAndDrain(benchmark::State& state) {
  using namespace brisk::fw::io::hid;
  DequeQueue queue;
  SumListener listener;
  int round = 0;
  AllocationCount count;
  for (auto _ : state) {
    // The moves are pushed as already folded: x + 1 stands for the pair x, x + 1. That gives 8
    // records a cycle and 56 a round, the number the other queue holds.
    for (int i = 0; i < kCycles; ++i) {
      const int x = (round & 1023) * 16 + i;
      queue.push(record(kHidKeyDown, 0, 0, 65 + i, 0, 0));
      queue.push(record(kHidMouseMove, x + 1, i, 0, 0, 0));
      queue.push(record(kHidChar, 0, 0, 0, 97 + i, 0));
      queue.push(record(kHidKeyUp, 0, 0, 65 + i, 0, 0));
      queue.push(record(kHidWheel, 0, 0, 0, 0, 1.0f));
      queue.push(record(kHidChar, 0, 0, 0, 48 + i, 0));
      queue.push(record(kHidMouseMove, x + 2, i + 1, 0, 0, 0));
      queue.push(record(kHidKeyDown, 0, 0, 32, 0, 0));
    }
    ++round;
    // Calls the listener directly, one call per record. Only the five kinds pushed above need a
    // case.
    queue.drain([&](const HidEvent& event) {
      switch (event.kind) {
        case kHidKeyDown: listener.onKeyDown(event.key, event.modifiers); break;
        case kHidKeyUp: listener.onKeyUp(event.key, event.modifiers); break;
        case kHidChar: listener.onChar(event.character); break;
        case kHidWheel: listener.onMouseWheel(event.wheel); break;
        case kHidMouseMove: listener.onMouseMove(event.x[0], event.y[0], event.buttons); break;
        default: break;
      }
    });
  }
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_MutexDequePushAndDrain);

}  // namespace

BENCHMARK_MAIN();
