// Texts of numbers, integers, booleans, vectors, points and keys; paths under the work folder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "brisk/src/fl/FLMap_impl.h"
#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/fl_number.h"
#include "brisk/src/fl/fl_util.h"
#include "brisk/src/fl/flash/geom/FLPoint_impl.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/src/fw/app/NumberText.h"

namespace brisk::fl {
namespace {

struct NumberRow {
  double value;
  const char* text;
};

// Sixteen significant digits hide the rounding error of 0.1 + 0.2, which would print as
// 0.30000000000000004 with seventeen. 1e15 has exactly sixteen digits and is written out; 1e16
// would need seventeen and switches to the exponent form.
TEST(FlNumberTextTest, SixteenDigitsWithoutTrailingZeros) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberRow rows[] = {
      {0, "0"},        {-3, "-3"},          {2.5, "2.5"},
      {1.0 / 3.0, "0.3333333333333333"},    {1e20, "1e+20"},
      {1e-05, "1e-05"}, {0.1 + 0.2, "0.3"}, {1e16, "1e+16"},
      {1e15, "1000000000000000"},           {100, "100"},
      {1.5e20, "1.5e+20"},                  {1.25e-10, "1.25e-10"},
      {inf, "inf"},    {-inf, "-inf"},      {std::nan(""), "nan"},
  };
  for (const NumberRow& row : rows) {
    const FLString text = fl_number_to_text(FLNumber(row.value));
    EXPECT_EQ(text.text, row.text) << row.text;
    EXPECT_FALSE(text.isNull);
    EXPECT_EQ(text.tag, -1);
    // The framework has its own formatter, which must agree with the runtime's on every row.
    EXPECT_EQ(fw::formatNumberText(row.value), row.text);
  }
}

TEST(FlTextTest, IntegersAndBooleans) {
  // The smallest int32_t has no positive counterpart in 32 bits, so a formatter that negates first
  // would overflow on it.
  const std::pair<int32_t, const char*> ints[] = {
      {0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const auto& [value, text] : ints) {
    EXPECT_EQ(fl_int_to_text(value).text, text);
    EXPECT_FALSE(fl_int_to_text(value).isNull);
  }
  EXPECT_EQ(fl_bool_to_text(true).text, "true");
  EXPECT_EQ(fl_bool_to_std_string(false), "false");
}

TEST(FlTextTest, PathsUnderTheWorkFolder) {
  // All leading slashes are dropped, and when nothing is left the base comes back without a
  // trailing slash. The rest is kept as written: inner double slashes, ".." and backslashes are
  // not normalized.
  const std::pair<const char*, const char*> rows[] = {
      {"", "/work"},
      {"/", "/work"},
      {"///", "/work"},
      {"a/b", "/work/a/b"},
      {"//a/b", "/work/a/b"},
      {"a//b/../c\\d", "/work/a//b/../c\\d"},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(fl_place_under("/work", path), expected) << path;
  // The base is not trimmed either, so its own slash and the joining slash both appear.
  EXPECT_EQ(fl_place_under("/work/", "x"), "/work//x");
}

TEST(FlWorkPathTest, PathsAndResidentDataComeFromTheMainFrame) {
  fw::testing::ScopedMainFrame frame("/game");
  EXPECT_EQ(fl_work_directory(), "/game/data");
  EXPECT_EQ(fl_resolve_work_path("//font/a.ttf"), "/game/data/font/a.ttf");
  EXPECT_EQ(fl_resolve_work_path("/"), "/game/data");

  static const uint8_t kBytes[] = {1, 2, 3, 4};
  frame.frame().residents["font.ttf"] = {kBytes, 4};
  const FLByteView found = fl_find_resident_data("font.ttf");
  // Comparing pointers shows that the view refers to the registered bytes themselves; they must
  // outlive its use, hence the static array.
  EXPECT_EQ(found.data, kBytes);
  EXPECT_EQ(found.size, 4);
  // Names must match exactly, including case, extension and trailing spaces, and null is accepted
  // as a name that is not found. The cast gives the list one element type, without which it would
  // not compile.
  for (const char* missing : {"FONT.TTF", "font", "font.ttf ", "", static_cast<const char*>(nullptr)}) {
    const FLByteView none = fl_find_resident_data(missing);
    EXPECT_EQ(none.data, nullptr) << (missing ? missing : "(null)");
    EXPECT_EQ(none.size, 0);
  }
  fw::frame::setMainFrame(nullptr);  // without a main frame: nothing resident, the working folder's data
  // The frame object still lives and still holds its "font.ttf" entry; the lookup misses because
  // it goes through the current main frame.
  EXPECT_EQ(fl_find_resident_data("font.ttf").data, nullptr);
  EXPECT_EQ(fl_work_directory(), "/game/data");
}

using FlValuesTest = fltest::FlRuntimeTest;

// Elements are written by type: numbers as number texts, chars as characters, and references as
// the object's address in sixteen uppercase hex digits, with zeros for an empty reference.
TEST_F(FlValuesTest, VectorTexts) {
  auto numbers = fl_make_shared<FLVector_impl<FLNumber>>();
  EXPECT_EQ(numbers->toString().text, "Vector[]");
  numbers->push_back(1);
  numbers->push_back(2.5);
  numbers->push_back(-3);
  EXPECT_EQ(numbers->toString().text, "Vector[1,2.5,-3]");

  auto bytes = fl_make_shared<FLVector_impl<char>>();
  bytes->push_back('A');
  bytes->push_back('B');
  EXPECT_EQ(bytes->toString().text, "Vector[A,B]");

  auto point = fl_make_shared<flash::geom::FLPoint_impl>();
  auto refs = fl_make_shared<FLVector_impl<fl_shared_ptr<flash::geom::FLPoint_impl>>>();
  EXPECT_EQ(refs->toString().text, "Vector[]");
  EXPECT_EQ(refs->push(point), 1u);
  EXPECT_EQ(refs->push(point), 2u);
  EXPECT_EQ(refs->push({}), 3u);
  EXPECT_EQ(refs->push(point), 4u);
  // The local pointer and three of the pushed elements own the point; the empty element adds no
  // owner.
  EXPECT_EQ(point.use_count(), 4);
  // Sixteen digits and the terminating zero.
  char address[17];
  std::snprintf(address, sizeof address, "%016" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(point.get())));
  const std::string a(address);
  EXPECT_EQ(refs->toString().text, "Vector[" + a + "," + a + ",0000000000000000," + a + "]");
}

TEST_F(FlValuesTest, PointTexts) {
  auto point = fl_make_shared<flash::geom::FLPoint_impl>();
  EXPECT_EQ(point->toString().text, "(x=0, y=0)");
  point->x = 1.5;
  point->y = -2;
  EXPECT_EQ(point->toString().text, "(x=1.5, y=-2)");
  // Coordinates follow the same number format as plain numbers, exponent form included.
  point->x = 1e20;
  point->y = 0.1;
  EXPECT_EQ(point->toString().text, "(x=1e+20, y=0.1)");
}

TEST_F(FlValuesTest, KeysOrderByTextAlone) {
  EXPECT_TRUE(FLObjectKey("B") < FLObjectKey("a"));
  EXPECT_TRUE(FLObjectKey("a") < FLObjectKey("aa"));
  // The first byte, 0xC3, is 195 unsigned but negative as a signed char, which would sort it
  // before 'a' (97).
  EXPECT_TRUE(FLObjectKey("a") < FLObjectKey("\xC3\xA9"));  // bytes compare unsigned
  auto map = fl_make_shared<FLMap_impl<FLObjectKey, FLString>>();
  (*map)[FLObjectKey("b")] = FLString("1");
  (*map)[FLObjectKey("a")] = FLString("2");
  // The attached object plays no part in the ordering, so this key finds the existing "b" entry:
  // its value changes from "1" to "3" and the size stays 2.
  FLObjectKey withObject("b");
  withObject.object = fl_make_shared<flash::geom::FLPoint_impl>();
  (*map)[withObject] = FLString("3");
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->begin()->first.text, "a");
  EXPECT_EQ(map->at(FLObjectKey("b")).text, "3");
}

}  // namespace
}  // namespace brisk::fl
