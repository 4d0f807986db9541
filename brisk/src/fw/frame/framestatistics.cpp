#include "brisk/fw/frame/framestatistics.h"

#include <algorithm>

namespace brisk::fw::frame {

void FrameStatistics::add(double dt, double value) {
  if (period > 0.0 && elapsed + dt >= period) {
    ++periods;
    lastSamples = samples;
    lastMinimum = minimum;
    lastMaximum = maximum;
    lastSum = sum;
    lastElapsed = elapsed;
    elapsed = dt;
    samples = 1;
    minimum = maximum = sum = value;
    hasSamples = true;
    return;
  }
  ++samples;
  elapsed += dt;
  if (hasSamples) {
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
    sum += value;
  } else {
    minimum = maximum = sum = value;
    hasSamples = true;
  }
}

}  // namespace brisk::fw::frame
