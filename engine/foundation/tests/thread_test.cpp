/*
 * Checks the engine's thread wrapper against the system's own view: name, nice value and affinity
 * set through a thread context are read back by system calls. Tests that need a context run their
 * body through onEngineThread, which joins before it returns, so locals captured by reference can
 * be read afterwards without locks. Numbering is tested on plain std::threads, and the sleep tests
 * time the calling thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/os/thread.h"
#include "zu/foundation/thread.h"

namespace {

// Runs `body` on a thread started by zuThread::start and waits for it.
void onEngineThread(const std::function<void()>& body) {
  std::thread thread;
  zuThread::start(thread, body);
  thread.join();
}

}  // namespace

TEST(Thread, MainThreadHasNoContext) { EXPECT_EQ(nullptr, zuThread::current()); }

TEST(Thread, ContextExistsFromTheFunctionsFirstStatement) {
  zuThreadContext* seen = nullptr;
  uint32_t tid = 0;
  uint16_t number = 0;
  onEngineThread([&] {
    seen = zuThread::current();
    // A missing context leaves 0 here, which would pass the later checks on tid and number, so the
    // null check on seen must come before them.
    tid = seen ? seen->threadId : 0;
    number = seen ? seen->threadNumber : 0;
    EXPECT_EQ(number, zuThread::currentThreadNumber());
  });
  ASSERT_NE(nullptr, seen);
  EXPECT_GE(zuThread::hardwareConcurrency(), 1);
  EXPECT_NE(0xFFFFFFFFu, tid);
  EXPECT_NE(0xFFFF, number);
}

TEST(Thread, NumbersAreSequentialAndStablePerThread) {
  uint16_t first = 0, firstAgain = 0, second = 0;
  // Plain threads ask explicitly, so no other thread can take a number in between.
  std::thread a([&] {
    // The second call must return the number this thread already has, not take another; otherwise
    // second would not be first + 1.
    first = zuThread::currentThreadNumber();
    firstAgain = zuThread::currentThreadNumber();
  });
  a.join();
  std::thread b([&] { second = zuThread::currentThreadNumber(); });
  b.join();
  EXPECT_GT(first, 1000);
  EXPECT_EQ(first, firstAgain);
  EXPECT_EQ(first + 1, second);
}

struct ThreadNameCase {
  const char* name;
  const char* systemPrefix;  // what the system keeps: the first 15 bytes of "<name> #<n>"
};

class ThreadName : public ::testing::TestWithParam<ThreadNameCase> {};

TEST_P(ThreadName, FullNameInContextFifteenBytesToSystem) {
  const ThreadNameCase& c = GetParam();
  std::string contextName, systemName, expected;
  onEngineThread([&] {
    zuThreadContext* context = zuThread::current();
    zuThread::setName(context, c.name);
    contextName = context->name;
    systemName = platform::os::systemThreadName(context->threadId);
    expected = std::string(c.name) + " #" + std::to_string(context->threadNumber);
  });
  // 63 characters and a terminator fill 64 bytes; Linux keeps 15 and a terminator. With number
  // 1001, "tov.render #1001" has 16 characters, so the system name is "tov.render #100".
  EXPECT_EQ(expected.substr(0, 63), contextName);
  EXPECT_EQ(expected.substr(0, 15), systemName);
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(0u, systemName.rfind(c.systemPrefix, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ThreadName,
    ::testing::Values(ThreadNameCase{"tov.render", "tov.render #"},
                      ThreadNameCase{"global job [3] <zuJobManager>", "global job [3] "},
                      ThreadNameCase{"a-name-much-longer-than-the-sixty-four-byte-context-can-hold-at-all",
                               "a-name-much-lon"}));

TEST(Thread, PriorityLowersAndRefusedRaiseIsIgnored) {
  // A separate thread takes the lowered priority, as an unprivileged thread may be unable to raise
  // its own again.
  onEngineThread([] {
    zuThreadContext* context = zuThread::current();
    // Raising needs a privilege tests usually lack; either way the call returns normally.
    zuThread::setPriority(context, zuThread::PRIORITY_TIME_CRITICAL);
    zuThread::setPriority(context, zuThread::PRIORITY_LOWEST);
    EXPECT_EQ(platform::os::niceValueForPriority(platform::os::kPriorityLowest),
              getpriority(PRIO_PROCESS, context->threadId));
  });
}

TEST(Thread, AffinityPinsToOneProcessor) {
  onEngineThread([] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof set, &set));
    int allowed = 0;
    while (allowed < 32 && !CPU_ISSET(allowed, &set)) ++allowed;
    // The mask has 32 bits, so a shift by 32 would be undefined. If processors 2 and 3 are
    // allowed, allowed is 2 and the mask is 4.
    ASSERT_LT(allowed, 32) << "no usable processor among the first 32";
    zuThread::setAffinity(zuThread::current(), 1u << allowed);
    CPU_ZERO(&set);
    ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof set, &set));
    EXPECT_TRUE(CPU_ISSET(allowed, &set));
    EXPECT_EQ(1, CPU_COUNT(&set));
  });
}

TEST(Thread, NonPositiveSleepsReturnAtOnce) {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    zuThread::sleepMilliseconds(0);
    zuThread::sleepMilliseconds(-5);
    zuThread::sleepMicroseconds(-1);
  }
  // A negative time read as unsigned would sleep for days; the bound is loose because a yield on a
  // loaded machine can take milliseconds.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST(Thread, SleepLastsAtLeastTheTimeAsked) {
  const auto begin = std::chrono::steady_clock::now();
  zuThread::sleepMilliseconds(5);
  zuThread::sleepMicroseconds(2000);
  // 5 ms and 2000 µs add up to 7 ms; there is no upper bound because the scheduler may wake the
  // thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(7));
}
