#pragma once

// The mip levels of a texture the scene baker wrote, read back from its ".dds" (DX10 header) or
// ".txb" file, and the check that each level is the two-by-two mean of the level above it (in linear
// light for an sRGB format).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zu/pack/packvar.h"

namespace gfx::testing {

struct BakedLevels {
  std::string format;   // the ".txb" format name, or "DXGI <n>" for a ".dds"
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> levels;   // RGBA8 rows, level 0 first
};

// Empty levels when the file is missing or not of the form the baker writes.
inline BakedLevels readBakedLevels(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BakedLevels out;
  if (path.extension() == ".dds") {
    if (file.size() < 148) return out;
    uint32_t header[37];
    std::memcpy(header, file.data(), sizeof header);
    out.height = header[3];
    out.width = header[4];
    out.format = "DXGI " + std::to_string(header[32]);
    size_t at = 148;
    uint32_t w = out.width, h = out.height;
    for (uint32_t level = 0; level < std::max(header[7], 1u); ++level) {
      const size_t size = size_t(w) * h * 4;
      if (at + size > file.size()) return {};
      out.levels.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
      at += size;
      w = std::max(w / 2, 1u);
      h = std::max(h / 2, 1u);
    }
    if (at != file.size()) return {};
    return out;
  }
  if (file.empty()) return out;
  const zuPackVar root = zuPackVar::fromBytes(file.data(), file.size());
  const zuPackVar alternative = root.find(zuKey("pixels")).at(0);
  const zuPackVar extent = root.find(zuKey("extent"));
  int32_t size[2] = {0, 0};
  if (extent.copyTo(size, 0, 2) != 2) return out;
  out.width = uint32_t(size[0]);
  out.height = uint32_t(size[1]);
  out.format = alternative.find(zuKey("format")).toString("");
  const zuPackVar levels = alternative.find(zuKey("levels"));
  for (int i = 0; i < levels.size(); ++i) {
    const uint8_t* bytes = static_cast<const uint8_t*>(levels.at(i).blobData());
    out.levels.emplace_back(bytes, bytes + levels.at(i).size());
  }
  return out;
}

inline double bakedSrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double bakedLinearToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// The channels of levels 1 and below that lie more than one 8-bit step from the mean of their two
// by two parents, stored back in the level's form (colours in linear light when `srgb`, alpha always as stored); levels of the wrong
// size count whole.
inline size_t bakedLevelsOffTheMean(const BakedLevels& t, bool srgb) {
  size_t off = 0;
  uint32_t w = t.width, h = t.height;
  for (size_t l = 1; l < t.levels.size(); ++l) {
    const uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
    const std::vector<uint8_t>& above = t.levels[l - 1];
    const std::vector<uint8_t>& level = t.levels[l];
    if (level.size() != size_t(nw) * nh * 4 || above.size() != size_t(w) * h * 4) {
      off += level.size() / 4 * 4;
      continue;
    }
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x)
        for (size_t k = 0; k < 4; ++k) {
          const bool linear = srgb && k < 3;
          double mean = 0;
          int n = 0;
          for (uint32_t dy = 0; dy < (h > 1 ? 2u : 1u); ++dy)
            for (uint32_t dx = 0; dx < (w > 1 ? 2u : 1u); ++dx, ++n) {
              const double v = above[(size_t(y * (h > 1 ? 2 : 1) + dy) * w + x * (w > 1 ? 2 : 1) + dx) * 4 + k] / 255.0;
              mean += linear ? bakedSrgbToLinear(v) : v;
            }
          mean /= n;
          const double stored = linear ? bakedLinearToSrgb(mean) : mean;
          const int expected = int(std::lround(std::clamp(stored, 0.0, 1.0) * 255.0));
          if (std::abs(int(level[(size_t(y) * nw + x) * 4 + k]) - expected) > 1) ++off;
        }
    w = nw;
    h = nh;
  }
  return off;
}

}  // namespace gfx::testing
