#pragma once

#include <cstdint>

namespace brisk::fw::frame {

// Minimum, maximum and sum of one measured quantity over periods of a fixed length, with the figures
// of the last completed period kept for display.
struct FrameStatistics {
  explicit FrameStatistics(double periodSeconds = 0.0) : period(periodSeconds) {}

  // Adds a sample taken `dt` seconds after the previous one. The sample that reaches the end of the
  // period closes it and is the first sample of the next one.
  void add(double dt, double value);

  double period;  // 0 or less: the period never completes
  double elapsed = 0.0;
  int32_t samples = 0;
  double minimum = 0.0, maximum = 0.0, sum = 0.0;
  int32_t periods = 0;
  double lastElapsed = 0.0;
  int32_t lastSamples = 0;
  double lastMinimum = 0.0, lastMaximum = 0.0, lastSum = 0.0;
  bool hasSamples = false;
};

}  // namespace brisk::fw::frame
