#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "zu/foundation/api.h"
#include "zu/foundation/array.h"
#include "zu/foundation/reference.h"

using zuJobFunction = std::function<void(void* data)>;

// One queue slot.
struct zuJob {
  zuJobFunction function;
  void* data = nullptr;
};

// A named pool of worker threads fed by one queue. Jobs are taken strictly in queue order; any thread
// may also run queued jobs itself (a manager with no workers is drained by its owner).
class zuJobManager : public zuMemoryAllocatable<zuJobManager> {
public:
  zuJobManager();
  ~zuJobManager();
  zuJobManager(const zuJobManager&) = delete;
  zuJobManager& operator=(const zuJobManager&) = delete;

  // A negative worker count means one worker per hardware thread; a pool of exactly that many pins
  // worker i to processor i. The name is cut to 34 characters. Capacity must be at least 1.
  void initialize(const char* name, int capacity, int workerCount);

  // Queues a job; a stopped manager drops it.
  void enqueue(zuJobFunction function, void* data);
  // Runs the next queued job on the calling thread; false when there was none or the manager is stopped.
  bool runOne();
  // Runs the jobs queued up to the moment of the call; true when more were queued meanwhile.
  bool runPending();
  // Queues the job and returns after it has run. On one of the manager's own workers the caller runs
  // queued jobs while it waits. On a stopped manager the job is dropped and the call returns at once.
  void invokeAndWait(zuJobFunction function, void* data);
  // Waits until the queue is empty and no job runs. Not allowed on the manager's own workers.
  void join();
  // For a manager without workers, which its owner drains: waits until a job is queued, wake() is
  // called or the manager stops; false when `deadline` passed first.
  bool waitForWork(std::chrono::steady_clock::time_point deadline);
  // Ends the owner's waitForWork at once (or its next one, when it is not waiting).
  void wake();
  bool isWorkerThread() const;
  // Stops the workers and discards the queued jobs (jobs already running finish first). Once stopped,
  // a manager stays stopped.
  void stop();
  void destroy();

  const char* name() const { return name_; }
  bool isRunning() const { return running_.load(); }
  // Slots of the ring (it grows by half when full; 0 once stopped).
  int capacity() const;
  int workerCount() const;

  // When the calling thread runs a job of some manager, runs one more job of it; then yields.
  static void yieldCurrent();

  // Registers this (freshly constructed) manager as the process-wide "global job" manager with one
  // worker per hardware thread (or `workerCount` workers when that is not negative); destroyGlobal
  // unregisters and stops it. The caller owns the object.
  void createGlobal(int capacity, int workerCount = -1);
  void destroyGlobal();
  // The global job manager, or null outside its lifetime.
  static zuJobManager* global() { return instance_s.load(std::memory_order_acquire); }

private:
  friend class zuJobGroup;
  bool tryEnqueue(zuJobFunction& function, void* data);
  void grow();
  bool takeAndRun();
  void notifyIdle();
  void workerLoop(int index, bool pin);

  char name_[35] = {};
  std::atomic<bool> running_{false};
  // Counts since the last growth; 64 bits so that they never overflow in a process's life.
  std::atomic<int64_t> read_{0};
  std::atomic<int64_t> write_{0};
  int capacity_ = 0;
  int busy_ = 0;
  std::mutex busyMutex_;
  std::condition_variable idle_;
  mutable std::mutex queueMutex_;
  std::vector<zuJob> ring_;
  zuArray<std::thread*, 8> workers_;
  std::condition_variable work_;
  bool woken_ = false;  // guarded by queueMutex_
  std::thread::id owner_;

  static std::atomic<zuJobManager*> instance_s;
};

// Counts a batch of jobs posted to the global job manager (or to the manager it is given, whose
// worker count the caller chose) so that a thread can wait for all of them. Each posted job calls
// finishOne when its work is done.
class zuJobGroup : public zuMemoryAllocatable<zuJobGroup> {
public:
  zuJobGroup() = default;
  explicit zuJobGroup(zuJobManager* manager) : manager_(manager) {}

  // Runs the job inline when there is no manager. When the manager drops it (stopped), the job never
  // runs and is not counted.
  void post(zuJobFunction function, void* data);
  void finishOne();
  void wait();

private:
  std::condition_variable done_;
  std::mutex mutex_;
  std::atomic<int32_t> count_{0};
  zuJobManager* manager_ = nullptr;   // null: the global job manager
};
