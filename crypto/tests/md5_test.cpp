#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/md5.h"

namespace {

std::string hex(const uint8_t digest[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
  return text;
}

struct DigestCase {
  std::string message;
  const char* digest;
};

class Md5Digest : public ::testing::TestWithParam<DigestCase> {};

// RFC 1321's own rows plus a million bytes, fed whole and in uneven pieces that straddle blocks.
TEST_P(Md5Digest, WholeAndPiecewiseGiveThePublishedDigest) {
  const std::string& message = GetParam().message;
  uint8_t digest[16];
  qel::crypto::md5Digest(message.data(), message.size(), digest);
  EXPECT_EQ(hex(digest), GetParam().digest);

  uint32_t state[4] = {qel::crypto::kMd5Initial[0], qel::crypto::kMd5Initial[1], qel::crypto::kMd5Initial[2],
                       qel::crypto::kMd5Initial[3]};
  uint8_t buffer[64];
  uint64_t fed = 0;
  for (size_t piece = 1; fed < message.size(); piece = piece * 3 % 97 + 1) {
    const size_t take = std::min(piece, message.size() - size_t(fed));
    qel::crypto::md5Update(state, buffer, fed, message.data() + fed, take);
    fed += take;
  }
  qel::crypto::md5Final(state, buffer, fed, digest);
  EXPECT_EQ(hex(digest), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5Digest,
                         ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                           DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           DigestCase{"12345678901234567890123456789012345678901234567890123456789012"
                                                      "345678901234567890",
                                                      "57edf4a22be3c955ac49da2e2107b67a"},
                                           DigestCase{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}));

}  // namespace
