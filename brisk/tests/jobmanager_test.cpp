#include "fw/thread/JobManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace brisk::fw::thread {

// Reaches the pool's id counter and table, which the pool keeps to itself.
struct JobManagerTestAccess {
  static void setIdCounter(JobManager& pool, uint64_t value) { pool.idCounter_ = value; }
  static size_t tableSize(JobManager& pool) {
    std::lock_guard<std::mutex> lock(pool.tableMutex_);
    return pool.table_.size();
  }
};

namespace {

using EndInfo = JobManager::JobEndInfo;

// A gate that bodies wait at until the test opens it.
class Gate {
public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Waits until `count` bodies wait at the gate.
  bool awaitWaiting(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ >= count; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

void updateUntil(JobManager& pool, const std::function<bool()>& done) {
  for (int i = 0; i < 4000 && !done(); ++i) {
    pool.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(JobManager, IdsStartAtOneAndSkipZeroAfterTheLargest) {
  JobManager pool("ids");
  EXPECT_EQ(pool.post([](const JobManager::JobStartInfo&) {}), 1u);
  EXPECT_EQ(pool.post([](const JobManager::JobStartInfo&) {}), 2u);
  JobManagerTestAccess::setIdCounter(pool, std::numeric_limits<uint64_t>::max() - 1);
  EXPECT_EQ(pool.post([](const JobManager::JobStartInfo&) {}), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(pool.post([](const JobManager::JobStartInfo&) {}), 1u);
  EXPECT_TRUE(pool.isBusy());  // no workers: nothing runs
  EXPECT_FALSE(pool.stop());
}

TEST(JobManager, AFinishedJobIsDeliveredAtTheNextUpdateAndForgottenAfter) {
  JobManager pool("deliver");
  pool.start(1);
  std::atomic<bool> ran{false};
  std::vector<EndInfo> ends;
  std::thread::id bodyThread;
  const uint64_t id = pool.post(
      [&](const JobManager::JobStartInfo& info) {
        EXPECT_EQ(info.manager, &pool);
        EXPECT_GE(info.waitedNanoseconds, 0);
        bodyThread = std::this_thread::get_id();
        ran = true;
      },
      [&](const EndInfo& info) { ends.push_back(info); });
  EXPECT_TRUE(pool.isBusy());
  updateUntil(pool, [&] { return !ends.empty(); });
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ran);
  EXPECT_NE(bodyThread, std::this_thread::get_id());
  EXPECT_EQ(ends[0].jobId, id);
  EXPECT_EQ(ends[0].status, 3);
  EXPECT_EQ(ends[0].detail, 2);
  EXPECT_GE(ends[0].ranNanoseconds, 0);
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(JobManagerTestAccess::tableSize(pool), 1u);  // delivered, erased at the next update
  pool.update();
  EXPECT_EQ(JobManagerTestAccess::tableSize(pool), 0u);
  EXPECT_TRUE(pool.stop());
}

TEST(JobManager, StopAllLetsARunningBodyFinishAndNeverRunsQueuedOnes) {
  JobManager pool("stop_all");
  pool.start(1);
  Gate gate;
  std::atomic<int> bodies{0};
  std::vector<std::pair<uint64_t, int32_t>> stopped;
  auto onStopped = [&](const EndInfo& info) {
    EXPECT_EQ(info.status, 7);
    stopped.emplace_back(info.jobId, info.detail);
  };
  const uint64_t running = pool.post(
      [&](const JobManager::JobStartInfo&) {
        ++bodies;
        gate.pass();
      },
      {}, {}, onStopped);
  ASSERT_TRUE(gate.awaitWaiting(1));
  const uint64_t queued1 = pool.post([&](const JobManager::JobStartInfo&) { ++bodies; }, {}, {}, onStopped);
  const uint64_t queued2 = pool.post([&](const JobManager::JobStartInfo&) { ++bodies; }, {}, {}, onStopped);
  pool.stopAll();
  gate.open();
  updateUntil(pool, [&] { return !pool.isBusy(); });
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(bodies, 1);
  ASSERT_EQ(stopped.size(), 3u);
  for (const auto& [id, detail] : stopped) EXPECT_EQ(detail, id == running ? 2 : 1) << id;
  EXPECT_NE(queued1, queued2);
  EXPECT_TRUE(pool.stop());
}

TEST(JobManager, FourWorkersRunFourBodiesAtOnce) {
  JobManager pool("four");
  pool.start(4);
  EXPECT_EQ(pool.workerCount(), 4);
  Gate gate;
  int finished = 0;
  for (int i = 0; i < 5; ++i)
    pool.post([&](const JobManager::JobStartInfo&) { gate.pass(); }, [&](const EndInfo&) { ++finished; });
  EXPECT_TRUE(gate.awaitWaiting(4));  // four wait together; the fifth waits for a worker
  gate.open();
  pool.waitAll();
  EXPECT_EQ(finished, 5);
  EXPECT_FALSE(pool.isBusy());
}

TEST(JobManager, StopDiscardsWhatNoWorkerTookAndJoinsTheWorkers) {
  Gate gate;
  int stoppedCallbacks = 0;
  {
    JobManager pool("discard");
    pool.start(1);
    pool.post([&](const JobManager::JobStartInfo&) { gate.pass(); }, {}, {},
              [&](const EndInfo& info) {
                EXPECT_EQ(info.detail, 2);
                ++stoppedCallbacks;
              });
    ASSERT_TRUE(gate.awaitWaiting(1));
    // Queued behind the running body: dropped by stop without a callback.
    pool.post([](const JobManager::JobStartInfo&) { FAIL() << "a dropped job ran"; }, {}, {},
              [&](const EndInfo&) { ++stoppedCallbacks; });
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate.open();
    });
    EXPECT_TRUE(pool.stop());  // waits for the running body
    opener.join();
    EXPECT_FALSE(pool.isBusy());
    EXPECT_EQ(stoppedCallbacks, 1);
    pool.post([](const JobManager::JobStartInfo&) { FAIL() << "ran after stop"; });
    EXPECT_TRUE(pool.isBusy());  // queued, but nobody runs it
  }
}

}  // namespace
}  // namespace brisk::fw::thread
