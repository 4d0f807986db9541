#include "brisk/fw/util/semaphore.h"

namespace brisk::fw {

void Semaphore::wait() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return count_ != 0; });
  if (count_ > 0) --count_;
}

bool Semaphore::waitFor(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!wake_.wait_for(lock, timeout, [this] { return count_ != 0; })) return false;
  if (count_ > 0) --count_;
  return true;
}

void Semaphore::post() {
  {
    std::lock_guard lock(mutex_);
    if (count_ < 0) return;
    ++count_;
  }
  wake_.notify_one();
}

void Semaphore::close() {
  {
    std::lock_guard lock(mutex_);
    count_ = kClosed;
  }
  wake_.notify_all();
}

bool Semaphore::isClosed() const {
  std::lock_guard lock(mutex_);
  return count_ < 0;
}

}  // namespace brisk::fw
