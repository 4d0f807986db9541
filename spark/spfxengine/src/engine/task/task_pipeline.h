#pragma once

// One worker of the task driver: a thread that sleeps until woken, then runs the driver's job
// delegate (which drains the current phase), until the pipeline is stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/common/delegate.h"
#include "spark/spfxengine/src/engine/task/thread.h"

namespace SPFXEngine {

class TaskPipeline : public KitObject {
public:
  using JobDelegate = Delegate<void()>;

  // Keeps a reference to `job`.
  TaskPipeline(JobDelegate* job, uint32_t idealProcessor);
  // Stops the thread if it still runs.
  ~TaskPipeline();

  // Starts the thread; false when there is no memory for its run delegate or no thread.
  bool start(const char* name);
  // Runs the job delegate once more on the pipeline's thread. A wake given before the thread waits
  // is kept, not lost.
  void wake();
  // Clears the running flag, wakes the thread and joins it.
  void stop();

private:
  void loop();

  Thread thread_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  int32_t wakeCount_ = 0;
  JobDelegate* job_;
  uint32_t idealProcessor_;
  std::atomic<bool> running_{false};
};

}  // namespace SPFXEngine
