// Value parsers, keyword tables, time curves and string helpers of the scenario scripts.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <set>

#include "game/script/adv_keywords.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_text.h"

namespace brisk::game {
namespace {

// A 9 in expected marks a component the text never reached, as the parse starts from a vector of
// nines.
struct Vec3Case {
  const char* text;
  AdvVec3 expected;
};

// A short or empty text is no error: the parser returns "" and fills only what it could read, so a
// caller can't tell from the result that components are missing.
TEST(AdvParsers, Vec3KeepsTheComponentsTheTextDoesNotGive) {
  const Vec3Case cases[] = {
      {"1,2", {1, 2, 9}},           // z kept
      {"1, 2, 3", {1, 2, 3}},       // blanks before a number are skipped
      {"1 ,2,3", {1, 9, 9}},        // a blank before the comma stops the scan
      {"", {9, 9, 9}},
      {"0.5,1e3,-2", {0.5f, 1000.0f, -2}},
  };
  for (const auto& c : cases) {
    // Nine occurs in none of the texts, so a kept component can't be mistaken for a parsed or
    // zeroed one. With "1 ,2,3" the scan ends after x, leaving 1, 9, 9.
    AdvVec3 value{9, 9, 9};
    EXPECT_EQ(parseVec3(c.text, value), "");
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

// Only two spellings of true count as words. Other texts fit a number test: "2" and "-1" are
// non-zero and true, while "TRUE" and "yes" hold no digits and give false.
TEST(AdvParsers, BoolTable) {
  const std::pair<const char*, bool> cases[] = {
      {"true", true}, {"True", true}, {"false", false}, {"False", false}, {"TRUE", false},
      {"", false},    {"2", true},    {"0", false},     {"-1", true},     {"yes", false},
  };
  for (const auto& [text, expected] : cases) {
    // Starting from the opposite value proves that the parser writes in every case: an empty or
    // unknown text must store false, not leave the destination alone.
    bool value = !expected;
    parseBool(text, value);
    EXPECT_EQ(value, expected) << text;
  }
}

TEST(AdvParsers, IntReadsLikeAtoiAndClampsBeyond32Bits) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},
      {"  -3xyz", -3},
      {"abc", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
  };
  for (const auto& [text, expected] : cases) {
    // The 7 shows that "abc" really stores 0, unlike the vector parser, which keeps what it can't
    // read.
    int32_t value = 7;
    parseInt(text, value);
    EXPECT_EQ(value, expected) << text;
  }
}

// Case, blanks and digits all matter: "linear " with its trailing blank fails, and "0" is not
// taken as a number for a keyword.
TEST(AdvKeywords, LookupIsExact) {
  struct Case {
    const AdvKeywordTable& table;
    const char* word;
    int32_t expected;  // 99: not found
  };
  const Case cases[] = {
      {bgProjectionKeywords(), "deform", 0},
      {bgProjectionKeywords(), "polygon_char", 6},
      {mediaStopModeKeywords(), "finish", 1},
      {mediaStopModeKeywords(), "0", 99},
      {resolveWayKeywords(), "contrast", 53},
      {resolveWayKeywords(), "flash", 42},
      {resolveWayKeywords(), "pattern", 19},
      {resolveWayKeywords(), "battered", 59},
      {timeModKeywords(), "linear ", 99},
      {channelModeKeywords(), "Relative", 99},
      {gaussianDepthOpKeywords(), "lt", 1},
      {particleShapeKeywords(), "cube_edge", 10},
  };
  for (const auto& c : cases) {
    // 99 serves as both start value and not-found marker, so a failed lookup has to leave the
    // destination untouched as well as return the error naming the word.
    int32_t value = 99;
    std::string error = lookupKeyword(c.table, c.word, value);
    EXPECT_EQ(value, c.expected) << c.word;
    EXPECT_EQ(error, c.expected == 99 ? "unknown enum value [" + std::string(c.word) + "]" : "") << c.word;
  }
}

TEST(AdvKeywords, TransitionsNumberFortyNineWordsWithGaps) {
  const AdvKeywordTable& ways = resolveWayKeywords();
  EXPECT_EQ(ways.size(), 49u);
  std::set<int32_t> values;
  // The table's size counts words and the set counts distinct numbers. Both being 49 means that no
  // two words share a number.
  for (const auto& [word, value] : ways) {
    values.insert(value);
  }
  for (int32_t gap : {43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54}) {
    EXPECT_EQ(values.count(gap), 0u) << gap;
  }
  EXPECT_EQ(values.size(), 49u);
}

TEST(AdvElementReaders, MissingAttributeAndUnknownWordLeaveTheDestination) {
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(R"(<channel mode="Relative" scale="2.5"/>)"), tinyxml2::XML_SUCCESS);
  const auto& element = *document.RootElement();
  // The start values here and for loop are non-zero, so a reader that reset its destination on
  // failure would be caught.
  int32_t mode = 1;
  EXPECT_EQ(readElementKeyword(element, "mode", channelModeKeywords(), mode), "unknown enum value [Relative]");
  EXPECT_EQ(mode, 1);
  float loop = 3.0f;
  EXPECT_EQ(readElementFloat(element, "loop", loop), "attribute [loop] not found");
  EXPECT_EQ(loop, 3.0f);
  float scale = 0.0f;
  EXPECT_EQ(readElementFloat(element, "scale", scale), "");
  EXPECT_EQ(scale, 2.5f);
}

TEST(AdvTimeCurves, NamedCurvesAreSharedAndScopedToTheirElement) {
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(R"(
    <channel>
      <curve>
        <time_bezier id="ease_bezier">
          <key time="0" value="0,0,0"/>
          <time_bezier id="inner_bezier"><key time="5"/></time_bezier>
        </time_bezier>
        <key time="10" value="1,2,3" time_mod="ease_bezier" control_point_0="1,1,1"/>
        <key time="20" time_mod="ease_bezier"/>
        <key time="30" time_mod="inner_bezier"/>
        <key time="40" time_mod="bezier"/>
        <key time="50" time_mod="pow2"/>
        <key time="60" time_mod="quick"/>
      </curve>
    </channel>)"),
            tinyxml2::XML_SUCCESS);
  AdvTimeCurve curve;
  // The result is "" even though the last key's word is unknown: a curve reader drops that error,
  // where readElementKeyword returns it.
  EXPECT_EQ(readTimeCurveChild(*document.RootElement(), "curve", curve), "");
  // Only the direct key children count, times 10 to 60. The keys at 0 and 5 belong to the named
  // curves.
  ASSERT_EQ(curve.keys.size(), 6u);
  const auto& keys = curve.keys;
  EXPECT_EQ(keys[0].time, 10);
  EXPECT_EQ(keys[0].value, (AdvVec3{1, 2, 3}));
  EXPECT_EQ(keys[0].controlPoints[0], (AdvVec3{1, 1, 1}));
  EXPECT_EQ(keys[0].controlPoints[1], AdvVec3{});
  ASSERT_NE(keys[0].timeCurve, nullptr);
  // This compares pointers: both keys must hold the same curve object, not equal copies.
  EXPECT_EQ(keys[0].timeCurve, keys[1].timeCurve);  // one shared curve
  EXPECT_EQ(keys[0].timeCurve->keys.size(), 1u);
  // A curve nested in another is not visible outside it; a bare "bezier" names no curve.
  for (size_t i : {2u, 3u}) {
    // The mode is 3 even with no curve attached, so code that uses these keys can't take 3 to mean
    // that timeCurve is set.
    EXPECT_EQ(keys[i].timeMod, 3) << i;
    EXPECT_EQ(keys[i].timeCurve, nullptr) << i;
  }
  EXPECT_EQ(keys[4].timeMod, 1);
  EXPECT_EQ(keys[5].timeMod, 0);  // an unknown word keeps linear

