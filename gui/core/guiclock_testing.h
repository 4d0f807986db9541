#pragma once

// For tests only: a stand-in for the performance counter behind GuiClock.

#include <cstdint>

namespace mk::gui::testing {

// Replaces the counter (ticks at 1e9 per second); null restores it.
void setGuiClockSource(uint64_t (*source)());

}  // namespace mk::gui::testing
