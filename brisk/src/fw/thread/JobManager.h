#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/src/fw/thread/HandoffList.h"
#include "brisk/src/fw/thread/JobStatusTable.h"
#include "brisk/src/fw/thread/RecordPool.h"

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
  static constexpr int64_t kUnsetTime = std::numeric_limits<int64_t>::min();  // a time not reached
  // One job. What every step touches comes first, in one cache line; the functions follow.
  struct alignas(64) Job {
    JobManager* manager = nullptr;
    uint64_t id = 0;
    Job* next = nullptr;  // the link of the queue that holds the record
    int64_t posted = 0, started = kUnsetTime, ended = kUnsetTime, delivered = kUnsetTime;
    // The job's status while this record exists. Its table entry is linked here, so the worker
    // holding the record moves it without the table mutex, and stopAll reaches it through the table.
    std::atomic<int32_t> status{0};
    int32_t finishedDetail = 0;
    int32_t stoppedDetail = 0;
    bool canceled = false;
    Body body;
    Callback onFinished, onCanceled, onStopped;
  };
  // A record leaves its queue or worker back into its manager's pool, its functions released.
  struct Recycle {
    void operator()(Job* job) const;
  };
  using JobPtr = std::unique_ptr<Job, Recycle>;
  // Jobs handed from one side to the other: those that ended, waiting for the owner's update (a
  // worker hands one over with one atomic step, never waiting for the owner, and the owner takes all
  // of them at once), and those just posted.
  using JobList = HandoffList<Job, &Job::next>;
  // Jobs waiting for a worker, first in first out. A post hands its job over without a lock; it
  // takes the mutex only to wake a sleeping worker, and only when no worker is looking for a job
  // (one that looks takes the job, and the last to stop looking while jobs wait wakes the next).
  // The workers move what was posted to their own list under the mutex and take one job at a time.
  // The posted list and the workers' side sit on cache lines of their own.
  struct RunQueue {
    alignas(64) JobList posted;
    alignas(64) std::mutex mutex;
    std::condition_variable wake;
    Job* first = nullptr;  // taken from `posted`, oldest first
    Job* last = nullptr;
    std::atomic<int> sleeping{0};  // workers waiting on `wake`
    std::atomic<int> looking{0};   // workers awake and not running a body
    // Under the mutex: the next job, or null when none was posted.
    Job* pop();
    // Under the mutex: every job waiting, linked oldest first; the queue is then empty.
    Job* takeAll();
  };

  void workerLoop();
  // A worker's next job: null only once the pool stops.
  JobPtr nextJob();
  void deliver(JobList& list, int32_t status, Status delivered);
  // Under the table mutex: the job's entry takes the record's status and lets go of its cell; null
  // when the id has no entry or its entry follows another record.
  JobStatusTable::Slot* unlink(Job& job);
  uint64_t nextId();
  // Returns the records of a chain (linked through `next`) to the pool, their functions released.
  void recycleChain(Job* first);
  int dropRunQueue();                 // the number of records dropped
  int drop(JobList& list);  // likewise
  int dropChain(Job* first);         // recycles a taken chain; the number of records in it

  std::string name_;
  std::atomic<uint64_t> idCounter_{0};
  std::atomic<int32_t> outstanding_{0};
  RecordPool<Job> records_;  // before the queues: destroyed after every record has come back
  RunQueue run_;
  alignas(64) JobList finished_;  // a line of its own: the workers push, the owner takes
  alignas(64) JobList canceled_, stopped_;
  // Guards the table; a worker never takes it (it moves the status cell of the record it holds).
  alignas(64) std::mutex tableMutex_;
  JobStatusTable table_;
  std::vector<uint64_t> delivered_;  // ids delivered since the last update (owner's thread)
  std::vector<Job*> spareBatch_;     // the owner's delivery list, kept between updates
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
};

}  // namespace brisk::fw::thread
