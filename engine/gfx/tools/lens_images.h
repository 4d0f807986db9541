#pragma once

// The lens images of the tests' workspace as the scene baker writes them, RGBA8:
// - the bokeh shape, 64 x 64: a white hexagon (two corners up and down, flat sides left and right)
//   filling the image to 4 texels from its edge, its outline softened over 4 texels, in colour and
//   alpha alike, so the shape both tints a sprite and weighs it; black and transparent outside;
// - the lens dirt, 128 x 128: a smudge pattern of soft round blots of different sizes and strengths,
//   slightly warm, and two faint diagonal wipe streaks, over black; alpha 255.
// Both are made from fixed numbers only, so every build writes the same texels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gfx/tools/source_images.h"

namespace scenebake {

// The soft-edged hexagon: coverage 1 inside, 0 outside, falling linearly over `soft` texels
// inward of the outline. The hexagon's inner radius (centre to a flat side) is `apothem`.
inline Image bokehShape(uint32_t side = 64) {
  Image img;
  img.width = img.height = side;
  const float centre = float(side) * 0.5f, soft = 4.0f, apothem = centre - 4.0f;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const float px = float(x) + 0.5f - centre, py = float(y) + 0.5f - centre;
      // The distance to the outline along the three side normals at 0, 60 and 120 degrees.
      float reach = 0.0f;
      for (const float degrees : {0.0f, 60.0f, 120.0f}) {
        const float a = degrees * 3.14159265f / 180.0f;
        reach = std::max(reach, std::fabs(px * std::cos(a) + py * std::sin(a)));
      }
      const float coverage = std::clamp((apothem - reach) / soft, 0.0f, 1.0f);
      const auto level = uint8_t(std::lround(coverage * 255.0f));
      img.rgba.insert(img.rgba.end(), {level, level, level, level});
    }
  return img;
}

// The smudge pattern: blots placed by a fixed linear congruential sequence, each a smooth falloff
// (1 - (d / r)^2)^2, summed and clipped, in a warm grey; two wipe streaks across the image.
inline Image lensDirt(uint32_t side = 128) {
  Image img;
  img.width = img.height = side;
  struct Blot {
    float x, y, r, strength;
  };
  std::vector<Blot> blots;
  uint32_t state = 0x2545F491u;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  for (int i = 0; i < 28; ++i) {
    Blot b;
    b.x = next() * float(side);
    b.y = next() * float(side);
    b.r = 3.0f + next() * float(side) * 0.12f;
    b.strength = 0.25f + next() * 0.6f;
    blots.push_back(b);
  }
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      float v = 0.0f;
      for (const Blot& b : blots) {
        const float d2 = ((px - b.x) * (px - b.x) + (py - b.y) * (py - b.y)) / (b.r * b.r);
        if (d2 < 1.0f) v += b.strength * (1.0f - d2) * (1.0f - d2);
      }
      // Streaks along x + y = const and x - y = const, a few texels wide.
      const float s1 = std::fabs(px + py - float(side) * 0.8f) / 3.0f;
      const float s2 = std::fabs(px - py + float(side) * 0.3f) / 2.0f;
      if (s1 < 1.0f) v += 0.2f * (1.0f - s1);
      if (s2 < 1.0f) v += 0.15f * (1.0f - s2);
      v = std::min(v, 1.0f);
      const auto r = uint8_t(std::lround(v * 255.0f)), g = uint8_t(std::lround(v * 235.0f)),
                 b = uint8_t(std::lround(v * 210.0f));
      img.rgba.insert(img.rgba.end(), {r, g, b, uint8_t(255)});
    }
  return img;
}

}  // namespace scenebake
