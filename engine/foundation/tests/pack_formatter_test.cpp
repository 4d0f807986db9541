/*
 * Checks the exact bytes zuPackFormatter writes for a format string and its arguments, and the
 * dictionaries zuUiSpec builds. Format calls sit in a table as closures; the table test runs each
 * once through formatted() and once without a range, and both runs must give the same result. A
 * positive result is the pack size, -99 a refused format and -98 a range that is too small. The
 * UiSpec tests read the built packs back by key.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/pack/formatter.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"

namespace {

using packtext::LogCapture;

// A formatter call with its arguments bound; given a range (or none) it returns writeRange's result.
using FormatCall = std::function<int(void*, size_t)>;

struct FormatCase {
  const char* name;
  FormatCall call;
  int result;          // expected return value
  const char* bytes;   // the pack, when result > 0
};

// The range is prefilled with 0xEE, so a byte that is counted but not written shows up as EE in
// the hex text. The longest pack in the table is 34 bytes, so room never runs out here.
std::string formatted(const FormatCall& call, int& result) {
  std::vector<uint8_t> range(4096, 0xEE);
  result = call(range.data(), range.size());
  // An error code is negative and would become a huge length as size_t, so only a positive result
  // is read back.
  return result > 0 ? packtext::hexOf(range.data(), size_t(result)) : std::string();
}

// The closure copies the values it names, while b and n in the argument list are its own
// parameters. This lets one table entry serve both filling and measuring.
#define FMT(...) [=](void* b, size_t n) { return zuPackFormatter::writeRange(__VA_ARGS__); }

// The pack is static because the closures keep only a pointer to it and run after cases() has
// returned.
const zuPackVar& copiedPack() {
  static const zuPackVar v = packtext::packOf([](zuPackStream& s) {
    s.beginList(2);
    s.writeInt(1);
    s.writeBool(true);
    s.writeEnd();
  });
  return v;
}

std::vector<FormatCase> cases() {
  // The copied list keeps its own encoding, C2 01 81 85, while a list the formatter opens starts
  // with A9 and a four-byte count. A null pack pointer is written as 80, like ~.
  const zuPackVar* pack = &copiedPack();
  // Narrow codes cut their argument down: c turns 0x1FF into FF, and h and H keep 0x8000 of
  // 0x18000. A repeat count at the top level writes bare values, but as a dictionary value it
  // wraps them in a list: 3i gives 01 02 03 in one place and A9 03 00 00 00 01 02 03 85 in the
  // other.
  return {
      {"empty", FMT("", b, n), 1, "85"},
      {"blanks", FMT("  , \t", b, n), 1, "85"},
      {"control", FMT("{'control':s}", b, n, "x"), 19,
       "AF 01 00 00 00 86 63 6F 6E 74 72 6F 6C 00 A6 78 00 85 85"},
      {"repeat top", FMT("3i", b, n, 1, 2, 3), 4, "01 02 03 85"},
      {"repeat value", FMT("{'v':3i}", b, n, 1, 2, 3), 19,
       "AF 01 00 00 00 86 76 00 A9 03 00 00 00 01 02 03 85 85 85"},
      {"C 200", FMT("C", b, n, 200), 3, "89 C8 85"},
      {"I 5", FMT("I", b, n, 5), 3, "89 05 85"},
      {"i 5", FMT("i ", b, n, 5), 2, "05 85"},
      {"c h H", FMT("c h H", b, n, 0x1FF, 0x18000, 0x18000), 8, "FF 8A 00 80 8B 00 80 85"},
      {"b", FMT("b b", b, n, 256, 1), 3, "82 81 85"},
      {"q Q", FMT("q Q", b, n, -5LL, 5ULL), 4, "FB 89 05 85"},
      {"e f d", FMT("e,f,d", b, n, 1.5, 1.5, 1.5), 18, "90 00 3E 91 00 00 C0 3F 92 00 00 00 00 00 00 F8 3F 85"},
      {"null text", FMT("s", b, n, (const char*)nullptr), 3, "A6 00 85"},
      {"quoted", FMT("['ab' \"c'd\" ~ x]", b, n), 17, "A9 03 00 00 00 A6 61 62 00 A6 63 27 64 00 80 85 85"},
      {"tag", FMT("!Vec4 [ffff]", b, n, 1.0, 2.0, 3.0, 4.0), 34,
       "83 02 56 65 63 34 00 A9 04 00 00 00 91 00 00 80 3F 91 00 00 00 40 91 00 00 40 40 91 00 00 80 40 85 85"},
      {"empty repeat", FMT("{'a':2x}", b, n), 16, "AF 01 00 00 00 86 61 00 A9 00 00 00 00 85 85 85"},
      {"pack copy", FMT("[p p]", b, n, pack, (const zuPackVar*)nullptr), 12,
       "A9 02 00 00 00 C2 01 81 85 80 85 85"},
      {"count before list", FMT("2[", b, n), -99, ""},
      {"unquoted key", FMT("{v:i}", b, n, 1), -99, ""},
      {"missing colon", FMT("{'v' i}", b, n, 1), -99, ""},
      {"open quote", FMT("'abc", b, n), -99, ""},
      {"unknown", FMT("z", b, n), -99, ""},
      {"open list", FMT("[i", b, n, 1), -99, ""},
      {"open dict", FMT("{'a':i", b, n, 1), -99, ""},
  };
}

TEST(PackFormatter, CasesTable) {
  LogCapture log;
  for (const FormatCase& c : cases()) {
    int result = 0;
    const std::string bytes = formatted(c.call, result);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result > 0) {
      EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    // Measuring gives the same size, or the same error.
    EXPECT_EQ(c.call(nullptr, 0), c.result) << c.name;
  }
  EXPECT_TRUE(log.contains("<zuPackFormatter::writeRangeVargs()> error = -99"));
}

TEST(PackFormatter, MeasureThenFill) {
  LogCapture log;
  // A null range only measures. The size is 28: 5 for the dictionary head, 3 and 5 for key a and
  // its float, 3 for key b, 5 for the list head, 1 for the integer, 3 for the string and 3 closing
  // bytes.
  const int size = zuPackFormatter::writeRange("{'a':f, 'b':[i s]}", nullptr, 0, 1.0, 2, "x");
  ASSERT_GT(size, 0);
  std::vector<uint8_t> exact(static_cast<size_t>(size));
  EXPECT_EQ(zuPackFormatter::writeRange("{'a':f, 'b':[i s]}", exact.data(), exact.size(), 1.0, 2, "x"), size);
  EXPECT_FALSE(log.contains("buffer is over"));
  std::vector<uint8_t> small(static_cast<size_t>(size - 1));
  EXPECT_EQ(zuPackFormatter::writeRange("{'a':f, 'b':[i s]}", small.data(), small.size(), 1.0, 2, "x"), -98);
  EXPECT_TRUE(log.contains("<zuPackFormatter()> buffer is over"));
}

// Keys come out in stored order, so comparing the result checks the order as well as the names.
std::vector<std::string> keysOf(const zuPackVar& dict) {
  std::vector<std::string> keys;
  for (zuPackVar item = dict.begin(); item.isok(); ++item) keys.push_back(item.key().str());
  return keys;
}

TEST(UiSpec, BuildersGiveTheirDictionaries) {
  zuPackVar angle = zuUiSpec::angle(-180, 180, 1, 1);
  ASSERT_TRUE(angle.isDict());
  EXPECT_EQ(keysOf(angle), (std::vector<std::string>{"control", "minBound", "maxBound", "step", "decimals"}));
  EXPECT_STREQ(angle.findValue(zuKey("control")).toString(""), "angle");
  EXPECT_EQ(angle.findValue(zuKey("minBound")).toFloat(), -180.0f);
  EXPECT_EQ(angle.findValue(zuKey("minBound")).floatPrecision(), zuPackPrecision::FLOAT32);
  EXPECT_EQ(angle.findValue(zuKey("decimals")).type(), zuPackTypes::INT);

  // The literal 2147483648 does not fit an int, hence the subtraction. A detour through a 32-bit
  // float would round the upper bound to 2147483648 and fail below.
  zuPackVar spin = zuUiSpec::spinBox(-2147483647 - 1, 2147483647, 1);
  EXPECT_EQ(spin.findValue(zuKey("minBound")).toInt(), -2147483648LL);
  EXPECT_EQ(spin.findValue(zuKey("maxBound")).toInt(), 2147483647LL);

  zuPackVar distance = zuUiSpec::distance(0, 10, 0.5f, 2, "m");
  EXPECT_STREQ(distance.findValue(zuKey("unit")).toString(""), "m");
  EXPECT_EQ(keysOf(zuUiSpec::matrix44(1, 2, 3)),
            (std::vector<std::string>{"control", "pos_step", "rot_step", "scl_step"}));
  EXPECT_EQ(keysOf(zuUiSpec::doubleRect(0, 1, 0, 1)),
            (std::vector<std::string>{"control", "minBoundX", "maxBoundX", "minBoundY", "maxBoundY"}));
  EXPECT_EQ(zuUiSpec::doubleSpinBox(1.17549435e-38f, 3.40282347e+38f, 1.1920929e-07f)
                .findValue(zuKey("maxBound"))
                .toFloat(),
            3.40282347e+38f);

  // Deduction makes the second member of each pair a const char*, so names of different lengths
  // still fit one initializer list.
  for (auto [spec, name] : {std::pair{zuUiSpec::checkbox(), "checkbox"}, std::pair{zuUiSpec::line(), "line"},
                            std::pair{zuUiSpec::path(), "path"}, std::pair{zuUiSpec::rgb(), "rgb"},
                            std::pair{zuUiSpec::xyz(0, 1, 1, 0), "xyz"},
                            std::pair{zuUiSpec::position(0, 1, 1, 0), "position"}}) {
    EXPECT_STREQ(spec.findValue(zuKey("control")).toString(""), name);
  }
  EXPECT_EQ(keysOf(zuUiSpec::checkbox()), std::vector<std::string>{"control"});
}

TEST(UiSpec, ComboBoxItems) {
  const zuInternedString items[] = {zuInternedString("MODULATE"), zuInternedString("ADD"), zuInternedString()};
  zuPackVar combo = zuUiSpec::comboBox(items, 3);
  EXPECT_STREQ(combo.findValue(zuKey("control")).toString(""), "combobox");
  zuPackVar list = combo.findValue(zuKey("items"));
  ASSERT_EQ(list.size(), 3);
  EXPECT_STREQ(list.at(0).toString(""), "MODULATE");
  EXPECT_STREQ(list.at(1).toString(""), "ADD");
  EXPECT_STREQ(list.at(2).toString("?"), "");
  EXPECT_EQ(zuUiSpec::comboBox(items, 0).findValue(zuKey("items")).size(), 0);
}

}  // namespace
