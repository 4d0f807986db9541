#pragma once

// The size rules of the shared render textures: textures are allocated at a reserve size and drawn
// over the area in use through the viewport.

#include <cstdint>

// The smallest power of two not below min(size, 65536); 1 for 0 and 1.
inline uint32_t zuReserveSize(uint32_t size) {
  if (size > 65536) size = 65536;
  uint32_t reserve = 1;
  while (reserve < size) reserve <<= 1;
  return reserve;
}

// Mips of the half-size SSR targets over a reserve of PW x PH: with S = min(PW / 2, PH / 2), 1 plus
// the number of the values 4, 8, 16 ... below S.
inline uint32_t zuSsrMipCount(uint32_t reserveWidth, uint32_t reserveHeight) {
  const uint32_t s = (reserveWidth / 2) < (reserveHeight / 2) ? reserveWidth / 2 : reserveHeight / 2;
  uint32_t mips = 1;
  for (uint64_t v = 4; v < s; v <<= 1) ++mips;
  return mips;
}

// The velocity tile of level i (0-2) for a screen height: 20, 15 or 10 pixels at a height of 720,
// scaled with the height and cut to whole pixels; at least 1.
inline uint32_t zuVelocityTileSize(uint32_t level, uint32_t height) {
  static constexpr float kTiles[3] = {20.0f, 15.0f, 10.0f};
  const uint32_t tile = uint32_t(kTiles[level < 3 ? level : 2] * float(height) * (1.0f / 720.0f));
  return tile ? tile : 1;
}
