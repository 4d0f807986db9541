/*
 * Keeps the point count of the three tone curve channels within 0 to kMaxPoints, on writing and
 * again on reading, and ignores other channel numbers.
 */
#include "zu/gfw/cameraparameters.h"

namespace zu::gfw {

int32_t clampPointCount(int64_t count) {
  if (count < 0) return 0;
  if (count > zuToneCurveChannel::kMaxPoints) return zuToneCurveChannel::kMaxPoints;
  return static_cast<int32_t>(count);
}

void zuCameraParameters::setToneCurveCount(int channel, int64_t count) {
  if (channel < 0 || channel > 2) return;
  const int32_t value = clampPointCount(count);
  // One flag serves the three channels; an unchanged clamped count leaves it alone.
  if (toneCurve[channel].count != value) toneCurveChanged = true;
  toneCurve[channel].count = value;
}

int32_t zuCameraParameters::toneCurveCount(int channel) const {
  if (channel < 0 || channel > 2) return 0;
  return clampPointCount(toneCurve[channel].count);
}

}  // namespace zu::gfw
