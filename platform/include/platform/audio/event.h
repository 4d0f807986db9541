#pragma once

#include <cstdint>

namespace platform::audio {

// An auto-reset event: set() wakes one wait, which resets it. Kernel-backed (eventfd), so one
// thread can wait for any of several.
class Event {
public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // False when the system refused to make one.
  bool valid() const { return fd_ >= 0; }
  void set();
  // Clears a pending set without waiting; true when one was pending.
  bool tryReset();
  int descriptor() const { return fd_; }

private:
  int fd_;
};

inline constexpr int kMaxWaitEvents = 64;

// Waits until one of the events is set, resets it and returns its index (the lowest when several
// are set). timeoutMs < 0 waits without end; -1 on time-out, -2 on an invalid event, more than
// kMaxWaitEvents events, or failure.
int waitForAny(Event* const* events, int count, int timeoutMs);

}  // namespace platform::audio
