/*
 * Builds one matrix by appending steps on the right, so a point passes through them in the order
 * they are written. Steps without visible effect are skipped, which saves their multiplications.
 */
#include "gui/nodes/guiplacement.h"

#include <cmath>

#include "gui/core/guifitting.h"

namespace mk::gui {

namespace {

constexpr float kPlacementDegrees = 0.017453292f;

// The thousandths are compared as floats: a value given from outside may be beyond the 32-bit range.
bool belowAThousandth(float value) { return std::fabs(value * 1000.0f) < 1.0f; }
// One-sided: 1.0005 counts as one and is skipped, while 0.9995 gives 999.5 and is still applied.
bool withinAThousandthOfOne(float value) { return value * 1000.0f >= 1000.0f && value * 1000.0f < 1001.0f; }
// An angle that is no finite number turns nothing.
bool turns(float degrees) { return std::isfinite(degrees) && !belowAThousandth(degrees); }

// The offset sits in the last row, as row vectors need.
GuiMatrix placementTranslation(float x, float y) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}; }

}  // namespace

std::array<float, 16> placementMatrix(const GuiPlacement& p) {
  // One flag governs both pivot moves, so they stay paired. With pivot x 10 and scale 2, x 15
  // becomes 5, then 10, then 20.
  const bool pivoted = !belowAThousandth(p.pivot[0]) || !belowAThousandth(p.pivot[1]);
  GuiMatrix m = pivoted ? placementTranslation(-p.pivot[0], -p.pivot[1]) : identityMatrix();
  if (!withinAThousandthOfOne(p.scale[0]) || !withinAThousandthOfOne(p.scale[1]))
    m = multiplyMatrix(m, GuiMatrix{p.scale[0], 0, 0, 0, 0, p.scale[1], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  if (turns(p.tiltX)) {
    const float c = std::cos(p.tiltX * kPlacementDegrees), s = std::sin(p.tiltX * kPlacementDegrees);
    m = multiplyMatrix(m, GuiMatrix{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
  }
  if (turns(p.tiltY)) {
    const float c = std::cos(p.tiltY * kPlacementDegrees), s = std::sin(p.tiltY * kPlacementDegrees);
    m = multiplyMatrix(m, GuiMatrix{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
  }
  // A turn of 90 takes (1, 0) to (0, 1).
  if (turns(p.turn)) {
    const float c = std::cos(p.turn * kPlacementDegrees), s = std::sin(p.turn * kPlacementDegrees);
    m = multiplyMatrix(m, GuiMatrix{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  if (pivoted) m = multiplyMatrix(m, placementTranslation(p.pivot[0], p.pivot[1]));
  return multiplyMatrix(m, placementTranslation(p.translation[0], p.translation[1]));
}

}  // namespace mk::gui
