/*
 * Tests the MD5 functions against published digests and against a second, plainly looped
 * implementation kept in this file. Messages go through md5Digest in one call, and also through
 * md5Update in pieces of changing size followed by md5Final, with the test keeping the byte count.
 * Digests are compared as lowercase hex text, so a failure prints readable values.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/md5.h"

namespace {

std::string hex(const uint8_t digest[16]) {
  char text[33];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The last one lands in text[32], which is why the array has 33 characters.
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
  // Piece sizes run 1, 4, 13, 40, 24, 73 and so on, always between 1 and 97, so the loop moves on
  // each time and some pieces exceed a block. An empty message skips the loop, and md5Final then
  // works with a count of 0.
  for (size_t piece = 1; fed < message.size(); piece = piece * 3 % 97 + 1) {
    // The last piece is cut to what is left of the message.
    const size_t take = std::min(piece, message.size() - size_t(fed));
    qel::crypto::md5Update(state, buffer, fed, message.data() + fed, take);
    fed += take;
  }
  qel::crypto::md5Final(state, buffer, fed, digest);
  EXPECT_EQ(hex(digest), GetParam().digest);
}

// The 80 digits fill one block and leave 16 bytes over. A million bytes are exactly 15625 blocks,
// so there the padding forms a block of its own.
INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5Digest,
                         ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                           DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           DigestCase{"12345678901234567890123456789012345678901234567890123456789012"
                                                      "345678901234567890",
                                                      "57edf4a22be3c955ac49da2e2107b67a"},
                                           DigestCase{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}));

// RFC 1321 as its text states it: one step at a time through a loop, the message copied into words
// first, the padding built as a second message. The reference for the written-out rounds.
std::string referenceDigest(const uint8_t* data, size_t length) {
  // Indexed by round, then by step modulo 4.
  static const uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  static const uint32_t kSine[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  std::vector<uint8_t> message(data, data + length);
  // The 0x80 byte is added even when the length is already 56 modulo 64; the loop then runs on
  // into another block.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  // The multiplication binds tighter than the shift, so this emits the bit count, lowest byte
  // first.
  for (int i = 0; i < 8; ++i) message.push_back(uint8_t(uint64_t(length) * 8 >> (8 * i)));
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (size_t at = 0; at < message.size(); at += 64) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      m[i] = 0;
      // Going from byte 3 down to byte 0 builds a little-endian word on any machine.
      for (int k = 3; k >= 0; --k) m[i] = m[i] << 8 | message[at + i * 4 + k];
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // The index formulas give the same order as the written-out steps: step 16 takes word (5 *
      // 16 + 1) % 16 = 1, step 17 word 6.
      switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      // The sum has to be taken before the variables shift along, as it needs the old a. b keeps
      // its old value until the last line, where the rotated sum is added to it.
      const uint32_t sum = a + f + kSine[i] + m[g];
      const uint32_t s = kShift[i / 16][i % 4];
      a = d;
      d = c;
      c = b;
      b += (sum << s) | (sum >> (32 - s));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
  uint8_t digest[16];
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(state[i / 4] >> (8 * (i % 4)));
  return hex(digest);
}

// Random messages of every length up to 4 KiB, starting at every offset modulo 8 (blocks read in
// place from unaligned data), and one mebibyte fed in uneven pieces.
TEST(Md5Rounds, MatchTheReferenceOnRandomMessages) {
  // A fixed seed makes the sequence the same on each run, so a failing length can be reproduced.
  std::mt19937 random(1321);
  // The 8 extra bytes leave room for starting offsets of up to 7 without running past the end.
  std::vector<uint8_t> data((1 << 20) + 8);
  for (auto& b : data) b = uint8_t(random());
  uint8_t digest[16];
  for (size_t n = 0; n <= 4096; ++n) {
    const uint8_t* message = data.data() + n % 8;
    qel::crypto::md5Digest(message, n, digest);
    // ASSERT stops at the first length that differs, so one fault doesn't print thousands of
    // failures.
    ASSERT_EQ(hex(digest), referenceDigest(message, n)) << "length " << n;
  }
  uint32_t state[4] = {qel::crypto::kMd5Initial[0], qel::crypto::kMd5Initial[1], qel::crypto::kMd5Initial[2],
                       qel::crypto::kMd5Initial[3]};
  uint8_t buffer[64];
  const uint8_t* message = data.data() + 5;
  const size_t total = size_t(1) << 20;
  size_t fed = 0;
  // Pieces run 1000, 2902, 3919 and so on, between 1 and 4099. Most calls thus finish a waiting
  // block, transform many in place and leave a new remainder.
  for (size_t piece = 1000; fed < total; piece = piece * 7 % 4099 + 1) {
    const size_t take = std::min(piece, total - fed);
    qel::crypto::md5Update(state, buffer, fed, message + fed, take);
    fed += take;
  }
  qel::crypto::md5Final(state, buffer, fed, digest);
  EXPECT_EQ(hex(digest), referenceDigest(message, total));
}

}  // namespace
