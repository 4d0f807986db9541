/*
 * Turns a mean luminance into two weights, one reaching 1 at lowLimit and the other rising from
 * middleLimit to 1.
 */
#include "zu/gfx/luminanceranges.h"

#include <algorithm>

namespace zu::gfx {

zuLuminanceRangeWeights zuRangeWeights(float mean, float lowLimit, float middleLimit) {
  const float toMiddle = std::min(mean / lowLimit, 1.0f);
  // The 0.001 floor prevents a division by zero when middleLimit is 1.
  const float toHigh = std::min(std::max(mean - middleLimit, 0.0f) / std::max(1.0f - middleLimit, 0.001f), 1.0f);
  return {toMiddle, toHigh};
}

}  // namespace zu::gfx
