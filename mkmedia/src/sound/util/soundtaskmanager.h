#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mk::sound::util {

// Something a task worker runs once.
class ISoundTaskExecutable {
public:
  virtual int execute(uint64_t argument) = 0;
  virtual ~ISoundTaskExecutable() = default;
};

struct SoundTask {
  ISoundTaskExecutable* executable = nullptr;
  uint64_t argument = 0;
  int result = 0;
};

// A counting semaphore: mutex, condition variable, counter.
class SoundSemaphore {
public:
  void raise();
  void wait();

private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int count_ = 0;
};

// Up to three workers that drain one task ring; the work thread posts a pass's tasks, kicks every
// worker and waits until each has found the ring empty once.
class SoundTaskManager {
public:
  static constexpr int kRingSlots = 1024;
  static constexpr int kMaxWorkers = 3;

  ~SoundTaskManager();

  // Starts min(threads, 3) workers; returns 1.
  int initialize(int threads);
  // Polled: 0 until every worker has stopped and been joined, then 1.
  int terminate();
  // Whether terminate is waiting for a worker that has not stopped yet.
  bool awaitingWorkers() const;
  int threadCount() const { return threadCount_.load(); }

  // False when the ring is full (the task is dropped).
  bool post(SoundTask* task);
  void kick();
  void waitAll();

private:
  struct Worker {
    SoundSemaphore start, done;
    std::thread thread;
    std::atomic<int> stop{0};
    std::atomic<int> exited{0};
  };
  void workerLoop(int index);
  SoundTask* pop();

  SoundTask* ring_[kRingSlots] = {};
  uint16_t head_ = 0, tail_ = 0, count_ = 0;
  std::atomic<int> ringFree_{1};
  Worker workers_[kMaxWorkers];
  // Read by the sound thread's pass while the manager's start-up sets it.
  std::atomic<int> threadCount_{0};
  int terminateStep_ = 0;
};

}  // namespace mk::sound::util
