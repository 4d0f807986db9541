#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/thread.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/thread.h"

namespace {

// A gate that jobs wait on until the test opens it.
class Gate {
public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Appends under a lock: with several workers jobs may finish in any order.
struct Record {
  std::mutex mutex;
  std::vector<int> order;
  void add(int value) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(value);
  }
};

std::vector<int> upTo(int n) {
  std::vector<int> values;
  for (int i = 0; i < n; ++i) values.push_back(i);
  return values;
}

// Installs an assertion hook for one test and removes it afterwards.
class HookedAssertions {
public:
  HookedAssertions() {
    zuSetAssertionHook([this](const char* expression, const char*, int) {
      std::lock_guard<std::mutex> lock(mutex_);
      expressions_.push_back(expression);
    });
  }
  ~HookedAssertions() { zuSetAssertionHook({}); }
  std::vector<std::string> expressions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return expressions_;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> expressions_;
};

}  // namespace

TEST(JobManager, OneWorkerRunsJobsStrictlyInQueueOrder) {
  zuJobManager manager;
  manager.initialize("ordered", 4, 1);
  Record record;
  for (int i = 0; i < 200; ++i) {
    manager.enqueue([&record](void* data) { record.add(int(reinterpret_cast<intptr_t>(data))); },
                    reinterpret_cast<void*>(intptr_t(i)));
  }
  manager.join();
  EXPECT_EQ(upTo(200), record.order);
}

struct GrowthCase {
  int capacity;
  std::vector<int> capacityAfterEachJob;
};

class JobManagerGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(JobManagerGrowth, RingGrowsByHalfWhenFullAndKeepsOrder) {
  const GrowthCase& c = GetParam();
  // No workers: the owner drains the queue, so nothing runs before the test asks.
  zuJobManager manager;
  manager.initialize("growth", c.capacity, 0);
  Record record;
  for (size_t i = 0; i < c.capacityAfterEachJob.size(); ++i) {
    manager.enqueue([&record](void* data) { record.add(int(reinterpret_cast<intptr_t>(data))); },
                    reinterpret_cast<void*>(intptr_t(i)));
    EXPECT_EQ(c.capacityAfterEachJob[i], manager.capacity()) << "after job " << i;
  }
  EXPECT_FALSE(manager.runPending());
  EXPECT_EQ(upTo(int(c.capacityAfterEachJob.size())), record.order);
  EXPECT_FALSE(manager.runOne());
}

INSTANTIATE_TEST_SUITE_P(Cases, JobManagerGrowth,
                         ::testing::Values(GrowthCase{2, {2, 2, 3, 5}}, GrowthCase{1, {1, 2, 3, 5, 5, 8}},
                                           GrowthCase{4, {4, 4, 4, 4, 6}}));

TEST(JobManager, GrowsWhileJobsWrapAroundTheRing) {
  zuJobManager manager;
  manager.initialize("wrap", 3, 0);
  Record record;
  auto job = [&record](void* data) { record.add(int(reinterpret_cast<intptr_t>(data))); };
  manager.enqueue(job, reinterpret_cast<void*>(intptr_t(0)));
  manager.enqueue(job, reinterpret_cast<void*>(intptr_t(1)));
  ASSERT_TRUE(manager.runOne());
  ASSERT_TRUE(manager.runOne());
  // The next jobs lie in slots 2, 0, 1, then growth moves them.
  for (int i = 2; i < 7; ++i) manager.enqueue(job, reinterpret_cast<void*>(intptr_t(i)));
  EXPECT_EQ(5, manager.capacity());
  manager.runPending();
  EXPECT_EQ(upTo(7), record.order);
}

TEST(JobManager, RunPendingRunsOnlyWhatWasQueuedAtTheCall) {
  zuJobManager manager;
  manager.initialize("pending", 4, 0);
  int runs = 0;
  zuJobFunction requeue = [&](void*) {
    ++runs;
    if (runs < 3) manager.enqueue(requeue, nullptr);
  };
  manager.enqueue(requeue, nullptr);
  EXPECT_TRUE(manager.runPending());  // the job queued another one
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(manager.runPending());
  EXPECT_FALSE(manager.runPending());
  EXPECT_EQ(3, runs);
}

