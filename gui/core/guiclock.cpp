/*
 * Supplies the GUI's tick clock, which a test can replace, and a timer that logs slow operations.
 */
#include "gui/core/guiclock.h"

#include <atomic>

#include "gui/core/guiclock_testing.h"
#include "gui/nutmeg/nmlog.h"
#include "platform/os/clock.h"

namespace mk::gui {
namespace {
std::atomic<uint64_t (*)()> source_s{nullptr};
}  // namespace

namespace testing {
void setGuiClockSource(uint64_t (*source)()) { source_s.store(source); }
}  // namespace testing

uint64_t GuiClock::now() {
  // The pointer is read once into a local, so a reset to null from another thread cannot come
  // between the test and the call.
  if (uint64_t (*source)() = source_s.load()) return source();
  const int64_t ticks = platform::os::performanceCounter();
  return ticks > 0 ? uint64_t(ticks) : 0;
}

uint64_t GuiClock::frequency() { return uint64_t(platform::os::performanceFrequency()); }

GuiSlowTimer::GuiSlowTimer(const char* format, float scale, float threshold)
    : start_(GuiClock::now()), format_(format), scale_(scale), threshold_(threshold) {}

float GuiSlowTimer::finish() const {
  const uint64_t frequency = GuiClock::frequency();
  if (frequency == 0) return 0.0f;
  // Whole half-milliseconds, rounded down: at 1e9 ticks a second, 3700000 ticks give 7, which is
  // 0.0035 s, or 3.5 with a scale of 1000.
  const uint64_t elapsed = (GuiClock::now() - start_) * 2000 / frequency;
  const float value = float(elapsed) / 2000.0f * scale_;
  if (value > threshold_) nutmeg::NmLogDebug(format_, double(value));
  return value;
}

}  // namespace mk::gui
