#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/md5.h"

namespace brisk::fw::util {

// MD5 over data given in pieces (file chunks, a payload and then a fixed text), on the shared
// rounds.
class DigestStream {
 public:
  DigestStream() { std::memcpy(state_, qel::crypto::kMd5Initial, sizeof state_); }
  void update(const void* data, size_t size) {
    qel::crypto::md5Update(state_, buffer_, bytes_, data, size);
    bytes_ += size;
  }
  void final(uint8_t digest[16]) { qel::crypto::md5Final(state_, buffer_, bytes_, digest); }

 private:
  uint32_t state_[4];
  uint8_t buffer_[64];
  uint64_t bytes_ = 0;
};

}  // namespace brisk::fw::util
