#pragma once

// The on-screen debug display: the rows a frame shows (version, timing, memory, scene counts, loads,
// the host's lines and the recent log), composed here and handed to the renderer's debug text.

#include <cstdint>
#include <string>
#include <vector>

#include "zu/tov/tov.h"

struct tovInstanceData;

struct tovDebugRow {
  int32_t row;        // from the top; negative rows count from the bottom (-1 is the last)
  tovColor color;
  std::string text;
};

// A frame-rate estimate over the last 20 samples (engine ticks each).
class tovRateEstimator {
public:
  // Stores the sample (below 2 counts as 1) and returns samples per second.
  double add(int32_t ticks);

private:
  uint32_t samples_[20] = {};
  int32_t count_ = 0;
  int32_t next_ = 0;
};

// A byte total as the display shows it: "B" below 10000, else KiB, MiB, GiB rounding up while the
// value is still 10000 or more.
void tovFormatBytes(uint64_t bytes, uint32_t& value, const char*& unit);

// Composes this frame's rows: advances the rate estimators and the load-queue countdown, takes the
// host's queued lines and drops log entries more than 10 seconds older than `nowSeconds`.
std::vector<tovDebugRow> tovComposeDebugDisplay(tovInstanceData* instance, int64_t nowSeconds);

// Composes the rows and hands them to the renderer's debug text.
void tovPrintDebugDisplay(tovInstanceData* instance);
