#include "zu/foundation/frameclock.h"

#include <atomic>

#include "platform/os/clock.h"

namespace {

class SystemFrameClock final : public zuFrameClock {
public:
  int64_t now() override { return platform::os::performanceCounter(); }
  int64_t coarseNow() override { return platform::os::coarsePerformanceCounter(); }
  void sleepMicroseconds(int64_t us) override {
    if (us > 0) platform::os::sleepNanoseconds(us * 1000);
  }
  void sleepForFrame(int64_t, int64_t deadline) override { platform::os::sleepUntilCounter(deadline); }
};

std::atomic<zuFrameClock*> installed{nullptr};

}  // namespace

zuFrameClock& zuFrameClock::system() {
  static SystemFrameClock clock;
  return clock;
}

zuFrameClock& zuFrameClock::current() {
  zuFrameClock* c = installed.load(std::memory_order_acquire);
  return c ? *c : system();
}

void zuFrameClock::setForTesting(zuFrameClock* clock) { installed.store(clock, std::memory_order_release); }
