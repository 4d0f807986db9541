/*
 * Checks the string helpers mostly through tables of inputs and expected results: UTF-8
 * validation, conversion between UTF-8, UTF-16 and Shift-JIS, path clean-up, splitting, trimming
 * and small text operations. Malformed text is given as raw bytes, which pins down where a
 * conversion stops. The assertion report at the end is checked differently: a fixture makes a main
 * frame with its debug switch on or off and captures what the report writes to stderr.
 */
#include "brisk/fw/util/stringutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "brisk/tests/fake_main_frame.h"
#include "platform/os/file.h"

namespace brisk::fw::util {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  // False for malformed input too, even where it begins with ASCII, as in a followed by 80.
  bool ascii;
  std::u16string utf16;  // what utf8ToUtf16 yields (up to the first invalid or cut sequence)
};

TEST(StringUtil, Utf8ValidityAndConversion) {
  const Utf8Case cases[] = {
      {"ascii", "abc", true, true, u"abc"},
      {"empty", "", true, true, u""},
      {"hiragana", "\xE3\x81\x82", true, false, u"\u3042"},
      {"four bytes", "\xF0\x9F\x98\x80", true, false, u"\xD83D\xDE00"},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, false, u"\xDBFF\xDFFF"},
      {"cut sequence", "a\xE3\x81", false, false, u"a"},
      {"overlong slash", "x\xC0\xAF", false, false, u"x"},
      {"overlong three bytes", "\xE0\x80\xAF", false, false, u""},
      {"surrogate", "\xED\xA0\x80", false, false, u""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, false, u""},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false, false, u""},
      {"lone continuation", "a\x80", false, false, u"a"},
      {"bad continuation", "\xE3\x41\x82", false, false, u""},
      {"Shift-JIS bytes", "\x95\x5C", false, false, u""},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected value, so the check fails if isValidUtf8 leaves its
    // output unwritten.
    bool ascii = !c.ascii;
    EXPECT_EQ(StringUtil::isValidUtf8(c.bytes.c_str(), &ascii), c.valid);
    EXPECT_EQ(ascii, c.ascii);
    EXPECT_EQ(StringUtil::utf8ToUtf16(c.bytes), c.utf16);
  }
}

