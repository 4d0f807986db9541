#pragma once

#include <cstdint>

namespace brisk::fw {

// Replaces the clock every StopWatch reads (null restores the performance counter). For tests that
// set the time themselves.
void setStopWatchClock(int64_t (*now)());

}  // namespace brisk::fw
