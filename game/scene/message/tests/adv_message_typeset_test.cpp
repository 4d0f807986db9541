// Typesetting into the layout's line and ruby text nodes (IPA Gothic through the GUI's font
// settings; expected places measured through the same face): reveal cut-off, ruby placement, the
// node limits, key-wait nodes, the per-call change budget, single and multi-speaker pages, the two
// box anchorings and the marks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_fixture.h"
#include "gui/tests/freetype_advance.h"

namespace brisk::game {
namespace {

using mk::gui::GuiNode;
using mk::gui::TextNode;
using testing::MessageLayout;
using testing::MessageWindowFixture;
using L = MessageLayout;

AdvTextToken token(const std::string& text) {
  AdvTextToken t;
  t.text = text;
  return t;
}
AdvTextToken rubyToken(const std::string& base, const std::string& reading) {
  AdvTextToken t = token(base);
  t.rubyBase = base;
  t.rubyReading = reading;
  return t;
}
AdvTextBlock blockOf(std::vector<AdvTextToken> tokens) {
  AdvTextBlock block;
  block.tokens = std::move(tokens);
  return block;
}

class AdvMessageTypeset : public ::testing::Test, public MessageWindowFixture {
protected:
  void SetUp() override {
    window->bindLayout(roots);
    set = &window->layoutSets[1];
  }
  AdvMessageWindow::TypesetResult typeset(const AdvTextBlock& block, int32_t reveal = -1, float startY = 0.0f) {
    return window->typesetRuby(block, set->singleLines, set->singleRuby, 0, 0, reveal, set->singleLineTexts,
                               set->singleRubyTexts, L::kLineX, startY, L::kLineX + L::kLineWidth);
  }
  GuiNode* line(size_t i) const { return set->singleLines[i]; }
  GuiNode* ruby(size_t i) const { return set->singleRuby[i]; }
  // A page in the player, begun, its document built and the window shown (the fade is the screen's);
  // without a speed the text is shown whole.
  void page(std::vector<AdvMessageSegment> segments, int32_t speedMs = 0) {
    player->messageTotalTime = speedMs == 0 ? 0 : -1;
    player->messageSpeedMs = speedMs;
    player->scriptEngine->scriptTime = 0.0f;
    window->presenter->begin(player.get());
    player->messageLines = std::move(segments);
    window->presenter->setWait(true);
    window->syncDocument(player.get());
    window->settled = true;
    window->fadeDirection = 1;
  }
  int count400(const std::string& text) const { return log.count(400, text); }

