#include "zu/foundation/crc.h"

#include <zlib.h>

#include <array>
#include <cstddef>

namespace {

template <typename T, T Polynomial>
constexpr std::array<T, 256> makeTable() {
  std::array<T, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    T r = static_cast<T>(i);
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? static_cast<T>((r >> 1) ^ Polynomial) : static_cast<T>(r >> 1);
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint16_t, 256> crc16Table_s = makeTable<uint16_t, 0xA001u>();

// A range running past the top of the address space (or a null buffer) is taken as empty.
uint64_t usableLength(const void* bytes, uint64_t length) {
  if (bytes == nullptr) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
  if (length > UINTPTR_MAX - start) return 0;
  return length;
}

}  // namespace

// zlib's crc32 is this very checksum (same polynomial, same complemented seed) computed several bytes
// per step. It answers 0 for a null buffer whatever the seed, so an empty range never reaches it.
uint32_t zuCrc32(const void* bytes, uint64_t length, uint32_t seed) {
  const uint64_t n = usableLength(bytes, length);
  if (n == 0) return seed;
  return uint32_t(crc32_z(seed, static_cast<const Bytef*>(bytes), z_size_t(n)));
}

uint16_t zuCrc16(const void* bytes, uint64_t length, uint16_t seed) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint64_t n = usableLength(bytes, length);
  uint16_t r = static_cast<uint16_t>(~seed);
  for (uint64_t i = 0; i < n; ++i) r = static_cast<uint16_t>((r >> 8) ^ crc16Table_s[(r ^ p[i]) & 0xFF]);
  return static_cast<uint16_t>(~r);
}
