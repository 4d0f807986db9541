#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zu/foundation/crc.h"

namespace {

struct CrcCase {
  const char* text;
  uint32_t crc32;
  uint16_t crc16;
};

// Published check values: CRC-32 (IEEE/zlib) and CRC-16/USB.
const CrcCase kCrcCases[] = {
    {"", 0x00000000u, 0x0000},
    {"a", 0xE8B7BE43u, 0x5781},
    {"123456789", 0xCBF43926u, 0xB4C8},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u, 0x5763},
};

class CrcVectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcVectors, MatchesPublishedValue) {
  const CrcCase c = GetParam();
  EXPECT_EQ(zuCrc32(c.text, std::strlen(c.text), 0), c.crc32);
  EXPECT_EQ(zuCrc16(c.text, std::strlen(c.text), 0), c.crc16);
}

TEST_P(CrcVectors, SeedContinuesOverSplitText) {
  const CrcCase c = GetParam();
  const size_t n = std::strlen(c.text);
  for (size_t split = 0; split <= n; ++split) {
    const uint32_t head32 = zuCrc32(c.text, split, 0);
    EXPECT_EQ(zuCrc32(c.text + split, n - split, head32), c.crc32) << "split at " << split;
    const uint16_t head16 = zuCrc16(c.text, split, 0);
    EXPECT_EQ(zuCrc16(c.text + split, n - split, head16), c.crc16) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, CrcVectors, ::testing::ValuesIn(kCrcCases));

TEST(Crc, AllByteValuesCoverTheWholeTable) {
  uint8_t bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(zuCrc32(bytes, sizeof bytes, 0), 0x29058C73u);
}

TEST(Crc, LengthPastTheAddressSpaceIsEmpty) {
  const char text[] = "abc";
  EXPECT_EQ(zuCrc32(text, UINT64_MAX, 0), 0u);
  EXPECT_EQ(zuCrc16(text, UINT64_MAX - 1, 0), 0u);
  EXPECT_EQ(zuCrc32(text, UINT64_MAX, 0x1234u), 0x1234u);
  EXPECT_EQ(zuCrc32(nullptr, 0, 0), 0u);
}

// The checksum as defined, one bit at a time: the reference the several-bytes-per-step path must match.
uint32_t bitwiseCrc32(const uint8_t* p, size_t n, uint32_t seed) {
  uint32_t r = ~seed;
  for (size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}

// Every length up to 4 KiB, at every start offset modulo 8 and with random seeds, plus one mebibyte:
// the word-at-a-time steps and their byte-wise head and tail must agree with the definition.
TEST(Crc, Crc32MatchesTheBitwiseDefinitionOnRandomBytes) {
  std::mt19937 random(20261217);
  std::vector<uint8_t> data((1 << 20) + 16);
  for (auto& b : data) b = uint8_t(random());
  for (size_t n = 0; n <= 4096; ++n) {
    const size_t offset = n % 8;
    const uint32_t seed = n % 3 == 0 ? 0 : uint32_t(random());
    ASSERT_EQ(zuCrc32(data.data() + offset, n, seed), bitwiseCrc32(data.data() + offset, n, seed))
        << "length " << n << ", offset " << offset << ", seed " << seed;
  }
  EXPECT_EQ(zuCrc32(data.data() + 3, 1 << 20, 0), bitwiseCrc32(data.data() + 3, 1 << 20, 0));
}

}  // namespace
