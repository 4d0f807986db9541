#pragma once

// The instance's submission queue. A submitted primary command buffer is replayed on the immediate
// context by the queue's own thread, so the thread that records and submits pays for recording only;
// the GL driver's work (on the software GPU, its vertex processing too) happens beside it.
//
// Each submission gets a ticket, counting from 1. Whatever could observe or disturb a replay that is
// still queued waits for it first: a command buffer begun again or destroyed waits for its own
// ticket, a descriptor set updated waits for the last submission that bound it, and every other
// immediate operation of the instance (destroying objects, updating or reading buffers and
// textures, queries, present, resize, idle waits) waits for everything submitted before it (settle).
// So, as seen from outside, a submission still takes effect before anything that follows it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zvk {

class InstanceDX11;
struct CommandBufferDX11;

class SubmitQueue {
 public:
  explicit SubmitQueue(InstanceDX11& instance) : instance_(instance) {}
  ~SubmitQueue() { stop(); }
  SubmitQueue(const SubmitQueue&) = delete;
  SubmitQueue& operator=(const SubmitQueue&) = delete;

  // Queues the replay of a recorded primary buffer (and the secondaries it executes); returns its
  // ticket. The thread starts with the first submission.
  uint64_t push(CommandBufferDX11& buffer);
  // Returns once the submissions up to `ticket` are replayed. A thread holding the instance lock
  // replays them itself (the queue's thread cannot take the lock from it); a thread asking from
  // inside a replay (a pushed function, an immediate operation the replay makes) does not wait.
  void waitFor(uint64_t ticket);
  // Every submission made before the call is replayed when it returns.
  void settle() { waitFor(issued_.load(std::memory_order_acquire)); }
  bool done(uint64_t ticket) const { return completed_.load(std::memory_order_acquire) >= ticket; }
  // Settles and ends the thread; a later push starts it again.
  void stop();

 private:
  struct Entry {
    CommandBufferDX11* buffer;
    uint64_t ticket;
  };
  void run();
  // The process-wide list of queues whose thread runs, and its stop at the process's exit.
  void linkRunning();
  void unlinkRunning();
  static void stopRunningAtExit();
  // Pops and replays entries in order until none is left or `ticket` is replayed; the caller holds
  // the instance lock, so nobody else replays meanwhile.
  void replayQueued(uint64_t ticket);

  InstanceDX11& instance_;
  std::mutex mutex_;
  std::condition_variable work_;   // an entry was queued, or stop was asked
  std::condition_variable done_;   // `completed_` moved
  // A ring of queued entries: `head_` is the oldest, `count_` entries follow it.
  std::vector<Entry> ring_ = std::vector<Entry>(64);
  size_t head_ = 0, count_ = 0;
  std::atomic<uint64_t> issued_{0};
  std::atomic<uint64_t> completed_{0};
  bool stopping_ = false;
  bool idle_ = false;   // the thread waits for work (guarded by mutex_)
  std::thread thread_;
  SubmitQueue* runningPrev_ = nullptr;  // guarded by the list's own lock
  SubmitQueue* runningNext_ = nullptr;
};

}  // namespace zvk
