/*
 * Reads the system clocks in nanoseconds, splits wall-clock time into local calendar fields and
 * sleeps. performanceCounter and sleepUntilCounter both use CLOCK_MONOTONIC, so a counter value
 * plus a duration is a valid deadline; CLOCK_REALTIME can jump when the clock is set.
 */
#include "platform/os/clock.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

namespace platform::os {

namespace {

int64_t readClock(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int64_t performanceCounter() { return readClock(CLOCK_MONOTONIC); }

// Same time base as performanceCounter, but only as fresh as the last kernel tick: cheaper to read
// and up to some milliseconds behind.
int64_t coarsePerformanceCounter() { return readClock(CLOCK_MONOTONIC_COARSE); }

int64_t unixTimeNanoseconds() { return readClock(CLOCK_REALTIME); }

int64_t systemTimeTicks() { return ticksFromUnixNanoseconds(unixTimeNanoseconds()); }

LocalTime localTimeOf(int64_t unixNanoseconds) {
  // Floor division, so moments before 1970 keep a millisecond in 0..999.
  int64_t seconds = unixNanoseconds / 1000000000;
  int64_t rest = unixNanoseconds % 1000000000;
  // For -1 the division gives 0 seconds and rest -1; this makes it second -1 and 999999999, so
  // millisecond 999.
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  time_t t = time_t(seconds);
  tm parts{};
  LocalTime result;
  if (localtime_r(&t, &parts) == nullptr) return result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  result.millisecond = int(rest / 1000000);
  result.dayOfWeek = parts.tm_wday;
  result.utcOffsetSeconds = int(parts.tm_gmtoff);
  return result;
}

LocalTime localTime() { return localTimeOf(unixTimeNanoseconds()); }

void sleepNanoseconds(int64_t ns) {
  if (ns <= 0) {
    sched_yield();
    return;
  }
  // An absolute deadline, so a signal that interrupts the sleep does not stretch it.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Carries into the seconds: 900000000 + 200000000 becomes one second and 100000000.
  int64_t total = deadline.tv_nsec + ns;
  deadline.tv_sec += time_t(total / 1000000000);
  deadline.tv_nsec = long(total % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

// A counter already passed returns at once.
void sleepUntilCounter(int64_t counter) {
  if (counter <= 0) return;
  timespec deadline;
  deadline.tv_sec = time_t(counter / 1000000000);
  deadline.tv_nsec = long(counter % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform::os
