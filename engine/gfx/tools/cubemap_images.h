#pragma once

// The light manager's built-in cube maps as the scene baker writes them: a sky-to-ground gradient
// (a blue zenith, a pale horizon, a brown nadir) as radiance, 32 x 32 texels a face with 5 levels,
// and its cosine-weighted irradiance, 8 x 8 texels a face with 1 level. Each is a DDS image with the
// DX10 header, one colour per 4 x 4 block, in two forms: BC6H (unsigned half floats, 8,404 and 532
// bytes) and RGBA16F texels of the same colours.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gfx/tools/bc6h_block.h"
#include "zu/pack/packformat.h"

namespace scenebake {

using Rgb = std::array<float, 3>;

// A sky's three colours, in linear light.
struct SkyPalette {
  Rgb zenith, horizon, nadir;
};
// The built-in cube maps' daytime sky.
constexpr SkyPalette kDaySky{{0.55f, 0.70f, 1.00f}, {0.85f, 0.85f, 0.82f}, {0.30f, 0.26f, 0.22f}};

// The radiance along a unit direction: only its height (y, up) counts.
inline Rgb skyGradient(float y, const SkyPalette& sky = kDaySky) {
  const Rgb &zenith = sky.zenith, &horizon = sky.horizon, &nadir = sky.nadir;
  const Rgb& far = y >= 0 ? zenith : nadir;
  const float t = std::sqrt(std::min(1.0f, std::fabs(y)));
  return {horizon[0] + (far[0] - horizon[0]) * t, horizon[1] + (far[1] - horizon[1]) * t,
          horizon[2] + (far[2] - horizon[2]) * t};
}

// The gradient's irradiance for a normal of height `ny`, divided by pi: the cosine-weighted mean of
// the radiance over the hemisphere about the normal, summed over a latitude-longitude grid.
inline Rgb skyIrradiance(float ny, const SkyPalette& sky = kDaySky) {
  const double kPi = 3.14159265358979323846;
  const double nx = std::sqrt(std::max(0.0, 1.0 - double(ny) * ny));
  double sum[3] = {0, 0, 0}, weight = 0;
  constexpr int kRows = 64, kColumns = 128;
  for (int r = 0; r < kRows; ++r) {
    const double theta = kPi * (r + 0.5) / kRows, y = std::cos(theta), ring = std::sin(theta);
    const Rgb l = skyGradient(float(y), sky);
    for (int c = 0; c < kColumns; ++c) {
      const double phi = 2 * kPi * (c + 0.5) / kColumns;
      const double cosine = nx * ring * std::cos(phi) + double(ny) * y;
      if (cosine <= 0) continue;
      const double w = cosine * ring;   // the solid angle of the cell goes with sin(theta)
      for (int k = 0; k < 3; ++k) sum[k] += w * l[k];
      weight += w;
    }
  }
  return {float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight)};
}

// The unit direction through (s, t) in [-1, 1] of a face, in the faces' order +X, -X, +Y, -Y, +Z, -Z
// (t grows down the face's rows).
inline std::array<float, 3> cubeDirection(uint32_t face, float s, float t) {
  std::array<float, 3> d{};
  switch (face) {
    case 0: d = {1, -t, -s}; break;
    case 1: d = {-1, -t, s}; break;
    case 2: d = {s, 1, t}; break;
    case 3: d = {s, -1, -t}; break;
    case 4: d = {s, -t, 1}; break;
    default: d = {-s, -t, -1}; break;
  }
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return {d[0] / length, d[1] / length, d[2] / length};
}

enum class CubemapKind { RADIANCE, IRRADIANCE };

