#include "platform/os/clock.h"

#include <ctime>

namespace platform::os {

int64_t performanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace platform::os
