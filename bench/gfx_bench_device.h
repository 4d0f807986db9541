#pragma once

// The GPU device the gfx benchmarks share: a 64 x 64 offscreen device made on first use, with the log
// silenced.

#include "zu/foundation/log.h"
#include "zu/gfx/device.h"

inline zuDevice& device() {
  static zuDevice* d = [] {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuLogSetLevelThreshold(100000);
    auto* made = new zuDevice;
    zuDeviceSettings settings;
    settings.width = settings.height = 64;
    made->initialise(settings);
    return made;
  }();
  return *d;
}
