#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace brisk::fw {

// Measures elapsed time in nanoseconds of the performance counter and can log it when destroyed.
// Users set the flags and the stop time and read the times directly.
class StopWatch {
public:
  static constexpr int64_t kNotStopped = std::numeric_limits<int64_t>::min();

  explicit StopWatch(std::string name = {});
  ~StopWatch();

  // Measures again from now.
  void restart();
  // Logs "<name> [<suffix>]: <seconds>sec" (parts left out when empty).
  void print(const std::string& suffix) const;
  // The stop time when stopped, else now, minus the start.
  int64_t elapsedNanoseconds() const;

  // Now, in nanoseconds.
  static int64_t now();

  int64_t start = 0;
  int64_t stop = kNotStopped;
  std::string name;
  bool printOnDestruction = false;
  bool stopped = false;
};

}  // namespace brisk::fw
