#pragma once

// The wrapper's worker thread: runs one delegate on a new system thread. The task pipelines and the
// editor link's connections each own one.

#include <atomic>
#include <cstdint>
#include <thread>

#include "spark/spfxengine/src/engine/common/delegate.h"

namespace SPFXEngine {

class Thread {
public:
  using RunDelegate = Delegate<void()>;

  // The processor number that leaves the thread's preferred processor unchanged.
  static constexpr uint32_t kAnyProcessor = 0xFFFFFFFF;
  static constexpr size_t kNameCapacity = 64;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Joins a thread still running.
  ~Thread();

  // Keeps a reference to `run` and calls it on a new thread named `name` (the system shows its
  // first 15 bytes). Returns once the thread runs. The ideal processor is a preference only: it is
  // recorded, and the process's and the thread's affinity are left as they are. False when the
  // thread is started already, `run` is null or the system refuses a thread.
  bool start(RunDelegate* run, uint32_t idealProcessor, const char* name);
  // Waits for the run delegate to return and drops the thread's reference to it. Nothing when the
  // thread was never started (or is joined already).
  void join();

  bool started() const { return started_.load(std::memory_order_acquire); }
  bool joinable() const { return system_.joinable(); }
  // The kernel's id of the thread (0 before it runs).
  uint32_t threadId() const { return threadId_.load(std::memory_order_acquire); }
  // The ideal processor given at start; kAnyProcessor becomes 64 ("unchanged").
  uint32_t idealProcessor() const { return idealProcessor_; }
  const char* name() const { return name_; }

private:
  void body();

  std::thread system_;
  std::atomic<uint32_t> threadId_{0};
  RunDelegate* run_ = nullptr;
  std::atomic<bool> started_{false};
  uint32_t idealProcessor_ = 64;
  char name_[kNameCapacity] = {};
};

}  // namespace SPFXEngine
