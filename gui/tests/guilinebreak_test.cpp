#include "gui/text/guilinebreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mk::gui {
namespace {

using Segments = std::vector<std::string>;

std::string joined(const Segments& segments) {
  std::string out;
  for (const std::string& segment : segments) out += segment;
  return out;
}

TEST(LineBreakSegments, JapaneseAndLatinTexts) {
  const struct {
    int32_t language;
    std::string text;
    Segments segments;
  } rows[] = {
      {0, "", {}},
      {0, "a\n\nb", {"a", "\n", "\n", "b"}},
      {1, "\nx\n", {"\n", "x", "\n"}},
      {1, "one two-part", {"one ", "two-part"}},
      // A word of 20 characters: at its hyphen, or in pieces of four.
      {1, "abcdefgh-ijklmnopqrs", {"abcdefgh-", "ijklmnopqrs"}},
      {7, "abcdefgh-ijklmnopqrs", {"abcdefgh-", "ijklmnopqrs"}},
      {-1, "abcdefgh-ijklmnopqrs", {"abcdefgh-", "ijklmnopqrs"}},
      {0, "abcdefgh-ijklmnopqrs", {"abcd", "efgh", "-ijk", "lmno", "pqrs"}},
      {1, "abcdefghijklmnopq", {"abcdefghijklmnopq"}},  // 17 characters without a hyphen stay whole
      {1, "a-b-c-defghijklmnop", {"a-", "b-", "c-", "defghijklmnop"}},
      {0, "abcdefghijklmnop", {"abcdefghijklmnop"}},  // 16 characters are not long
      // 17 kana in pieces of four characters (of three bytes each).
      {0, "あいうえおかきくけこさしすせそたち", {"あいうえ", "おかきく", "けこさし", "すせそた", "ち"}},
      // Separators end their segments; phrases end where particles meet the next word.
      {0, "今日は、いい天気です。", {"今日は、", "いい", "天気です。"}},
      {0, "雨。\u3000風", {"雨。", "\u3000", "風"}},
      // An honorific prefix that ends a run of particles starts the next phrase ...
      {0, "ここでお茶を飲む", {"ここで", "お茶を", "飲む"}},
      {0, "これはご本です", {"これは", "ご本です"}},
      // ... but not as the element's first character (then a one-character word and its particle
      // stay with the word after them).
      {0, "お茶を飲む", {"お", "茶を飲む"}},
      // A one-character word with its particle stays with the word after it.
      {0, "彼は「はい」と言った", {"彼は「はい」と", "言った"}},
      // 「 and 『 begin phrases; 《 attaches.
      {0, "それは「はい」", {"それは", "「はい」"}},
      {0, "それは『はい』", {"それは", "『はい』"}},
      {0, "それは《はい》", {"それは《はい》"}},
      // Kana alone are never cut; katakana and the prolonged sound mark.
      {0, "ありがとうございます", {"ありがとうございます"}},
      {0, "カメラを持つ", {"カメラを", "持つ"}},
      {0, "コーヒーを飲む", {"コーヒーを", "飲む"}},
      // The split words.
      {0, "もしかしたらそうかも", {"もしかしたら", "そうかも"}},
      {0, "私のは赤い", {"私", "のは", "赤い"}},
      {0, "君のはもしかしたら", {"君のは", "もしかしたら"}},  // one split, the first word first
      // Glued punctuation: an element that begins with it joins the one before.
      {0, "a\n、b", {"a", "\n、", "b"}},
      {0, "a、b", {"a、", "b"}},
      {0, "本当。。", {"本当。。"}},
      {0, "はい！本当？", {"はい！", "本当？"}},
      {0, "ええ\n？", {"ええ", "\n？"}},
      // Stray and cut-short bytes step over as characters.
      {0, "\x80\xFE\xFF" "ab", {"\x80\xFE\xFF" "ab"}},
      {0, "\xE3\x81", {"\xE3\x81"}},
      {0, "は\xBF" "a", {"は", "\xBF" "a"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Segments segments = splitBreakSegments(row.language, row.text);
    EXPECT_EQ(segments, row.segments) << "language " << row.language;
    EXPECT_EQ(joined(segments), row.text);
  }
}

TEST(LineBreakSegments, Utf8Helpers) {
  const struct {
    uint8_t byte;
    int32_t length;
  } lengths[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                 {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0}};
  for (const auto& row : lengths) EXPECT_EQ(utf8SequenceLength(row.byte), row.length) << int(row.byte);

  const struct {
    std::string text;
    int32_t chars;
  } counts[] = {{"", 0}, {"abc", 3}, {"aあ\xF0\x9F\x98\x80", 3}, {"a\xE3\x81", 2}, {"ab\x80", 0}, {"\xF8\x80\x80\x80\x80", 0}};
  for (const auto& row : counts) EXPECT_EQ(countUtf8Chars(row.text), row.chars) << row.text;

  const struct {
    std::string text;
    int32_t first, count;
    std::string slice;
  } slices[] = {
      {"aあbい", 1, 2, "あb"}, {"aあbい", 1, -1, "あbい"}, {"aあbい", 2, 10, "bい"}, {"aあbい", 4, 1, ""},
      {"", 0, -1, ""},         {"a\x80z", 0, 3, ""},       {"a\x80z", 0, 1, "a"},    {"ab", -1, 1, ""},
  };
  for (const auto& row : slices)
    EXPECT_EQ(utf8Slice(row.text, row.first, row.count), row.slice) << row.text << " " << row.first << " " << row.count;

  const struct {
    const char* bytes;
    bool attaching;
  } attaching[] = {
      {"\xE3\x80\x80", false},  // ideographic space
      {"\xE3\x80\x81", true},   // 、
      {"\xE3\x80\x88", false},  // 〈
      {"\xE3\x80\x8A", true},   // 《
      {"\xE3\x80\x8C", false},  // 「
      {"\xE3\x80\x8D", true},   // 」
      {"\xE3\x80\x8E", false},  // 『
      {"\xE3\x80\xBF", true},   {"\xE3\x81\x80", false}, {"\xE3\x81\x81", true},  {"\xE3\x81\xBF", true},
      {"\xE3\x82\x80", true},   {"\xE3\x82\x93", true},  {"\xE3\x82\x94", false},  // ゔ
      {"\xE3\x82\xA2", false},  // ア
      {"\xE3\x83\xBC", true},   // ー
      {"\xE2\x80\x8F", false},  {"\xE2\x80\x90", true},  {"\xE2\x80\xA6", true},   {"\xE2\x80\xBF", true},
      {"\xEF\xB8\x90", true},   {"\xEF\xB8\xAB", true},  {"\xEF\xB8\xAC", false},
      {"\xEF\xBC\x81", true},   // ！
      {"\xEF\xBC\x8F", true},   {"\xEF\xBC\x90", false}, {"\xEF\xBC\x99", false},  // fullwidth digits
      {"\xEF\xBC\x9A", true},   {"\xEF\xBC\x9F", true},  {"\xEF\xBC\xA0", false},
      {"a", false},             {"\xE6\xBC\xA2", false},  // 漢
      {"\xE3\x81", false},      // cut short
  };
  for (const auto& row : attaching) EXPECT_EQ(isAttachingChar(row.bytes), row.attaching) << row.bytes;

  EXPECT_EQ(splitText("a--b--", "--"), (Segments{"a", "b", ""}));
  EXPECT_EQ(splitText("", "-"), (Segments{""}));
  EXPECT_EQ(splitLines("x\ny"), (Segments{"x", "y"}));
}

}  // namespace
}  // namespace mk::gui
