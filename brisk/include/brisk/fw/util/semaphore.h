#pragma once

#include <condition_variable>
#include <mutex>

namespace brisk::fw {

// A counting semaphore that can be closed: once closed, every wait returns at once.
class Semaphore {
 public:
  // Blocks while the count is 0, then takes one; returns at once when closed.
  void wait();
  // Adds one to an open semaphore and wakes one waiter.
  void post();
  // Closes the semaphore and wakes every waiter.
  void close();
  bool isClosed() const;

 private:
  static constexpr int kClosed = -1;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int count_ = 0;
};

}  // namespace brisk::fw
