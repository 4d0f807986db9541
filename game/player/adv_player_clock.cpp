/*
 * Hands the player its tick clock: the steady system clock by default, or another one held in an
 * atomic pointer that the getter and setter share.
 */
#include "game/player/adv_player_clock.h"

#include <atomic>
#include <thread>

#include "platform/os/clock.h"

namespace brisk::game {

namespace {

class SteadyClock : public AdvClock {
 public:
  int64_t ticks() override { return platform::os::performanceCounter() / 100; }
  void sleepTicks(int64_t count) override {
    if (count > 0) platform::os::sleepNanoseconds(count * 100);
  }
  void yield() override { std::this_thread::yield(); }
};

SteadyClock steadyClock;
std::atomic<AdvClock*> installedClock{nullptr};

}  // namespace

AdvClock& advClock() {
  AdvClock* clock = installedClock.load(std::memory_order_acquire);
  // Null means nothing is installed, so callers always get a clock.
  return clock ? *clock : steadyClock;
}

void setAdvClock(AdvClock* clock) { installedClock.store(clock, std::memory_order_release); }

}  // namespace brisk::game
