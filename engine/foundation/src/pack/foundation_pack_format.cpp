/*
 * Reads and writes the 16-byte pack file header and converts floats between binary32 and narrower
 * 8-bit and 16-bit forms. The precision functions pick a storage width from a value's exponent
 * range and its unused low mantissa bits, so a caller can tell beforehand whether a normal number
 * survives the narrowing. The array converters apply the scalar ones element by element, and
 * nothing here keeps state.
 */
#include <cstring>

#include "zu/pack/packformat.h"

namespace {

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

bool zuPackHasFileHeader(const void* data, size_t size) {
  if (!data || size < zuPACK_FILE_HEADER_SIZE) return false;
  const uint8_t* b = static_cast<const uint8_t*>(data);
  if (b[0] != 'Z' || b[1] != 'P' || b[2] != 'K' || b[3] != 0) return false;
  // Both versions are accepted on reading, while zuPackMakeFileHeader writes zuPACK_FILE_VERSION
  // alone.
  return b[4] == 2 || b[4] == 3;
}

// The offset has 24 bits, split around the total size: 0x012345 is stored as 45 and 23 hex in
// bytes 6 and 7, and 01 in byte 11. Nothing is checked here, so zuPackHasFileHeader has to pass
// first.
uint32_t zuPackFileRootOffset(const void* header) {
  const uint8_t* b = static_cast<const uint8_t*>(header);
  return (uint32_t(b[11]) << 16) | uint32_t(b[6]) | (uint32_t(b[7]) << 8);
}

void zuPackMakeFileHeader(uint8_t out[16], uint64_t totalSize, uint32_t rootOffset) {
  std::memset(out, 0, 16);
  out[0] = 'Z';
  out[1] = 'P';
  out[2] = 'K';
  out[3] = 0;
  out[4] = zuPACK_FILE_VERSION;
  out[5] = 2;
  out[6] = uint8_t(rootOffset);
  out[7] = uint8_t(rootOffset >> 8);
  out[8] = uint8_t(totalSize);
  out[9] = uint8_t(totalSize >> 8);
  out[10] = uint8_t(totalSize >> 16);
  out[11] = uint8_t(rootOffset >> 16);
}

// The result holds a sign, four exponent bits with bias 7 and three mantissa bits; lower mantissa
// bits are cut off, not rounded. For 1.5 the exponent field is 127 and mant is 4, giving (7 << 3)
// | 4 = 0x3C.
uint8_t zuFloatToFloat8(float value) {
  const uint32_t u = floatBits(value);
  const uint32_t s = (u >> 31) << 7;
  const uint32_t e = (u >> 23) & 0xFF;
  const uint32_t m = u & 0x7FFFFF;
  const uint32_t mant = m >> 20;
  if (e == 255) {
    if (m == 0) return uint8_t(s | (15u << 3));
    // The forced low bit keeps a NaN from becoming infinity when its top three mantissa bits are
    // zero.
    return uint8_t(s | (15u << 3) | mant | 1u);
  }
  if (e == 0) return uint8_t(s | mant);
  // Fields 121 to 134 are exponents -6 to 7 and rebase to 1 to 14.
  if (e >= 121 && e <= 134) return uint8_t(s | ((e - 120) << 3) | mant);
  return uint8_t(s | (15u << 3) | mant | 1u);
}

float zuFloat8ToFloat(uint8_t bits) {
  const uint32_t s = uint32_t(bits >> 7) << 31;
  const uint32_t e = (bits >> 3) & 15;
  const uint32_t m = bits & 7;
  if (e == 15) return bitsFloat(s | 0x7F800000u | (m << 20));
  if (e == 0) {
    // M x 2^-9, exact in binary32.
    const float v = float(m) * (1.0f / 512.0f);
    return s ? -v : v;
  }
  return bitsFloat(s | ((e + 120) << 23) | (m << 20));
}

void zuFloatToFloat8Array(const float* in, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = zuFloatToFloat8(in[i]);
}
void zuFloat8ToFloatArray(const uint8_t* in, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = zuFloat8ToFloat(in[i]);
}

float zuHalfToFloat(uint16_t bits) {
  const uint32_t s = uint32_t(bits & 0x8000) << 16;
  const uint32_t e = (bits >> 10) & 0x1F;
  const uint32_t m = bits & 0x3FF;
  if (e == 0) {
    const float v = float(m) * (1.0f / 16777216.0f);  // m x 2^-24
    return s ? -v : v;
  }
  if (e == 31) return bitsFloat(s | 0x7F800000u | (m << 13));
  // 112 is the bias difference, 127 - 15: 0x3C00 has exponent field 15, which becomes 127 and
  // reads as 1.0.
  return bitsFloat(s | ((e + 112) << 23) | (m << 13));
}

void zuFloatToHalfArray(const float* in, uint16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = zuFloatToHalf(in[i]);
}
void zuHalfToFloatArray(const uint16_t* in, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = zuHalfToFloat(in[i]);
}

int zuPackSmallestPrecision(float value) {
  const uint32_t u = floatBits(value);
  const uint32_t E = (u >> 23) & 0xFF;
  const uint32_t M = u & 0x7FFFFF;
  // A zero exponent field counts as exponent 0, so that 0.0 passes the range test and gets FLOAT8.
  const int e = E ? int(E) - 127 : 0;
  // Three mantissa bits may be set here. 1.5 fits, while 1.0625 needs a fourth and goes on to
  // FLOAT16.
  if (e >= -6 && e <= 7 && (M & 0xFFFFF) == 0) return zuPackPrecision::FLOAT8;
  if (e >= -14 && e <= 15 && (M & 0x1FFF) == 0) return zuPackPrecision::FLOAT16;
  return zuPackPrecision::FLOAT32;
}

int zuPackSmallestPrecision(double value) {
  uint64_t u;
  std::memcpy(&u, &value, 8);
  const uint32_t E = uint32_t(u >> 52) & 0x7FF;
  const uint64_t M = u & 0xFFFFFFFFFFFFFull;
  const int e = E ? int(E) - 1023 : 0;
  if (E == 0x7FF) return zuPackPrecision::FLOAT64;
  // The masks cover the mantissa bits each form lacks: 52 - 3, 52 - 10 and 52 - 23.
  if (e >= -6 && e <= 7 && (M & ((1ull << 49) - 1)) == 0) return zuPackPrecision::FLOAT8;
  if (e >= -14 && e <= 15 && (M & ((1ull << 42) - 1)) == 0) return zuPackPrecision::FLOAT16;
  if (e >= -126 && e <= 127 && (M & ((1ull << 29) - 1)) == 0) return zuPackPrecision::FLOAT32;
  return zuPackPrecision::FLOAT64;
}

// The most demanding element decides, and the scan stops at FLOAT32 because no float asks for
// more. An empty array gives -1. The comparisons rely on the precision constants rising with
// width.
int zuPackSmallestPrecision(const float* values, size_t count) {
  int best = -1;
  for (size_t i = 0; i < count && best < zuPackPrecision::FLOAT32; ++i) {
    const int p = zuPackSmallestPrecision(values[i]);
    if (p > best) best = p;
  }
  return best;
}

int zuPackSmallestPrecision(const double* values, size_t count) {
  int best = -1;
  for (size_t i = 0; i < count && best < zuPackPrecision::FLOAT64; ++i) {
    const int p = zuPackSmallestPrecision(values[i]);
    if (p > best) best = p;
  }
  return best;
}
