/*
 * Turns measured frame ticks into a scene delta and a pacing sleep, and packs aspect ratios into
 * one integer. Pacing is a cycle: the budget sets the sleep, and the overrun measured after waking
 * shortens the next frame's sleep.
 */
#include "runtime/tov/src/tov_frametiming.h"

#include <cstdlib>

namespace tov::timing {

int32_t deltaTick(bool paused, bool fixedOrSingleStep, int32_t elapsedTicks, float timeScale) {
  if (paused) return 0;
  // A 9000-tick hitch counts as 6000, so at time scale 0.5 the scene advances 3000.
  const int32_t base = fixedOrSingleStep ? kFixedDeltaTicks : (elapsedTicks < kMaxDeltaTicks ? elapsedTicks : kMaxDeltaTicks);
  const float scaled = static_cast<float>(base) * timeScale;
  // Out-of-range products (an absurd time scale) saturate instead of being undefined.
  if (!(scaled > -2147483648.0f)) return scaled != scaled ? 0 : INT32_MIN;
  // Float cannot hold INT32_MAX, so the test uses 2^31, the first value the cast cannot take.
  if (scaled >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

int32_t frameBudgetTicks(uint32_t targetFramerate) {
  if (targetFramerate == 0) return 0;
  const uint32_t rate = targetFramerate < kMaxFramerate ? targetFramerate : kMaxFramerate;
  return static_cast<int32_t>(kTicksPerSecond / rate);
}

int64_t pacingSleepMicroseconds(int32_t budgetTicks, int32_t usedTicks, int32_t carryMicroseconds) {
  if (usedTicks >= budgetTicks) return -1;
  // With budget 1000, used 400 and no carry: 10000 - 900 = 9100.
  const int64_t sleep = int64_t(budgetTicks - usedTicks) * 1000 / 60 - carryMicroseconds - kSleepShortfallUs;
  return sleep > 0 ? sleep : 0;
}

int32_t pacingCarryMicroseconds(int32_t budgetTicks, int32_t afterTicks) {
  const int64_t carry = int64_t(afterTicks - budgetTicks) * 1000 / 60;
  return carry > 0 ? static_cast<int32_t>(carry) : 0;
}

uint64_t packAspectRatio(int32_t a, int32_t b) {
  int64_t x = a, y = b;
  if (y < 0) {
    x = -x;
    y = -y;
  }
  int64_t p = std::llabs(x), q = std::llabs(y);
  while (q != 0) {
    const int64_t r = p % q;
    p = q;
    q = r;
  }
  // Only 0 and 0 leave p at zero, which would divide by zero below.
  if (p == 0) p = 1;
  x /= p;
  y /= p;
  // The mask keeps a negative numerator's sign bits out of the denominator.
  return (static_cast<uint64_t>(x) & ((uint64_t(1) << 40) - 1)) | (static_cast<uint64_t>(y) << 40);
}

int64_t aspectNumerator(uint64_t packed) {
  return static_cast<int64_t>(packed << 24) >> 24;
}

int32_t aspectDenominator(uint64_t packed) {
  return static_cast<int32_t>(static_cast<int64_t>(packed) >> 40);
}

}  // namespace tov::timing