  AdvMessageLayoutSet* set = nullptr;
};

TEST_F(AdvMessageTypeset, TheRevealCutsTextWithoutMovingTheLayout) {
  const AdvTextBlock block = blockOf({token("今日は"), token("晴れ"), token("だ")});
  const float w0 = measure("今日は")[0], w1 = measure("晴れ")[0];
  const struct {
    int32_t reveal;
    std::vector<std::string> texts;
    std::vector<bool> shown;
  } rows[] = {
      {-1, {"今日は", "晴れ", "だ"}, {true, true, true}},
      {5, {"今日は", "晴れ", ""}, {true, true, false}},
      {4, {"今日は", "晴", ""}, {true, true, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reveal);
    const auto r = typeset(block, row.reveal);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(line(i)->isVisible(), row.shown[i]) << i;
      if (row.shown[i]) {
        EXPECT_EQ(textOf(line(i)), row.texts[i]) << i;
      }
    }
    EXPECT_EQ(position(line(0))[0], L::kLineX);
    EXPECT_FLOAT_EQ(position(line(1))[0], L::kLineX + w0);
    EXPECT_FLOAT_EQ(position(line(2))[0], L::kLineX + w0 + w1);
    EXPECT_FALSE(line(3)->isVisible());
    EXPECT_EQ(r.nextLine, 3u);
    EXPECT_FLOAT_EQ(r.revealEndX, L::kLineX + w0 + w1 + (row.reveal == -1 ? measure("だ")[0] : 0.0f));
  }
}

// Each word of a page starts where the glyphs of the word before it end: its x is the one before plus
// FreeType's advances of that word's characters in the window's face at the line size (the space a
// word keeps at its end included), in English as in Japanese.
TEST_F(AdvMessageTypeset, EachWordStartsWhereTheGlyphsOfTheWordBeforeItEnd) {
  const struct {
    int32_t language;
    const char* text;
    std::vector<std::string> words;
  } rows[] = {
      {2, "I can see", {"I ", "can ", "see"}},
      {0, "この漢字、読める？", {"この", "漢字、", "読める？"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto document = AdvMessageDocument::build({segment(row.text)}, row.language, 1);
    ASSERT_EQ(document->blocks.size(), 1u);
    typeset(document->blocks[0]);
    const float e = AdvTextNode::textComponent(line(0))->renderScale();
    float x = L::kLineX;
    for (size_t i = 0; i < row.words.size(); ++i) {
      EXPECT_EQ(textOf(line(i)), row.words[i]);
      EXPECT_FLOAT_EQ(position(line(i))[0], x) << row.words[i];
      x += float(mk::gui::testing::drawnAdvance(testing::ipaGothic(), row.words[i], int32_t(20 * e))) / e;
    }
    EXPECT_FALSE(line(row.words.size())->isVisible());
  }
}

TEST_F(AdvMessageTypeset, DotsStandOneOverEachBaseCharacter) {
  const float base = measure("漢字")[0];
  const auto dots = measure("・・", true);
  const auto r = typeset(blockOf({rubyToken("漢字", "・・")}), -1, 12.0f);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(textOf(ruby(size_t(j))), "・");
    EXPECT_TRUE(ruby(size_t(j))->isVisible());
    EXPECT_FLOAT_EQ(position(ruby(size_t(j)))[0], L::kLineX + float(j) * base / 2 + (base - dots[0]) * 0.5f / 2);
    EXPECT_FLOAT_EQ(position(ruby(size_t(j)))[1], 12.0f);
  }
  EXPECT_FALSE(ruby(2)->isVisible());
  EXPECT_EQ(r.nextRuby, 2u);
  EXPECT_FLOAT_EQ(position(line(0))[1], 12.0f + dots[1]);  // the base sits under the ruby's height
}

TEST_F(AdvMessageTypeset, AShortReadingIsLetterSpacedUntilOneMoreStepWouldReachTheBase) {
  const float base = measure("東京都庁")[0];
  int32_t k = 0;
  std::string expected = "あ";
  for (int32_t n = 1;; ++n) {
    const std::string pad(size_t(n), ' ');
    if (measure(pad + "あ" + pad, true)[0] >= base) break;
    k = n;
    expected = pad + "あ" + pad;
  }
  ASSERT_GT(k, 0);
  typeset(blockOf({rubyToken("東京都庁", "あ")}));
  EXPECT_EQ(textOf(ruby(0)), expected);
  EXPECT_FLOAT_EQ(position(ruby(0))[0], L::kLineX + (base - measure(expected, true)[0]) * 0.5f);

  // Over a base far wider than any spacing, the spacing stops at 64 spaces a side.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "東";
  typeset(blockOf({rubyToken(wide, "あ")}));
  const std::string pad(64, ' ');
  EXPECT_EQ(textOf(ruby(0)), pad + "あ" + pad);
}

TEST_F(AdvMessageTypeset, SpacingThatDoesNotWidenTheReadingStopsAtOnce) {
  // A ruby node whose face is missing measures every string 0 wide: no spacing ever widens it.
  auto faceless = std::make_unique<TextNode>(layer.get(), nullptr);
  faceless->load(element("<TextNode><Name>t</Name><Children/><FontName>Missing</FontName><FontSize>10</FontSize></TextNode>"));
  GuiNode* node = faceless->clone(set->singleRoot);
  set->singleRoot->addChild(node);
  set->singleRuby[0] = node;
  typeset(blockOf({rubyToken("東京都庁", "あ")}));
  EXPECT_EQ(textOf(node), "あ");
  EXPECT_FLOAT_EQ(position(node)[0], L::kLineX + measure("東京都庁")[0] * 0.5f);
}

TEST_F(AdvMessageTypeset, PastTheNodesTheRestIsLeftOutAndLogged) {
  std::vector<AdvTextToken> tokens(130, token("字"));
  const auto r = typeset(blockOf(tokens));
  EXPECT_EQ(r.nextLine, 128u);
  EXPECT_EQ(count400("メッセージ表示領域が不足しています (Single)"), 1);
  EXPECT_EQ(count400("rubyメッセージ表示領域が不足しています (Single)"), 0);
  // The line holds as many characters as fit in its 480: node 127 stands on the line and at the
  // column that count gives.
  const auto glyph = measure("字");
  const int perLine = int(L::kLineWidth / glyph[0]);
  EXPECT_FLOAT_EQ(position(line(127))[0], L::kLineX + float(127 % perLine) * glyph[0]);
  EXPECT_FLOAT_EQ(position(line(127))[1], float(127 / perLine) * glyph[1]);
  EXPECT_TRUE(line(127)->isVisible());
  EXPECT_FLOAT_EQ(r.textBottom, float(127 / perLine + 1) * glyph[1]);
}

TEST_F(AdvMessageTypeset, AKeyWaitTakesAHiddenNodeOfNoWidthAndALineFeedNone) {
  const auto r = typeset(blockOf({token("あいう"), token("\\k"), token("えお"), token("\n"), token("かき")}));
  EXPECT_EQ(textOf(line(0)), "あいう");
  EXPECT_FALSE(line(1)->isVisible());
  EXPECT_EQ(textOf(line(2)), "えお");
  EXPECT_FLOAT_EQ(position(line(2))[0], L::kLineX + measure("あいう")[0]);
  EXPECT_EQ(textOf(line(3)), "かき");
  EXPECT_FLOAT_EQ(position(line(3))[0], L::kLineX);
  EXPECT_FLOAT_EQ(position(line(3))[1], measure("かき")[1]);
  EXPECT_EQ(r.nextLine, 4u);
}

TEST_F(AdvMessageTypeset, AfterSixMillisecondsOnlyThreeLineTextsChangeACall) {
  // Each reading of the clock moves it 1 ms: the call reads it at its start and once per shown token.
  int64_t now = 0;
  window->setClock([&now] { return now += 1000000; });
  std::vector<AdvTextToken> tokens;
  for (int i = 0; i < 10; ++i) tokens.push_back(token(std::string(1, char('a' + i))));
  const AdvTextBlock block = blockOf(tokens);
  const auto written = [&] {
    int n = 0;
    for (size_t i = 0; i < 10; ++i) n += textOf(line(i)) == tokens[i].text;
    return n;
  };
  typeset(block);
  EXPECT_EQ(written(), 5);  // the five tokens read before 6 ms had passed
  typeset(block);
  EXPECT_EQ(written(), 8);  // unchanged ones are free; three more after the budget
  typeset(block);
  EXPECT_EQ(written(), 10);
  const float x9 = L::kLineX + measure("abcdefghi")[0];
  EXPECT_NEAR(position(line(9))[0], x9, 0.5f);  // places were right from the first call
}

TEST_F(AdvMessageTypeset, ASinglePageAnchorsByLayoutModeAndPlacesItsMarks) {
  const float h = measure("こんにちは")[1];
  const struct {
    const char* name;
    int32_t mode;
    bool landscape;
    float rootY;
  } rows[] = {
      {"bottom, landscape: the text grows upwards", 785, true, L::kSingleRootY - h},
      {"top", 0, true, L::kSingleRootY},
      {"bottom, portrait", 785, false, L::kSingleRootY},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    manager->setScreenRect(row.landscape ? 1280 : 720, row.landscape ? 720 : 1280, 0, 0);
    player->messageLayout = row.mode;
    page({segment("こんにちは", "ミオ")});
    window->placeText(player.get());
    AdvMessageLayoutSet& s = window->layoutSets[row.landscape ? 1 : 0];
    EXPECT_TRUE(s.singleRoot->isVisible());
    EXPECT_FALSE(s.multiRoot->isVisible());
    EXPECT_EQ(position(s.singleRoot)[0], L::kSingleRootX);
    EXPECT_FLOAT_EQ(position(s.singleRoot)[1], row.rootY);
    EXPECT_EQ(textOf(s.singleLines[0]), "こんにちは");
    EXPECT_FALSE(s.singleLines[1]->isVisible());
    EXPECT_FLOAT_EQ(position(s.singleLines[0])[1], L::kRubyY);
    EXPECT_EQ(textOf(s.singleSpeaker), "ミオ");
    // The speaker tag fits its name and a margin of 32.
    EXPECT_NEAR(testing::MessageWindowFixture::position(s.singleSpeaker)[0], 100.0f, 0.01f);
    float w = 0, sh = 0;
    s.singleSpeaker->getSize(w, sh);
    EXPECT_FLOAT_EQ(w, measure("ミオ")[0] + 32.0f);
    // The next-page mark right of the text area, at the text's bottom.
    EXPECT_FLOAT_EQ(position(s.nextPage)[0], L::kLineX + L::kLineWidth + L::kSingleRootX + L::kNextPageX);
    EXPECT_FLOAT_EQ(position(s.nextPage)[1], row.rootY + L::kNextPageY + L::kRubyY + h);
  }

  manager->setScreenRect(1280, 720, 0, 0);
  player->messageLayout = 5;
  page({segment("はい")});
  window->placeText(player.get());
  EXPECT_EQ(count400("ERROR:未対応のレイアウト 5"), 1);
}

TEST_F(AdvMessageTypeset, TheScriptsMessageBoxPlacesTheTextInFractionsOfTheFullWindow) {
  player->messageBox = std::make_unique<std::array<float, 4>>(std::array<float, 4>{0.1f, 0.2f, 0.5f, 0.3f});
  player->messageLayout = 785;
  page({segment("こんにちは")});
  window->placeText(player.get());
  const float h = measure("こんにちは")[1];
  const float boxX = L::kFullWidth * 0.1f;
  const float boxBottom = L::kFullY + L::kFullHeight * 0.5f - L::kRubyY;
  EXPECT_FLOAT_EQ(position(set->singleRoot)[0], boxX);
  EXPECT_FLOAT_EQ(position(set->singleRoot)[1], boxBottom - h);
  EXPECT_FLOAT_EQ(position(line(0))[0], 0.0f);  // the text starts at the box's left edge
  EXPECT_FLOAT_EQ(position(set->nextPage)[0], L::kFullWidth * 0.5f + boxX + L::kNextPageX);
}

TEST_F(AdvMessageTypeset, TheKeyWaitMarkFollowsTheRevealEnd) {
  player->messageLayout = 0;
  page({segment("あいうえお\\kかきくけこ")}, 50);
  for (int i = 0; i < 4; ++i) {
    player->scriptEngine->scriptTime += 0.105f;
    window->placeText(player.get());
  }
  ASSERT_TRUE(window->presenter->isAtKeyWait());
  EXPECT_EQ(window->presenter->revealed, 5);
  EXPECT_FLOAT_EQ(position(set->keyWait)[0], L::kLineX + measure("あいうえお")[0] + L::kSingleRootX + L::kKeyWaitX);
  EXPECT_FLOAT_EQ(position(set->keyWait)[1], L::kSingleRootY + L::kKeyWaitY);
}

TEST_F(AdvMessageTypeset, SeveralSpeakersShareTheMultiRootWholeAndInColumn) {
  page({segment("おはよう", "ミオ", false), segment("やあ", "ハルカゼ")});
  window->placeText(player.get());
  EXPECT_FALSE(set->singleRoot->isVisible());
  EXPECT_TRUE(set->multiRoot->isVisible());
  const float widest = measure("ハルカゼ")[0] + 32.0f;
  const float x = widest + L::kMultiSpeakerX + 8.0f;
  EXPECT_EQ(textOf(set->multiLines[0]), "おはよう");
  EXPECT_EQ(textOf(set->multiLines[1]), "やあ");
  EXPECT_FLOAT_EQ(position(set->multiLines[0])[0], x);
  EXPECT_FLOAT_EQ(position(set->multiLines[1])[0], x);
  const float h = measure("おはよう")[1];
  EXPECT_FLOAT_EQ(position(set->multiLines[0])[1], 0.0f);
  // The second block starts below the first speaker's tag.
  const float secondTop = h * 0.5f + L::kMultiSpeakerHeight;
  EXPECT_FLOAT_EQ(position(set->multiLines[1])[1], secondTop);
  for (int j = 0; j < 2; ++j) {
    float w = 0, sh = 0;
    set->multiSpeakers[size_t(j)]->getSize(w, sh);
    EXPECT_FLOAT_EQ(w, widest) << j;
    EXPECT_TRUE(set->multiSpeakers[size_t(j)]->isVisible());
  }
  EXPECT_EQ(textOf(set->multiSpeakers[1]), "ハルカゼ");
  EXPECT_FLOAT_EQ(position(set->multiSpeakers[0])[1], h * 0.5f - L::kMultiSpeakerHeight * 0.5f);
  EXPECT_FALSE(set->multiSpeakers[2]->isVisible());
  const float total = std::max(secondTop + h * 0.5f + L::kMultiSpeakerHeight, secondTop + h);
  EXPECT_FLOAT_EQ(position(set->multiRoot)[1], L::kMultiRootY - total);
  EXPECT_FLOAT_EQ(position(set->nextPage)[0], L::kMultiLineX + L::kMultiRootX + L::kMultiLineWidth + L::kNextPageX);
  EXPECT_EQ(window->presenter->revealed, AdvMessagePresenter::kAll);
}

}  // namespace
}  // namespace brisk::game
