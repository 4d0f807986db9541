#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The zpk byte format: token codes, the value types they decode to, the extension kinds, the float
// precision selector shared by writers and text forms, the file header and the small-float encodings.
// All multi-byte values are little-endian.

// The type of a token (pack_type) and of a value (zuPackVar::type).
namespace zuPackTypes {
enum Value : int {
  INVALID = -1,  // PAD, EXT of an undefined kind
  NONE = 0,
  BOOL = 1,
  INT = 2,
  UINT = 3,
  FLOAT = 4,
  VECTOR = 5,
  STRING = 6,
  BLOB = 7,
  ARRAY = 8,
  LIST = 9,
  DICT = 10,
  TAG = 11,
  ITEM = 12,  // a dictionary item, seen at its key
  END = 13,   // also the type of a missing value
  ANCHOR = 14,
  ALIAS = 15,
};
}  // namespace zuPackTypes
using zuPackType = zuPackTypes::Value;

// The element kind of a typed array; 0 for anything that is not an array.
namespace zuPackSubTypes {
enum Value : int {
  NONE = 0,
  BOOL = -1,
  INT = -2,
  UINT = -3,
  FLOAT = -4,
  VECTOR = -5,
};
}  // namespace zuPackSubTypes

namespace zuPackCode {
enum : uint8_t {
  POSFIXINT = 0x00,  // 0x00-0x7F
  NIL = 0x80,
  TRUE = 0x81,
  FALSE = 0x82,
  EXT = 0x83,
  PAD = 0x84,
  END = 0x85,
  KEY = 0x86,
  KEYHASH = 0x87,
  INT8 = 0x88,
  UINT8 = 0x89,
  INT16 = 0x8A,
  UINT16 = 0x8B,
  INT32 = 0x8C,
  UINT32 = 0x8D,
  FLOAT8N = 0x8E,
  FLOAT8 = 0x8F,
  FLOAT16 = 0x90,
  FLOAT32 = 0x91,
  FLOAT64 = 0x92,
  ARRAY8 = 0x93,
  ARRAY16 = 0x94,
  ARRAY32 = 0x95,
  FIXARRAY = 0x96,  // 0x96-0xA5, count 0..15
  STRING = 0xA6,
  LIST8 = 0xA7,
  LIST16 = 0xA8,
  LIST32 = 0xA9,
  BLOB8 = 0xAA,
  BLOB16 = 0xAB,
  BLOB32 = 0xAC,
  DICT8 = 0xAD,
  DICT16 = 0xAE,
  DICT32 = 0xAF,
  FIXBLOB = 0xB0,  // 0xB0-0xBF, length 0..15
  FIXLIST = 0xC0,  // 0xC0-0xCF, count 0..15
  FIXDICT = 0xD0,  // 0xD0-0xDF, count 0..15, never hash-sorted
  INT64 = 0xE0,
  UINT64 = 0xE1,
  NEGFIXINT = 0xE2,  // 0xE2-0xFF, -30..-1
};
}  // namespace zuPackCode

// The byte after EXT.
namespace zuPackExt {
enum : uint8_t {
  VECTOR16 = 0,
  VECTOR32 = 1,
  TAG = 2,
  TAGHASH = 3,
  ANCHOR = 4,
  ANCHORHASH = 5,
  ALIAS = 6,
  ALIASHASH = 7,
};
}  // namespace zuPackExt

// Float precision selector (writers, formatter, text forms). Vector precision uses SMALLEST,
// FLOAT16 (VECTOR16) and FLOAT32 (VECTOR32).
namespace zuPackPrecision {
enum : int {
  SMALLEST = -1,
  FLOAT8N = 0,
  FLOAT8 = 1,
  FLOAT16 = 2,
  FLOAT32 = 3,
  FLOAT64 = 4,
};
}  // namespace zuPackPrecision

// Text encoding selector of the string writers.
namespace zuPackEncoding {
enum : int { DETECT = -1, UTF8 = 0, SJIS = 1 };
}

// Blob alignment classes 0..5 align the data to these byte counts.
inline constexpr uint32_t zuPackBlobAlignment[6] = {1, 4, 16, 128, 256, 1024};

// Pack file header (16 bytes): "ZPK\0", version, 2, root offset bits 0-15, size mod 2^24,
// root offset bits 16-23, 4 reserved bytes.
inline constexpr uint32_t zuPACK_FILE_HEADER_SIZE = 16;
inline constexpr uint8_t zuPACK_FILE_VERSION = 3;

// True when the bytes start with a header this engine reads (magic and version 2 or 3).
bool zuPackHasFileHeader(const void* data, size_t size);
// The root offset stored in a header; the caller has checked zuPackHasFileHeader.
uint32_t zuPackFileRootOffset(const void* header);
// Fills 16 header bytes as the engine writes them.
void zuPackMakeFileHeader(uint8_t out[16], uint64_t totalSize, uint32_t rootOffset = zuPACK_FILE_HEADER_SIZE);

// FLOAT8: sign, 4-bit exponent (bias 7), 3-bit mantissa. Encoding truncates and turns values out of
// range into a NaN of the same sign; decoding is exact.
uint8_t zuFloatToFloat8(float value);
float zuFloat8ToFloat(uint8_t bits);
void zuFloatToFloat8Array(const float* in, uint8_t* out, size_t count);
void zuFloat8ToFloatArray(const uint8_t* in, float* out, size_t count);

// IEEE binary16 with round-half-up of the dropped mantissa bits (halves away from zero); magnitudes
// below the smallest subnormal give +0, a NaN stays a NaN. Inline: vertex conversion calls it per value.
inline uint16_t zuFloatToHalf(float value) {
  uint32_t u;
  std::memcpy(&u, &value, sizeof(u));
  const uint32_t sign = (u >> 16) & 0x8000u;
  const uint32_t magnitude = u & 0x7FFFFFFFu;
  if (magnitude >= (113u << 23)) {
    if (magnitude >= 0x7F800000u) {
      if (magnitude == 0x7F800000u) return uint16_t(sign | 0x7C00u);
      const uint32_t payload = (magnitude >> 13) & 0x3FFu;
      return uint16_t(sign | 0x7C00u | (payload ? payload : 1u));
    }
    // Rebiased and rounded in one add; a carry out of the mantissa steps the exponent.
    const uint32_t h = (magnitude - (112u << 23) + 0x1000u) >> 13;
    return uint16_t(sign | (h < 0x7C00u ? h : 0x7C00u));
  }
  if (magnitude >= (102u << 23)) {
    const uint32_t f = ((magnitude & 0x7FFFFFu) | 0x800000u) >> (113u - (magnitude >> 23));
    return uint16_t(sign | ((f + 0x1000u) >> 13));
  }
  return 0;
}
float zuHalfToFloat(uint16_t bits);
void zuFloatToHalfArray(const float* in, uint16_t* out, size_t count);
void zuHalfToFloatArray(const uint16_t* in, float* out, size_t count);

// The smallest precision (FLOAT8, FLOAT16, FLOAT32 or, for doubles, FLOAT64) that holds the value
// exactly; arrays take the largest over their elements (-1 for an empty array).
int zuPackSmallestPrecision(float value);
int zuPackSmallestPrecision(double value);
int zuPackSmallestPrecision(const float* values, size_t count);
int zuPackSmallestPrecision(const double* values, size_t count);