TEST(StringUtil, Utf16ToUtf8) {
  const struct {
    std::u16string units;
    std::string bytes;
  } rows[] = {
      {u"abc", "abc"},
      {u"\u00E9\u3042", "\xC3\xA9\xE3\x81\x82"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xDC00", "\xED\xB0\x80"},          // a lone low surrogate keeps its own three bytes
      {u"a\xD83D", "a"},                    // a high surrogate cut by the terminator
      {u"\xD83Dx", "\xED\xA0\xBDx"},        // a high surrogate without its pair
  };
  // The surrogate pair D83D DE00 shows the arithmetic: 3D shifted left by 10 bits is F400, plus
  // 200 from the low half and 10000 as the base gives U+1F600, which is F0 9F 98 80 in UTF-8.
  for (const auto& row : rows) EXPECT_EQ(StringUtil::utf16ToUtf8(row.units), row.bytes);
}

TEST(StringUtil, CountsCharactersWithoutSteppingPastTheEnd) {
  // The literal is split after 82 because b is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(StringUtil::countUtf8Chars("a\xE3\x81\x82" "b"), 3);
  // E3 81 lacks its third byte and still counts as one character, after the a.
  EXPECT_EQ(StringUtil::countUtf8Chars("a\xE3\x81"), 2);
  // Counting ends at the stray continuation byte, so c and d are not reached.
  EXPECT_EQ(StringUtil::countUtf8Chars("ab\x80" "cd"), 2);
  EXPECT_EQ(StringUtil::countUtf8Chars(""), 0);
}

TEST(StringUtil, ConsoleTextIsUtf8AndShiftJisIsConverted) {
  EXPECT_TRUE(StringUtil::isShiftJis("\x95\x5C"));
  EXPECT_FALSE(StringUtil::isShiftJis("\xE3\x81\x82"));
  // A lead byte without its trail byte is not enough to count as Shift-JIS.
  EXPECT_FALSE(StringUtil::isShiftJis("\x81"));
  // '表' in Shift-JIS reads as its UTF-8 form; valid UTF-8 passes unchanged.
  EXPECT_EQ(StringUtil::consoleToUtf8("\x95\x5C"), "\xE8\xA1\xA8");
  EXPECT_EQ(StringUtil::ensureUtf8("\x95\x5C"), "\xE8\xA1\xA8");
  EXPECT_EQ(StringUtil::ensureUtf8("\xE3\x81\x82"), "\xE3\x81\x82");
  EXPECT_EQ(StringUtil::consoleToUtf16("\x95\x5C"), u"\u8868");
  // Shift-JIS is accepted from the console, but text on its way to the console stays UTF-8.
  EXPECT_EQ(StringUtil::utf8ToConsole("\xE3\x81\x82"), "\xE3\x81\x82");
  EXPECT_EQ(StringUtil::utf16ToConsole(u"\u3042"), "\xE3\x81\x82");
  EXPECT_EQ(StringUtil::ensureConsoleText("\xE3\x81\x82"), "\xE3\x81\x82");
}

TEST(StringUtil, NormalizeSeparators) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"C:\\dir\\file", "C:/dir/file"},
      {"a//b///c", "a/b/c"},
      {"//host/x", "//host/x"},
      {"///x", "//x"},
      {"a\\\\b", "a/b"},
      {"\x95\x5C\\x", "\x95\x5C/x"},  // the trail byte 5C of a Shift-JIS character stays
      {"", ""},
  };
  for (const auto& row : rows) {
    std::string text = row.in;
    // Works in place. A run of separators becomes one slash, except at the start, where two are
    // kept: ///x gives //x.
    StringUtil::normalizeSeparators(text);
    EXPECT_EQ(text, row.out);
  }
  std::u16string wide = u"a\\\\b//c";
  StringUtil::normalizeSeparators(wide);
  EXPECT_EQ(wide, u"a/b/c");
}

TEST(StringUtil, FullPathsAreLexical) {
  // A relative path is completed with the current directory, so its expected value has to be built
  // at run time.
  const std::string cwd = platform::os::currentDirectory();
  const struct {
    std::string in, out;
  } rows[] = {
      {"/a/b/../c/./d", "/a/c/d"},
      {"/a/b/", "/a/b/"},
      {"/..", "/"},
      {"/x\\y//z", "/x/y/z"},
      {"rel/../file", cwd + "/file"},
      {"", ""},
  };
  // The result comes from the text alone, so the paths need not exist. A .. removes the component
  // before it and has no effect at the root; a trailing slash is kept.
  for (const auto& row : rows) EXPECT_EQ(StringUtil::getFullPath(row.in), row.out) << row.in;
  EXPECT_EQ(StringUtil::getFullPath(std::u16string(u"/a/./\u3042")), u"/a/\u3042");
  // A result that would not fit keeps the input.
  const std::string longPath = "/" + std::string(1100, 'p');
  EXPECT_EQ(StringUtil::getFullPath(longPath), longPath);
}

TEST(StringUtil, SplitAndTrim) {
  using List = std::vector<std::string>;
  const struct {
    std::string text, delimiter;
    List pieces;
  } rows[] = {
      {"a,b", ",", {"a", "b"}},   {"a,,b", ",", {"a", "", "b"}}, {"a,b,", ",", {"a", "b", ""}},
      {",", ",", {"", ""}},       {"", ",", {""}},               {"abc", "", {"a", "b", "c"}},
      {"a::b", "::", {"a", "b"}},
  };
  // A text with n delimiters gives n + 1 pieces, so neighbouring or outer delimiters yield empty
  // pieces and an empty text yields one. An empty delimiter splits into single characters.
  for (const auto& row : rows) EXPECT_EQ(StringUtil::split(row.text, row.delimiter), row.pieces) << row.text;
  EXPECT_EQ(stringTrim(" \t x y \t"), "x y");
  // Line breaks stay, unlike the spaces and tabs of the check before.
  EXPECT_EQ(stringTrim("\r\nx"), "\r\nx");
  EXPECT_EQ(stringTrim(" \t "), "");
}

