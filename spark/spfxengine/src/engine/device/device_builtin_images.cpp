/*
 * Builds complete DDS files in memory, without reading any file. Each image function fills an
 * ImageHeader, passes it with its pixel byte count to imageWithHeader, and writes pixels into the
 * returned buffer from byte 128, right after the header. The two floating-point images store their
 * texels through putHalf, which relies on halfOf for the conversion. No state is shared between
 * calls, so the caller owns each returned vector outright.
 */
#include "spark/spfxengine/src/engine/device/device_builtin_images.h"

#include <cmath>
#include <cstring>

namespace SPFXEngine::DirectX11 {
namespace {

constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kRgbFlags = 0x41;         // RGB with alpha
constexpr uint32_t kLuminanceFlag = 0x20000;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCaps2Volume = 0x200000;

// The header fields that differ between images. A depth of 0 means a flat 2-D image, and the masks
// are in red, green, blue, alpha order.
struct ImageHeader {
  uint32_t width = 0, height = 0, depth = 0;
  uint32_t formatFlags = 0, fourCc = 0, bitCount = 0;
  uint32_t masks[4] = {};
};

// Offsets count from the start of the file, so they include the 4-byte magic: 4 + 124 puts the
// first pixel at 128. Fields not written here stay zero from the vector's fill, as do the pixels
// until the caller sets them.
std::vector<uint8_t> imageWithHeader(const ImageHeader& h, size_t pixelBytes) {
  std::vector<uint8_t> out(128 + pixelBytes, 0);
  auto put = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  put(0, 0x20534444);  // "DDS "
  put(4, 124);
  put(8, 0x1007 | (h.depth ? 0x800000u : 0u));  // caps, height, width, pixel format (, depth)
  put(12, h.height);
  put(16, h.width);
  put(24, h.depth);
  put(28, 1);
  put(76, 32);
  put(80, h.formatFlags);
  put(84, h.fourCc);
  put(88, h.bitCount);
  for (int i = 0; i < 4; ++i) put(92 + 4 * i, h.masks[i]);
  put(108, kCapsTexture | (h.depth ? kCapsComplex : 0u));
  put(112, h.depth ? kCaps2Volume : 0u);
  return out;
}

void putHalf(std::vector<uint8_t>& out, size_t at, float value) {
  uint16_t h = halfOf(value);
  std::memcpy(out.data() + at, &h, 2);
}

}  // namespace

// Works on the float's bits, with the sign split off so that each range test is a plain integer
// comparison of magnitudes.
uint16_t halfOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  uint32_t sign = (bits >> 16) & 0x8000u;
  uint32_t magnitude = bits & 0x7FFFFFFFu;
  // A NaN gets a mantissa bit set, since a zero mantissa would turn it into infinity.
  if (magnitude >= 0x7F800000u) return uint16_t(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x200u : 0u));
  // 0x477FF000 is 65520, halfway between 65504 and 65536; the tie goes to even, hence to infinity.
  if (magnitude >= 0x477FF000u) return uint16_t(sign | 0x7C00u);  // rounds past the largest half
  if (magnitude < 0x38800000u) {                                   // a half subnormal (or zero)
    float f;
    std::memcpy(&f, &magnitude, 4);
    // Rounding up to 1024 gives 0x400, which is already the smallest normal half. Ties go to even
    // under the default floating-point rounding mode.
    return uint16_t(sign | uint32_t(std::nearbyint(f * 16777216.0f)));  // units of 2^-24
  }
  // Rebiases the exponent from 127 to 15 (112 << 23 is 0x38000000) and drops 13 mantissa bits:
  // 1.0f, 0x3F800000, becomes 0x3C00.
  uint32_t half = ((magnitude - 0x38000000u) >> 13);
  uint32_t rest = magnitude & 0x1FFFu;
  // A carry out of the mantissa correctly moves into the exponent: 0x3FFF becomes 0x4000, which is
  // 2.0.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return uint16_t(sign | half);
}

