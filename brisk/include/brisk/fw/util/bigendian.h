#pragma once

#include <cstdint>

namespace brisk::fw::util {

// The framework's files and packets keep their integers big-endian.
inline void putBig32(uint8_t* out, uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 8) out[i] = uint8_t(value);
}

inline uint32_t getBig32(const uint8_t* in) {
  return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
}

inline void putBig64(uint8_t* out, uint64_t value) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[i] = uint8_t(value);
}

inline uint64_t getBig64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | in[i];
  return value;
}

}  // namespace brisk::fw::util
