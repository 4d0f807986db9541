/*
 * Shortens or lengthens a block of 16-bit frames by overlapping copies of it with linear
 * cross-fades, building the result in a per-thread buffer because the input is read until the end,
 * then copying it back.
 */
#include "mkmedia/src/sound/timestretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mk::sound {
namespace {

// One output frame: a weighted sum of two input frames, each term truncated on its own.
inline void blend(int16_t* out, const int16_t* a, float wa, const int16_t* b, float wb, int channels) {
  for (int ch = 0; ch < channels; ++ch) out[ch] = int16_t(int(float(a[ch]) * wa) + int(float(b[ch]) * wb));
}

}  // namespace

int timeStretchBlock(int16_t* block, int valueCount, int format, float x) {
  const int channels = format == 1 ? 2 : format == 2 ? 1 : 0;
  if (channels == 0 || x == 1.0f || valueCount <= 0) return valueCount;
  x = std::clamp(x, 0.2f, 5.0f);
  const int c = valueCount / channels;
  static thread_local int16_t out[kStretchValues + 2];
  const int maxFrames = kStretchValues / channels;
  int produced = 0;
  if (x > 1.0f) {
    // With c = 1000 and x = 2, n is 500 and output frame k mixes input frames k and 500 + k.
    const int n = int(float(c) / x);
    for (int k = 0; k < n; ++k) {
      blend(out + k * channels, block + k * channels, float(n - k) / float(n), block + (c - n + k) * channels,
            float(k) / float(n), channels);
    }
    produced = n;
  } else {
    const int e = std::min(int(float(c) / x), maxFrames);
    const int f = int(std::ceil(1.0f / x));
    // f copies joined by f - 1 overlaps of m frames make e frames: c = 1000 and x = 0.625 give e =
    // 1600, f = 2, m = 400, s = 600. Rounding m down can only lengthen the sum, and the at < e
    // checks trim the excess.
    const int m = (c * f - e) / (f - 1);
    const int s = c - m;
    int at = 0;
    auto copy = [&](int from, int to) {
      for (int i = from; i < to && at < e; ++i, ++at) std::memcpy(out + at * channels, block + i * channels, size_t(channels) * 2);
    };
    auto crossFade = [&] {
      for (int i = 0; i < m && at < e; ++i, ++at) {
        blend(out + at * channels, block + i * channels, float(i) / float(m), block + (s + i) * channels,
              float(m - i) / float(m), channels);
      }
    };
    copy(0, s);
    crossFade();
    for (int r = 0; r < f - 2; ++r) {
      copy(m, s);
      crossFade();
    }
    copy(m, c);
    produced = at;
  }
  std::memcpy(block, out, size_t(produced) * channels * 2);
  return produced * channels;
}

}  // namespace mk::sound
