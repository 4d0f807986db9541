/*
 * Checks thread names, affinity, priority and ids against what the kernel itself reports through
 * /proc and direct system calls. Tests that alter the calling thread do so on a short-lived one,
 * which keeps the test runner's own name, processors and priority as they were. Where two threads
 * or two processes take part, a condition variable or a pipe fixes the order of their steps.
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

namespace os = platform::os;

// Runs `body` on a new thread and waits for it, so changes to the thread die with it.
template <typename Body>
void onNewThread(Body body) {
  // A failed ASSERT in the body returns only from the body; the thread is still joined and the
  // caller carries on.
  std::thread thread(body);
  thread.join();
}

// Reads the name from the kernel's own file, as a check that does not rely on the functions under
// test. A thread that is gone gives an empty string.
std::string commOf(os::ThreadId tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/comm";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return {};
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string text(buffer, n);
  // The kernel ends the file with a newline that is not part of the name.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct NameCase {
  const char* given;
  const char* shown;
};

class ThreadName : public ::testing::TestWithParam<NameCase> {};

// Linux keeps 16 bytes for a name including the final zero, which leaves 15 to show.
TEST_P(ThreadName, SystemShowsTheFirst15Bytes) {
  onNewThread([&] {
    ASSERT_TRUE(os::setCurrentThreadName(GetParam().given));
    EXPECT_EQ(commOf(os::currentThreadId()), GetParam().shown);
    EXPECT_EQ(os::systemThreadName(os::currentThreadId()), GetParam().shown);
  });
}

// The kana row gives 14 bytes: 2 for "ab" and 4 times 3. The next kana would end at byte 17, so it
// is left out whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ThreadName,
    ::testing::Values(NameCase{"tov.render", "tov.render"},
                      NameCase{"worker [3] <zuJobManager> #1004", "worker [3] <zuJ"},
                      NameCase{"exactly15bytes!", "exactly15bytes!"},
                      // "ジョブ" is 9 bytes: 13 bytes of "ab" + 4 kana would split the 5th kana.
                      NameCase{"abジョブジョブ", "abジョブジ"},
                      NameCase{"", ""}));

TEST(Thread, NameOfAnotherThread) {
  std::mutex mutex;
  std::condition_variable cv;
  bool named = false;
  bool done = false;
  os::ThreadId tid = 0;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    tid = os::currentThreadId();
    cv.notify_all();
    // The worker waits here so that it is still alive while the main thread names it. The flag is
    // tested under the mutex, so a notification sent before the wait is not lost.
    cv.wait(lock, [&] { return named; });
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Ids of live threads are not 0, so 0 can stand for "not written yet".
    cv.wait(lock, [&] { return tid != 0; });
  }
  EXPECT_TRUE(os::setThreadName(os::NativeThread(worker.native_handle()), "zuProcess [ls -l]"));
  // 17 bytes were given, so the last two, "l]", are cut.
  EXPECT_EQ(commOf(tid), "zuProcess [ls -");
  {
    std::lock_guard<std::mutex> lock(mutex);
    named = true;
  }
  cv.notify_all();
  worker.join();
  // The join returns as the thread exits; the kernel may list its task a moment longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!os::systemThreadName(tid).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(os::systemThreadName(tid), "") << "a thread that has ended has no name";
}

TEST(Thread, AffinityRestrictsTheThread) {
  onNewThread([] {
    // The first processor this process may use (a container may not offer processor 0).
    cpu_set_t allowed;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < 64 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    // The mask has 64 bits, one for each processor, so a processor numbered 64 or higher cannot be
    // asked for.
    ASSERT_LT(cpu, 64);
    ASSERT_TRUE(os::setThreadAffinity(os::currentNativeThread(), uint64_t(1) << cpu));
    // The thread has already been moved when the call returns, so its current processor can be
    // checked at once.
    EXPECT_EQ(sched_getcpu(), cpu);
    cpu_set_t set;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(cpu, &set));
    EXPECT_FALSE(os::setThreadAffinity(os::currentNativeThread(), 0)) << "an empty mask is refused";
  });
}

TEST(Thread, PriorityLevelsMapToNiceValues) {
  struct {
    int level;
    int nice;
  } table[] = {{os::kPriorityIdle, 19},   {os::kPriorityLowest, 10},      {os::kPriorityBelowNormal, 5},
               {os::kPriorityNormal, 0},  {os::kPriorityAboveNormal, -5}, {os::kPriorityHighest, -10},
               {os::kPriorityTimeCritical, -20}};
  for (const auto& row : table) EXPECT_EQ(os::niceValueForPriority(row.level), row.nice) << row.level;
}

TEST(Thread, LoweringPriorityAppliesToThatThreadOnly) {
  errno = 0;
  int before = getpriority(PRIO_PROCESS, 0);
  onNewThread([] {
    ASSERT_TRUE(os::setThreadPriority(os::currentThreadId(), os::kPriorityIdle));
    // Linux keeps a nice value for each thread, and PRIO_PROCESS accepts a thread id for it.
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(os::currentThreadId())), 19);
    // Raising again may be refused without the privilege; a refusal only reports false.
    os::setThreadPriority(os::currentThreadId(), os::kPriorityNormal);
  });
  // The runner's own value is unchanged, which it would not be had the call applied to the whole
  // process.
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST(Thread, CurrentIdsAreThisThreads) {
  os::ThreadId mainId = os::currentThreadId();
  EXPECT_EQ(mainId, os::ThreadId(gettid()));
  os::ThreadId other = 0;
  onNewThread([&] { other = os::currentThreadId(); });
  // The main thread is alive all the while, so its id cannot have been given to the other thread.
  EXPECT_NE(other, mainId);
  EXPECT_EQ(os::currentNativeThread(), os::NativeThread(pthread_self()));
}

// After a fork the child's only thread has a new id, while its memory is a copy of the parent's.
// An id remembered from before the fork would therefore be wrong, and the call beforehand gives
// any such cache a value.
TEST(Thread, ForkedChildReportsItsOwnId) {
  const os::ThreadId parentId = os::currentThreadId();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const os::ThreadId id = os::currentThreadId();
    const bool own = id == os::ThreadId(gettid()) && id != parentId;
    _exit(write(pipeEnds[1], &own, 1) == 1 ? 0 : 1);
  }
  // With the parent's write end closed, the read below ends at once if the child dies without
  // writing, instead of waiting for ever.
  close(pipeEnds[1]);
  bool own = false;
  EXPECT_EQ(read(pipeEnds[0], &own, 1), 1);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(own) << "the child kept its parent's thread id";
}

}  // namespace
