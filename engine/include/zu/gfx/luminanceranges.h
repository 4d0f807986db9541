#pragma once

// The luminance ranges of the colour corrector and the grade: the weights that blend a colour's low,
// middle and high corrections by its channel mean, `toMiddle` min(mean / low, 1) from low to middle,
// `toHigh` min(max(mean - middle, 0) / max(1 - middle, 0.001), 1) from that towards high.

namespace zu::gfx {

struct zuLuminanceRangeWeights {
  float toMiddle;
  float toHigh;
};
zuLuminanceRangeWeights zuRangeWeights(float mean, float lowLimit, float middleLimit);

}  // namespace zu::gfx
