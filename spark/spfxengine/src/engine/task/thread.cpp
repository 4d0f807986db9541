/*
 * Runs a reference-counted delegate on a std::thread and holds start back until the new thread has
 * stored its id and set its flag, so threadId is valid once start succeeds; join gives the
 * reference back.
 */
#include "spark/spfxengine/src/engine/task/thread.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/os/thread.h"

namespace SPFXEngine {

Thread::~Thread() { join(); }

bool Thread::start(RunDelegate* run, uint32_t idealProcessor, const char* name) {
  if (run == nullptr || system_.joinable()) return false;
  started_.store(false, std::memory_order_relaxed);
  threadId_.store(0, std::memory_order_relaxed);
  idealProcessor_ = idealProcessor == kAnyProcessor ? 64 : idealProcessor;
  std::snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
  run->addReference();
  // Set before the thread exists, because body reads run_ without a lock.
  run_ = run;
  try {
    system_ = std::thread([this] { body(); });
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "SPFXEngine: thread \"%s\" could not start: %s\n", name_, error.what());
    run_ = nullptr;
    run->release();
    return false;
  }
  // The new thread sets the flag before it calls the delegate; wait for it without polling.
  started_.wait(false, std::memory_order_acquire);
  return true;
}

void Thread::body() {
  platform::os::setCurrentThreadName(name_);
  threadId_.store(platform::os::currentThreadId(), std::memory_order_release);
  started_.store(true, std::memory_order_release);
  started_.notify_all();
  run_->invoke();
}

void Thread::join() {
  if (!system_.joinable()) return;
  system_.join();
  // Released only after the join, when body can no longer use it; the exchange keeps a later join
  // from releasing it twice.
  if (RunDelegate* run = std::exchange(run_, nullptr)) run->release();
}

}  // namespace SPFXEngine
