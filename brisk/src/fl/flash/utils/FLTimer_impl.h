#pragma once

#include <cstdint>

#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"
#include "brisk/src/fw/util/StopWatch.h"

namespace brisk::fl::flash::utils {

// A timer as the timer manager drives it: it ticks every `delay` milliseconds while running and
// completes after `repeatCount` ticks (0: never).
class FLTimer_impl : public events::FLEventDispatcher_impl {
public:
  int32_t currentCount = 0;
  double delay = 0;
  int32_t repeatCount = 0;
  bool running = false;
  fw::StopWatch clock;  // time since the last tick, or since the start
};

}  // namespace brisk::fl::flash::utils
