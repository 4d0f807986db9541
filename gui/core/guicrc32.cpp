/*
 * Computes the standard reflected CRC-32 of a buffer, one byte at a time through a 256-entry table
 * built on first use.
 */
#include "gui/core/guicrc32.h"

#include <array>

namespace mk::gui {
namespace {

const std::array<uint32_t, 256>& table() {
  static const std::array<uint32_t, 256> built = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Shifts out the eight bits of one byte: 128 reaches 1 after seven steps, and the eighth
      // makes entry 128 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  return built;
}

}  // namespace

uint32_t crc32Buffer(const void* data, int32_t length) {
  // Returns before data is read, so a null pointer with length 0 is allowed.
  if (length <= 0) return 0;
  const std::array<uint32_t, 256>& entries = table();
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) crc = entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace mk::gui