TEST(JobManager, InvokeAndWaitFromAnotherThreadReturnsAfterTheJobRan) {
  zuJobManager manager;
  manager.initialize("invoke", 8, 2);
  std::atomic<int> value{0};
  for (int i = 1; i <= 50; ++i) {
    manager.invokeAndWait([&value](void* data) { value = int(reinterpret_cast<intptr_t>(data)); },
                          reinterpret_cast<void*>(intptr_t(i)));
    ASSERT_EQ(i, value.load());
  }
}

TEST(JobManager, InvokeAndWaitFromInsideAJobOfAOneWorkerManagerCompletes) {
  zuJobManager manager;
  manager.initialize("nested", 4, 1);
  std::atomic<bool> innerRan{false};
  std::atomic<bool> innerBeforeOuterReturned{false};
  manager.invokeAndWait(
      [&](void*) {
        manager.invokeAndWait([&](void*) { innerRan = true; }, nullptr);
        innerBeforeOuterReturned = innerRan.load();
      },
      nullptr);
  EXPECT_TRUE(innerRan);
  EXPECT_TRUE(innerBeforeOuterReturned);
}

TEST(JobManager, OwnerOfAWorkerlessManagerRunsInvokeAndWaitItself) {
  zuJobManager manager;
  manager.initialize("owner", 2, 0);
  EXPECT_TRUE(manager.isWorkerThread());
  std::thread::id ranOn;
  manager.invokeAndWait([&](void*) { ranOn = std::this_thread::get_id(); }, nullptr);
  EXPECT_EQ(std::this_thread::get_id(), ranOn);
}

// The owner of a manager without workers waits between its drains until a job is queued or a wake
// comes (also one made before the wait), else until the deadline. The long deadlines only keep a
// failure from hanging the run.
TEST(JobManager, TheOwnersWaitEndsWithAQueuedJobOrAWakeElseAtItsDeadline) {
  using std::chrono::steady_clock;
  zuJobManager manager;
  manager.initialize("owner", 2, 0);
  EXPECT_FALSE(manager.waitForWork(steady_clock::now() + std::chrono::milliseconds(1)));
  manager.wake();
  EXPECT_TRUE(manager.waitForWork(steady_clock::now() + std::chrono::seconds(60)));
  EXPECT_FALSE(manager.waitForWork(steady_clock::now()));  // the wake was used up
  bool ran = false;
  std::thread poster([&] { manager.enqueue([&ran](void*) { ran = true; }, nullptr); });
  EXPECT_TRUE(manager.waitForWork(steady_clock::now() + std::chrono::seconds(60)));
  poster.join();
  manager.runPending();
  EXPECT_TRUE(ran);
  std::thread waker([&] { manager.wake(); });
  EXPECT_TRUE(manager.waitForWork(steady_clock::now() + std::chrono::seconds(60)));
  waker.join();
}

TEST(JobManager, InvokeAndWaitOnAStoppedManagerReturnsWithoutRunning) {
  zuJobManager manager;
  manager.initialize("stopped", 4, 1);
  manager.stop();
  bool ran = false;
  manager.invokeAndWait([&](void*) { ran = true; }, nullptr);  // must not block
  EXPECT_FALSE(ran);
}

TEST(JobManager, InvokeAndWaitReturnsWhenStopDiscardsTheJob) {
  zuJobManager manager;
  manager.initialize("discard", 4, 1);
  Gate gate;
  std::atomic<bool> blockerStarted{false};
  manager.enqueue(
      [&](void*) {
        blockerStarted = true;
        gate.pass();
      },
      nullptr);
  while (!blockerStarted) zuThread::yield();
  bool ran = false;
  std::thread waiter([&] { manager.invokeAndWait([&](void*) { ran = true; }, nullptr); });
  std::thread stopper([&] { manager.stop(); });
  while (manager.isRunning()) zuThread::yield();
  gate.open();
  stopper.join();
  waiter.join();  // returns: the queued job was discarded
  EXPECT_FALSE(ran);
}

