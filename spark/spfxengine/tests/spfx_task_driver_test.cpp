/*
 * Drives the task driver and the simple job processor with small tasks and checks which thread
 * runs them, in what order and with what memory. Tasks are added to phase 0 or 1 and wait there
 * until a run, which finishes phase 0 before phase 1 and leaves the queues empty. The driver is
 * one shared instance, so its fixture stops it after every test, before the allocator goes away.
 * The driver and the processor receive plain pointers, so each test keeps its tasks alive until
 * the run has returned.
 */
#include "spark/spfxengine/src/engine/task/task_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/os/thread.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "sprite_particles/allocator.h"
#include "spark/spfxengine/src/engine/task/simple_job_processor.h"
#include "spark/spfxengine/src/engine/task/task_pipeline.h"

namespace {

namespace sp = sprite_particles;
using SPFXEngine::TaskDriver;

// Nothing resets this counter, so a test has to compare it with a value it read earlier.
std::atomic<int> taskDriverTestHostAllocations{0};
void* taskDriverTestAllocate(size_t size, size_t alignment) {
  taskDriverTestHostAllocations.fetch_add(1);
  return spfxHostAllocate(size, alignment);
}

// A kit task that runs a function.
class TaskDriverTestTask final : public sp::Task {
public:
  TaskDriverTestTask(uint32_t key, std::function<void()> body) : key_(key), body_(std::move(body)) {}
  uint32_t sortKey() const override { return key_; }
  void run() override { body_(); }

private:
  uint32_t key_;
  std::function<void()> body_;
};

// The names the system shows for this process's threads that are the driver's workers.
std::multiset<std::string> taskDriverTestWorkerNames() {
  std::multiset<std::string> names;
  // Linux lists one entry per thread of the process here, named by its thread id.
  DIR* folder = opendir("/proc/self/task");
  if (folder == nullptr) return names;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::string name = platform::os::systemThreadName(platform::os::ThreadId(std::strtoul(entry->d_name, nullptr, 10)));
    // The search is pinned to position 0, so this accepts only names that begin with the prefix. A
    // multiset keeps duplicates, so two workers sharing a name would be noticed.
    if (name.rfind("spfx task #", 0) == 0) names.insert(name);
  }
  closedir(folder);
  return names;
}

class TaskDriverTest : public testing::Test {
protected:
  void SetUp() override {
    sp::MemoryRecord record;
    record.allocate = taskDriverTestAllocate;
    record.release = spfxHostRelease;
    ASSERT_TRUE(sp::setUpAllocator(record));
  }
  void TearDown() override {
    // The driver holds blocks of the kit's allocator while it runs, so it has to stop first.
    TaskDriver::instance().stop();
    sp::releaseAllocator();
  }
};

class TaskDriverWorkersTest : public TaskDriverTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(TaskDriverWorkersTest, EveryTaskRunsOnceAndPhaseOneNeverOverlapsPhaseZero) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(GetParam()));
  ASSERT_EQ(driver.workerCount(), GetParam());

  // More tasks than the queues reserve, many with equal keys.
  constexpr int kPhaseZero = 1500, kPhaseOne = 300;
  std::vector<std::atomic<int>> runs(kPhaseZero + kPhaseOne);
  std::atomic<int> phaseZeroDone{0}, phaseOneStarted{0}, overlaps{0};
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  // The generator is seeded with the worker count, so each case repeats the same keys. Only 8
  // different keys for 1800 tasks leave hundreds of equal ones.
  std::mt19937 random(GetParam());
  for (int i = 0; i < kPhaseZero + kPhaseOne; ++i) {
    bool first = i < kPhaseZero;
    tasks.push_back(std::make_unique<TaskDriverTestTask>(random() % 8, [&, i, first] {
      if (first) {
        if (phaseOneStarted.load() != 0) overlaps.fetch_add(1);
        runs[i].fetch_add(1);
        // Counted as the last step, so a phase 1 task that starts while even one phase 0 task is
        // unfinished sees at most 1499 and records an overlap. The check above it catches the same
        // overlap from the other side.
        phaseZeroDone.fetch_add(1);
      } else {
        phaseOneStarted.fetch_add(1);
        if (phaseZeroDone.load() != kPhaseZero) overlaps.fetch_add(1);
        runs[i].fetch_add(1);
      }
    }));
  }
  // Phase 1 is queued first: the phases, not the order of adding, decide.
  for (int i = kPhaseZero; i < kPhaseZero + kPhaseOne; ++i) driver.add(1, tasks[i].get());
  for (int i = 0; i < kPhaseZero; ++i) driver.add(0, tasks[i].get());
  driver.run();

  for (int i = 0; i < kPhaseZero + kPhaseOne; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
  EXPECT_EQ(overlaps.load(), 0);

  // The queues are empty afterwards: a second run runs nothing again.
  driver.run();
  EXPECT_EQ(runs[0].load(), 1);
}

