/*
 * Starts, names and joins the engine's thread with a delegate that parks on an atomic flag, so the
 * tests can look at the thread while it is certainly still running. The fixture brings up the kit
 * allocator before each test and releases it afterwards. A successful start takes a second
 * reference on the delegate and the join gives it back, which the counts around both calls check.
 * The flag has to be set before the join, or the join would never return.
 */
#include "spark/spfxengine/src/engine/task/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/os/thread.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "sprite_particles/allocator.h"

namespace {

namespace sp = sprite_particles;

class SpfxThreadTest : public testing::Test {
protected:
  void SetUp() override {
    sp::MemoryRecord record;
    record.allocate = spfxHostAllocate;
    record.release = spfxHostRelease;
    ASSERT_TRUE(sp::setUpAllocator(record));
  }
  void TearDown() override { sp::releaseAllocator(); }
};

// What the run delegate saw on its thread; it holds the thread until `leave` is set.
struct SpfxThreadTestRun {
  std::atomic<bool> leave{false};
  std::atomic<int> calls{0};
  cpu_set_t affinity;
  void run() {
    // Pid 0 means the calling thread, so this records the mask of the new thread. It is written
    // before the wait and read by the test only after the join.
    sched_getaffinity(0, sizeof(affinity), &affinity);
    calls.fetch_add(1);
    while (!leave.load()) leave.wait(false);
  }
  void release() {
    // The store comes before the notify; a waiter woken first would still read false and sleep
    // again.
    leave.store(true);
    leave.notify_all();
  }
};

TEST_F(SpfxThreadTest, StartReturnsWithTheThreadRunningUnderItsNameAndJoinDropsTheDelegate) {
  SpfxThreadTestRun run;
  SPFXEngine::Thread::RunDelegate* delegate = SPFXEngine::makeMemberDelegate(&run, &SpfxThreadTestRun::run);
  ASSERT_NE(delegate, nullptr);
  SPFXEngine::Thread thread;
  ASSERT_TRUE(thread.start(delegate, 3, "spfx task #12345678"));
  EXPECT_TRUE(thread.started());
  EXPECT_NE(thread.threadId(), 0u);
  EXPECT_NE(thread.threadId(), platform::os::currentThreadId());
  EXPECT_EQ(delegate->count(), 2);
  EXPECT_STREQ(thread.name(), "spfx task #12345678");
  // Linux keeps 15 characters of a thread name, so the system has "spfx task #1234" while the
  // object keeps the full text.
  EXPECT_EQ(platform::os::systemThreadName(thread.threadId()), "spfx task #1234");
  EXPECT_EQ(thread.idealProcessor(), 3u);

  run.release();
  thread.join();
  EXPECT_EQ(run.calls.load(), 1);
  EXPECT_EQ(delegate->count(), 1);
  EXPECT_EQ(delegate->release(), 0);
}

TEST_F(SpfxThreadTest, TheIdealProcessorIsRecordedAndNoAffinityIsTouched) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  SpfxThreadTestRun run;
  SPFXEngine::Thread::RunDelegate* delegate = SPFXEngine::makeMemberDelegate(&run, &SpfxThreadTestRun::run);
  SPFXEngine::Thread thread;
  ASSERT_TRUE(thread.start(delegate, SPFXEngine::Thread::kAnyProcessor, "spfx affinity"));
  // Drops the test's own reference while the thread runs; the reference taken by start keeps the
  // delegate alive until the join.
  delegate->release();
  EXPECT_EQ(thread.idealProcessor(), 64u);
  run.release();
  thread.join();
  EXPECT_TRUE(CPU_EQUAL(&before, &run.affinity));
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST_F(SpfxThreadTest, ASecondStartOrANullDelegateIsRefused) {
  SpfxThreadTestRun run;
  SPFXEngine::Thread::RunDelegate* delegate = SPFXEngine::makeMemberDelegate(&run, &SpfxThreadTestRun::run);
  SPFXEngine::Thread thread;
  EXPECT_FALSE(thread.start(nullptr, 0, "spfx none"));
  EXPECT_FALSE(thread.started());
  ASSERT_TRUE(thread.start(delegate, 0, "spfx twice"));
  EXPECT_FALSE(thread.start(delegate, 0, "spfx twice"));
  // One reference for the test and one for the running thread: the refused second start left none
  // behind.
  EXPECT_EQ(delegate->count(), 2);
  run.release();
  thread.join();
  // A repeated join returns at once and must not give the delegate's reference back twice; the
  // release to 0 below depends on that.
  thread.join();
  EXPECT_EQ(run.calls.load(), 1);
  EXPECT_EQ(delegate->release(), 0);
}

TEST_F(SpfxThreadTest, AThreadNeverStartedJoinsAtOnce) {
  SPFXEngine::Thread thread;
  thread.join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(thread.threadId(), 0u);
}

}  // namespace
