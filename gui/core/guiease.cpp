/*
 * Shapes t into a fraction, then blends linearly with it: at t = 0.5 type 1 gives about 0.707 and
 * type 2 about 0.293.
 */
#include "gui/core/guiease.h"

#include <cmath>

namespace mk::gui {

float GuiEase(int type, float from, float to, float t) {
  constexpr float kHalfPi = 1.5707964f, kPi = 3.1415927f;
  float f = t;
  switch (type) {
    case 1: f = std::sin(t * kHalfPi); break;
    case 2: f = std::sin((t - 1.0f) * kHalfPi) + 1.0f; break;
    case 3: f = (std::sin((t - 0.5f) * kPi) + 1.0f) * 0.5f; break;
    default: break;
  }
  return (to - from) * f + from;
}

}  // namespace mk::gui
