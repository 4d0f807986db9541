/*
 * Keeps one thread asleep on a condition variable and invokes the job once per wake counted under
 * the mutex; stopping is a cleared flag plus one more wake.
 */
#include "spark/spfxengine/src/engine/task/task_pipeline.h"

namespace SPFXEngine {

TaskPipeline::TaskPipeline(JobDelegate* job, uint32_t idealProcessor) : job_(job), idealProcessor_(idealProcessor) {
  if (job_ != nullptr) job_->addReference();
}

TaskPipeline::~TaskPipeline() {
  stop();
  if (job_ != nullptr) job_->release();
}

bool TaskPipeline::start(const char* name) {
  if (job_ == nullptr) return false;
  Thread::RunDelegate* run = makeMemberDelegate(this, &TaskPipeline::loop);
  if (run == nullptr) return false;
  running_.store(true, std::memory_order_release);
  bool started = thread_.start(run, idealProcessor_, name);
  run->release();  // the thread keeps its own reference
  if (!started) running_.store(false, std::memory_order_release);
  return started;
}

void TaskPipeline::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Notifying before the increment works because the mutex is held: the waiter can test the count
  // only after it is released.
  wakeUp_.notify_all();
  ++wakeCount_;
}

void TaskPipeline::stop() {
  if (!thread_.joinable()) return;
  // Cleared before the wake, so the woken loop returns instead of invoking the job; wakes still
  // pending are dropped.
  running_.store(false, std::memory_order_release);
  wake();
  thread_.join();
}

void TaskPipeline::loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wakeUp_.wait(lock, [this] { return wakeCount_ > 0; });
      --wakeCount_;
    }
    if (!running_.load(std::memory_order_acquire)) return;
    job_->invoke();
  }
}

}  // namespace SPFXEngine
