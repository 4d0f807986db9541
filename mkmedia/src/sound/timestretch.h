#pragma once

#include <cstdint>

namespace mk::sound {

// The speed stage's working room: no block grows beyond this many values.
constexpr int kStretchValues = 40960;

// Changes a block's duration by the factor x (0.2 to 5.0; above 1 plays faster) without changing
// its pitch: a shorter block fades its head into its tail, a longer one repeats its middle with
// linear cross-fades. format 1 is interleaved stereo, 2 mono; any other format, and x = 1, leave
// the block as it is. The block's buffer must hold the result (up to kStretchValues values); a
// result that would not fit is cut to fit. Returns the block's new value count.
int timeStretchBlock(int16_t* block, int valueCount, int format, float x);

}  // namespace mk::sound
