#include "engine/zvk/src/dx11/zvk_dx11_submitqueue.h"

#include <cstdlib>

#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/os/thread.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_instancedx11.h"

namespace zvk {

namespace {
// Set on a thread while it replays a submission.
thread_local bool tReplaying = false;

// The queues whose thread runs, linked through the queues themselves. A process may end with an
// instance never destroyed (a program that keeps one for its whole life); its queue's thread must
// not be replaying while the libraries under it (the GL driver, the window system) tear themselves
// down after main, so the process's exit settles and ends every running queue first. Nothing here
// is allocated or destroyed, so it serves whenever a queue starts or stops.
constinit std::mutex gRunningMutex;
constinit SubmitQueue* gRunningHead = nullptr;
}  // namespace

uint64_t SubmitQueue::push(CommandBufferDX11& buffer) {
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      thread_ = std::thread(&SubmitQueue::run, this);
      linkRunning();
    }
    if (count_ == ring_.size()) {
      std::vector<Entry> grown(ring_.size() * 2);
      for (size_t i = 0; i < count_; ++i) grown[i] = ring_[(head_ + i) % ring_.size()];
      ring_.swap(grown);
      head_ = 0;
    }
    ticket = issued_.load(std::memory_order_relaxed) + 1;
    buffer.stamp(ticket);
    ring_[(head_ + count_) % ring_.size()] = Entry{&buffer, ticket};
    ++count_;
    issued_.store(ticket, std::memory_order_release);
    // A thread that is replaying takes this entry before it lets go; waking it costs a system call.
    if (!idle_) return ticket;
  }
  work_.notify_one();
  return ticket;
}

void SubmitQueue::waitFor(uint64_t ticket) {
  if (done(ticket) || tReplaying) return;
  if (instance_.device() && instance_.device()->heldByCaller()) {
    replayQueued(ticket);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return done(ticket); });
}

void SubmitQueue::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  settle();
  work_.notify_all();
  thread_.join();
  unlinkRunning();
  std::lock_guard<std::mutex> lock(mutex_);
  thread_ = std::thread();
  stopping_ = false;
}

void SubmitQueue::linkRunning() {
  static const bool registered = std::atexit(stopRunningAtExit) == 0;
  (void)registered;
  std::lock_guard<std::mutex> lock(gRunningMutex);
  runningNext_ = gRunningHead;
  if (gRunningHead) gRunningHead->runningPrev_ = this;
  gRunningHead = this;
}

void SubmitQueue::unlinkRunning() {
  std::lock_guard<std::mutex> lock(gRunningMutex);
  if (runningPrev_) runningPrev_->runningNext_ = runningNext_;
  else if (gRunningHead == this) gRunningHead = runningNext_;
  if (runningNext_) runningNext_->runningPrev_ = runningPrev_;
  runningPrev_ = runningNext_ = nullptr;
}

void SubmitQueue::stopRunningAtExit() {
  // Each stop unlinks its queue; one that a replay starts again meanwhile is linked again and
  // stopped in its turn.
  for (;;) {
    SubmitQueue* queue = nullptr;
    {
      std::lock_guard<std::mutex> lock(gRunningMutex);
      queue = gRunningHead;
    }
    if (queue == nullptr) return;
    queue->stop();
  }
}

void SubmitQueue::run() {
  platform::os::setCurrentThreadName("zvk submit");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    idle_ = true;
    work_.wait(lock, [&] { return stopping_ || count_ > 0; });
    idle_ = false;
    if (count_ == 0) return;
    lock.unlock();
    // One hold of the lock for everything queued meanwhile: taking the context costs a release and
    // a flush each time.
    instance_.lock();
    replayQueued(~uint64_t(0));
    instance_.unlock();
    lock.lock();
  }
}

void SubmitQueue::replayQueued(uint64_t ticket) {
  for (;;) {
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ == 0 || done(ticket)) return;
      entry = ring_[head_];
      head_ = (head_ + 1) % ring_.size();
      --count_;
    }
    {
      std::lock_guard<std::mutex> bufferLock(entry.buffer->mutex);
      tReplaying = true;
      entry.buffer->stream.replay(instance_);
      // Nothing bound by one submission may leak into the next.
      instance_.context()->clearState();
      tReplaying = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      completed_.store(entry.ticket, std::memory_order_release);
    }
    done_.notify_all();
  }
}

}  // namespace zvk
