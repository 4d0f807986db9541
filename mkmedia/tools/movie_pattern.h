#pragma once

#include <cstdint>

// The picture of the movie test fixtures, shared by the program that encodes them and the tests
// that check decoded frames against it. The left half shows the frame number as ten vertical
// bars, least significant bit first (white = 1, black = 0); the right half shows five flat colour
// patches. Values are Y'CbCr in studio range.
namespace mk_movie_pattern {

struct Ycc {
  uint8_t y, cb, cr;
};

constexpr int kBars = 10;
constexpr Ycc kWhite{235, 128, 128};
constexpr Ycc kBlack{16, 128, 128};
constexpr Ycc kPatches[5] = {
    {81, 90, 240},    // red
    {145, 54, 34},    // green
    {41, 240, 110},   // blue
    {210, 16, 146},   // yellow
    {128, 128, 128},  // grey
};

inline int barWidth(int width) { return width / (2 * kBars); }

// The colour at pixel (x, y) of frame n in a picture of the given width.
inline Ycc sample(int n, int x, int width) {
  const int bar = barWidth(width);
  if (x < bar * kBars) return (n >> (x / bar)) & 1 ? kWhite : kBlack;
  const int patch = (x - bar * kBars) * 5 / (width - bar * kBars);
  return kPatches[patch < 5 ? patch : 4];
}

// The x of the middle of bar i.
inline int barCentre(int i, int width) { return i * barWidth(width) + barWidth(width) / 2; }

// The x of the middle of patch p.
inline int patchCentre(int p, int width) {
  const int left = barWidth(width) * kBars;
  const int w = width - left;
  return left + (2 * p + 1) * w / 10;
}

}  // namespace mk_movie_pattern