// A DDS cube image of the kind; `bc6h` picks the form.
inline std::vector<uint8_t> builtinCubemapImage(CubemapKind kind, bool bc6h) {
  const uint32_t size = kind == CubemapKind::RADIANCE ? 32 : 8, mips = kind == CubemapKind::RADIANCE ? 5 : 1;
  uint32_t header[37] = {};
  header[0] = 0x20534444;                                   // "DDS "
  header[1] = 124;
  header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (bc6h ? 0x80000 : 0x8);   // caps, sizes, format, levels, size kind
  header[3] = header[4] = size;
  header[5] = bc6h ? (size / 4) * (size / 4) * 16 : size * 8;
  header[7] = mips;
  header[19] = 32;
  header[20] = 0x4;                                         // a four-character code follows
  header[21] = 0x30315844;                                  // "DX10"
  header[27] = 0x8 | 0x1000 | (mips > 1 ? 0x400000 : 0);    // complex, a texture, levels
  header[28] = 0xFE00;                                      // a cube with all six faces
  header[32] = bc6h ? 95 : 10;                              // BC6H unsigned, or four 16-bit floats
  header[33] = 3;                                           // two-dimensional
  header[34] = 0x4;                                         // a cube
  header[35] = 1;
  std::vector<uint8_t> out(sizeof header);
  std::memcpy(out.data(), header, sizeof header);

  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0, side = size; level < mips; ++level, side = std::max(1u, side / 2)) {
      const uint32_t blocks = (side + 3) / 4, span = std::min(side, 4u);   // blocks a row, texels a block side
      std::vector<uint16_t> texels(size_t(side) * side * 4);
      for (uint32_t by = 0; by < blocks; ++by)
        for (uint32_t bx = 0; bx < blocks; ++bx) {
          // The block's colour: the mean of 4 x 4 points spread over its texels.
          Rgb sum{0, 0, 0};
          for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
              const float s = 2.0f * (float(bx * span) + (i + 0.5f) * span / 4.0f) / float(side) - 1.0f;
              const float t = 2.0f * (float(by * span) + (j + 0.5f) * span / 4.0f) / float(side) - 1.0f;
              const float y = cubeDirection(face, s, t)[1];
              const Rgb c = kind == CubemapKind::RADIANCE ? skyGradient(y) : skyIrradiance(y);
              for (int k = 0; k < 3; ++k) sum[k] += c[k] / 16.0f;
            }
          const uint16_t half[4] = {zuFloatToHalf(sum[0]), zuFloatToHalf(sum[1]), zuFloatToHalf(sum[2]), 0x3C00};
          if (bc6h) {
            const std::array<uint8_t, 16> block = bc6hSingleColourBlock(half[0], half[1], half[2]);
            out.insert(out.end(), block.begin(), block.end());
            continue;
          }
          for (uint32_t y = by * span; y < (by + 1) * span; ++y)
            for (uint32_t x = bx * span; x < (bx + 1) * span; ++x)
              std::memcpy(&texels[(size_t(y) * side + x) * 4], half, sizeof half);
        }
      if (!bc6h)
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(texels.data()),
                   reinterpret_cast<const uint8_t*>(texels.data() + texels.size()));
    }
  return out;
}

// The levels of a sky's cube map as a ".txb" holds them (each level its six faces in turn, texels of
// four 16-bit floats), each texel the radiance (or irradiance) through its centre: the radiance
// `side` texels a face with every level down to 4 x 4, the irradiance `side` texels and one level.
inline std::vector<std::vector<uint8_t>> skyCubeLevels(CubemapKind kind, const SkyPalette& sky, uint32_t side) {
  std::vector<std::vector<uint8_t>> levels;
  for (uint32_t size = side; size >= 4; size /= 2) {
    std::vector<uint8_t> level;
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
          const float s = 2.0f * (float(x) + 0.5f) / float(size) - 1.0f, t = 2.0f * (float(y) + 0.5f) / float(size) - 1.0f;
          const float height = cubeDirection(face, s, t)[1];
          const Rgb c = kind == CubemapKind::RADIANCE ? skyGradient(height, sky) : skyIrradiance(height, sky);
          const uint16_t half[4] = {zuFloatToHalf(c[0]), zuFloatToHalf(c[1]), zuFloatToHalf(c[2]), 0x3C00};
          level.insert(level.end(), reinterpret_cast<const uint8_t*>(half), reinterpret_cast<const uint8_t*>(half + 4));
        }
    levels.push_back(std::move(level));
    if (kind == CubemapKind::IRRADIANCE) break;
  }
  return levels;
}

}  // namespace scenebake
