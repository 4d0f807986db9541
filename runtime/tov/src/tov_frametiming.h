#pragma once

// The frame loop's arithmetic in engine ticks (60000 per second, zuCounterToTick): the frame's delta
// and the pacing sleep. Pure functions, so the loop and its tests share them.

#include <cstdint>

namespace tov::timing {

constexpr int32_t kTicksPerSecond = 60000;
constexpr int32_t kFixedDeltaTicks = 2000;    // 1/30 s: fixed and single-stepped frames
constexpr int32_t kMaxDeltaTicks = 6000;      // 1/10 s: the longest delta a frame is given
constexpr uint32_t kMaxFramerate = 10000;
constexpr int64_t kSleepShortfallUs = 900;    // the sleep ends this early; the platform's wait takes the rest

// The frame's delta: 0 when paused; 2000 for a fixed or single-stepped frame, else the smaller of
// 6000 and the elapsed ticks; times the time scale in single precision, truncated toward zero.
int32_t deltaTick(bool paused, bool fixedOrSingleStep, int32_t elapsedTicks, float timeScale);

// The frame budget in ticks for a target rate: rates of 10000 and above (and negative values read as
// unsigned) count as 10000; 0 means the loop is not paced (budget 0).
int32_t frameBudgetTicks(uint32_t targetFramerate);

// Microseconds to sleep when `usedTicks` of the budget are gone: (budget − used) × 1000 / 60 − carry
// − 900, never below 0. Negative (-1) when the frame used its whole budget: no sleep, carry kept.
int64_t pacingSleepMicroseconds(int32_t budgetTicks, int32_t usedTicks, int32_t carryMicroseconds);

// The overrun carried to the next frame once the sleep returned `afterTicks` after the frame start.
int32_t pacingCarryMicroseconds(int32_t budgetTicks, int32_t afterTicks);

// Width and height reduced by their greatest common divisor and packed: a / gcd in the low 40 bits,
// b / gcd in the high 24 bits (a negative b flips both signs first). b must not be 0.
uint64_t packAspectRatio(int32_t a, int32_t b);
int64_t aspectNumerator(uint64_t packed);     // the low 40 bits, sign-extended
int32_t aspectDenominator(uint64_t packed);   // the high 24 bits, sign-extended

}  // namespace tov::timing
