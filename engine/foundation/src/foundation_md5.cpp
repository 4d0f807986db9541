#include "zu/foundation/md5.h"

#include <cstring>

#include "zu/fs/file.h"
#include "zu/fs/path.h"

#include "crypto/md5.h"

namespace {

constexpr uint32_t kLowMask = (1u << 29) - 1;

}  // namespace

zuMd5::zuMd5(const void* data, size_t length)
    : countLow(0),
      countHigh(0),
      A(qel::crypto::kMd5Initial[0]),
      B(qel::crypto::kMd5Initial[1]),
      C(qel::crypto::kMd5Initial[2]),
      D(qel::crypto::kMd5Initial[3]),
      block{} {
  update(data, length);
}

void zuMd5::update(const void* data, size_t length) {
  if (!data || length == 0) return;
  const uint64_t before = (uint64_t(countHigh) << 29) + countLow;
  uint32_t state[4] = {A, B, C, D};
  qel::crypto::md5Update(state, block, before, data, length);
  A = state[0];
  B = state[1];
  C = state[2];
  D = state[3];
  const uint64_t total = before + length;
  countLow = uint32_t(total & kLowMask);
  countHigh = uint32_t(total >> 29);
}

void zuMd5::final(uint8_t digest[16]) {
  uint32_t state[4] = {A, B, C, D};
  qel::crypto::md5Final(state, block, (uint64_t(countHigh) << 29) + countLow, digest);
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

bool zuMd5File(uint8_t digest[16], const char* path) {
  if (!digest || !path) return false;
  char absolute[zuPath::kCapacity];
  zuFileHandle file = zuFileOpenRead(zuPath::absolute(absolute, path, sizeof absolute) ? absolute : path);
  if (!file) return false;
  zuMd5 md5;
  uint8_t piece[1024];
  int64_t n;
  while ((n = zuFileReadBytes(file, piece, sizeof piece)) > 0) md5.update(piece, size_t(n));
  zuFileClose(file);
  // A read that failed part-way must not pass for the digest of the file.
  if (n < 0) return false;
  md5.final(digest);
  return true;
}

zuInternedString zuMd5ToHex(const uint8_t digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  char text[33];
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = kDigits[digest[i] >> 4];
    text[i * 2 + 1] = kDigits[digest[i] & 15];
  }
  return zuInternedString::create(text, 32);
}
