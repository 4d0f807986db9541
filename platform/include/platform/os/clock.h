#pragma once

#include <cstdint>

namespace platform::os {

// Monotonic performance counter in nanoseconds; its frequency is always 1e9.
int64_t performanceCounter();
constexpr int64_t performanceFrequency() { return 1000000000; }
// The same counter as the system last stepped it: far cheaper to read, but only as fine as the
// system's tick (a few milliseconds). For timing spans that no finer step matters to.
int64_t coarsePerformanceCounter();

// Wall clock: nanoseconds since 1970-01-01 UTC.
int64_t unixTimeNanoseconds();

// Wall clock in the Windows file-time unit: 100 ns ticks since 1601-01-01 UTC, for callers that
// count in that unit.
int64_t systemTimeTicks();
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
constexpr int64_t ticksFromUnixNanoseconds(int64_t ns) { return ns / 100 + kTicksFrom1601To1970; }
constexpr int64_t unixNanosecondsFromTicks(int64_t ticks) { return (ticks - kTicksFrom1601To1970) * 100; }

// A moment in the local time zone (fields as people read them: month 1-12, day of week 0 = Sunday).
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0;
  int utcOffsetSeconds = 0;
};

LocalTime localTime();
LocalTime localTimeOf(int64_t unixNanoseconds);

// Sleeps at least the given time; 0 or less only gives up the rest of the time slice.
void sleepNanoseconds(int64_t ns);
// Sleeps until the performance counter reaches `counter` (at once when it has already).
void sleepUntilCounter(int64_t counter);

}  // namespace platform::os
