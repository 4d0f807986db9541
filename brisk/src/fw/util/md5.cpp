#include "brisk/fw/util/md5.h"

#include <cstring>

#include "crypto/md5.h"
#include "zu/foundation/crc.h"

namespace brisk::fw::util {

void Md5::transform(const uint8_t* chunk) {
  uint32_t state[4] = {A, B, C, D};
  uint8_t aligned[64];
  std::memcpy(aligned, chunk, sizeof aligned);
  qel::crypto::md5Transform(state, aligned);
  A = state[0];
  B = state[1];
  C = state[2];
  D = state[3];
}

void Md5::update(const void* data, int32_t length) {
  if (length <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t filled = (bits[0] >> 3) & 63;
  const uint32_t low = bits[0] + (uint32_t(length) << 3);
  if (low < bits[0]) ++bits[1];
  bits[0] = low;
  bits[1] += uint32_t(length) >> 29;
  uint32_t left = uint32_t(length);
  if (filled) {
    const uint32_t room = 64 - filled;
    if (left < room) {
      std::memcpy(block + filled, bytes, left);
      return;
    }
    std::memcpy(block + filled, bytes, room);
    transform(block);
    bytes += room;
    left -= room;
  }
  for (; left >= 64; bytes += 64, left -= 64) transform(bytes);
  std::memcpy(block, bytes, left);
}

void Md5::final(uint8_t digest[16]) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 4; ++i) {
    lengthBytes[i] = uint8_t(bits[0] >> (8 * i));
    lengthBytes[4 + i] = uint8_t(bits[1] >> (8 * i));
  }
  static const uint8_t kPadding[64] = {0x80};
  const uint32_t filled = (bits[0] >> 3) & 63;
  update(kPadding, int32_t(filled < 56 ? 56 - filled : 120 - filled));
  update(lengthBytes, 8);
  const uint32_t words[4] = {A, B, C, D};
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = uint8_t(words[w] >> (8 * i));
}

uint32_t crc32String(uint32_t crc, const char* text) { return zuCrc32(text, std::strlen(text), crc); }

uint32_t crc32UpdateU32(uint32_t crc, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  return zuCrc32(bytes, sizeof bytes, crc);
}

uint32_t crc32UpdateU64(uint32_t crc, uint64_t value) {
  return crc32UpdateU32(crc32UpdateU32(crc, uint32_t(value >> 32)), uint32_t(value));
}

}  // namespace brisk::fw::util
