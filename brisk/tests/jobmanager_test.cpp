#include "brisk/src/fw/thread/JobManager.h"
#include "brisk/src/fw/thread/HandoffList.h"
#include "brisk/src/fw/thread/RecordPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

namespace brisk::fw::thread {

// Reaches the pool's id counter, table and queues, which the pool keeps to itself.
struct JobManagerTestAccess {
  static void setIdCounter(JobManager& pool, uint64_t value) { pool.idCounter_ = value; }
  static size_t tableSize(JobManager& pool) {
    std::lock_guard<std::mutex> lock(pool.tableMutex_);
    return pool.table_.size();
  }
  static int32_t status(JobManager& pool, uint64_t id) {
    std::lock_guard<std::mutex> lock(pool.tableMutex_);
    const JobStatusTable::Slot* entry = pool.table_.find(id);
    return entry ? entry->current() : 0;
  }
  static void setStatus(JobManager& pool, uint64_t id, int32_t status) {
    std::lock_guard<std::mutex> lock(pool.tableMutex_);
    pool.table_.assign(id, status);
  }
  enum Which { kFinished, kCanceled, kStopped };
  static size_t waiting(JobManager& pool, Which which) {
    const JobManager::JobList& list = which == kFinished ? pool.finished_ : which == kCanceled ? pool.canceled_ : pool.stopped_;
    size_t count = 0;
    list.forEachWaiting([&](const JobManager::Job&) { ++count; });
    return count;
  }
  // Returns once `count` jobs wait in that queue for delivery (the workers put them there last).
  static void awaitWaiting(JobManager& pool, Which which, size_t count) {
    while (waiting(pool, which) < count) std::this_thread::yield();
  }
  static void awaitStatus(JobManager& pool, uint64_t id, int32_t wanted) {
    while (status(pool, id) != wanted) std::this_thread::yield();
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
  std::latch ran(1);
  std::vector<EndInfo> ends;
  std::thread::id bodyThread;
  const uint64_t id = pool.post(
      [&](const JobManager::JobStartInfo& info) {
        EXPECT_EQ(info.manager, &pool);
        EXPECT_GE(info.waitedNanoseconds, 0);
        bodyThread = std::this_thread::get_id();
        ran.count_down();
      },
      [&](const EndInfo& info) { ends.push_back(info); });
  EXPECT_TRUE(pool.isBusy());
  ran.wait();
  JobManagerTestAccess::awaitWaiting(pool, JobManagerTestAccess::kFinished, 1);
  EXPECT_TRUE(pool.isBusy());  // ended, not yet delivered
  EXPECT_EQ(JobManagerTestAccess::status(pool, id), JobManager::kFinished);
  pool.update();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_NE(bodyThread, std::this_thread::get_id());
  EXPECT_EQ(ends[0].manager, &pool);
  EXPECT_EQ(ends[0].jobId, id);
  EXPECT_EQ(ends[0].status, 3);
  EXPECT_EQ(ends[0].detail, 2);
  EXPECT_GE(ends[0].waitedNanoseconds, 0);
  EXPECT_GE(ends[0].ranNanoseconds, 0);
  EXPECT_GE(ends[0].deliveryDelayNanoseconds, 0);
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(JobManagerTestAccess::status(pool, id), JobManager::kFinishedDelivered);
  pool.update();  // delivered entries leave the table at the update after
  EXPECT_EQ(JobManagerTestAccess::tableSize(pool), 0u);
  EXPECT_TRUE(pool.stop());
}

TEST(JobManager, StopAllLetsARunningBodyFinishAndNeverRunsQueuedOnes) {
  JobManager pool("stop_all");
  pool.start(1);
  Gate gate;
  std::atomic<int> bodies{0};
  std::vector<EndInfo> stopped;
  auto onStopped = [&](const EndInfo& info) { stopped.push_back(info); };
  const uint64_t running = pool.post(
      [&](const JobManager::JobStartInfo&) {
        ++bodies;
        gate.pass();
      },
      {}, {}, onStopped);
  ASSERT_TRUE(gate.awaitWaiting(1));
  pool.post([&](const JobManager::JobStartInfo&) { ++bodies; }, {}, {}, onStopped);
  pool.post([&](const JobManager::JobStartInfo&) { ++bodies; }, {}, {}, onStopped);
  pool.stopAll();
  gate.open();
  JobManagerTestAccess::awaitWaiting(pool, JobManagerTestAccess::kStopped, 3);
  EXPECT_TRUE(pool.isBusy());
  pool.update();
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(bodies, 1);
  ASSERT_EQ(stopped.size(), 3u);
  for (const EndInfo& info : stopped) {
    SCOPED_TRACE(info.jobId);
    EXPECT_EQ(info.status, 7);
    EXPECT_EQ(info.detail, info.jobId == running ? 2 : 1);
    // A job that never ran was never started nor ended: no waiting or run time is told.
    if (info.jobId != running) {
      EXPECT_EQ(info.waitedNanoseconds, 0);
      EXPECT_EQ(info.ranNanoseconds, 0);
    }
  }
  EXPECT_TRUE(pool.stop());
}

// No call of the pool asks for a cancel, but a job whose entry says so is delivered as canceled
// without running.
TEST(JobManager, ACancelRequestIsDeliveredThroughOnCanceled) {
  JobManager pool("cancel");
  const uint64_t id = pool.post([](const JobManager::JobStartInfo&) { ADD_FAILURE() << "a canceled job ran"; }, {},
                                [](const EndInfo&) {});
  std::vector<EndInfo> canceled;
  const uint64_t second = pool.post([](const JobManager::JobStartInfo&) { ADD_FAILURE() << "ran"; }, {},
                                    [&](const EndInfo& info) { canceled.push_back(info); });
  JobManagerTestAccess::setStatus(pool, id, JobManager::kCancelRequested);
  JobManagerTestAccess::setStatus(pool, second, JobManager::kCancelRequested);
  pool.start(1);
  JobManagerTestAccess::awaitWaiting(pool, JobManagerTestAccess::kCanceled, 2);
  pool.update();
  ASSERT_EQ(canceled.size(), 1u);
  EXPECT_EQ(canceled[0].jobId, second);
  EXPECT_EQ(canceled[0].status, 5);
  EXPECT_EQ(canceled[0].detail, 1);
  EXPECT_EQ(canceled[0].ranNanoseconds, 0);
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(JobManagerTestAccess::status(pool, second), JobManager::kCanceledDelivered);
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
    const uint64_t running = pool.post([&](const JobManager::JobStartInfo&) { gate.pass(); }, {}, {},
              [&](const EndInfo& info) {
                EXPECT_EQ(info.detail, 2);
                ++stoppedCallbacks;
              });
    ASSERT_TRUE(gate.awaitWaiting(1));
    // Queued behind the running body: dropped by stop without a callback.
    pool.post([](const JobManager::JobStartInfo&) { FAIL() << "a dropped job ran"; }, {}, {},
              [&](const EndInfo&) { ++stoppedCallbacks; });
    // The body ends only once stop has asked it to stop; the job queued behind it is then dropped.
    std::thread opener([&] {
      JobManagerTestAccess::awaitStatus(pool, running, JobManager::kStopRequested);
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

// Threads post while workers run and the owner delivers: every job is delivered exactly once, and
// once all are delivered the next update leaves nothing in the status table. The first row asks for
// a stop in the middle (it reaches whatever is still queued then, so jobs end finished or stopped);
// the second has many posters at once and no stop, so posts meet each other in the table on every
// step (the table behind an unguarded post loses or doubles entries within the run).
struct ChurnCase {
  int posters;
  int each;
  int workers;
  bool stopHalfway;
};

class JobManagerChurn : public ::testing::TestWithParam<ChurnCase> {};

TEST_P(JobManagerChurn, JobsPostedFromSeveralThreadsAreEachDeliveredOnce) {
  const ChurnCase& c = GetParam();
  JobManager pool("churn");
  pool.start(c.workers);
  const size_t total = size_t(c.posters) * size_t(c.each);
  std::mutex idsMutex;
  std::set<uint64_t> posted;
  std::map<uint64_t, int> deliveries;
  size_t finished = 0, stopped = 0;
  std::atomic<int> ran{0};
  std::latch go(c.posters + 1);
  std::vector<std::thread> posters;
  for (int p = 0; p < c.posters; ++p) {
    posters.emplace_back([&] {
      go.arrive_and_wait();
      for (int i = 0; i < c.each; ++i) {
        const uint64_t id = pool.post([&](const JobManager::JobStartInfo&) { ++ran; },
                                      [&](const EndInfo& info) {
                                        ++deliveries[info.jobId];
                                        ++finished;
                                      },
                                      {},
                                      [&](const EndInfo& info) {
                                        ++deliveries[info.jobId];
                                        ++stopped;
                                      });
        std::lock_guard<std::mutex> lock(idsMutex);
        posted.insert(id);
      }
    });
  }
  go.arrive_and_wait();
  bool stopAsked = false;
  for (;;) {
    pool.update();
    std::lock_guard<std::mutex> lock(idsMutex);
    if (c.stopHalfway && !stopAsked && posted.size() >= total / 2) {
      pool.stopAll();
      stopAsked = true;
    }
    if (posted.size() == total && !pool.isBusy()) break;
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(posted.size(), total);  // no id handed out twice
  EXPECT_EQ(finished + stopped, total);
  if (!c.stopHalfway) {
    EXPECT_EQ(finished, total);
  }
  EXPECT_GE(size_t(ran.load()), finished);
  ASSERT_EQ(deliveries.size(), posted.size());
  for (const auto& [id, count] : deliveries) {
    EXPECT_TRUE(posted.count(id)) << id;
    EXPECT_EQ(count, 1) << id;
  }
  pool.update();  // forgets what the last update delivered
  EXPECT_EQ(JobManagerTestAccess::tableSize(pool), 0u);
  EXPECT_TRUE(pool.stop());
}

INSTANTIATE_TEST_SUITE_P(Cases, JobManagerChurn,
                         ::testing::Values(ChurnCase{3, 3000, 4, true}, ChurnCase{8, 4000, 2, false}));

// The status table against a reference map through inserts, overwrites and erasures that leave
// holes inside probe runs, and through its growth.
TEST(JobStatusTable, AgreesWithAMapThroughGrowthAndErasure) {
  JobStatusTable table;
  std::map<uint64_t, int32_t> reference;
  uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 17;  // the generator's high bits
  };
  for (int round = 0; round < 20000; ++round) {
    // Ids from a small range so that runs collide and erased ids come back.
    const uint64_t id = 1 + next() % 3000;
    const int32_t status = int32_t(next() % 8) + 1;
    switch (next() % 3) {
      case 0:
        table.insert(id, status);
        reference.try_emplace(id, status);
        break;
      case 1:
        table.assign(id, status);
        reference[id] = status;
        break;
      default:
        if (JobStatusTable::Slot* entry = table.find(id)) table.erase(entry);
        reference.erase(id);
        break;
    }
  }
  ASSERT_EQ(table.size(), reference.size());
  for (uint64_t id = 1; id <= 3000; ++id) {
    const JobStatusTable::Slot* entry = table.find(id);
    const auto it = reference.find(id);
    ASSERT_EQ(entry != nullptr, it != reference.end()) << id;
    if (entry) {
      EXPECT_EQ(entry->status, it->second) << id;
    }
  }
  size_t visited = 0;
  table.forEach([&](uint64_t id, int32_t& status) {
    ++visited;
    EXPECT_EQ(reference.at(id), status);
  });
  EXPECT_EQ(visited, reference.size());
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(1), nullptr);
}

// Records handed out and taken back by four threads at once: no record is ever held twice, the pool
// makes no more than were out at once, and every record it made is free again at the end.
TEST(RecordPool, NeverHandsOutAHeldRecordUnderChurn) {
  struct Record {
    std::atomic<int> holder{0};
  };
  RecordPool<Record> pool;
  constexpr int kThreads = 4;
  constexpr size_t kMostHeld = 8;  // by one thread at once
  std::atomic<int> doubleHandOuts{0};
  std::vector<std::thread> threads;
  std::latch go(kThreads);
  for (int t = 1; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint64_t state = uint64_t(t) * 2654435761u;
      std::vector<Record*> held;
      go.arrive_and_wait();
      for (int round = 0; round < 20000; ++round) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const bool take = held.empty() || (held.size() < kMostHeld && (state >> 40) % 2 == 0);
        if (take) {
          Record* record = pool.acquire();
          int expected = 0;
          if (!record->holder.compare_exchange_strong(expected, t)) ++doubleHandOuts;
          held.push_back(record);
        } else if ((state >> 20) % 8 == 0) {
          // Now and then everything held goes back in one call.
          for (Record* record : held) record->holder.store(0);
          pool.release(held.begin(), held.end());
          held.clear();
        } else {
          const size_t at = size_t(state >> 33) % held.size();
          held[at]->holder.store(0);
          pool.release(held[at]);
          held[at] = held.back();
          held.pop_back();
        }
      }
      for (Record* record : held) {
        record->holder.store(0);
        pool.release(record);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(doubleHandOuts.load(), 0);
  EXPECT_LE(pool.made(), kThreads * kMostHeld);
  EXPECT_EQ(pool.available(), pool.made());
  // What comes back is what is handed out next: no new record while free ones wait.
  const size_t made = pool.made();
  std::set<Record*> handedOut;
  for (size_t i = 0; i < made; ++i) handedOut.insert(pool.acquire());
  EXPECT_EQ(handedOut.size(), made);
  EXPECT_EQ(pool.made(), made);
  EXPECT_EQ(pool.available(), 0u);
  for (Record* record : handedOut) pool.release(record);
}

// Four threads hand records to one taker that takes whatever is there while they push: every record
// arrives exactly once, and each pusher's records arrive in the order it pushed them.
TEST(HandoffList, DeliversEveryRecordOnceInEachPushersOrder) {
  struct Record {
    int pusher = 0;
    int sequence = 0;
    Record* next = nullptr;
  };
  constexpr int kPushers = 4;
  constexpr int kEach = 20000;
  std::vector<std::vector<Record>> records(kPushers, std::vector<Record>(kEach));
  HandoffList<Record, &Record::next> list;
  EXPECT_EQ(list.takeAll(), nullptr);
  std::latch go(kPushers + 1);
  std::vector<std::thread> pushers;
  for (int p = 0; p < kPushers; ++p) {
    pushers.emplace_back([&, p] {
      go.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        records[p][i].pusher = p;
        records[p][i].sequence = i;
        list.push(&records[p][i]);
      }
    });
  }
  std::vector<int> nextExpected(kPushers, 0);
  int received = 0, outOfOrder = 0;
  go.arrive_and_wait();
  while (received < kPushers * kEach) {
    Record* newest = nullptr;
    Record* oldest = list.takeAll(&newest);
    if (!oldest) {
      std::this_thread::yield();
      continue;
    }
    Record* last = nullptr;
    for (Record* record = oldest; record; record = record->next) {
      if (record->sequence != nextExpected[record->pusher]) ++outOfOrder;
      nextExpected[record->pusher] = record->sequence + 1;
      ++received;
      last = record;
    }
    EXPECT_EQ(newest, last);
  }
  for (std::thread& pusher : pushers) pusher.join();
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(received, kPushers * kEach);
  for (int p = 0; p < kPushers; ++p) EXPECT_EQ(nextExpected[p], kEach) << p;
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace brisk::fw::thread
