// The message document: segments into blocks, blocks into tokens by the word rules, ruby, line
// feeds, key-wait stops and inline waits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_test_layout.h"
#include "game/scene/message/adv_message_document.h"
#include "game/scene/message/adv_message_window.h"
#include "gui/text/guilinebreak.h"

namespace brisk::game {
namespace {

using Texts = std::vector<std::string>;

// The token texts, control tokens as "<LF>" and "<K>", ruby tokens as "base(reading)".
Texts texts(const std::vector<AdvTextToken>& tokens) {
  Texts out;
  for (const AdvTextToken& t : tokens) {
    // Control tokens are told apart before ruby and print as fixed marks, so a wrong text stored
    // in such a token would not show up in these comparisons.
    if (t.isLineFeed()) {
      out.push_back("<LF>");
    } else if (t.isKeyWait()) {
      out.push_back("<K>");
    } else if (t.isRuby()) {
      out.push_back(t.text + "(" + t.rubyReading + ")");
    } else {
      out.push_back(t.text);
    }
  }
  return out;
}

// Parses the ruby spec into pairs and splits one segment that carries no command, as block text.
// Only the token texts come back; tests that look at waits call splitText themselves.
Texts split(const std::string& text, const std::string& ruby = "", int32_t language = 0) {
  std::vector<AdvRubyPair> pairs;
  AdvMessageDocument::parseRubySpec(ruby, pairs);
  return texts(AdvMessageWindow::splitText(language, {{text, nullptr}}, pairs));
}

// The wait defaults to true, which closes the block after this segment. A test that wants the next
// segment to join has to pass false.
AdvMessageSegment segment(const std::string& text, const std::string& speaker = "", bool wait = true) {
  return testing::messageSegment(text, speaker, wait);
}

TEST(AdvMessageSplit, WordsRubyBreaksAndLongWordsFollowTheirRules) {
  // Sits exactly on the limit for a whole word. Each character takes three bytes in UTF-8, 48 in
  // all, so the row also shows that the limit counts characters and not bytes.
  const std::string k16 = "一二三四五六七八九十百千万億兆京";  // 16 characters that each begin a word
  // Codes are written with a doubled backslash, so the splitter receives a backslash and a letter,
  // not a real line feed. In the row with the missing base, 海 is not found in 山と川, so the search
  // stops there and 川 stays plain although its own pair would match.
  const struct {
    const char* name;
    std::string text;
    std::string ruby;
    int32_t language;
    Texts tokens;
  } rows[] = {
      {"begins, attaches, begins, attaches: no word of two", "見た目が良い", "", 0, {"見た目が", "良い"}},
      {"a run of kana ends at the next word", "静かな夜だった", "", 0, {"静かな", "夜だった"}},
      {"the prefix ご goes with the word after it", "それはおそらくご本人の", "", 0, {"それはおそらく", "ご本人の"}},
      // The ruby pass leaves を読む after the base; the word pass then ends a word before 読.
      {"a ruby base and the text after it", "漢字を読む", "漢字:かんじ", 0, {"漢字(かんじ)", "を", "読む"}},
      {"spec parts without one ':' are ignored", "漢字を読む", "漢字;字:じ:x;:よ", 0, {"漢字を", "読む"}},
      {"pairs are searched in order", "山と川", "山:やま;川:かわ", 0, {"山(やま)", "と", "川(かわ)"}},
      {"a missing base ends the pairs", "山と川", "海:うみ;川:かわ", 0, {"山と", "川"}},
      {"16 characters stay whole", k16, "", 0, {k16}},
      {"17 characters come in fours", k16 + "垓", "", 0, {"一二三四", "五六七八", "九十百千", "万億兆京", "垓"}},
      {"a long word in another language breaks at its hyphens", "well-known-long-word-here", "", 1,
       {"well-", "known-", "long-", "word-", "here"}},
      {"16 Latin characters stay whole", "sixteen-letters!", "", 1, {"sixteen-letters!"}},
      {"a line break", "あ\\nい", "", 0, {"あ", "<LF>", "い"}},
      {"a trailing line break leaves no empty token", "あ\\n", "", 0, {"あ", "<LF>"}},
      {"a key-wait stop", "はい。\\kいいえ。", "", 0, {"はい。", "<K>", "いいえ。"}},
      {"delimiters end their pieces", "はい、そう　です。 ok", "", 0, {"はい、", "そう", "　", "です。", " ", "ok"}},
      {"the phrase もしかしたら stands alone", "彼はもしかしたら来る", "", 0, {"彼は", "もしかしたら", "来る"}},
      {"leading punctuation joins the token before", "漢字！", "漢字:かんじ", 0, {"漢字！(かんじ)"}},
      {"a waited ellipsis joins an ellipsis", "え…\\w…", "", 0, {"え……"}},
      {"control codes \\p and \\f go", "あ\\pい\\fう", "", 0, {"あいう"}},
  };
  for (const auto& row : rows) EXPECT_EQ(split(row.text, row.ruby, row.language), row.tokens) << row.name;
}

TEST(AdvMessageSplit, WaitsRecordTheBlockPositionOfTheCharacterAfterThem) {
  const std::vector<AdvTextToken> tokens =
      AdvMessageWindow::splitText(0, {{"あい\\wう。", nullptr}, {"\\wえお", nullptr}}, {});
  // The checks below index the tokens, so a wrong count has to end the test here.
  ASSERT_EQ(texts(tokens), (Texts{"あい", "う。", "えお"}));
  EXPECT_TRUE(tokens[0].waits.empty());
  // あ and い hold positions 0 and 1 and the code itself takes none, so the wait is recorded as 2,
  // the place of う. It also starts a new token there, where plain kana would have run on.
  EXPECT_EQ(tokens[1].waits, (std::vector<uint32_t>{2}));
  // Positions run on across segments: the first one leaves four characters, so え is 4 and not 0.
  EXPECT_EQ(tokens[2].waits, (std::vector<uint32_t>{4}));
}

TEST(AdvMessageSplit, AWaitLeftAloneGivesItsPlaceToTheNextCharacter) {
  // "あ\w" before a line feed leaves a piece that is nothing but the wait.
  const std::vector<AdvTextToken> tokens = AdvMessageWindow::splitText(0, {{"あ\\w\\nい", nullptr}}, {});
  ASSERT_EQ(texts(tokens), (Texts{"あ", "<LF>", "い"}));
  // Neither the wait nor the line feed counts as a character, so い follows あ directly at position
  // 1.
  EXPECT_EQ(tokens[2].waits, (std::vector<uint32_t>{1}));
}

TEST(AdvMessageSplit, BadUtf8EndsEveryPass) {
  // Stray continuation bytes, a lead byte of five and a sequence cut by the end of the text: each is
  // stepped over, nothing is lost, and the counting rule gives 0 for the text as a whole.
  const std::string text = "あ\x80\xF8い\xE3\x81";
  // Six copies put the cut sequence in front of another lead byte as well as at the very end, and
  // make the text long enough to reach the long-word rule.
  const Texts tokens = split(text + text + text + text + text + text);
  std::string joined;
  for (const std::string& t : tokens) joined += t;
  EXPECT_EQ(joined, text + text + text + text + text + text);
  EXPECT_EQ(mk::gui::countUtf8Chars(text), 0);
  // A pair is used up by its first match: one stray byte gets the reading and the two after it
  // stay together as plain text.
  EXPECT_EQ(split("\xFF\xFF\xFF", "\xFF:x"), (Texts{"\xFF(x)", "\xFF\xFF"}));
}

// The helpers the splitter counts and tests characters with, against the ranges the word rule names.
TEST(AdvMessageSplit, TheSharedUtf8HelpersMatchTheWordRule) {
  // Both ends are inclusive. The gaps at 0x3008, 0x300C and 0x300E are the opening brackets 〈, 「
  // and 『, which must not attach to the word before them.
  const struct {
    uint32_t first, last;
  } attaching[] = {{0x2010, 0x203F}, {0x3001, 0x3007}, {0x3009, 0x300B}, {0x300D, 0x300D}, {0x300F, 0x303F},
                   {0x3041, 0x3093}, {0x30FC, 0x30FC}, {0xFE10, 0xFE2B}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF1F}};
  // Three bytes are enough because the loop stays below 0x10000. For example 0x3042 gives E3 81
  // 82.
  const auto encode = [](uint32_t c) {
    std::string s;
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xE0 | (c >> 12));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
    return s;
  };
  int mismatches = 0;
  for (uint32_t c = 1; c < 0x10000; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (c >= 0xD800 && c < 0xE000) continue;
    bool expected = false;
    for (const auto& range : attaching) expected = expected || (c >= range.first && c <= range.last);
    // Adds one per disagreement, so a broken range gives a single failure with a total instead of
    // thousands of messages.
    mismatches += mk::gui::isAttachingChar(encode(c)) != expected;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(mk::gui::isAttachingChar("\xF0\x9F\x98\x80"));

  // One malformed byte makes the whole count 0, even after a good character as in the sixth row.
  // An empty string gives 0 too, so the result alone does not tell the two apart.
  const struct {
    std::string text;
    int32_t chars;
  } counts[] = {{"a", 1}, {"\xC3\xA9", 1}, {"あ", 1}, {"\xF0\x9F\x98\x80", 1}, {"aあ", 2},
                {"a\x80", 0}, {"\xF8\x80\x80\x80\x80", 0}, {"\xFE", 0}, {"", 0}};
  for (const auto& row : counts) EXPECT_EQ(mk::gui::countUtf8Chars(row.text), row.chars) << row.text;
}

TEST(AdvMessageDocument, BlocksFollowSpeakerStyleAndWait) {
  AdvMessageSegment red = segment("い", "A", false);
  // Speaker and wait match the segment before it in its row, which leaves the colour as the sole
  // reason for a new block.
  red.colour = {255, 0, 0, 255};
  const struct {
    const char* name;
    std::vector<AdvMessageSegment> segments;
    std::vector<std::string> blocks;  // the text of each block
  } rows[] = {
      {"same speaker and style, no wait before", {segment("あ", "A", false), segment("い", "A")}, {"あい"}},
      {"a wait on the first", {segment("あ", "A", true), segment("い", "A")}, {"あ", "い"}},
      {"narration joins", {segment("あ", "A", false), segment("い", "")}, {"あい"}},
      {"another speaker", {segment("あ", "A", false), segment("い", "B")}, {"あ", "い"}},
      {"another colour", {segment("あ", "A", false), red}, {"あ", "い"}},
      {"nothing", {}, {}},
  };
  for (const auto& row : rows) {
    const auto document = AdvMessageDocument::build(row.segments, 0, 1);
    std::vector<std::string> blocks;
    // The row without segments comes through here as well, so build has to return a document with
    // no blocks rather than a null pointer.
    for (const AdvTextBlock& block : document->blocks) blocks.push_back(block.text);
    EXPECT_EQ(blocks, row.blocks) << row.name;
    EXPECT_EQ(document->orientation, 1);
  }
}

TEST(AdvMessageDocument, KeyWaitStopsSitAtTheCharactersBeforeThem) {
  // The first segment does not wait, so both fall into one block and the stops are counted over
  // their joined text.
  std::vector<AdvMessageSegment> segments{segment("前の文です。\\k次の文。\\n三つ目\\k", "A", false), segment("終わり", "A")};
  auto document = AdvMessageDocument::build(segments, 0, 0);
  ASSERT_EQ(document->blocks.size(), 1u);
  EXPECT_EQ(document->totalChars, 6 + 4 + 3 + 3);
  std::vector<int32_t> stops;
  for (const auto& [position, command] : document->blocks[0].pageStops) stops.push_back(position);
  // The first stop follows the six characters of 前の文です。 and the second comes after 6 + 4 + 3 = 13.
  // Counting the line feed would have made it 14.
  EXPECT_EQ(stops, (std::vector<int32_t>{6, 13}));
  EXPECT_EQ(document->blocks[0].segments.size(), 2u);

  document = AdvMessageDocument::build({segment("停止のない文。")}, 0, 0);
  // This segment waits at its end by default, yet that wait is not listed: page stops come from
  // the key-wait codes inside the text.
  EXPECT_TRUE(document->blocks[0].pageStops.empty());
  EXPECT_EQ(document->totalChars, 7);
}

}  // namespace
}  // namespace brisk::game
