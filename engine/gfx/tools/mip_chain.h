#pragma once

// The mip chain the baker writes with a model's texture: every level down to 1 x 1, each half the
// size of the one above (rounded down, at least 1), each texel the mean of the two by two texels
// above it (one or two at a side of one texel). A colour image stored in sRGB is averaged in linear
// light, so that its minified levels keep their brightness; alpha and data images are averaged as
// they stand. Each level is made from the 8-bit level above it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gfx/tools/source_images.h"

namespace scenebake {

inline double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double linearToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// The levels of the image, level 0 (the image itself) first, as rows of RGBA8 texels.
inline std::vector<std::vector<uint8_t>> mipChain(const Image& img, bool srgb) {
  std::array<double, 256> decoded;
  for (int v = 0; v < 256; ++v) decoded[size_t(v)] = srgb ? srgbToLinear(v / 255.0) : v / 255.0;
  const auto encode = [srgb](double v, bool alpha) {
    const double stored = srgb && !alpha ? linearToSrgb(std::clamp(v, 0.0, 1.0)) : v;
    return uint8_t(std::lround(std::clamp(stored, 0.0, 1.0) * 255.0));
  };
  std::vector<std::vector<uint8_t>> levels{img.rgba};
  uint32_t w = img.width, h = img.height;
  while (w > 1 || h > 1) {
    const std::vector<uint8_t>& above = levels.back();
    const uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
    const uint32_t sx = w > 1 ? 2 : 1, sy = h > 1 ? 2 : 1;
    std::vector<uint8_t> level(size_t(nw) * nh * 4);
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x)
        for (size_t k = 0; k < 4; ++k) {
          double sum = 0;
          for (uint32_t dy = 0; dy < sy; ++dy)
            for (uint32_t dx = 0; dx < sx; ++dx) {
              const uint8_t v = above[(size_t(y * sy + dy) * w + x * sx + dx) * 4 + k];
              sum += k == 3 ? v / 255.0 : decoded[v];
            }
          level[(size_t(y) * nw + x) * 4 + k] = encode(sum / double(sx * sy), k == 3);
        }
    levels.push_back(std::move(level));
    w = nw;
    h = nh;
  }
  return levels;
}

}  // namespace scenebake