TEST_P(TaskDriverWorkersTest, LargerKeysAreTakenFirst) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(GetParam()));
  // The thread that calls run works too, so it counts beside the workers.
  const int threads = int(GetParam()) + 1;
  // Task of rank r has the r-th largest key; they are added smallest first. Tasks are taken in rank
  // order, so when rank r starts, every lower rank has been taken, and all but those still running
  // on the other threads have finished.
  constexpr int kTasks = 200;
  std::vector<std::atomic<bool>> finished(kTasks);
  std::atomic<int> outOfOrder{0};
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  for (int rank = kTasks - 1; rank >= 0; --rank) {
    // Rank 0 gets key 1200 and rank 199 gets key 1001, so adding from rank 199 down puts the
    // smallest key in first.
    tasks.push_back(std::make_unique<TaskDriverTestTask>(uint32_t(1000 + kTasks - rank), [&, rank] {
      int finishedBefore = 0;
      for (int r = 0; r < rank; ++r) finishedBefore += finished[r].load() ? 1 : 0;
      // With 8 workers there are 9 threads, so when rank 50 starts at most 8 lower ranks can still
      // be running and at least 42 must be finished. For the first few ranks the bound is zero or
      // negative and always holds.
      if (finishedBefore < rank - (threads - 1)) outOfOrder.fetch_add(1);
      // The short spin keeps a task running long enough for other threads to take tasks beside it.
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
      while (std::chrono::steady_clock::now() < until) {
      }
      finished[rank].store(true);
    }));
    driver.add(0, tasks.back().get());
  }
  driver.run();
  EXPECT_EQ(outOfOrder.load(), 0);
}

TEST_P(TaskDriverWorkersTest, TheCallerWorksBesideEveryWorker) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(GetParam()));
  const int threads = int(GetParam()) + 1;
  // Each task waits until one task per thread runs at once, so every thread, the caller's too,
  // must hold one.
  std::mutex mutex;
  std::condition_variable arrived;
  int waiting = 0;
  bool timedOut = false;
  std::set<uint32_t> ran;
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  for (int i = 0; i < threads; ++i) {
    tasks.push_back(std::make_unique<TaskDriverTestTask>(7, [&] {
      std::unique_lock<std::mutex> lock(mutex);
      ran.insert(platform::os::currentThreadId());
      ++waiting;
      arrived.notify_all();
      // The wait lets go of the mutex, so the remaining tasks can get in and be counted. If a
      // thread never takes part, the time limit turns a hang into a failed check.
      if (!arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == threads; })) timedOut = true;
    }));
    driver.add(0, tasks.back().get());
  }
  driver.run();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(ran.size(), size_t(threads));
  EXPECT_EQ(ran.count(platform::os::currentThreadId()), 1u);
}

// With the caller these make 2, 3 and 9 threads.
INSTANTIATE_TEST_SUITE_P(Workers, TaskDriverWorkersTest, testing::Values(1u, 2u, 8u));

TEST_F(TaskDriverTest, WorkersAreNamedAndStopJoinsThemWhileTheyWait) {
  EXPECT_TRUE(taskDriverTestWorkerNames().empty());
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(3));
  EXPECT_TRUE(driver.start(5));  // running already: unchanged
  EXPECT_EQ(driver.workerCount(), 3u);
  EXPECT_EQ(taskDriverTestWorkerNames(), (std::multiset<std::string>{"spfx task #1", "spfx task #2", "spfx task #3"}));
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "TaskPipeline"), 3 * sizeof(SPFXEngine::TaskPipeline));
  EXPECT_GT(sp::allocatorBytesByType("SPFXEngine", "TaskDriver"), 0u);
  EXPECT_GE(sp::allocatorBytesByType("SPFXEngine", "STL"), 2 * 1024 * 16u);

  driver.stop();  // every worker is waiting for work
  EXPECT_FALSE(driver.started());
  EXPECT_TRUE(taskDriverTestWorkerNames().empty());
  // Stopping also gives back the driver's own memory, not just its threads.
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);

  // A driver started again works.
  ASSERT_TRUE(driver.start(2));
  int ran = 0;
  TaskDriverTestTask task(1, [&] { ++ran; });
  driver.add(1, &task);
  driver.run();
  EXPECT_EQ(ran, 1);
}

TEST_F(TaskDriverTest, AnEmptyPhaseWakesNoWorkerAndAFullOneWakesEach) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(4));
  driver.run();
  // Counts the times workers were woken to empty a queue; with both phases empty there are none.
  EXPECT_EQ(driver.workerDrains(), 0u);
  int ran = 0;
  TaskDriverTestTask task(1, [&] { ++ran; });
  driver.add(0, &task);
  driver.run();
  EXPECT_EQ(ran, 1);
  // One task is enough to wake all four workers, though only one thread can run it. Phase 1 is
  // empty and adds nothing, so the count is 4 and not 8.
  EXPECT_EQ(driver.workerDrains(), 4u);
}