  AdvTimeCurve none;
  EXPECT_EQ(readTimeCurveChild(*document.RootElement(), "missing", none), "child element [missing] not found");
}

TEST(AdvSpecReaders, PartSpecsKeepTheFirstOfAnIdAndStartFromDefaults) {
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(R"(<mech><part id="a" image="x" font_size="12"/><part id="a" image="y"/>
                               <part id="b" pos="1,2,3" scissor="0,0,10"/><style id="s" color="1,2,3,4"/></mech>)"),
            tinyxml2::XML_SUCCESS);
  std::map<std::string, AdvPartSpec> parts;
  readPartSpecs(*document.RootElement(), "part", parts);
  // Checked before the lookups below because operator[] on a map inserts a default entry for a
  // missing id, which would hide the loss.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts["a"].image, "x");
  EXPECT_EQ(parts["a"].font_size, 12);
  EXPECT_EQ(parts["b"].pos, (AdvVec3{1, 2, 3}));
  // The text gives three of four numbers, so the last keeps its default of -1, by the same rule as
  // parseVec3.
  EXPECT_EQ(parts["b"].scissor, (AdvVec4{0, 0, 10, -1}));
  EXPECT_EQ(parts["b"].scale, 1.0f);
  EXPECT_EQ(parts["b"].font_size, 8);
  std::map<std::string, AdvStyleSpec> styles;
  readStyleSpecs(*document.RootElement(), "style", styles);
  EXPECT_EQ(styles["s"].color, (AdvVec4{1, 2, 3, 4}));
}

