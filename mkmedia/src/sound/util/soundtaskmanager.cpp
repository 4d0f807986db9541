/*
 * Runs a batch of tasks on a few threads: post fills the ring, kick wakes the workers, and waitAll
 * collects one done signal from each. The ring's indices and count are guarded by ringFree_, a
 * spin flag that is 1 when free. Every kick needs its waitAll, or a leftover done signal would end
 * a later wait early.
 */
#include "mkmedia/src/sound/util/soundtaskmanager.h"

#include <algorithm>

#include "mkmedia/src/sound/util/soundthread.h"

namespace mk::sound::util {

void SoundSemaphore::raise() {
  std::lock_guard lock(mutex_);
  ++count_;
  condition_.notify_one();
}

void SoundSemaphore::wait() {
  std::unique_lock lock(mutex_);
  // The count keeps a raise that came before the wait, and the predicate filters out spurious
  // wake-ups.
  condition_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

SoundTaskManager::~SoundTaskManager() {
  while (terminate() == 0) {
  }
}

int SoundTaskManager::initialize(int threads) {
  const int count = std::clamp(threads, 1, kMaxWorkers);
  for (int i = 0; i < count; ++i) {
    workers_[i].stop = 0;
    workers_[i].exited = 0;
    workers_[i].thread = std::thread([this, i] { workerLoop(i); });
  }
  threadCount_.store(count);
  return 1;
}

int SoundTaskManager::terminate() {
  switch (terminateStep_) {
    case 0:
      for (int i = 0; i < threadCount_; ++i) {
        // Set before the raise, so the worker it wakes sees the stop instead of draining the ring.
        workers_[i].stop = 1;
        workers_[i].start.raise();
      }
      terminateStep_ = 1;
      return 0;
    case 1:
      for (int i = 0; i < threadCount_; ++i) {
        if (!workers_[i].exited) return 0;
      }
      terminateStep_ = 2;
      return 0;
    default:
      for (int i = 0; i < threadCount_; ++i) {
        if (workers_[i].thread.joinable()) workers_[i].thread.join();
      }
      threadCount_ = 0;
      // Back to the first step, so initialize can start workers again.
      terminateStep_ = 0;
      return 1;
  }
}

bool SoundTaskManager::post(SoundTask* task) {
  while (ringFree_.exchange(0) == 0) std::this_thread::yield();
  // One slot is kept empty, so at most 1023 tasks are queued.
  const bool room = count_ < kRingSlots - 1;
  if (room) {
    ring_[tail_] = task;
    tail_ = uint16_t((tail_ + 1) % kRingSlots);
    ++count_;
  }
  ringFree_ = 1;
  return room;
}

SoundTask* SoundTaskManager::pop() {
  while (ringFree_.exchange(0) == 0) std::this_thread::yield();
  SoundTask* task = nullptr;
  if (count_ > 0) {
    task = ring_[head_];
    head_ = uint16_t((head_ + 1) % kRingSlots);
    --count_;
  }
  ringFree_ = 1;
  return task;
}

bool SoundTaskManager::awaitingWorkers() const {
  if (terminateStep_ != 1) return false;
  for (int i = 0; i < threadCount_; ++i)
    if (!workers_[i].exited) return true;
  return false;
}

void SoundTaskManager::kick() {
  for (int i = 0; i < threadCount_; ++i) workers_[i].start.raise();
}

void SoundTaskManager::waitAll() {
  for (int i = 0; i < threadCount_; ++i) workers_[i].done.wait();
}

void SoundTaskManager::workerLoop(int index) {
  setThreadName("unknown");
  Worker& w = workers_[index];
  for (;;) {
    w.start.wait();
    if (w.stop) {
      // Published before noteThreadEnd, so a thread woken by the count finds this worker already
      // marked as exited.
      w.exited = 1;
      noteThreadEnd();
      return;
    }
    while (SoundTask* task = pop()) task->result = task->executable->execute(task->argument);
    // Says only that this worker found the ring empty; another may still be executing its last
    // task, which is why waitAll waits for each.
    w.done.raise();
  }
}

}  // namespace mk::sound::util
