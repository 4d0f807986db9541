/*
 * Takes timestamps in nanoseconds from a replaceable clock and reports the span between them. A
 * watch starts at construction; until it is marked stopped, an elapsed read asks the clock again,
 * and the destructor logs the span when its flag is set.
 */
#include "brisk/src/fw/util/StopWatch.h"

#include <atomic>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/src/fw/util/StopWatchClock.h"
#include "platform/os/clock.h"

namespace brisk::fw {

namespace {

std::atomic<int64_t (*)()> sClock{nullptr};

// Split so that counter * 1e9 never overflows.
int64_t performanceNow() {
  // With counter 25 and frequency 10, the quotient gives 2 whole seconds and the remainder 5 gives
  // 500000000, together 2500000000.
  const int64_t counter = platform::os::performanceCounter();
  const int64_t frequency = platform::os::performanceFrequency();
  return counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency;
}

}  // namespace

void setStopWatchClock(int64_t (*now)()) { sClock.store(now); }

int64_t StopWatch::now() {
  // Loaded once, so that the null test and the call see the same pointer even if the clock is
  // replaced in between.
  int64_t (*clock)() = sClock.load(std::memory_order_relaxed);
  return clock ? clock() : performanceNow();
}

StopWatch::StopWatch(std::string name) : start(now()), name(std::move(name)) {}

StopWatch::~StopWatch() {
  if (printOnDestruction) print({});
}

void StopWatch::restart() {
  stopped = false;
  start = now();
  stop = kNotStopped;
}

int64_t StopWatch::elapsedNanoseconds() const { return (stopped ? stop : now()) - start; }

void StopWatch::print(const std::string& suffix) const {
  std::string text = name;
  if (!suffix.empty()) text += " [" + suffix + "]";
  if (!text.empty()) text += ": ";
  const float seconds = static_cast<float>(elapsedNanoseconds()) / 1000000000.0f;
  logPrintf("%s%.5fsec", text.c_str(), static_cast<double>(seconds));
}

}  // namespace brisk::fw
