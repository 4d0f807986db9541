/*
 * Checks how scalar text is classified, parsed and turned into pack tokens. Tables of rows drive
 * parameterised tests, pairing an input text with its expected bytes, flags or components. Text
 * that fits no typed or numeric form is expected to come out as a string token holding the whole
 * text, so a failed parse loses nothing. The remaining tests call the parsers directly for
 * saturation, failure logging and size selectors.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/pack/parseutils.h"

namespace {

using packtext::scalarTextBytes;

struct TextToTokens {
  const char* text;
  // Upper-case hex pairs with single spaces, compared with what scalarTextBytes returns.
  const char* bytes;
};

class ScalarTextTokens : public ::testing::TestWithParam<TextToTokens> {};

TEST_P(ScalarTextTokens, WritesTheExpectedTokens) {
  packtext::LogCapture quiet;
  EXPECT_EQ(scalarTextBytes(GetParam().text), GetParam().bytes) << "text: " << GetParam().text;
}

// Words match in either case and after leading spaces, but a trailing space makes the text a
// string: "true " keeps its 20 byte between the A6 prefix and the closing 00.
INSTANTIATE_TEST_SUITE_P(
    Words, ScalarTextTokens,
    ::testing::Values(TextToTokens{"null", "80"}, TextToTokens{"NONE", "80"}, TextToTokens{"~", "80"},
                      TextToTokens{"  TRUE", "81"}, TextToTokens{"False", "82"},
                      TextToTokens{"true ", "A6 74 72 75 65 20 00"}, TextToTokens{"", "A6 00"},
                      TextToTokens{"hello", "A6 68 65 6C 6C 6F 00"}));

// A finite float takes the narrowest token that keeps the parsed value: 1.5 fits one byte, 1e5
// needs 32 bits and 0.1 needs 64. Hex text takes the unsigned form even when small, so 0x1F gives
// 89 1F. Overflow such as 1.0e400 becomes infinity. The last literal is split because its hex
// escape would otherwise swallow the digit 1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScalarTextTokens,
    ::testing::Values(TextToTokens{"42", "2A"}, TextToTokens{"-5", "FB"}, TextToTokens{"0x1F", "89 1F"}, TextToTokens{"0xFFFFFFFFFFFFFFFF", "E1 FF FF FF FF FF FF FF FF"},
                      TextToTokens{"1.5", "8F 3C"}, TextToTokens{"1e5", "91 00 50 C3 47"},
                      TextToTokens{"0.1", "92 9A 99 99 99 99 99 B9 3F"},
                      TextToTokens{"1.0e400", "92 00 00 00 00 00 00 F0 7F"},
                      TextToTokens{"1.#INF", "92 00 00 00 00 00 00 F0 7F"},
                      TextToTokens{"-inf.0", "92 00 00 00 00 00 00 F0 FF"},
                      TextToTokens{"1.#QNAN", "92 00 00 00 00 00 00 F8 7F"},
                      TextToTokens{"nan.0", "92 00 00 00 00 00 00 F8 7F"},
                      TextToTokens{"ab1.2", "A6 61 62 31 2E 32 00"},
                      TextToTokens{"\xE3\x81\x82" "1", "A6 E3 81 82 31 00"}));

// Padding bytes of 84 bring array elements to an aligned offset: two of them plus a two-byte
// header put FLOAT32 data at offset 4, and BLOB16 data starts at 16. A single element collapses to
// a scalar, so INT16(5) is just 05. VECTOR needs two components and fills the others with 0 and 1.
// A bad element, unknown name or missing bracket turns the whole text into a string.
INSTANTIATE_TEST_SUITE_P(
    TypedForms, ScalarTextTokens,
    ::testing::Values(
        TextToTokens{"FLOAT32(1;2.5;3)", "84 84 99 91 00 00 80 3F 00 00 20 40 00 00 40 40"},
        TextToTokens{"FLOAT64(1;2)", "84 84 98 91 00 00 80 3F 00 00 00 40"},
        TextToTokens{"FLOAT64(2.5)", "92 00 00 00 00 00 00 04 40"},
        TextToTokens{"FLOAT(0.1)", "92 9A 99 99 99 99 99 B9 3F"}, TextToTokens{"FLOAT8N(0.5)", "8E 7F"},
        TextToTokens{"FLOAT(;)", "84 84 96 91"},
        TextToTokens{"INT16(1;2;3)", "99 8A 01 00 02 00 03 00"}, TextToTokens{"INT16(5)", "05"},
        TextToTokens{"INT(;)", "84 84 96 8C"}, TextToTokens{"UINT(5)", "89 05"},
        TextToTokens{"uint 32 ( 7 )", "89 07"},
        TextToTokens{"VECTOR16(1,2,3,4)", "83 00 00 3C 00 40 00 42 00 44"},
        TextToTokens{"VECTOR(1,2)", "83 00 00 3C 00 40 00 00 00 3C"},
        TextToTokens{"VECTOR(5)", "A6 56 45 43 54 4F 52 28 35 29 00"},
        TextToTokens{"BLOB16(AAECAw==)",
                     "84 84 84 84 84 84 84 84 84 84 84 84 84 84 AA 84 00 01 02 03"},
        TextToTokens{"BOOL(true;false;t)", "99 81 01 00 01"},
        TextToTokens{"CRC32(abc)", "8D C2 41 24 35"}, TextToTokens{"CRC16(123456789)", "8B C8 B4"},
        TextToTokens{"CRC16()", "A6 43 52 43 31 36 28 29 00"},
        TextToTokens{"CRC8(abc)", "A6 43 52 43 38 28 61 62 63 29 00"},
        TextToTokens{"hello (world)", "A6 68 65 6C 6C 6F 20 28 77 6F 72 6C 64 29 00"},
        TextToTokens{"FLOAT(1.5", "A6 46 4C 4F 41 54 28 31 2E 35 00"},
        TextToTokens{"INT(1;x;3)", "A6 49 4E 54 28 31 3B 78 3B 33 29 00"},
        TextToTokens{"FLOAT8N(2)", "A6 46 4C 4F 41 54 38 4E 28 32 29 00"}));

struct SyntaxRow {
  const char* text;
  // At most one flag is set in a row; 1e sets none, because its exponent has no digits.
  bool special, floating, integer, hex;
};

class NumberSyntax : public ::testing::TestWithParam<SyntaxRow> {};

TEST_P(NumberSyntax, ClassifiesTheText) {
  const SyntaxRow& r = GetParam();
  EXPECT_EQ(zuPackIsSpecialNumber(r.text), r.special) << r.text;
  EXPECT_EQ(zuPackIsFloatNumber(r.text), r.floating) << r.text;
  EXPECT_EQ(zuPackIsIntegerNumber(r.text), r.integer) << r.text;
  EXPECT_EQ(zuPackIsHexNumber(r.text), r.hex) << r.text;
}

// Trailing spaces and repeated signs pass, yet a sign rules out hex, while 0x passes without
// digits. Specials need their suffix: INF.0 counts, bare nan does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, NumberSyntax,
    ::testing::Values(SyntaxRow{"12", false, false, true, false}, SyntaxRow{"-12  ", false, false, true, false},
                      SyntaxRow{"+-3", false, false, true, false}, SyntaxRow{"1.", false, true, false, false},
                      SyntaxRow{".5", false, true, false, false}, SyntaxRow{"1e5", false, true, false, false},
                      SyntaxRow{"1e", false, false, false, false}, SyntaxRow{"1.5e-3 ", false, true, false, false},
                      SyntaxRow{"0x1f", false, false, false, true}, SyntaxRow{"0x", false, false, false, true},
                      SyntaxRow{"-0x1", false, false, false, false}, SyntaxRow{"1.#IND", true, false, false, false},
                      SyntaxRow{"-1.#SNAN", true, false, false, false}, SyntaxRow{"INF.0", true, false, false, false},
                      SyntaxRow{"nan", false, false, false, false}, SyntaxRow{"1x", false, false, false, false}));

TEST(PackParse, IntegerParsersSaturateAndReadSpecialsAsTheSignBit) {
  int64_t i = 0;
  uint64_t u = 0;
  ASSERT_TRUE(zuPackParseInt64("0xFFFFFFFFFFFFFFFFF", i));
  EXPECT_EQ(i, INT64_MAX);
  // NaN reads as the sign bit alone, which is INT64_MIN; the cast allows comparison with an
  // unsigned literal.
  ASSERT_TRUE(zuPackParseInt64("nan.0", i));
  EXPECT_EQ(uint64_t(i), 0x8000000000000000ull);
  // The fraction is cut toward zero; rounding down would give -3.
  ASSERT_TRUE(zuPackParseInt64("-2.9", i));
  EXPECT_EQ(i, -2);
  // 1e19 lies above INT64_MAX, about 9.22e18, so a detour through the signed range would fail
  // here.
  ASSERT_TRUE(zuPackParseUInt64("1e19", u));
  EXPECT_EQ(u, 10000000000000000000ull);
  // A negative text wraps around instead of clamping to 0.
  ASSERT_TRUE(zuPackParseUInt64("-1", u));
  EXPECT_EQ(u, UINT64_MAX);
  // Unsigned texts use the whole unsigned range, so the largest UINT64 reads back as itself.
  ASSERT_TRUE(zuPackParseUInt64("18446744073709551615", u));
  EXPECT_EQ(u, UINT64_MAX);
  ASSERT_TRUE(zuPackParseUInt64("0xFFFFFFFFFFFFFFFF", u));
  EXPECT_EQ(u, UINT64_MAX);
}

TEST(PackParse, FailureLogsAndLeavesTheValue) {
  packtext::LogCapture log;
  double d = 7.0;
  EXPECT_FALSE(zuPackParseDouble("abc", d));
  EXPECT_EQ(d, 7.0);
  EXPECT_TRUE(log.contains("<abc> is not number."));
  EXPECT_TRUE(log.contains("<DEBUG_ASSERT> false"));
}

struct VectorRow {
  const char* text;
  bool ok;
  float v[4];
};

class VectorText : public ::testing::TestWithParam<VectorRow> {};

TEST_P(VectorText, ParsesComponents) {
  packtext::LogCapture quiet;
  // No row expects 9, so a component left unwritten is caught; for "1,2" the last two must become
  // 0 and 1.
  float v[4] = {9, 9, 9, 9};
  ASSERT_EQ(zuPackParseVector(GetParam().text, v), GetParam().ok) << GetParam().text;
  if (!GetParam().ok) return;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v[c], GetParam().v[c]) << GetParam().text << " component " << c;
}

// Anything after the fourth component is ignored, including a lone comma, but fewer than two
// components is a failure.
INSTANTIATE_TEST_SUITE_P(Rows, VectorText,
                         ::testing::Values(VectorRow{"1,2", true, {1, 2, 0, 1}},
                                           VectorRow{"1, 2, 3, 4", true, {1, 2, 3, 4}},
                                           VectorRow{"1,2,3,4,5", true, {1, 2, 3, 4}},
                                           VectorRow{"1,2,3,4,", true, {1, 2, 3, 4}},
                                           VectorRow{"\t-1.5 ,2", true, {-1.5f, 2, 0, 1}},
                                           VectorRow{"5", false, {}}, VectorRow{"a,2", false, {}}));

TEST(PackParse, SizeSelectors) {
  // 0 is a valid precision, taken by 8N, so the float selector reports failure as -1; the integer
  // selector returns a width in bytes and can use 0.
  EXPECT_EQ(zuPackFloatPrecisionOfSize("8N"), 0);
  EXPECT_EQ(zuPackFloatPrecisionOfSize("8"), 1);
  EXPECT_EQ(zuPackFloatPrecisionOfSize("64"), 4);
  EXPECT_EQ(zuPackFloatPrecisionOfSize(""), -1);
  EXPECT_EQ(zuPackIntWidthOfSize("16"), 2);
  EXPECT_EQ(zuPackIntWidthOfSize("12"), 0);
}

}  // namespace
