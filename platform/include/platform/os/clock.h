#pragma once

#include <cstdint>

namespace platform::os {

// Monotonic performance counter in nanoseconds; its frequency is always 1e9.
int64_t performanceCounter();
constexpr int64_t performanceFrequency() { return 1000000000; }

}  // namespace platform::os