TEST(JobManager, JoinWaitsForJobsThatQueueFurtherJobs) {
  zuJobManager manager;
  manager.initialize("chain", 4, 3);
  std::atomic<int> done{0};
  zuJobFunction chain = [&](void* data) {
    const intptr_t left = reinterpret_cast<intptr_t>(data);
    zuThread::sleepMicroseconds(200);
    if (left > 0) manager.enqueue(chain, reinterpret_cast<void*>(left - 1));
    ++done;
  };
  manager.enqueue(chain, reinterpret_cast<void*>(intptr_t(20)));
  manager.join();
  EXPECT_EQ(21, done.load());
}

TEST(JobManager, StopDiscardsQueuedJobsAfterTheRunningOneCompletes) {
  zuJobManager manager;
  manager.initialize("stop", 4, 1);
  Gate gate;
  std::atomic<bool> firstStarted{false};
  std::atomic<bool> firstFinished{false};
  std::atomic<int> laterRuns{0};
  manager.enqueue(
      [&](void*) {
        firstStarted = true;
        gate.pass();
        firstFinished = true;
      },
      nullptr);
  for (int i = 0; i < 10; ++i) manager.enqueue([&](void*) { ++laterRuns; }, nullptr);
  while (!firstStarted) zuThread::yield();
  std::thread stopper([&] { manager.stop(); });
  while (manager.isRunning()) zuThread::yield();
  gate.open();
  stopper.join();
  EXPECT_TRUE(firstFinished);
  EXPECT_EQ(0, laterRuns.load());
  EXPECT_EQ(0, manager.workerCount());
  // Stopped for good: later jobs are dropped and a second stop does nothing.
  manager.enqueue([&](void*) { ++laterRuns; }, nullptr);
  EXPECT_FALSE(manager.runOne());
  manager.stop();
  EXPECT_EQ(0, laterRuns.load());
}

TEST(JobManager, WorkersAreNamedAfterTheirManagerAndIndex) {
  zuJobManager manager;
  manager.initialize("named", 4, 1);
  std::string contextName, systemName;
  uint16_t number = 0;
  manager.invokeAndWait(
      [&](void*) {
        zuThreadContext* context = zuThread::current();
        ASSERT_NE(nullptr, context);
        contextName = context->name;
        number = context->threadNumber;
        systemName = platform::os::systemThreadName(context->threadId);
      },
      nullptr);
  const std::string expected = "named [0] <zuJobManager> #" + std::to_string(number);
  EXPECT_EQ(expected, contextName);
  EXPECT_EQ(expected.substr(0, 15), systemName);
}

TEST(JobManager, NegativeWorkerCountMeansOnePerHardwareThread) {
  zuJobManager manager;
  manager.initialize("all cores", 8, -1);
  EXPECT_EQ(zuThread::hardwareConcurrency(), manager.workerCount());
  EXPECT_FALSE(manager.isWorkerThread());
}

struct AffinityCase {
  bool askForAll;  // worker count -1: one per processor the process may use
  int extra;       // else that many workers and `extra` more
  bool pinned;
};

class JobManagerAffinity : public ::testing::TestWithParam<AffinityCase> {};

namespace {

// The processors this process may run on, in ascending order.
std::vector<int> processProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(0, sched_getaffinity(getpid(), sizeof set, &set));
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  return processors;
}

}  // namespace

