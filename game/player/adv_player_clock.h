#pragma once

#include <cstdint>

namespace brisk::game {

// The player's clock: steady ticks of 100 ns, with sleep and yield. Tests install a stepping clock
// whose sleeps only move its time forward.
class AdvClock {
 public:
  virtual ~AdvClock() = default;
  virtual int64_t ticks() = 0;
  virtual void sleepTicks(int64_t ticks) = 0;
  virtual void yield() = 0;
};

constexpr int64_t kAdvTicksPerSecond = 10000000;
constexpr int64_t kAdvTicksPerMillisecond = 10000;

// The clock in force: the steady system clock unless a test installed another (null puts it back).
AdvClock& advClock();
void setAdvClock(AdvClock* clock);

// A clock that stands still until it is stepped; each sleep steps it by the time slept.
class AdvSteppingClock : public AdvClock {
 public:
  int64_t ticks() override { return now; }
  void sleepTicks(int64_t count) override {
    ++sleeps;
    if (count > 0) now += count;
  }
  void yield() override { ++yields; }
  void step(int64_t count) { now += count; }

  int64_t now = 0;
  int sleeps = 0;
  int yields = 0;
};

}  // namespace brisk::game
