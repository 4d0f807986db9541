#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_testutil.h"
#include "zu/pack/packformat.h"

namespace {

struct Float8Case {
  float value;
  uint8_t bits;
};

class PackFloat8 : public ::testing::TestWithParam<Float8Case> {};

TEST_P(PackFloat8, EncodesByTheMinifloatRules) { EXPECT_EQ(zuFloatToFloat8(GetParam().value), GetParam().bits); }

INSTANTIATE_TEST_SUITE_P(Cases, PackFloat8,
                         ::testing::Values(Float8Case{1.0f, 0x38}, Float8Case{-2.5f, 0xC2}, Float8Case{240.0f, 0x77},
                                           Float8Case{0.01f, 0x7B}, Float8Case{300.0f, 0x79}, Float8Case{0.0f, 0x00},
                                           Float8Case{-0.0f, 0x80}, Float8Case{0.015625f, 0x08},
                                           Float8Case{std::numeric_limits<float>::infinity(), 0x78},
                                           Float8Case{1.99f, 0x3F}));  // truncated, not rounded

TEST(PackFloat8, EveryFiniteCodeDecodesAndEncodesBack) {
  for (int b = 0; b < 256; ++b) {
    const float f = zuFloat8ToFloat(uint8_t(b));
    const int e = (b >> 3) & 15;
    if (e == 15) {
      EXPECT_TRUE(std::isnan(f) || std::isinf(f)) << b;
      continue;
    }
    if (e == 0 && (b & 7) != 0) continue;  // FLOAT8 subnormals lie below the encoder's range
    EXPECT_EQ(zuFloatToFloat8(f), uint8_t(b)) << b;
  }
  EXPECT_FLOAT_EQ(zuFloat8ToFloat(0x01), 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(zuFloat8ToFloat(0x77), 240.0f);
}

struct HalfCase {
  float value;
  uint16_t bits;
};

class PackHalf : public ::testing::TestWithParam<HalfCase> {};

TEST_P(PackHalf, EncodesWithRoundHalfUp) { EXPECT_EQ(zuFloatToHalf(GetParam().value), GetParam().bits); }

INSTANTIATE_TEST_SUITE_P(Cases, PackHalf,
                         ::testing::Values(HalfCase{1.0f, 0x3C00}, HalfCase{-2.0f, 0xC000}, HalfCase{65504.0f, 0x7BFF},
                                           HalfCase{65520.0f, 0x7C00}, HalfCase{-1e-8f, 0x0000},
                                           HalfCase{5.9604645e-8f, 0x0001}, HalfCase{6.1035156e-5f, 0x0400},
                                           HalfCase{std::numeric_limits<float>::infinity(), 0x7C00},
                                           HalfCase{-std::numeric_limits<float>::infinity(), 0xFC00},
                                           HalfCase{1.00048828125f, 0x3C01}));  // half-way rounds up

TEST(PackHalf, EveryCodeDecodesExactly) {
  for (uint32_t b = 0; b < 0x10000; ++b) {
    const float f = zuHalfToFloat(uint16_t(b));
    if (std::isnan(f)) {
      EXPECT_EQ(b & 0x7C00, 0x7C00u);
      continue;
    }
    if (b == 0x8000) continue;  // -0 encodes as -0 but tiny negatives become +0
    EXPECT_EQ(zuFloatToHalf(f), uint16_t(b)) << b;
  }
  EXPECT_TRUE(std::isnan(zuHalfToFloat(0x7E00)));
}

struct PrecisionCase {
  double value;
  bool isDouble;
  int precision;
};

class PackSmallestPrecision : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(PackSmallestPrecision, PicksTheSmallestExactEncoding) {
  const PrecisionCase c = GetParam();
  const int p = c.isDouble ? zuPackSmallestPrecision(c.value) : zuPackSmallestPrecision(float(c.value));
  EXPECT_EQ(p, c.precision);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackSmallestPrecision,
    ::testing::Values(PrecisionCase{0.0, false, 1}, PrecisionCase{1.5, false, 1}, PrecisionCase{0.1, false, 3},
                      PrecisionCase{0.1, true, 4}, PrecisionCase{0.5, true, 1}, PrecisionCase{-240.0, false, 1},
                      PrecisionCase{256.0, false, 2}, PrecisionCase{1.0009765625, false, 2},
                      PrecisionCase{65536.0, false, 3}, PrecisionCase{16777216.0, true, 3},
                      PrecisionCase{std::numeric_limits<double>::infinity(), false, 3},
                      PrecisionCase{std::numeric_limits<double>::infinity(), true, 4},
                      PrecisionCase{std::numeric_limits<double>::quiet_NaN(), true, 4}));

TEST(PackSmallestPrecision, ArraysTakeTheLargestAndEmptyIsMinusOne) {
  const float f[] = {1.0f, 256.0f, 0.5f};
  EXPECT_EQ(zuPackSmallestPrecision(f, 3), 2);
  EXPECT_EQ(zuPackSmallestPrecision(f, 0), -1);
  const double d[] = {1.0, 0.1, 2.0};
  EXPECT_EQ(zuPackSmallestPrecision(d, 3), 4);
}

TEST(PackFileHeader, AcceptsVersionsTwoAndThreeOnly) {
  for (int version = 0; version < 6; ++version) {
    packtest::Bytes b = packtest::hex("5A 50 4B 00 03 02 10 00 00 00 00 00 00 00 00 00");
    b[4] = uint8_t(version);
    EXPECT_EQ(zuPackHasFileHeader(b.data(), b.size()), version == 2 || version == 3) << version;
  }
  const packtest::Bytes shortHeader = packtest::hex("5A 50 4B 00 03 02 10 00");
  EXPECT_FALSE(zuPackHasFileHeader(shortHeader.data(), shortHeader.size()));
  EXPECT_FALSE(zuPackHasFileHeader(nullptr, 16));
}

TEST(PackFileHeader, RootOffsetTakesByteElevenAsHighBits) {
  const packtest::Bytes b = packtest::hex("5A 50 4B 00 03 02 10 00 00 00 00 01 00 00 00 00");
  EXPECT_EQ(zuPackFileRootOffset(b.data()), 65552u);
  uint8_t made[16];
  zuPackMakeFileHeader(made, 0x123456789ull, 0x010010);
  EXPECT_EQ(packtest::Bytes(made, made + 16), packtest::hex("5A 50 4B 00 03 02 10 00 89 67 45 01 00 00 00 00"));
}

}  // namespace
