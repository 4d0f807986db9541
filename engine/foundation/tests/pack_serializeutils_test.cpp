/*
 * Checks the way back from packed scalars to text, in JSON and both YAML styles. Most values are
 * built by feeding a source text to a stream, then printed through zuPackDumpScalar and compared
 * with the expected text. Float formatting is also compared with the C library over random and
 * hand-picked values, using fixed seeds so that a failure repeats. The closing tests cover the
 * refusal of containers and the round trip from text to token and back.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/pack/serializeutils.h"

namespace {

// The value is made from a scalar text; the row gives its text in one style.
struct ValueToText {
  // Goes through the text parser first, so a parsing change can also break these rows.
  const char* source;
  int style;
  // Asks for bare numbers without the type wrapper; the rows show it taking effect in JSON, while
  // YAML flow still prints UINT(5).
  bool plainNumbers;
  const char* text;
};

// Returns the printed text and, when result is not null, also hands back the status code of the
// dump.
std::string dumpOf(const zuPackVar& v, int style, bool plain, int* result = nullptr) {
  std::ostringstream out;
  const int r = zuPackDumpScalar(out, v, style, plain);
  if (result) *result = r;
  return out.str();
}

class ScalarToText : public ::testing::TestWithParam<ValueToText> {};

TEST_P(ScalarToText, PrintsTheExpectedText) {
  const ValueToText& row = GetParam();
  zuPackVar v = packtext::packOf([&](zuPackStream& s) { s.writeScalarText(row.source); });
  // Starts at a value other than 0, so the success code has to come from the dump itself.
  int result = -1;
  EXPECT_EQ(dumpOf(v, row.style, row.plainNumbers, &result), row.text) << "source: " << row.source;
  EXPECT_EQ(result, 0);
}

constexpr int J = zuPackTextStyle::JSON;
constexpr int B = zuPackTextStyle::YAML_BLOCK;
constexpr int F = zuPackTextStyle::YAML_FLOW;

// JSON quotes typed forms because UINT(5) is not valid JSON by itself. FLOAT32(0.1) shows its
// stored 32-bit value at 20 significant digits, hence 0.10000000149011611938. Arrays end each
// element with a semicolon and name the stored width, so INT(-1;2) prints as INT8(-1;2;). Vectors
// keep their wrapper even with plain numbers. Only block style adds a newline, and it writes null
// as a tilde.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScalarToText,
    ::testing::Values(
        ValueToText{"UINT(5)", J, false, "\"UINT(5)\""}, ValueToText{"UINT(5)", J, true, "5"},
        ValueToText{"UINT(5)", F, true, "UINT(5)"}, ValueToText{"-7", J, false, "-7"},
        ValueToText{"FLOAT32(2)", J, false, "2.0"}, ValueToText{"FLOAT32(0.1)", F, false, "0.10000000149011611938"},
        ValueToText{"0.5", F, false, "0.5"}, ValueToText{"1e20", J, false, "1e+20"},
        ValueToText{"FLOAT8N(1)", J, false, "\"FLOAT8N(1.0)\""}, ValueToText{"FLOAT8N(1)", F, false, "FLOAT8N(1.0)"},
        ValueToText{"nan.0", J, false, "\"FLOAT(nan.0)\""}, ValueToText{"nan.0", J, true, "\"NaN\""},
        ValueToText{"-inf.0", F, false, "FLOAT(-inf.0)"}, ValueToText{"inf.0", J, true, "\"Infinity\""},
        ValueToText{"VECTOR32(1,2.5,3,4)", J, false, "\"VECTOR32(1.0,2.5,3.0,4.0)\""},
        ValueToText{"VECTOR16(1,2,3,4)", J, true, "\"VECTOR16(1.0,2.0,3.0,4.0)\""},
        ValueToText{"BLOB(AAECAw==)", J, false, "\"BLOB(AAECAw==)\""},
        ValueToText{"BLOB(AAECAw==)", F, false, "BLOB(AAECAw==)"},
        ValueToText{"INT16(;)", J, false, "\"INT16(;)\""}, ValueToText{"INT16(;)", J, true, "[]"},
        ValueToText{"FLOAT32(1;2.5)", J, false, "\"FLOAT32(1.0;2.5;)\""},
        ValueToText{"FLOAT32(1;2.5)", J, true, "[1.0,2.5]"},
        ValueToText{"UINT16(1;300)", F, false, "UINT16(1;300;)"}, ValueToText{"INT(-1;2)", F, false, "INT8(-1;2;)"},
        ValueToText{"BOOL(t;f)", J, true, "[true,false]"},
        ValueToText{"VECTOR32(1,2,3,4;5,6,7,8)", F, false, "VECTOR32(1.0,2.0,3.0,4.0,;5.0,6.0,7.0,8.0,;)"},
        ValueToText{"VECTOR32(1,2,3,4;5,6,7,8)", J, true, "\"VECTOR32(1.0,2.0,3.0,4.0,;5.0,6.0,7.0,8.0,;)\""},
        ValueToText{"null", J, false, "null"}, ValueToText{"null", B, false, "~\n"},
        ValueToText{"null", F, false, "null"}, ValueToText{"5", B, false, "5\n"},
        ValueToText{"true", B, false, "true\n"}, ValueToText{"text", F, false, "\"text\""}));

struct EscapeRow {
  const char* text;
  const char* escaped;
};

class EscapedText : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(EscapedText, EscapesAndKeepsTheRest) {
  std::ostringstream out;
  zuPackWriteEscapedText(out, GetParam().text);
  EXPECT_EQ(out.str(), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EscapedText,
    ::testing::Values(EscapeRow{"a\"b\\c\td\x01" "e", "a\\\"b\\\\c\\td\\u0001e"},
                      EscapeRow{"line\nfeed\r", "line\\nfeed\\r"},
                      EscapeRow{"back\bform\f", "back\\bform\\f"}, EscapeRow{"\x7F", "\\u007f"},
                      EscapeRow{"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
                      EscapeRow{"\xE3\x81\x82", "\xE3\x81\x82"},
                      // A byte that starts no sequence, and a cut sequence, become U+FFFD; the rest stays.
                      EscapeRow{"a\xFF" "b", "a\xEF\xBF\xBD" "b"}, EscapeRow{"x\xE3\x81", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeRow{"\xC2\x85", "\\u0085"}));

TEST(PackScalarText, FloatRules) {
  char b[256];
  zuPackFormatFloat(b, sizeof(b), 1.0);
  EXPECT_STREQ(b, "1.0");
  zuPackFormatFloat(b, sizeof(b), 0.5f);
  EXPECT_STREQ(b, "0.5");
  zuPackFormatFloat(b, sizeof(b), -HUGE_VAL);
  EXPECT_STREQ(b, "-inf.0");
  // JSON has no infinity literal, so this form brings its own quotes.
  zuPackFormatJsonFloat(b, sizeof(b), -HUGE_VALF);
  EXPECT_STREQ(b, "\"-Infinity\"");
  // The size counts the terminator: 4 bytes leave room for three characters of 123456.0.
  zuPackFormatFloat(b, 4, 123456.0);
  EXPECT_STREQ(b, "123");
}

// The C library's "%.20g" with ".0" added to a text with neither '.' nor 'e', cut to `size` bytes.
std::string cLibraryFloatText(double v, size_t size = 256) {
  char b[256];
  std::snprintf(b, sizeof(b), "%.20g", v);
  std::string s = b;
  // This also turns inf and nan into inf.0 and nan.0, while 1e+20 stays as it is because of its e.
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  // One byte is kept for the terminator. A size of 0 would wrap around and return the full text,
  // so callers pass at least 1.
  return s.substr(0, size - 1);
}

// The float text is the C library's form: checked against it over random bit patterns (normal,
// subnormal, non-finite) and every buffer size up to 32.
TEST(PackScalarText, FloatTextIsTheCLibraryForm) {
  std::mt19937_64 rng(20261217);
  auto reference = [](double v, size_t size) { return cLibraryFloatText(v, size); };
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    // The four cases by remainder are raw bit patterns, values rounded to float, integers of
    // varied magnitude, and decimals in thousandths such as 12.345.
    if (i % 4 == 1) v = double(float(v));
    if (i % 4 == 2) v = double(int64_t(bits >> (bits & 63)));
    if (i % 4 == 3) v = double(bits % 100000) / 1000.0;
    // The top five bits give 0 to 31, so sizes run from 1 to 32. Multiples of 8 are also multiples
    // of 4, so short buffers meet only raw bit patterns.
    const size_t size = i % 8 == 0 ? 1 + (bits >> 59) : 256;
    char b[256];
    zuPackFormatFloat(b, size, v);
    ASSERT_EQ(std::string(b), reference(v, size)) << "bits " << bits << " size " << size;
  }
}

// The same where the digits are hardest to get right: around every power of two and of ten (the
// decimal exponent and the rounding carry into a new digit), exact ties at the twentieth digit (m / 2^k
// with 21 significant digits, rounded to even), every binary exponent from 2^-40 to 2^70 with random
// mantissas, integers above 2^53, subnormals, zeros and the non-finite values.
TEST(PackScalarText, FloatTextAtTheHardCases) {
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
                                1.7976931348623157e308, HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""),
                                9007199254740993.0, 18446744073709549568.0, 1e19, 99999999999999991611392.0,
                                0.1, 0.7071067811865476, 97656250000.0009765625, 1e-8, 9.9999999999999995e-9};
  // Adds v twice and the two doubles on each side of it. Below the smallest subnormal the downward
  // walk reaches 0 and stays there.
  auto withNeighbours = [&](double v) {
    double up = v, down = v;
    for (int i = 0; i < 3; ++i, up = std::nextafter(up, HUGE_VAL), down = std::nextafter(down, 0.0)) {
      values.push_back(up);
      values.push_back(down);
    }
  };
  // These exponents span the powers of two a double can hold, from the smallest subnormal to just
  // under overflow.
  for (int k = -1074; k <= 1023; ++k) withNeighbours(std::ldexp(1.0, k));
  // Parsing the decimal text gives the double nearest to the power of ten, without the error a
  // computed power could add.
  for (int k = -30; k <= 30; ++k) withNeighbours(std::strtod(("1e" + std::to_string(k)).c_str(), nullptr));
  std::mt19937_64 rng(20261218);
  for (int k = 1; k <= 25; ++k) {
    // Odd m with m * 5^k of exactly 21 digits: m / 2^k ends in a 5 just after its twentieth digit.
    const double low = std::ceil(1e20 / std::pow(5.0, k)), high = std::min(1e21 / std::pow(5.0, k), 9007199254740991.0);
    // For k up to 5 the lower bound exceeds the 2^53 cap, so the loop is skipped; otherwise the
    // negative difference would be converted to unsigned below. At k = 6 the range opens at
    // 6.4e15.
    for (int i = 0; low < high && i < 200; ++i) {
      // Setting the low bit makes m odd. It stays below 2^53, so the conversion to double and the
      // scaling are exact and the tie is preserved.
      const uint64_t m = (uint64_t(low) + rng() % uint64_t(high - low)) | 1;
      values.push_back(std::ldexp(double(m), -k));
    }
  }
  for (int k = -40; k <= 70; ++k) {
    // The shift leaves 53 random bits and the OR sets the top one, so the mantissa lies in [2^52,
    // 2^53) and the result in [2^k, 2^(k+1)).
    for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(double((rng() >> 11) | (uint64_t(1) << 52)), k - 52));
  }
  for (int i = 0; i < 20000; ++i) values.push_back(double(rng() >> (rng() % 11)));
  for (double v : values) {
    for (double x : {v, -v}) {
      char b[256];
      zuPackFormatFloat(b, sizeof(b), x);
      // Hexfloat identifies the failing double exactly, which twenty decimal digits may not.
      ASSERT_EQ(std::string(b), cLibraryFloatText(x)) << std::hexfloat << x;
    }
  }
}

TEST(PackScalarText, ContainersAreRefused) {
  packtext::LogCapture log;
  zuPackVar list = packtext::packOf([](zuPackStream& s) {
    s.beginList(0);
  });
  // Starts at the success code, so the 10 must be set by the refusal.
  int result = 0;
  EXPECT_EQ(dumpOf(list, J, false, &result), "");
  EXPECT_EQ(result, 10);
  EXPECT_TRUE(log.contains("想定外の型が渡されている"));
}

// Every printed scalar reads back through the text parser as the same token.
class ScalarRoundTrip : public ::testing::TestWithParam<const char*> {};

// Flow style with plain numbers off keeps type names without quotes, so the parser can read them.
// It must also accept the semicolon the printer leaves at the end, as in INT64(1;-2;).
TEST_P(ScalarRoundTrip, PrintedFormReadsBack) {
  zuPackVar v = packtext::packOf([&](zuPackStream& s) { s.writeScalarText(GetParam()); });
  const std::string text = dumpOf(v, F, false);
  zuPackVar back = packtext::packOf([&](zuPackStream& s) { s.writeScalarText(text.c_str()); });
  EXPECT_TRUE(packtext::samePack(v, back)) << GetParam() << " printed as " << text;
}

// The rows include the largest UINT64, the smallest INT64 and 1.0009765625, which is 1 + 2^-10,
// the half-precision value right after 1.
INSTANTIATE_TEST_SUITE_P(Rows, ScalarRoundTrip,
                         ::testing::Values("0.1", "1.5", "3.25e-5", "-1e300", "FLOAT32(0.1)", "FLOAT16(1.0009765625)",
                                           "FLOAT8N(0.2)", "nan.0", "-inf.0", "UINT(18446744073709551615)",
                                           "-9223372036854775808", "VECTOR32(0.1,2,3,4)", "VECTOR16(1,2,3,4)",
                                           "BLOB128(AAECAwQ=)", "INT64(1;-2)", "UINT8(;)", "FLOAT16(1;0.5)",
                                           "FLOAT32(0.1;3)", "BOOL(t;f;t)", "VECTOR16(1,2,3,4;1,1,1,1)", "true",
                                           "null"));

}  // namespace
