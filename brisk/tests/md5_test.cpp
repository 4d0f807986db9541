/*
 * Checks the MD5 and CRC-32 helpers against fixed values. Messages are fed to the digest in pieces
 * of several sizes and the result is compared as lowercase hex, so a fault in carrying bytes from
 * one update to the next shows up as a different string. The CRC checks also cover passing one
 * result in as the next call's start value.
 */
#include "brisk/fw/util/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace brisk::fw::util {
namespace {

// The buffer holds two digits and snprintf's terminating zero; the padding keeps byte 0x0c as
// "0c", so the result always has 32 characters.
std::string hexOf(const uint8_t digest[16]) {
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

// The piece size must be above 0 or the loop would not advance. 80 bytes in pieces of 63 go in as
// 63 and 17; an empty text makes no update call.
std::string digestOf(const std::string& text, size_t piece) {
  Md5 md5;
  for (size_t at = 0; at < text.size(); at += piece)
    md5.update(text.data() + at, int32_t(std::min(piece, text.size() - at)));
  uint8_t digest[16];
  md5.final(digest);
  return hexOf(digest);
}

TEST(Md5, Rfc1321SuiteInAnyPieces) {
  const struct {
    std::string text;
    const char* digest;
  } rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Block boundaries: 55 and 56 bytes change the padding, 64 fills a block.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& row : rows) {
    // 63 and 64 fall just short of and exactly on a block, while 1000 passes every row whole.
    for (size_t piece : {size_t(1), size_t(7), size_t(63), size_t(64), size_t(1000)})
      EXPECT_EQ(digestOf(row.text, piece), row.digest) << row.text.size() << " bytes in pieces of " << piece;
  }
}

TEST(Md5, NonPositiveLengthsAddNothingAndFinalKeepsTheState) {
  Md5 md5;
  md5.update("abc", 3);
  md5.update("ignored", 0);
  md5.update("ignored", -5);
  uint8_t digest[16];
  md5.final(digest);
  EXPECT_EQ(hexOf(digest), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_NE(md5.A, Md5().A);  // not reset
}

TEST(Crc32, Helpers) {
  EXPECT_EQ(crc32String(0, "abc"), 0x352441C2u);
  EXPECT_EQ(crc32String(0, ""), 0u);
  EXPECT_EQ(crc32UpdateU32(0, 0x61626300u), 0xA75D6850u);
  EXPECT_EQ(crc32String(crc32String(0, "ab"), "c"), 0x352441C2u);
  // Both halves hold the same value, so the result does not depend on which is taken first.
  EXPECT_EQ(crc32UpdateU64(0, 0x6162630061626300ull), crc32UpdateU32(crc32UpdateU32(0, 0x61626300u), 0x61626300u));
}

}  // namespace
}  // namespace brisk::fw::util