TEST(StringUtil, TextHelpers) {
  EXPECT_EQ(StringUtil::compareIgnoreCase("ABC", "abc"), 0);
  // With a common beginning, the shorter text comes first.
  EXPECT_EQ(StringUtil::compareIgnoreCase("ab", "abc"), -1);
  EXPECT_EQ(StringUtil::compareIgnoreCase("abc", "ab"), 1);
  EXPECT_EQ(StringUtil::compareIgnoreCase("abd", "ABC"), 1);
  EXPECT_EQ(StringUtil::toLower("MiXeD"), "mixed");
  EXPECT_EQ(StringUtil::repeat("ab", 3), "ababab");
  EXPECT_EQ(StringUtil::repeat("ab", -1), "");
  int count = 0;
  // The search goes on behind each inserted text, so the three letters of the input are replaced
  // once each; searching the inserted aa again would never end.
  EXPECT_EQ(StringUtil::replaceAll("aaa", "a", "aa", &count), "aaaaaa");
  EXPECT_EQ(count, 3);
  // An empty search text matches nothing, and count is set to 0 instead of keeping the 3 from
  // above.
  EXPECT_EQ(StringUtil::replaceAll("abc", "", "x", &count), "abc");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(StringUtil::toForwardSlashes("a\\b\\c", &count), "a/b/c");
  EXPECT_EQ(count, 2);
  // A writable array, since the characters are changed in place.
  char text[] = "a|b|c";
  StringUtil::replaceCharWithNewline(text, '|');
  EXPECT_STREQ(text, "a\nb\nc");
  // Reading stops at the first character that is not a digit; without a digit at the start the
  // result is 0.
  EXPECT_EQ(StringUtil::toInt("42x"), 42);
  EXPECT_EQ(StringUtil::toInt("x42"), 0);
  EXPECT_EQ(StringUtil::toInt(""), 0);
  EXPECT_EQ(StringUtil::formatZeroPadded(5, 3), "005");
  // The width is a minimum, so the four digits are not cut to three.
  EXPECT_EQ(StringUtil::formatZeroPadded(1234, 3), "1234");
}

TEST(StringUtil, ParseBool) {
  const struct {
    const char* text;
    bool value;
  } rows[] = {
      {"ON", true},     {"true", true},  {"Yes", true}, {"7", true},    {"30fps", true},
      {"Off", false},   {"0", false},    {"no", false}, {"maybe", false}, {"fast", false},
      {"", false},      {"FALSE", false},
  };
  for (const auto& row : rows) {
    std::istringstream stream(row.text);
    // Case does not matter and a leading number other than zero is true, so 30fps passes; unknown
    // words and an empty stream give false.
    EXPECT_EQ(StringUtil::parseBool(stream), row.value) << row.text;
  }
}

class AssertionReport : public ::testing::Test {
protected:
  // The frame lives for this one call, so each report sees exactly the debug switch it was given.
  std::string report(bool debug) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // headless, whatever the shell has
    testing::ScopedMainFrame frame("/tmp", debug);
    ::testing::internal::CaptureStderr();
    reportAssertion("file.cpp", 12, "the message", "x != 0");
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(AssertionReport, GoesToStderrWithoutBoxOrTrapWhenHeadlessAndUntraced) {
  // Headless (offscreen driver) and without a tracer: the report is written and the call returns.
  EXPECT_EQ(report(true), "<brisk assertion failed>\nexpr: x != 0\nfile.cpp(12)\nthe message\n");
}

TEST_F(AssertionReport, SilentWhileTheDebugSwitchIsOff) { EXPECT_EQ(report(false), ""); }

}  // namespace
}  // namespace brisk::fw::util
