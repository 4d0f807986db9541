#pragma once

#include <cstdint>

namespace mk::gui {

// The performance-counter clock of the GUI.
class GuiClock {
public:
  // Ticks; 0 when the counter fails.
  static uint64_t now();
  // Ticks per second; 0 when unavailable.
  static uint64_t frequency();
};

// Times one operation and logs it at level 100 when it ran long: at the end the elapsed time, in
// units of `scale` per second, is logged with `format` (one %g) when it exceeds `threshold`.
class GuiSlowTimer {
public:
  GuiSlowTimer(const char* format, float scale, float threshold);
  // The elapsed time in the timer's units (whether or not it was logged).
  float finish() const;

private:
  uint64_t start_;
  const char* format_;
  float scale_;
  float threshold_;
};

}  // namespace mk::gui
