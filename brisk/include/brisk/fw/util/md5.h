#pragma once

#include <cstddef>
#include <cstdint>

namespace brisk::fw::util {

// MD5 (RFC 1321). A fresh state has a zero length and the standard chaining values; final() pads,
// writes the digest and leaves the state as it is (set up a new one before further use).
struct Md5 {
  uint32_t bits[2] = {0, 0};  // message length in bits, low word first
  uint32_t A = 0x67452301u, B = 0xEFCDAB89u, C = 0x98BADCFEu, D = 0x10325476u;
  uint8_t block[64] = {};

  // Appends the bytes; a length of 0 or less does nothing.
  void update(const void* data, int32_t length);
  // The 16 digest bytes: A, B, C, D, each least significant byte first.
  void final(uint8_t digest[16]);
  // The compression function over one 64-byte block at any alignment.
  void transform(const uint8_t* chunk);
};

// Md5::update over any length, in pieces that fit its 32-bit count.
inline void md5UpdateAll(Md5& md5, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  constexpr size_t kPiece = size_t(1) << 30;
  for (; length > kPiece; bytes += kPiece, length -= kPiece) md5.update(bytes, int32_t(kPiece));
  md5.update(bytes, int32_t(length));
}

// Standard CRC-32 (reflected 0xEDB88320), each continued from a running value (0 to start).
uint32_t crc32String(uint32_t crc, const char* text);
// The value's bytes, most significant first.
uint32_t crc32UpdateU32(uint32_t crc, uint32_t value);
uint32_t crc32UpdateU64(uint32_t crc, uint64_t value);

}  // namespace brisk::fw::util
