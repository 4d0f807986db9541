#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fw/thread/JobStatusTable.h"
#include "fw/thread/RecordPool.h"

namespace brisk::fw::thread {

// A named pool of worker threads. A job is a body that runs once on a worker plus three completion
// callbacks that run later on the thread that calls update (the owner's frame thread). Usual
// shutdown: stopAll, waitAll, then destruction (which stops the workers).
class JobManager {
public:
  struct JobStartInfo {
    JobManager* manager;
    uint64_t jobId;
    int64_t waitedNanoseconds;  // start minus post
  };
  // Status: 3 finished, 5 canceled, 7 stopped. Detail: finished 2; canceled 1; stopped 1 when the
  // body never ran, 2 when it ran.
  struct JobEndInfo {
    JobManager* manager;
    uint64_t jobId;
    int32_t status;
    int32_t detail;
    int64_t waitedNanoseconds;
    int64_t ranNanoseconds;
    int64_t deliveryDelayNanoseconds;
  };
  using Body = std::function<void(const JobStartInfo&)>;
  using Callback = std::function<void(const JobEndInfo&)>;

  enum Status : int32_t {
    kQueued = 1,
    kRunning = 2,
    kFinished = 3,
    kFinishedDelivered = 4,
    kCancelRequested = 5,
    kCanceledDelivered = 6,
    kStopRequested = 7,
    kStoppedDelivered = 8,
  };

  explicit JobManager(std::string name);
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // Starts `count` workers named after the pool; reports "num != 0" when none could be made.
  void start(int count);
  // Any thread: queues the body and returns its id (never 0).
  uint64_t post(Body body, Callback onFinished = {}, Callback onCanceled = {}, Callback onStopped = {});
  // Delivers the jobs that ended since the last call, on the calling thread.
  void update();
  // A posted job is not yet delivered.
  bool isBusy() const { return outstanding_.load() != 0; }
  // Asks every job not yet delivered to stop: running bodies finish, queued ones never run.
  void stopAll();
  // Updates every 100 ms until every posted job is delivered.
  void waitAll();
  // Stops and joins the workers, delivers the stopped jobs and drops the rest; false without workers.
  bool stop();

  const std::string& name() const { return name_; }
  int workerCount() const { return static_cast<int>(workers_.size()); }

private:
  friend struct JobManagerTestAccess;
  struct Job;
  // A record leaves its queue or worker back into its manager's pool, its functions released.
  struct Recycle {
    void operator()(Job* job) const;
  };
  using JobPtr = std::unique_ptr<Job, Recycle>;
  struct Queue {
    std::mutex mutex;
    std::vector<JobPtr> heap;
    // Set under the mutex whenever a record is pushed; lets the owner pass over a queue that was
    // empty when it looked without taking the mutex the workers push under.
    std::atomic<bool> filled{false};
    void push(JobPtr job);
    int clear();  // the number of records dropped
  };

  void workerLoop();
  void deliver(Queue& queue, int32_t status, Status delivered);
  // Under the table mutex: the job's entry takes the record's status and lets go of its cell; null
  // when the id has no entry or its entry follows another record.
  JobStatusTable::Slot* unlink(Job& job);
  uint64_t nextId();

  std::string name_;
  std::atomic<uint64_t> idCounter_{0};
  std::atomic<int32_t> outstanding_{0};
  RecordPool<Job> records_;  // before the queues: destroyed after every record has come back
  Queue run_, finished_, canceled_, stopped_;
  // Guards the table; a worker never takes it (it moves the status cell of the record it holds).
  std::mutex tableMutex_;
  JobStatusTable table_;
  std::vector<uint64_t> delivered_;  // ids delivered since the last update (owner's thread)
  std::condition_variable wake_;  // with the run queue's mutex, which also guards the count
  int64_t wakeCount_ = 0;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
};

}  // namespace brisk::fw::thread