TEST_F(TaskDriverTest, FramesAllocateNothingOnceStarted) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(2));
  std::atomic<int> ran{0};
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  for (int i = 0; i < 1000; ++i) tasks.push_back(std::make_unique<TaskDriverTestTask>(uint32_t(i), [&] { ++ran; }));
  // Read after start, so what the driver reserves for its queues is not counted. The test's own
  // tasks come from the process heap and never reach this counter.
  const int allocationsBefore = taskDriverTestHostAllocations.load();
  for (int frame = 0; frame < 10; ++frame) {
    // Even tasks go to phase 0 and odd ones to phase 1, 500 each per frame. The same 1000 tasks
    // are added again in each of the 10 frames, which gives 10000 runs.
    for (int i = 0; i < 1000; ++i) driver.add(i % 2, tasks[i].get());
    driver.run();
  }
  EXPECT_EQ(ran.load(), 10000);
  EXPECT_EQ(taskDriverTestHostAllocations.load(), allocationsBefore);
}

TEST_F(TaskDriverTest, RunOnCallerKeepsTheOrderOfAddingOnTheCallingThread) {
  TaskDriver& driver = TaskDriver::instance();
  ASSERT_TRUE(driver.start(2));
  std::vector<int> order;
  std::set<uint32_t> threads;
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  for (int i = 0; i < 6; ++i) {
    tasks.push_back(std::make_unique<TaskDriverTestTask>(uint32_t(i), [&, i] {
      // The vector has no lock; this is sound only because runOnCaller keeps all tasks on one
      // thread.
      order.push_back(i);
      threads.insert(platform::os::currentThreadId());
    }));
  }
  driver.add(1, tasks[0].get());
  driver.add(0, tasks[1].get());
  driver.add(1, tasks[2].get());
  driver.add(0, tasks[3].get());
  driver.add(0, tasks[5].get());
  driver.add(0, tasks[4].get());
  driver.runOnCaller();
  // Phase 0 was given 1, 3, 5, 4 and phase 1 was given 0, 2. Sorting by key would have produced 5,
  // 4, 3, 1 and then 2, 0, so the result shows that keys are ignored here.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 4, 0, 2}));
  EXPECT_EQ(threads, (std::set<uint32_t>{platform::os::currentThreadId()}));
  EXPECT_EQ(driver.workerDrains(), 0u);
}

TEST_F(TaskDriverTest, TasksBeforeStartOrForAnotherPhaseAreRefused) {
  TaskDriver& driver = TaskDriver::instance();
  int ran = 0;
  TaskDriverTestTask task(1, [&] { ++ran; });
  testing::internal::CaptureStderr();
  // A task refused before the start is dropped, not kept for later: the run further down must
  // leave the count at 0.
  driver.add(0, &task);
  ASSERT_TRUE(driver.start(1));
  driver.add(2, &task);
  driver.add(-1, &task);
  std::string errors = testing::internal::GetCapturedStderr();
  driver.run();
  EXPECT_EQ(ran, 0);
  EXPECT_NE(errors.find("phase 0 refused (not started)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("phase 2 refused (no such phase)"), std::string::npos) << errors;
}

TEST(TaskDriverWorkerCount, OneWorkerPerProcessorBeyondTheFirstAndAtLeastOne) {
  // One processor is left to the calling thread, so 8 processors give 7 workers. 0 and 1 both give
  // 1, which also keeps 0 - 1 from wrapping around in unsigned arithmetic.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {64, 63}};
  for (auto [processors, workers] : cases) EXPECT_EQ(TaskDriver::workerCountFor(processors), workers) << processors;
  EXPECT_EQ(TaskDriver::defaultWorkerCount(), TaskDriver::workerCountFor(uint32_t(platform::os::allowedProcessors().size())));
}

TEST_F(TaskDriverTest, TheSimpleProcessorRunsBothPhasesInOrderOnTheCaller) {
  auto* processor = new (SPFX_TAG("SimpleJobProcessor")) SPFXEngine::SimpleJobProcessor();
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "SimpleJobProcessor"), sizeof(SPFXEngine::SimpleJobProcessor));
  // The processor reserves room for 100 task pointers in each of its two queues when it is built,
  // 1600 bytes with 8-byte pointers.
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "STL"), 2 * 100 * sizeof(void*));
  std::vector<int> order;
  std::set<uint32_t> threads;
  std::vector<std::unique_ptr<TaskDriverTestTask>> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back(std::make_unique<TaskDriverTestTask>(uint32_t(i), [&, i] {
      order.push_back(i);
      threads.insert(platform::os::currentThreadId());
    }));
  }
  sp::JobProcessor* jobs = processor;
  // Both ways of running go through the same checks, called through the base interface as the kit
  // would call them.
  for (void (sp::JobProcessor::*runAll)() : {&sp::JobProcessor::run, &sp::JobProcessor::runOnCaller}) {
    order.clear();
    jobs->add(1, tasks[0].get());
    jobs->add(0, tasks[1].get());
    jobs->add(0, tasks[3].get());
    jobs->add(1, tasks[2].get());
    (jobs->*runAll)();
    // Phase 0 comes first although phase 1 was filled before it, and task 1 runs ahead of task 3
    // despite its smaller key.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
    (jobs->*runAll)();  // the queues were emptied
    EXPECT_EQ(order.size(), 4u);
  }
  EXPECT_EQ(threads, (std::set<uint32_t>{platform::os::currentThreadId()}));
  delete processor;
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
}

}  // namespace