// Exact for every finite half; a NaN's payload is not kept.
float floatOfHalf(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000u) << 16;
  uint32_t exponent = (half >> 10) & 0x1Fu;
  uint32_t mantissa = half & 0x3FFu;
  float value;
  if (exponent == 0) {
    value = float(mantissa) / 16777216.0f;
  } else if (exponent == 31) {
    value = mantissa ? NAN : INFINITY;
  } else {
    uint32_t bits = ((exponent + 112u) << 23) | (mantissa << 13);
    std::memcpy(&value, &bits, 4);
  }
  return sign ? -value : value;
}

std::vector<uint8_t> ditherImage() {
  static const uint8_t matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  ImageHeader h;
  h.width = h.height = 16;
  h.formatFlags = kLuminanceFlag;
  h.bitCount = 8;
  h.masks[0] = 0xFF;
  std::vector<uint8_t> out = imageWithHeader(h, 16 * 16);
  // Stored values run from 15 to 240, so no texel is fully black or white.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) out[128 + y * 16 + x] = uint8_t((matrix[y % 4][x % 4] + 1) * 15);
  return out;
}

std::vector<uint8_t> whiteImage() {
  ImageHeader h;
  h.width = h.height = 4;
  h.formatFlags = kRgbFlags;
  h.bitCount = 32;
  h.masks[0] = 0x00FF0000;
  h.masks[1] = 0x0000FF00;
  h.masks[2] = 0x000000FF;
  h.masks[3] = 0xFF000000;
  std::vector<uint8_t> out = imageWithHeader(h, 4 * 4 * 4);
  std::memset(out.data() + 128, 0xFF, 4 * 4 * 4);
  return out;
}

std::vector<uint8_t> vectorFieldImage() {
  constexpr uint32_t n = 64;
  ImageHeader h;
  h.width = h.height = h.depth = n;
  h.formatFlags = kFourCcFlag;
  h.fourCc = 113;  // four 16-bit floats
  std::vector<uint8_t> out = imageWithHeader(h, size_t(n) * n * n * 8);
  // Each component is a sum of two waves whole over the volume, scaled from -1..1 to -1.4..1.25.
  const float tau = 6.28318530718f / float(n);
  // Texels are written in file order, x fastest and then y, so the loop nesting must match the
  // running offset.
  size_t at = 128;
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        float px = float(x) * tau, py = float(y) * tau, pz = float(z) * tau;
        float vx = 0.5f * (std::sin(py + 2.0f * pz) + std::cos(2.0f * py - pz));
        float vy = 0.5f * (std::sin(pz + 2.0f * px) + std::cos(2.0f * pz - px));
        float vz = 0.5f * (std::sin(px + 2.0f * py) + std::cos(2.0f * px - py));
        putHalf(out, at + 0, 1.325f * vx - 0.075f);
        putHalf(out, at + 2, 1.325f * vy - 0.075f);
        putHalf(out, at + 4, 1.325f * vz - 0.075f);
        putHalf(out, at + 6, 1.0f);
        at += 8;
      }
  return out;
}

std::vector<uint8_t> lookupTableImage() {
  ImageHeader h;
  h.width = 4;
  h.height = 1024;
  h.formatFlags = kFourCcFlag;
  h.fourCc = 111;  // one 16-bit float
  std::vector<uint8_t> out = imageWithHeader(h, 4 * 1024 * 2);
  for (uint32_t row = 0; row < 1024; ++row) {
    // Dividing by 1023 makes the last row exactly 1.
    float t = float(row) / 1023.0f;
    const float curves[4] = {t, t * t * (3.0f - 2.0f * t), t * t, std::sqrt(t)};
    for (uint32_t c = 0; c < 4; ++c) putHalf(out, 128 + (row * 4 + c) * 2, curves[c]);
  }
  return out;
}

}  // namespace SPFXEngine::DirectX11
