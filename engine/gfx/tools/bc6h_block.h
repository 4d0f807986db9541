#pragma once

// One BC6H block (unsigned half floats) of a single colour, in the one-region mode with a 16-bit
// endpoint and 4-bit deltas: both endpoints hold the colour, every index is 0, so all sixteen texels
// decode to it exactly.

#include <array>
#include <cstdint>

namespace scenebake {

// The 16-bit endpoint whose decoding (times 31/64, rounded down) gives the half back; negative
// halves give 0 and halves past the largest finite one (infinities, not-a-number) give that one.
inline uint32_t bc6hEndpointOf(uint16_t half) {
  uint32_t h = half;
  if (h & 0x8000) h = 0;
  if (h > 0x7BFF) h = 0x7BFF;
  return (h * 64 + 30) / 31;
}

inline std::array<uint8_t, 16> bc6hSingleColourBlock(uint16_t red, uint16_t green, uint16_t blue) {
  std::array<uint8_t, 16> block{};
  uint32_t at = 0;
  const auto put = [&block, &at](uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i, ++at)
      if ((value >> i) & 1) block[at / 8] |= uint8_t(1u << (at % 8));
  };
  // The endpoint's top six bits are stored from bit 15 down.
  const auto putHighReversed = [&put](uint32_t endpoint) {
    for (int bit = 15; bit >= 10; --bit) put((endpoint >> bit) & 1, 1);
  };
  const uint32_t e[3] = {bc6hEndpointOf(red), bc6hEndpointOf(green), bc6hEndpointOf(blue)};
  put(0x0F, 5);   // the mode
  for (uint32_t c : e) put(c & 0x3FF, 10);
  for (uint32_t c : e) {
    put(0, 4);    // the second endpoint's delta
    putHighReversed(c);
  }
  // 63 index bits follow, all zero.
  return block;
}

}  // namespace scenebake
