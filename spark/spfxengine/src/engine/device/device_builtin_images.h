#pragma once

// The images the kit device carries, as DDS files made in code: the device reads them like any other
// image (readDds).

#include <cstdint>
#include <vector>

namespace SPFXEngine::DirectX11 {

// 16 x 16, 8-bit: the 4 x 4 ordered-dither matrix tiled, each entry v stored as (v + 1) x 15.
std::vector<uint8_t> ditherImage();
// 4 x 4, 32-bit BGRA, every texel 0xFFFFFFFF.
std::vector<uint8_t> whiteImage();
// 64 x 64 x 64 volume of four 16-bit floats: a smooth vector field (x, y, z from about -1.4 to
// 1.25, w = 1), periodic over the volume so that it can be sampled with wrapping.
std::vector<uint8_t> vectorFieldImage();
// 4 x 1024, one 16-bit float per texel: column c of row r holds curve c at r / 1023 (0 linear,
// 1 smooth step, 2 square, 3 square root), every value from 0 to 1.
std::vector<uint8_t> lookupTableImage();

// IEEE half of a float (rounded to nearest even; out-of-range values saturate to infinity).
uint16_t halfOf(float value);
float floatOfHalf(uint16_t half);

}  // namespace SPFXEngine::DirectX11
