// The FL runtime's object model and event delivery: makes against the bare allocate-shared, dispatch
// against calling the same listener functions directly, broadcast over a tree, and the engine blocks
// a dispatch allocates once warm.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <vector>

#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"
#include "bench/allocation_count.h"
#include "zu/foundation/memory.h"

namespace {

using namespace brisk;
using fl::FLString;
using fl::flash::display::FLDisplayObject_impl;
using fl::flash::display::FLDisplayObjectContainer_impl;
using fl::flash::events::FLEvent_impl;
using fl::flash::events::FLEventDispatcher_impl;
using fl::flash::events::FLFunction;

// The runtime state a running FL manager keeps installed.
const bool kRuntimeInstalled = [] {
  // Both calls run during static initialisation, before main and before kType below, because
  // namespace-scope variables in one source file are initialised in order of declaration.
  flcore::fl_pending_self_reset();
  flcore::fl_ctor_dtor_run_construct();
  return true;
}();

// The event's fields without the FL base: what allocate-shared builds with the same allocator.
struct PlainEvent {
  explicit PlainEvent(const FLString& t) : type(t) {}
  virtual ~PlainEvent() = default;
  // The pointers in this struct stay empty, so they add to the block's size but bring no reference
  // counting of their own.
  boost::weak_ptr<void> self;
  FLString type;
  bool bubbles = false, cancelable = false;
  int32_t eventPhase = 2;
  boost::shared_ptr<void> currentTarget, target;
  bool defaultPrevented = false, immediatePropagationStopped = false, propagationStopped = false;
};

const FLString kType("tick");

// The new event is a temporary that dies at the end of each pass, so the time covers releasing it
// as well as making it.
void BM_FlMakeSharedEvent(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fl::fl_make_shared<FLEvent_impl>(kType));
}
BENCHMARK(BM_FlMakeSharedEvent)->Threads(1)->Threads(4);

void BM_AllocateSharedEvent(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(boost::allocate_shared<PlainEvent>(flcore::fl_allocator<PlainEvent>(), kType));
}
BENCHMARK(BM_AllocateSharedEvent)->Threads(1)->Threads(4);

// Each function holds sink by reference, so the caller's sink must outlive them all; i is copied.
// With count 10, one round of calls adds 0 + 1 + ... + 9 = 45, while with count 1 the only
// function adds 0.
std::vector<fl::fl_shared_ptr<FLFunction>> listenersFor(int count, int64_t& sink) {
  std::vector<fl::fl_shared_ptr<FLFunction>> fns;
  for (int i = 0; i < count; ++i)
    fns.push_back(fl::fl_make_shared<FLFunction>([&sink, i](const fl::fl_shared_ptr<FLEvent_impl>&) { sink += i; }));
  return fns;
}

void BM_DispatchNonBubbling(benchmark::State& state) {
  int64_t sink = 0;
  auto target = fl::fl_make_shared<FLEventDispatcher_impl>();
  // The returned vector lasts only until this loop ends; after that, only references held by
  // target can keep the functions alive.
  for (auto& fn : listenersFor(static_cast<int>(state.range(0)), sink)) {
    bool weak = false;
    target->addListener(kType, fn, false, 0, weak);
  }
  auto event = fl::fl_make_shared<FLEvent_impl>(kType);
  // This must stay ahead of the counter and the timed loop, so that blocks allocated on first use
  // are not charged to the steady state.
  target->dispatch(event);  // warm
  AllocationCount count;
  for (auto _ : state) benchmark::DoNotOptimize(target->dispatch(event));
  // Read after the loop, when iterations() is the full number of passes: 3000 allocations over
  // 1000 passes would report 3.
  state.counters["allocs/dispatch"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DispatchNonBubbling)->Arg(1)->Arg(10);

// One pass calls the whole set, so its time compares directly with one dispatch at the same Arg;
// the gap between them is the dispatcher's own cost.
void BM_DirectCalls(benchmark::State& state) {
  int64_t sink = 0;
  auto fns = listenersFor(static_cast<int>(state.range(0)), sink);
  auto event = fl::fl_make_shared<FLEvent_impl>(kType);
  for (auto _ : state)
    for (auto& fn : fns) fn->callable_(event);
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DirectCalls)->Arg(1)->Arg(10);

void BM_DispatchBubblingChain(benchmark::State& state) {
  int64_t sink = 0;
  std::vector<fl::fl_shared_ptr<FLDisplayObjectContainer_impl>> chain;
  auto fns = listenersFor(10, sink);
  // chain[0] is the outermost container and chain[9] the innermost, each with one listener.
  // Dispatch starts at chain.back(), so an event that reaches all ten levels adds 45 to sink.
  for (int i = 0; i < 10; ++i) {
    chain.push_back(fl::fl_make_shared<FLDisplayObjectContainer_impl>());
    if (i > 0) chain[i - 1]->addChild(chain[i]);
    bool weak = false;
    chain[i]->addListener(kType, fns[i], false, 0, weak);
  }
  auto event = fl::fl_make_shared<FLEvent_impl>(kType, true);
  chain.back()->dispatch(event);
  AllocationCount count;
  for (auto _ : state) benchmark::DoNotOptimize(chain.back()->dispatch(event));
  state.counters["allocs/dispatch"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DispatchBubblingChain);

// The tree holds 10 groups of 99 leaves, which makes 10 + 990 = 1000 nodes below the root. Only
// the 990 leaves have a listener, and they share fns[0], which adds 0, so sink stays 0 however
// often it runs.
void BM_BroadcastThousandNodes(benchmark::State& state) {
  int64_t sink = 0;
  auto root = fl::fl_make_shared<FLDisplayObjectContainer_impl>();
  auto fns = listenersFor(1, sink);
  std::vector<fl::fl_shared_ptr<FLDisplayObjectContainer_impl>> groups;
  for (int g = 0; g < 10; ++g) {
    groups.push_back(fl::fl_make_shared<FLDisplayObjectContainer_impl>());
    root->addChild(groups.back());
    for (int i = 0; i < 99; ++i) {
      auto node = fl::fl_make_shared<FLDisplayObject_impl>();
      bool weak = false;
      node->addListener(kType, fns[0], false, 0, weak);
      groups.back()->addChild(node);
    }
  }
  auto event = fl::fl_make_shared<FLEvent_impl>(kType);
  for (auto _ : state) root->broadcastEvent(event);
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_BroadcastThousandNodes);

}  // namespace

BENCHMARK_MAIN();