// A pool of one worker per processor the process may use pins worker i to the i-th of them; any other
// size leaves the workers on the processors their creator may use. Read back from the system for
// every worker. The processors allowed may be fewer than the machine's (a CPU limit): see below.
TEST_P(JobManagerAffinity, WorkersArePinnedOnlyInAFullPool) {
  const std::vector<int> processors = processProcessors();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  for (int cpu : processors) CPU_SET(cpu, &allowed);
  zuJobManager manager;
  const AffinityCase& c = GetParam();
  manager.initialize("pinned", 64, c.askForAll ? -1 : int(processors.size()) + c.extra);
  const int workers = manager.workerCount();
  EXPECT_EQ(int(processors.size()) + c.extra, workers);
  // Every job waits until all have started, so each worker runs exactly one.
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0;
  std::vector<std::pair<std::string, cpu_set_t>> seen;
  for (int i = 0; i < workers; ++i) {
    manager.enqueue(
        [&](void*) {
          cpu_set_t mine;
          CPU_ZERO(&mine);
          pthread_getaffinity_np(pthread_self(), sizeof mine, &mine);
          std::unique_lock<std::mutex> lock(mutex);
          seen.emplace_back(zuThread::current()->name, mine);
          ++started;
          cv.notify_all();
          cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == workers; });
        },
        nullptr);
  }
  manager.join();
  ASSERT_EQ(size_t(workers), seen.size());
  std::vector<bool> indexSeen(size_t(workers), false);
  for (const auto& [name, mine] : seen) {
    int index = -1;
    ASSERT_EQ(1, std::sscanf(name.c_str(), "pinned [%d]", &index)) << name;
    ASSERT_TRUE(0 <= index && index < workers) << name;
    indexSeen[size_t(index)] = true;
    cpu_set_t expected = allowed;
    if (c.pinned && processors[size_t(index)] < 32) {
      CPU_ZERO(&expected);
      CPU_SET(processors[size_t(index)], &expected);
    }
    EXPECT_TRUE(CPU_EQUAL(&expected, &mine)) << name << ": " << CPU_COUNT(&mine) << " processors";
  }
  EXPECT_EQ(std::vector<bool>(size_t(workers), true), indexSeen);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobManagerAffinity,
                         ::testing::Values(AffinityCase{true, 0, true}, AffinityCase{false, 0, true},
                                           AffinityCase{false, 1, false}));

// Under a CPU limit (a container's, taskset's) the pool is sized and pinned from the processors the
// process may use, not the machine's. The rows above run again in a child process started on all
// the allowed processors but the first, so worker 0 belongs on a processor other than 0.
TEST(JobManagerCpuLimit, TheAffinityRowsHoldInAProcessLimitedToFewerProcessors) {
  const std::vector<int> processors = processProcessors();
  if (processors.size() < 2) GTEST_SKIP() << "one processor allowed: the rows above already run limited";
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  for (size_t i = 1; i < processors.size(); ++i) CPU_SET(processors[i], &narrowed);
  const std::string report = ::testing::TempDir() + "jobmanager_cpu_limit_" + std::to_string(getpid()) + ".json";
  const std::string output = "--gtest_output=json:" + report;
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The only thread of the child: its affinity becomes the process's, and exec keeps it.
    if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) _exit(90);
    execl("/proc/self/exe", "tov_tests", "--gtest_filter=Cases/JobManagerAffinity.*", output.c_str(), nullptr);
    _exit(91);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
  // The rows ran there (a filter that matched nothing would pass as well).
  std::ifstream in(report);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(report.c_str());
  EXPECT_NE(json.find("\"tests\": 3,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"failures\": 0,"), std::string::npos) << json;
}

TEST(JobManager, JoinFromAWorkerIsAnAssertionFailureAndReturns) {
  HookedAssertions hook;
  zuJobManager manager;
  manager.initialize("join", 4, 1);
  manager.invokeAndWait([&](void*) { manager.join(); }, nullptr);
  ASSERT_EQ(1u, hook.expressions().size());
  EXPECT_EQ("!\"<zuJobManager> ワーカースレッドからjoinは呼べない\"", hook.expressions()[0]);
}

