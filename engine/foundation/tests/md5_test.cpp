#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "zu/foundation/md5.h"

namespace {

std::string hex(const uint8_t digest[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
  return text;
}

std::string digestOf(const void* data, size_t length) {
  zuMd5 md5(data, length);
  uint8_t digest[16];
  md5.final(digest);
  return hex(digest);
}

struct Md5Case {
  const char* text;
  const char* digest;
};

// The test suite of RFC 1321.
const Md5Case kRfcCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5Rfc : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Rfc, GivesPublishedDigest) {
  EXPECT_EQ(digestOf(GetParam().text, std::strlen(GetParam().text)), GetParam().digest);
  zuMd5 md5(GetParam().text, std::strlen(GetParam().text));
  uint8_t digest[16];
  md5.final(digest);
  const zuInternedString text = zuMd5ToHex(digest);
  EXPECT_STREQ(text.str(), GetParam().digest);
  EXPECT_EQ(text.length(), 32);
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5Rfc, ::testing::ValuesIn(kRfcCases));

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

struct BoundaryCase {
  size_t length;
  const char* digest;
};

class Md5Boundaries : public ::testing::TestWithParam<BoundaryCase> {};

// Lengths around the 56-byte mark where the bit count no longer fits into the last block.
TEST_P(Md5Boundaries, WholeAndPiecewiseUpdatesAgree) {
  const auto bytes = pattern(GetParam().length);
  EXPECT_EQ(digestOf(bytes.data(), bytes.size()), GetParam().digest);
  for (size_t piece : {1u, 3u, 17u, 63u, 64u, 65u}) {
    zuMd5 md5;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      md5.update(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    uint8_t digest[16];
    md5.final(digest);
    EXPECT_EQ(hex(digest), GetParam().digest) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Md5Boundaries,
                         ::testing::Values(BoundaryCase{55, "52c0e574e1198de5fe3f8f11440dcb1b"},
                                           BoundaryCase{56, "46c9907fc908ee68b1e7b8e71286a518"},
                                           BoundaryCase{63, "a62f6d59e837867693f042f5b8f5a236"},
                                           BoundaryCase{64, "7160b8fb5e9e4023d549c3971fbaeead"},
                                           BoundaryCase{65, "70bd662e7aefbda85a0f7244167b7897"},
                                           BoundaryCase{119, "e84905d4214f4d1ca56c2cdcc152b143"},
                                           BoundaryCase{120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
                                           BoundaryCase{1000, "10046f077f2082ac19676b8079f1cb1a"}));

TEST(Md5, CountsSplitAt2To29Bytes) {
  zuMd5 md5;
  const auto bytes = pattern(128);
  for (int i = 0; i < 3; ++i) md5.update(bytes.data(), 64);
  EXPECT_EQ(md5.countLow, 192u);
  EXPECT_EQ(md5.countHigh, 0u);
  md5.countLow = (1u << 29) - 64;  // pretend 2^29 - 64 bytes went before
  md5.update(bytes.data(), 128);
  EXPECT_EQ(md5.countLow, 64u);
  EXPECT_EQ(md5.countHigh, 1u);
}

TEST(Md5, FinalClearsTheState) {
  zuMd5 md5("abc", 3);
  uint8_t digest[16];
  md5.final(digest);
  zuMd5 zero;
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&md5, &zero, sizeof md5), 0);
}

TEST(Md5, FileDigestMatchesTheBytes) {
  char path[] = "/tmp/zumd5XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const auto more = pattern(2100);  // two full 1024-byte pieces and a short one
  ASSERT_EQ(write(fd, more.data(), more.size()), ssize_t(more.size()));
  close(fd);
  uint8_t digest[16];
  ASSERT_TRUE(zuMd5File(digest, path));
  EXPECT_EQ(hex(digest), digestOf(more.data(), more.size()));
  unlink(path);
}

TEST(Md5, MissingFileLeavesTheDigestUntouched) {
  uint8_t digest[16];
  std::memset(digest, 0x5A, sizeof digest);
  EXPECT_FALSE(zuMd5File(digest, "/nonexistent/zu/file.bin"));
  for (uint8_t b : digest) EXPECT_EQ(b, 0x5A);
}

}  // namespace