// The two splitters differ at the end of the text. For "a:b:" one gives three pieces and the other
// two; for "" one gives a single empty piece and the other none, so its result may have no first
// element.
TEST(AdvStrings, SplitStringKeepsEmptyPiecesSplitByCharDropsTheLast) {
  struct Case {
    const char* text;
    std::vector<std::string> byString;
    std::vector<std::string> byChar;
  };
  const Case cases[] = {
      {"a:b:", {"a", "b", ""}, {"a", "b"}},
      {":a", {"", "a"}, {"", "a"}},
      {"", {""}, {}},
      {"a::b", {"a", "", "b"}, {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitString(c.text, ":"), c.byString) << c.text;
    EXPECT_EQ(splitStringByChar(c.text, ':'), c.byChar) << c.text;
  }
  EXPECT_EQ(splitStringByString("a\\kb\\k", "\\k"), (std::vector<std::string>{"a", "b", ""}));
}

TEST(AdvStrings, Utf8SubstringCountsCharacters) {
  // Nine bytes in all, so first 1 and count 1 must return bytes 3 to 5. A count of -1 runs to the
  // end.
  const std::string three = "あいう";  // three three-byte characters
  struct Case {
    std::string text;
    int first;
    int count;
    std::string expected;
  };
  // The 0xff byte has a string of its own because a hex escape swallows the hex digits after it,
  // and "c" is one. That case yields "" although the slice itself would be a valid "a".
  const Case cases[] = {
      {three, 1, 1, "い"},
      {three, 1, -1, "いう"},
      {three, 0, 2, "あい"},
      {three, 5, 1, ""},
      {three, 0, 0, ""},
      {"", 0, -1, ""},
      {"ab" + std::string("\xff") + "c", 0, 1, ""},  // an invalid lead byte after the slice
      {"aあb", 1, 5, "あb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Substring(c.text, c.first, c.count), c.expected) << c.text << " " << c.first;
  }
  EXPECT_EQ(utf8CharLength(0x41), 1);
  EXPECT_EQ(utf8CharLength(0xC3), 2);
  EXPECT_EQ(utf8CharLength(0xE3), 3);
  EXPECT_EQ(utf8CharLength(0xF0), 4);
  // A continuation byte can't start a character and gets length 0, so a loop that advances by this
  // length must stop on 0 or it never moves on.
  EXPECT_EQ(utf8CharLength(0x80), 0);
}

TEST(AdvStrings, Utf8ChunksBy112AndBy4) {
  std::string text;
  for (int i = 0; i < 230; ++i) {
    text += "字";
  }
  // The limit counts characters, not bytes: 230 splits into 112, 112 and 6, and the first piece
  // holds 336 bytes.
  auto chunks = splitUtf8Chunks(text, 112);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 112u * 3);
  EXPECT_EQ(chunks[2].size(), 6u * 3);
  EXPECT_EQ(splitUtf8Chunks("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // An exact multiple leaves no empty piece at the end, yet an empty text still gives one piece.
  EXPECT_EQ(splitUtf8Chunks("abcd", 4), (std::vector<std::string>{"abcd"}));
  EXPECT_EQ(splitUtf8Chunks("", 4), (std::vector<std::string>{""}));
  // An invalid lead byte counts the text as empty: it stays one piece.
  EXPECT_EQ(splitUtf8Chunks("abcdef\xff", 4), (std::vector<std::string>{"abcdef\xff"}));
}

TEST(AdvStrings, ReplaceAllResumesAfterTheReplacement) {
  // Searching the inserted text again would find a new "a" each time and never end. An empty
  // pattern, which matches everywhere, returns the text unchanged.
  EXPECT_EQ(replaceAll("aa", "a", "aa"), "aaaa");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(replaceAll("a-b-c", "-", "・"), "a・b・c");
}

TEST(AdvStrings, ControlCodes) {
  // The doubled backslashes put a real backslash and a letter in the text. The first function
  // removes \p and \f, the second also \w and \k, and both keep \n.
  const std::string text = "a\\pb\\fc\\wd\\ke\\nf";
  EXPECT_EQ(stripTextControlCodes(text), "abc\\wd\\ke\\nf");
  EXPECT_EQ(stripAllTextControlCodes(text), "abcde\\nf");
}

}  // namespace
}  // namespace brisk::game
