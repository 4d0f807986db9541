/*
 * Exercises the graphics manager first as a job queue without a device, then as the owner of a
 * device that records, submits and presents frames. Posted jobs wait until flip, which runs them
 * in order on the thread that calls it; a caller that waits for its job is held until then, unless
 * it is on the render thread itself. With a device the calls go initialize, setup, beginFrame,
 * render, endFrame, flip and terminate. The manager registers itself in process-wide slots, and
 * the frame clock and GPU profiler are shared as well, so each test has to leave them as the next
 * one expects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/frameclock.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/zvk/drawqueue.h"

namespace {

using zu::gfw::zuGraphicsManager;
using zu::gfw::zuIGraphicsJobQueue;

// Time moves only when a test says so.
class SteppedClock final : public zuFrameClock {
public:
  // Reading the time does not advance it, so a measured span is exactly what a job added.
  int64_t now() override { return time.load(); }
  // Time is kept in nanoseconds, hence the factor of 1000. A sleep moves the clock on and returns
  // at once.
  void sleepMicroseconds(int64_t us) override { time.fetch_add(us * 1000); }
  std::atomic<int64_t> time{5'000'000'000};
};

// A manager without a device: the job queue and flip's job run are the same with one.
class GraphicsManagerJobs : public ::testing::Test {
protected:
  void SetUp() override { manager_->setup(); }
  // The stepped clock is a local of the test that installs it, so the shared pointer to it must be
  // cleared before anything else reads the time.
  void TearDown() override { zuFrameClock::setForTesting(nullptr); }
  // Held by pointer so that a test can destroy the manager early and look at the slots afterwards.
  std::unique_ptr<zuGraphicsManager> manager_{new zuGraphicsManager};
};

// A second manager must neither take over the slots when it is built nor empty them when it goes.
// Only the destruction of the one that holds them clears them.
TEST_F(GraphicsManagerJobs, OneManagerAtATimeInTheSlots) {
  EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
  EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), manager_.get());
  {
    // Records failed assertions and lets execution go on, so the refused constructor and
    // destructor can both run to their end.
    ReturningAssertions assertions;
    std::unique_ptr<zuGraphicsManager> second(new zuGraphicsManager);
    // Both of its slots (the job queue's and the model cache's) refuse it.
    EXPECT_EQ(assertions.failures,
              (std::vector<std::string>{"!mine || !pointer", "!mine || !pointer", "nullptr == singleton_s"}));
    EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
    EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), manager_.get());
    EXPECT_EQ(zuStonPtr<zu::gfw::zuIModelResourceCache>().get(), manager_.get());
    // The destructor finds another manager in the singleton slot, reports it and leaves that one
    // in place.
    second.reset();
    EXPECT_EQ(assertions.failures.back(), "this == singleton_s");
    EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
  }
  manager_.reset();
  EXPECT_EQ(zuGraphicsManager::singleton(), nullptr);
  EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), nullptr);
  EXPECT_EQ(zuStonPtr<zu::gfw::zuIModelResourceCache>().get(), nullptr);
}

TEST_F(GraphicsManagerJobs, PostedJobsRunAtTheNextFlipOnTheRenderThread) {
  const std::thread::id render = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<int> wrongThread{0};
  EXPECT_TRUE(manager_->isRenderThread());
  // Posts everything before any flip has happened. That join returns at all shows that posting
  // does not block once the 32 slots are full; the 8 jobs beyond them must still come out last and
  // in order.
  std::thread worker([&] {
    EXPECT_FALSE(manager_->isRenderThread());
    for (int i = 0; i < 40; ++i)   // more than the queue's 32 slots
      manager_->postJob([&, i](void*) {
        if (std::this_thread::get_id() != render) ++wrongThread;
        order.push_back(i);
      }, nullptr);
  });
  worker.join();
  // Safe to read without a lock: the worker has been joined, and jobs only touch the vector inside
  // flip on this thread.
  EXPECT_TRUE(order.empty());
  manager_->flip(true);
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST_F(GraphicsManagerJobs, InvokeAndWaitRunsAtOnceOnTheRenderThreadAndAtFlipElsewhere) {
  int value = 0;
  manager_->postJob([&](void*) { value = 1; }, nullptr);
  // On the render thread the queue is emptied first and the job runs before the call returns. The
  // posted job sets 1, then 1 x 10 + 2 = 12; in the other order the result would be 1.
  manager_->invokeJobAndWait([&](void* data) { value = value * 10 + *static_cast<int*>(data); }, new int(2));
  EXPECT_EQ(value, 12);   // the earlier job first, in order

  std::atomic<bool> ran{false}, returned{false};
  std::thread host([&] {
    manager_->invokeJobAndWait([&](void*) { ran = true; }, nullptr);
    returned = true;
  });
  // Flips repeatedly because the other thread may not have queued its job yet when a given flip
  // runs.
  while (!ran.load()) {
    // Only the flip in this loop can run the job, so until it has, the waiting call must not have
    // returned.
    EXPECT_FALSE(returned.load());
    manager_->flip(true);
    std::this_thread::yield();
  }
  host.join();
  EXPECT_TRUE(returned.load());
}

TEST_F(GraphicsManagerJobs, SlowJobRunsAreLoggedByTheirLength) {
  SteppedClock clock;
  zuFrameClock::setForTesting(&clock);
  struct Case {
    int64_t ms;
    int level;   // 0: no line
    const char* text;
  };
  // Each line starts at its bound: 50 ms and 1 s themselves are logged at the higher level.
  for (const Case& c : {Case{10, 0, nullptr}, Case{49, 0, nullptr},
                        Case{50, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 50 msec"},
                        Case{51, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 51 msec"},
                        Case{60, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 60 msec"},
                        Case{999, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 999 msec"},
                        Case{1000, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1000 msec"},
                        Case{1001, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1001 msec"},
                        Case{1200, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1200 msec"}}) {
    // A new capture for each case, so lines from earlier cases are not counted.
    CapturedLog log;
    // The job itself moves the clock: 50 ms adds 50,000,000 ns, and flip measures just that.
    // Capturing c by reference works because the flip follows within the same pass of the loop.
    manager_->postJob([&](void*) { clock.time.fetch_add(c.ms * 1'000'000); }, nullptr);
    manager_->flip(true);
    const auto lines = log.startingWith("zuGraphicsManager.flip.jobflush");
    if (c.level == 0) {
      EXPECT_TRUE(lines.empty()) << c.ms;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.ms;
      EXPECT_EQ(lines[0].first, c.level);
      EXPECT_EQ(lines[0].second, c.text);
    }
  }
}

TEST_F(GraphicsManagerJobs, FlipOffTheRenderThreadIsReportedAndStillRunsTheJobs) {
  CapturedLog log;
  bool ran = false;
  manager_->postJob([&](void*) { ran = true; }, nullptr);
  // The check logs an error and carries on, so the job still runs, here on the wrong thread. The
  // join comes before ran is read, as it is a plain bool.
  std::thread other([&] { manager_->flip(true); });
  other.join();
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> isRenderThread()"), 1);
  EXPECT_TRUE(ran);
}

TEST(GraphicsManagerDevice, FramesOnTheBackBufferAndPresentsUnlessSkipped) {
  zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 32;
  settings.height = 16;
  ASSERT_TRUE(manager.initialize(settings));
  manager.setup();
  zuDevice* device = manager.device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->caps().backBufferWidth, 32);
  zuContext* context = device->getBackBufferContext();
  ASSERT_NE(context, nullptr);
  manager.beginFrame();
  EXPECT_TRUE(context->work(context->currentIndex()).recording);
  EXPECT_EQ(manager.endFrame(), 0);
  EXPECT_FALSE(context->work(context->currentIndex()).recording);
  // Taken as a starting point, since only the change matters: a skipped flip leaves the count
  // alone and a real one adds one.
  const uint32_t presents = zvkGetPresentIndex(device->getZvkInstance());
  manager.flip(true);
  EXPECT_EQ(zvkGetPresentIndex(device->getZvkInstance()), presents);
  manager.flip(false);
  EXPECT_EQ(zvkGetPresentIndex(device->getZvkInstance()), presents + 1);
  manager.terminate();
  EXPECT_EQ(manager.device(), nullptr);
  manager.beginFrame();   // no device: nothing
  EXPECT_EQ(manager.endFrame(), 0);
}

// endFrame hands back what the submit answered. Ended on a thread other than the one that began
// it, the recording stays open in the GPU layer, so the submit is refused.
TEST(GraphicsManagerDevice, EndFrameReturnsTheSubmitsStatus) {
  zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 32;
  settings.height = 16;
  ASSERT_TRUE(manager.initialize(settings));
  manager.setup();
  zuContext* context = manager.device()->getBackBufferContext();
  ASSERT_NE(context, nullptr);
  manager.beginFrame();
  // Fetched while the frame is open, because the test has to end this same recording by hand once
  // endFrame has been refused.
  zvkCommandBufferData* commands = context->getCurrentCommandBuffer();
  int32_t status = 0;
  {
    CapturedLog log;
    // The capture around this keeps the log lines of the expected refusal. Status is a plain int
    // and is read only after the join.
    std::thread other([&] { status = manager.endFrame(); });
    other.join();
  }
  EXPECT_EQ(status, zvkERROR_INVALID_OP);
  // The thread that began the recording ends it, and the next frame submits again.
  EXPECT_EQ(zvkEndCommandBuffer(commands), zvkSUCCESS);
  manager.beginFrame();
  EXPECT_EQ(manager.endFrame(), zvkSUCCESS);
  manager.terminate();
}

// While the GPU profiler is on, each frame the manager records on the back buffer's context is a
// profiler frame ("Total"), with the render step a scope inside it; both have GPU times. While it is
// off, a frame leaves no event.
TEST(GraphicsManagerDevice, FramesAreTheProfilersFramesWhileItIsOn) {
  zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 32;
  settings.height = 16;
  ASSERT_TRUE(manager.initialize(settings));
  manager.setup();
  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  // Remembers whether the test made the profiler, so that at the end it destroys only its own.
  const bool made = profiler == nullptr;
  if (made) profiler = new zuGpuProfiler(manager.device());
  profiler->enabled = true;
  // Both positions are read before the frame because the rings may already be in use and need not
  // start at 0.
  const uint32_t frames = profiler->frameWriteIndex();
  const uint32_t start = profiler->writeIndex();
  manager.beginFrame();
  manager.render();
  manager.endFrame();
  manager.flip(true);
  const uint32_t mask = zuGpuProfiler::kEventCount - 1;
  // Steps back one place in the ring, from the next free slot to the last event written. Adding
  // the mask and masking is the same as subtracting one with wrap-around: in a ring of 8, position
  // 0 gives 7 and position 3 gives 2. This needs the event count to be a power of two.
  const uint32_t end = (profiler->writeIndex() + mask) & mask;
  EXPECT_EQ(profiler->frameWriteIndex(), (frames + 1) & (zuGpuProfiler::kFrameCount - 1));
  EXPECT_EQ(profiler->frameStart(frames), start);
  const zuGpuProfileEvent& frameBegin = profiler->event(start);
  const zuGpuProfileEvent& renderBegin = profiler->event((start + 1) & mask);
  // One further step back: the frame's end is written last, so the render scope's end sits just
  // before it.
  const zuGpuProfileEvent& renderEnd = profiler->event((end + mask) & mask);
  const zuGpuProfileEvent& frameEnd = profiler->event(end);
  EXPECT_EQ(frameBegin.kind, zuGpuProfileEvent::FRAME_BEGIN);
  EXPECT_STREQ(frameBegin.name.str(), "Total");
  EXPECT_EQ(renderBegin.kind, zuGpuProfileEvent::SCOPE_BEGIN);
  EXPECT_STREQ(renderBegin.name.str(), "zu::gfw::zuGraphicsManager::render");
  EXPECT_EQ(renderEnd.kind, zuGpuProfileEvent::SCOPE_END);
  // The shared id is what ties the end of a scope to its beginning.
  EXPECT_EQ(renderEnd.scopeId, renderBegin.scopeId);
  EXPECT_EQ(frameEnd.kind, zuGpuProfileEvent::FRAME_END);
  uint64_t ticks[4] = {};
  const zuGpuProfileEvent* events[4] = {&frameBegin, &renderBegin, &renderEnd, &frameEnd};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(events[i]->timestampQueryPool, nullptr);
    // Fetches one 8-byte result at a time, each into its own entry of ticks.
    zvkGetQueryPoolResultsArgs args{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, uint32_t(events[i]->timestampIndex), 1, 8,
                                    &ticks[i], 8};
    EXPECT_EQ(zvkGetQueryPoolResults(events[i]->timestampQueryPool, &args), zvkSUCCESS);
  }
  // Equal times are allowed, as so short a frame may begin and end on the same tick. The check for
  // more than 0 shows that a time was really written, since the array starts zeroed.
  EXPECT_LE(ticks[0], ticks[3]);
  EXPECT_GT(ticks[0], 0u);

  profiler->enabled = false;
  const uint32_t before = profiler->writeIndex();
  manager.beginFrame();
  manager.render();
  manager.endFrame();
  EXPECT_EQ(profiler->writeIndex(), before);
  // Goes before terminate, because the profiler was built on the manager's device.
  if (made) profiler->destroy();
  manager.terminate();
}

}  // namespace
