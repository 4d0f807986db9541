/*
 * Exercises the system heap's accounting: the record in front of a block, live and peak totals,
 * the table of tracked blocks with their stacks, and the leak report. Blocks come either from the
 * heap itself or through zuMemoryAllocate, which puts a header of its own in front and so asks the
 * heap for more bytes. The backtrace switch decides whether a new block enters the table.
 * Destroying the provider prints the report and resets the totals, but the heap lives on while a
 * leaked block or a grabHeap() reference holds it. A test must therefore give everything back
 * before it ends, or the next one finds the old heap still installed.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/systemmemoryheap.h"

namespace {

// Every test starts from a fresh system heap under a provider of its own; finish() runs the leak
// report (the provider's finalisation) and returns what it printed.
class SystemHeap : public ::testing::Test {
protected:
  // The first assertion guards the isolation of the tests: a heap held over from an earlier one
  // would bring its totals and table along.
  void SetUp() override {
    ASSERT_EQ(zuSystemMemoryHeap::instance(), nullptr) << "a block of an earlier test is still alive";
    provider_.reset(new zuMemoryProvider);
    heap_ = zuSystemMemoryHeap::instance();
    ASSERT_NE(heap_, nullptr);
  }
  // Tests that have called finish() themselves have no provider left; for the others the report is
  // captured and dropped.
  void TearDown() override {
    if (provider_) finish();
  }
  // The capture has to start before the reset, because the report is printed while the provider is
  // being destroyed.
  std::string finish() {
    ::testing::internal::CaptureStderr();
    provider_.reset();
    return ::testing::internal::GetCapturedStderr();
  }

  std::unique_ptr<zuMemoryProvider> provider_;
  // Not owned. It stays valid after finish() only while a block or a grabHeap() reference keeps
  // the heap alive.
  zuSystemMemoryHeap* heap_ = nullptr;
};

// The report tests search the printed stacks for this function's name, so it must keep a frame of
// its own and not be inlined.
__attribute__((noinline)) void* leakForTheReport(size_t size) {
  void* p = zuMemoryAllocate(size, 0);
  asm volatile("" ::: "memory");  // keeps this frame from becoming a tail call
  return p;
}

TEST_F(SystemHeap, RecordLiesInFrontOfAnAlignedBlock) {
  void* a = heap_->allocate(100, 64);
  void* b = heap_->allocate(1, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  // An alignment of 0 still gives a multiple of 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  zuMemoryInfo* info = zuSystemMemoryHeap::infoOf(a);
  EXPECT_EQ(info->size, 100u);
  // With backtraces off a block gets no table slot, marked by -1, and its first stack frame stays
  // zero.
  EXPECT_EQ(info->trackIndex, -1);
  EXPECT_EQ(info->frames[0], 0u);
  // Serials follow the order of allocation, so two allocations in a row on one thread differ by
  // one.
  EXPECT_EQ(zuSystemMemoryHeap::infoOf(b)->serial, info->serial + 1);
  heap_->release(a);
  heap_->release(b);
}

TEST_F(SystemHeap, CountsLiveAndPeakBlocksAndBytes) {
  const auto base = heap_->totals();
  void* a = heap_->allocate(100, 0);
  void* b = heap_->allocate(300, 0);
  heap_->release(a);
  // Live bytes go 100, 400, 300, 350: the peak of 400 comes from the moment a and b were both
  // alive, and adding c does not reach it again.
  void* c = heap_->allocate(50, 0);
  auto t = heap_->totals();
  EXPECT_EQ(t.liveBlocks - base.liveBlocks, 2u);
  EXPECT_EQ(t.liveBytes - base.liveBytes, 350u);
  EXPECT_EQ(t.peakBlocks - base.liveBlocks, 2u);
  EXPECT_EQ(t.peakBytes - base.liveBytes, 400u);
  heap_->release(b);
  heap_->release(c);
  t = heap_->totals();
  EXPECT_EQ(t.liveBlocks, base.liveBlocks);
  EXPECT_EQ(t.peakBytes - base.liveBytes, 400u);  // the peak stays until the report
}

TEST_F(SystemHeap, ReportWithBacktracesOffPrintsOnlyTheTotals) {
  void* leaked = zuMemoryAllocate(100, 0);
  void* freed = zuMemoryAllocate(50, 0);
  zuMemoryRelease(freed);
  const std::string report = finish();
  // Blocks of 100 + 32 and 50 + 32 bytes asked of the heap.
  EXPECT_EQ(report,
            "[tov] MEMORY LEAK: 1 blocks (132 bytes)\n"
            "[tov] MEMORY PEAK: 2 blocks (214 bytes)\n\n\n");
  // The leaked block still holds the heap after the provider has gone, so the reset totals can be
  // read.
  ASSERT_NE(zuSystemMemoryHeap::instance(), nullptr);
  const auto afterReport = zuSystemMemoryHeap::instance()->totals();
  EXPECT_EQ(afterReport.liveBlocks, 0u);
  EXPECT_EQ(afterReport.peakBytes, 0u);
  zuMemoryRelease(leaked);  // the heap goes with it
  EXPECT_EQ(zuSystemMemoryHeap::instance(), nullptr);
}

// After the report resets the totals, releasing a block counted before it must not drive them below
// zero, while blocks allocated afterwards are counted normally.
TEST_F(SystemHeap, TotalsDoNotWrapAfterTheReportResetsThem) {
  void* before = zuMemoryAllocate(64, 0);
  heap_->grabHeap();  // keeps the heap inspectable after the provider goes
  finish();
  // Made and freed after the reset, this block is counted up and down again and leaves the totals
  // at zero.
  void* after = heap_->allocate(10, 0);
  heap_->release(after);
  void* stillCounted = heap_->allocate(20, 0);
  // This block was counted before the reset. Subtracting its bytes now would take them from the 20
  // that belong to stillCounted.
  zuMemoryRelease(before);
  const auto t = heap_->totals();
  EXPECT_EQ(t.liveBlocks, 1u);
  EXPECT_EQ(t.liveBytes, 20u);
  heap_->release(stillCounted);
  EXPECT_EQ(heap_->totals().liveBlocks, 0u);
  // Gives back the reference taken above; otherwise the heap would outlive the test and the next
  // SetUp() would fail.
  heap_->releaseHeap();
}

TEST_F(SystemHeap, ReportListsTrackedBlocksWithTheirStacks) {
  zuSetMemoryBacktraceEnable(1);
  EXPECT_TRUE(zuIsMemoryBacktraceEnabled());
  void* leaked = leakForTheReport(100);
  void* freed = leakForTheReport(40);
  zuMemoryRelease(freed);
  // The caller's pointer is not the one the heap returned: the block header in front of it holds
  // that address in raw, and infoOf() expects the raw one.
  const uint32_t serial = zuSystemMemoryHeap::infoOf(zuMemoryBlockHeader::of(leaked)->raw)->serial;
  // Switching backtraces off does not empty the table; the block tracked earlier is still listed
  // below.
  zuSetMemoryBacktraceEnable(0);
  const std::string report = finish();

  // rfind with position 0 can match only at the start, so the banner must be the first thing
  // printed.
  EXPECT_EQ(report.rfind("[tov] ==============================================\n"
                         "[tov]         *** MEMORY LEAK DETECTED!! ***\n"
                         "[tov] ==============================================\n\n",
                         0),
            0u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(<\[(\d+)\] 0x([0-9a-f]+) \((\d+) bytes\)>\n)")))
      << report;
  // The listing shows the serial, the raw address in hex and the size asked of the heap, 100 + 32
  // = 132 bytes.
  EXPECT_EQ(std::stoul(m[1]), serial);
  EXPECT_EQ(std::stoull(m[2], nullptr, 16), reinterpret_cast<uintptr_t>(zuMemoryBlockHeader::of(leaked)->raw));
  EXPECT_EQ(m[3], "132");
  // The address must carry its hex prefix once, not twice.
  EXPECT_EQ(report.find("0x0x"), std::string::npos);
  // The stack starts at the code that asked for the block, not inside the allocator.
  const std::string stack = m.suffix();
  EXPECT_NE(stack.find("leakForTheReport"), std::string::npos) << report;
  EXPECT_EQ(stack.find("zuSystemMemoryHeap::allocate"), std::string::npos) << report;
  EXPECT_NE(report.find("[tov] MEMORY BACKTRACE = 1 blocks (132 bytes)\n"), std::string::npos);
  // The peak counts both blocks alive together: 132 + 72 = 204 bytes.
  EXPECT_NE(report.find("[tov] MEMORY LEAK: 1 blocks (132 bytes)\n"
                        "[tov] MEMORY PEAK: 2 blocks (204 bytes)\n\n\n"),
            std::string::npos);
  zuMemoryRelease(leaked);
}

// Outside debug mode the debugger output does not reach the standard error stream: the report
// writes nothing there unless a tracked block leaked, and then the banner and the listing alone.
TEST_F(SystemHeap, OutsideDebugModeTheReportWritesOnlyTrackedLeaks) {
  const struct {
    const char* name;
    bool tracked;
  } rows[] = {{"an untracked leak", false}, {"a tracked leak", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture has set up the first round; finish() ends the provider each time, so the second
    // round needs a new provider and heap.
    if (!provider_) SetUp();
    // Repeated in each round because each has a heap of its own.
    heap_->setDebuggerOutput(false);
    zuSetMemoryBacktraceEnable(row.tracked ? 1 : 0);
    void* leaked = leakForTheReport(100);
    void* freed = leakForTheReport(40);
    zuMemoryRelease(freed);
    zuSetMemoryBacktraceEnable(0);
    const std::string report = finish();
    // An untracked leak leaves the stream empty, while a tracked one gets its listing but still
    // none of the totals lines.
    if (!row.tracked) {
      EXPECT_EQ(report, "");
    } else {
      EXPECT_EQ(report.rfind("[tov] ==============================================\n"
                             "[tov]         *** MEMORY LEAK DETECTED!! ***\n",
                             0),
                0u)
          << report;
      EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n<\[\d+\] 0x[0-9a-f]+ \(132 bytes\)>\n)"))) << report;
      EXPECT_NE(report.find("leakForTheReport"), std::string::npos) << report;
      EXPECT_NE(report.find("[tov] MEMORY BACKTRACE = 1 blocks (132 bytes)\n"), std::string::npos) << report;
      EXPECT_EQ(report.find("[tov] MEMORY LEAK:"), std::string::npos) << report;
      EXPECT_EQ(report.find("MEMORY PEAK"), std::string::npos) << report;
    }
    // Without this release the second round's SetUp() would find the old heap and stop at its
    // first assertion.
    zuMemoryRelease(leaked);  // the heap goes with it
    ASSERT_EQ(zuSystemMemoryHeap::instance(), nullptr);
  }
}

TEST_F(SystemHeap, AvoidLeakTracerKeepsAThreadsBlocksOutOfTheTable) {
  zuSetMemoryBacktraceEnable(1);
  void* traced = zuMemoryAllocate(10, 0);
  void* hidden;
  {
    // Backtraces stay enabled for the process; this object exempts only the blocks its own thread
    // makes while it lives.
    tov::AvoidLeakTracer avoid;
    hidden = zuMemoryAllocate(10, 0);
  }
  EXPECT_EQ(heap_->trackedBlocks(), 1u);
  EXPECT_EQ(zuSystemMemoryHeap::infoOf(zuMemoryBlockHeader::of(hidden)->raw)->trackIndex, -1);
  EXPECT_EQ(zuSystemMemoryHeap::infoOf(zuMemoryBlockHeader::of(hidden)->raw)->frames[0], 0u);
  zuMemoryRelease(hidden);
  zuMemoryRelease(traced);
  EXPECT_EQ(heap_->trackedBlocks(), 0u);
  zuSetMemoryBacktraceEnable(0);
}

TEST_F(SystemHeap, AvoidLeakTracerDestroyedOnAnotherThreadIsRefused) {
  ReturningAssertions hook;
  tov::AvoidLeakTracer* avoid = nullptr;
  // Joining before the delete makes the pointer safely visible here, and the object has raised the
  // depth only on the thread that has ended.
  std::thread([&] { avoid = new tov::AvoidLeakTracer; }).join();
  delete avoid;
  ASSERT_EQ(hook.failures.size(), 1u);
  // The depth on this thread is still 0, so the destructor's check fails; the hook records the
  // failed expression and lets the test go on.
  EXPECT_EQ(hook.failures[0], "0 < s_avoidLeakTracerDepth");
}

// The engine allocator calls the installed system heap directly. A block made that way carries the
// same record and moves the totals, the block count and the tracking table as one asked of the heap
// through its interface, and each goes back on release.
struct DirectCase {
  // The size and alignment the caller passes, not what the heap is asked for; the test works that
  // out.
  size_t size;
  int alignment;
  bool backtrace;
  bool avoidTracer;
};

class SystemHeapDirect : public SystemHeap, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(SystemHeapDirect, BlocksMatchTheHeapInterface) {
  const DirectCase c = GetParam();
  zuSetMemoryBacktraceEnable(c.backtrace ? 1 : 0);
  std::optional<tov::AvoidLeakTracer> avoid;
  if (c.avoidTracer) avoid.emplace();
  // Alignments below 16, including 0, are raised to 16.
  const size_t align = c.alignment > 16 ? size_t(c.alignment) : 16;
  // The engine allocator asks for two alignment units more than the caller, and for at least one
  // byte: 100 at 64 becomes 228, 100 at 8 becomes 132, and 0 at 0 becomes 33.
  const size_t asked = 2 * align + (c.size ? c.size : 1);
  // Calls through this reference use the general heap interface; the engine allocator's calls are
  // compared with them.
  zuMemoryHeap& viaInterface = *heap_;

  struct State {
    zuSystemMemoryHeap::Totals totals;
    uint64_t blocks;
    size_t tracked;
  };
  auto state = [&] { return State{heap_->totals(), heap_->blockCount(), heap_->trackedBlocks()}; };
  // The counters are unsigned, so they are cast before subtracting; a release then shows as a
  // negative step instead of a huge number.
  auto expectStep = [](const State& from, const State& to, int64_t blocks, int64_t bytes, int64_t tracked) {
    EXPECT_EQ(int64_t(to.totals.liveBlocks) - int64_t(from.totals.liveBlocks), blocks);
    EXPECT_EQ(int64_t(to.totals.liveBytes) - int64_t(from.totals.liveBytes), bytes);
    EXPECT_EQ(int64_t(to.blocks) - int64_t(from.blocks), blocks);
    EXPECT_EQ(int64_t(to.tracked) - int64_t(from.tracked), tracked);
  };

  const State s0 = state();
  void* direct = zuMemoryAllocate(c.size, c.alignment);
  ASSERT_NE(direct, nullptr);
  const State s1 = state();
  // Asks for the enlarged size at the raised alignment, so both records should agree in size and
  // flags.
  void* other = viaInterface.allocate(asked, align);
  ASSERT_NE(other, nullptr);
  const State s2 = state();

  const zuMemoryInfo* d = zuSystemMemoryHeap::infoOf(zuMemoryBlockHeader::of(direct)->raw);
  const zuMemoryInfo* v = zuSystemMemoryHeap::infoOf(other);
  const bool tracked = c.backtrace && !c.avoidTracer;
  EXPECT_EQ(d->size, asked);
  EXPECT_EQ(v->size, asked);
  // Holds only if nothing else takes a block from the heap on this thread between the two
  // allocations.
  EXPECT_EQ(v->serial, d->serial + 1);
  EXPECT_EQ(d->flags, v->flags);
  EXPECT_EQ((d->flags & zuMemoryInfo::kTracked) != 0, tracked);
  EXPECT_EQ(d->trackIndex >= 0, tracked);
  EXPECT_EQ(v->trackIndex >= 0, tracked);
  EXPECT_EQ(d->frames[0] != 0, tracked);
  EXPECT_EQ(v->frames[0] != 0, tracked);
  expectStep(s0, s1, 1, int64_t(asked), tracked ? 1 : 0);
  expectStep(s1, s2, 1, int64_t(asked), tracked ? 1 : 0);
  // A lower bound, since an earlier peak may already have been higher.
  EXPECT_GE(s2.totals.peakBytes, s0.totals.liveBytes + 2 * asked);

  // Released in reverse order: the next step is measured from s1, the state in which only the
  // direct block existed.
  viaInterface.release(other);
  expectStep(s2, state(), -1, -int64_t(asked), tracked ? -1 : 0);
  zuMemoryRelease(direct);
  expectStep(s1, state(), -1, -int64_t(asked), tracked ? -1 : 0);
  avoid.reset();
  zuSetMemoryBacktraceEnable(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemHeapDirect,
                         ::testing::Values(DirectCase{0, 0, false, false}, DirectCase{16, 0, false, false},
                                           DirectCase{100, 8, false, false}, DirectCase{100, 64, false, false},
                                           DirectCase{16, 0, true, false}, DirectCase{16, 0, true, true},
                                           DirectCase{100, 64, true, false}));

// Blocks made directly and through the interface, interleaved over several runs of serial numbers and
// folds of the thread's share: serials keep rising along the thread and the totals stay exact.
TEST_F(SystemHeap, DirectAndInterfaceBlocksShareSerialsAndTotals) {
  zuMemoryHeap& viaInterface = *heap_;
  const auto base = heap_->totals();
  std::vector<std::pair<void*, bool>> blocks;
  blocks.reserve(1500);
  uint32_t lastSerial = 0;
  uint64_t bytes = 0;
  for (int i = 0; i < 1500; ++i) {
    const size_t size = size_t(1 + i % 200);
    // Switches path every three blocks: 0 to 2 are direct, 3 to 5 go through the interface, and so
    // on.
    const bool direct = (i / 3) % 2 == 0;
    // The interface call adds by hand the 32 bytes the engine allocator adds itself, so either
    // path counts 32 + size.
    void* p = direct ? zuMemoryAllocate(size, 0) : viaInterface.allocate(32 + size, 16);
    ASSERT_NE(p, nullptr);
    const zuMemoryInfo* info = zuSystemMemoryHeap::infoOf(direct ? zuMemoryBlockHeader::of(p)->raw : p);
    // Serials must rise but may leave gaps, so the check is not for exactly one more.
    EXPECT_GT(info->serial, lastSerial);
    lastSerial = info->serial;
    bytes += 32 + size;
    blocks.emplace_back(p, direct);
  }
  auto t = heap_->totals();
  EXPECT_EQ(t.liveBlocks - base.liveBlocks, 1500u);
  EXPECT_EQ(t.liveBytes - base.liveBytes, bytes);
  // Nothing is freed while the loop runs, so peak and live agree: 1500 * 32 + 145750 = 193750
  // bytes.
  EXPECT_EQ(t.peakBytes - base.liveBytes, bytes);
  for (auto& [p, direct] : blocks) {
    if (direct) {
      zuMemoryRelease(p);
    } else {
      viaInterface.release(p);
    }
  }
  t = heap_->totals();
  EXPECT_EQ(t.liveBlocks, base.liveBlocks);
  EXPECT_EQ(t.liveBytes, base.liveBytes);
  EXPECT_EQ(t.peakBlocks - base.liveBlocks, 1500u);
}

TEST(SystemHeapSwitch, DoesNothingWithoutAHeap) {
  ASSERT_EQ(zuSystemMemoryHeap::instance(), nullptr);
  // With no heap installed the request is dropped rather than remembered: the provider made below
  // starts with backtraces off.
  zuSetMemoryBacktraceEnable(1);
  EXPECT_FALSE(zuIsMemoryBacktraceEnabled());
  auto provider = std::make_unique<zuMemoryProvider>();
  EXPECT_FALSE(zuIsMemoryBacktraceEnabled());
  ::testing::internal::CaptureStderr();
  // Captured only to keep the report out of the test output.
  provider.reset();
  ::testing::internal::GetCapturedStderr();
}

TEST_F(SystemHeap, SecondTableChunkAfter131072TrackedBlocks) {
  zuSetMemoryBacktraceEnable(1);
  std::vector<void*> blocks;
  // One block more than a chunk holds. Indexes start at 0, so the last block gets index
  // kTableChunk, the first slot of the second chunk.
  const size_t n = zuSystemMemoryHeap::kTableChunk + 1;
  blocks.reserve(n);
  for (size_t i = 0; i < n; ++i) blocks.push_back(zuMemoryAllocate(1, 0));
  zuSetMemoryBacktraceEnable(0);
  EXPECT_EQ(heap_->trackingChunks(), 2);
  EXPECT_EQ(heap_->trackedBlocks(), n);
  EXPECT_EQ(zuSystemMemoryHeap::infoOf(zuMemoryBlockHeader::of(blocks.back())->raw)->trackIndex,
            zuSystemMemoryHeap::kTableChunk);
  // Keep one block of each chunk; the report lists them in table order and leaves one chunk.
  for (size_t i = 1; i + 1 < n; ++i) zuMemoryRelease(blocks[i]);
  // Lets the chunk and block counts be read after the report.
  heap_->grabHeap();
  const std::string report = finish();
  EXPECT_EQ(heap_->trackingChunks(), 1);
  // The report empties the table although both blocks are still alive; releasing them afterwards
  // must cope with that.
  EXPECT_EQ(heap_->trackedBlocks(), 0u);
  std::vector<uint32_t> serials;
  std::regex line(R"(<\[(\d+)\] 0x)");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
    serials.push_back(uint32_t(std::stoul((*it)[1])));
  }
  ASSERT_EQ(serials.size(), 2u);
  // Nothing was freed while the table filled, so table order is also the order of the serials.
  EXPECT_LT(serials[0], serials[1]);
  // Two blocks of 1 + 32 bytes each.
  EXPECT_NE(report.find("[tov] MEMORY BACKTRACE = 2 blocks (66 bytes)\n"), std::string::npos);
  zuMemoryRelease(blocks.front());
  zuMemoryRelease(blocks.back());
  heap_->releaseHeap();
}

// Each thread keeps its own share of the totals; a block may be freed by another thread than the one
// that made it, and a thread's share survives the thread.
TEST_F(SystemHeap, BlocksCrossingThreadsKeepTheTotalsExact) {
  const auto base = heap_->totals();
  const uint64_t baseBlocks = heap_->blockCount();
  std::vector<void*> made;
  // The threads run one after another, and each join comes before the next use of the vector, so
  // it needs no lock.
  std::thread([&] {
    for (int i = 0; i < 100; ++i) made.push_back(zuMemoryAllocate(10, 0));
  }).join();
  EXPECT_EQ(heap_->totals().liveBlocks - base.liveBlocks, 100u);
  // The maker has already ended, yet its 100 blocks of 10 + 32 bytes still count.
  EXPECT_EQ(heap_->totals().liveBytes - base.liveBytes, 100u * 42u);
  EXPECT_EQ(heap_->blockCount() - baseBlocks, 100u);
  std::thread([&] {
    // Half the blocks are freed by a second thread and half by the test's own, neither of which
    // made them, so a single thread's share may fall below zero while the sum stays right.
    for (size_t i = 0; i < 50; ++i) zuMemoryRelease(made[i]);
  }).join();
  for (size_t i = 50; i < made.size(); ++i) zuMemoryRelease(made[i]);
  EXPECT_EQ(heap_->totals().liveBlocks, base.liveBlocks);
  EXPECT_EQ(heap_->totals().liveBytes, base.liveBytes);
  EXPECT_EQ(heap_->blockCount(), baseBlocks);
  EXPECT_GE(heap_->totals().peakBlocks, base.liveBlocks + 100);
}

// Threads allocating with and without backtraces leave the totals and the table where they started.
TEST_F(SystemHeap, ConcurrentAllocationsBalance) {
  const auto base = heap_->totals();
  zuSetMemoryBacktraceEnable(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int i = 0; i < 2000; ++i) {
        // The switch is shared by the threads, so it turns off somewhere in the middle of the
        // others' loops. Some tracked blocks are then freed with backtraces already off, and must
        // still leave the table.
        if (t == 0 && i == 1000) zuSetMemoryBacktraceEnable(0);
        mine.push_back(zuMemoryAllocate(size_t(16 + i % 300), (i % 3) * 32));
        // Odd rounds free at once and even ones keep their block, so each thread holds 1000 blocks
        // until its last loop.
        if (i % 2) {
          zuMemoryRelease(mine.back());
          mine.pop_back();
        }
      }
      for (void* p : mine) zuMemoryRelease(p);
    });
  }
  for (auto& t : threads) t.join();
  zuSetMemoryBacktraceEnable(0);
  EXPECT_EQ(heap_->trackedBlocks(), 0u);
  EXPECT_EQ(heap_->totals().liveBlocks, base.liveBlocks);
  EXPECT_EQ(heap_->totals().liveBytes, base.liveBytes);
}

}  // namespace
