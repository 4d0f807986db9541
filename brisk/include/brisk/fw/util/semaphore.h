#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brisk::fw {

// A counting semaphore that can be closed: once closed, every wait returns at once.
class Semaphore {
 public:
  // Blocks while the count is 0, then takes one; returns at once when closed.
  void wait();
  // The same for at most `timeout`: true when it took one (or the semaphore is closed), false when
  // the time ran out first.
  bool waitFor(std::chrono::nanoseconds timeout);
  // Waits at most `timeout` for `done()`, a state that comes with a post (a thread's end, say),
  // looking again after each post taken; a post left over from an earlier state is taken on the way.
  // Answers done().
  template <typename Done>
  bool waitUntil(std::chrono::nanoseconds timeout, Done done) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= left.zero() || !waitFor(left)) return done();
    }
    return true;
  }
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