TEST(JobManager, YieldCurrentRunsAnotherJobOfTheSameManager) {
  zuJobManager manager;
  manager.initialize("yield", 4, 0);
  Record record;
  manager.enqueue(
      [&](void*) {
        record.add(1);
        zuJobManager::yieldCurrent();
        record.add(3);
      },
      nullptr);
  manager.enqueue([&](void*) { record.add(2); }, nullptr);
  EXPECT_TRUE(manager.runOne());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), record.order);
}

// The global job manager exists for the length of one test.
class JobGroupTest : public ::testing::Test {
protected:
  void SetUp() override { global_.createGlobal(16); }
  void TearDown() override { global_.destroyGlobal(); }
  zuJobManager global_;
};

TEST_F(JobGroupTest, WaitReturnsWhenEveryPostedJobFinished) {
  zuJobGroup group;
  std::atomic<int> done{0};
  for (int i = 0; i < 100; ++i) {
    group.post(
        [&](void*) {
          ++done;
          group.finishOne();
        },
        nullptr);
  }
  group.wait();
  EXPECT_EQ(100, done.load());
  EXPECT_STREQ("global job", zuJobManager::global()->name());
}

// With nothing posted there is nothing to wait for: the wait returns, from this thread and from another
// one; with a job running it waits for that job and returns once it has finished.
TEST_F(JobGroupTest, WaitWithNothingPostedReturnsAtOnce) {
  zuJobGroup group;
  group.wait();
  auto other = std::async(std::launch::async, [&] { group.wait(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::atomic<bool> release{false}, finished{false};
  group.post(
      [&](void*) {
        while (!release.load()) std::this_thread::yield();
        finished.store(true);
        group.finishOne();
      },
      nullptr);
  auto waiting = std::async(std::launch::async, [&] { group.wait(); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.store(true);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(finished.load());
}

TEST_F(JobGroupTest, JobsDroppedByAStoppedManagerAreNotCounted) {
  global_.stop();
  zuJobGroup group;
  bool ran = false;
  group.post(
      [&](void*) {
        ran = true;
        group.finishOne();
      },
      nullptr);
  group.wait();  // must not block on the dropped job
  EXPECT_FALSE(ran);
}

// A group given its own manager posts to that manager's workers, whatever the global one has.
TEST_F(JobGroupTest, AGroupOverItsOwnManagerRunsOnThatManagersWorkers) {
  zuJobManager two;
  two.initialize("two", 16, 2);
  zuJobGroup group(&two);
  std::atomic<int> onTwo{0}, onGlobal{0};
  std::mutex threadsMutex;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 64; ++i) {
    group.post(
        [&](void*) {
          onTwo += two.isWorkerThread() ? 1 : 0;
          onGlobal += global_.isWorkerThread() ? 1 : 0;
          {
            std::lock_guard<std::mutex> hold(threadsMutex);
            threads.insert(std::this_thread::get_id());
          }
          group.finishOne();
        },
        nullptr);
  }
  group.wait();
  EXPECT_EQ(onTwo.load(), 64);
  EXPECT_EQ(onGlobal.load(), 0);
  EXPECT_LE(threads.size(), 2u);
}

TEST(JobGroup, WithoutAGlobalManagerJobsRunInline) {
  ASSERT_EQ(nullptr, zuJobManager::global());
  zuJobGroup group;
  std::thread::id ranOn;
  group.post(
      [&](void*) {
        ranOn = std::this_thread::get_id();
        group.finishOne();
      },
      nullptr);
  group.wait();
  EXPECT_EQ(std::this_thread::get_id(), ranOn);
}

TEST(JobManager, SecondGlobalManagerIsRefused) {
  HookedAssertions hook;
  zuJobManager first, second;
  first.createGlobal(4);
  second.createGlobal(4);
  EXPECT_EQ(&first, zuJobManager::global());
  second.destroyGlobal();
  EXPECT_EQ(&first, zuJobManager::global());
  first.destroyGlobal();
  EXPECT_EQ(nullptr, zuJobManager::global());
  EXPECT_EQ((std::vector<std::string>{"nullptr == instance_s", "this == instance_s"}), hook.expressions());
}
