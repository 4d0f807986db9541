#pragma once

#include <cstdint>

// Time and sleep of the frame loop and of the timing of its hooks. The default reads the monotonic
// counter (nanoseconds) and sleeps with clock_nanosleep; tests install a clock of their own, whose
// sleep may advance its own time.
class zuFrameClock {
public:
  virtual ~zuFrameClock() = default;
  virtual int64_t now() = 0;
  // A cheaper reading of the same time for spans measured in tens of milliseconds (how long a hook
  // ran): the system clock's is as fine as the system's tick; another clock answers now().
  virtual int64_t coarseNow() { return now(); }
  // Sleeps at least the given time; 0 or less returns at once.
  virtual void sleepMicroseconds(int64_t us) = 0;
  // The frame's pacing sleep: `us` is what the frame loop's formula asks for, `deadline` (a now()
  // value) where the frame's budget ends. The formula ends its sleep early and leaves the rest to a
  // wait of the platform; the system clock, which has none, waits precisely until the deadline.
  // Another clock sleeps `us` (nothing for 0 or less).
  virtual void sleepForFrame(int64_t us, int64_t deadline) {
    (void)deadline;
    if (us > 0) sleepMicroseconds(us);
  }

  // The installed clock, else the system's.
  static zuFrameClock& current();
  static zuFrameClock& system();
  // Not exported: a test's clock for everything that asks from now on (null: the system clock).
  static void setForTesting(zuFrameClock* clock);
};

// Engine ticks (60000 per second) of a counter difference: difference × 60000 / 1e9 in unsigned
// 64-bit arithmetic, truncated to 32 bits.
constexpr uint32_t zuCounterToTick(int64_t counterDifference) {
  return static_cast<uint32_t>(static_cast<uint64_t>(counterDifference) * 60000u / 1000000000u);
}
