// Text nodes: their layout keys, the colour markup, the line breaks, wrapping and ellipsis made before
// rendering, the colour setters, fitting the height and the manager's count of text bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/freetype_advance.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/textnode.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guilinebreak.h"
#include "gui/tests/text_node_fixture.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using Color = std::array<uint8_t, 3>;

// gtest constructs a new fixture object for each TEST_F, and the tests reach manager, layer, face,
// fonts(), readNode and makeNode through it as inherited members.
class TextNodeTest : public ::testing::Test, public testing::TextNodeFixture {};

// The text is read as one hexadecimal number whose bytes are handed out from the low end. "00ff80"
// gives 0x80 = 128 as red, 0xff = 255 as green and 0x00 as blue, so the digits run blue, green,
// red from left to right. Leading zeros may be left out, but more than six digits give black
// rather than a cut value.
TEST(TextNodeColorValue, HexadecimalWithRedInTheLowByte) {
  const struct {
    const char* text;
    Color color;
  } rows[] = {
      {"0000FF", {255, 0, 0}},     // the low byte is red
      {"FF", {255, 0, 0}},         // only the low byte
      {"FF0000", {0, 0, 255}},     // the high byte is blue
      {"00ff80", {128, 255, 0}},   // either case
      {"1234567", {0, 0, 0}},      // seven digits: black
      {"0", {0, 0, 0}},
      {"12G4", {0x12, 0, 0}},      // reading stops at the first other character
      {"", {0, 0, 0}},
      {nullptr, {0, 0, 0}},        // no text
  };
  // The null row reaches parseColorValue as it is; only the failure message puts a word in its
  // place.
  for (const auto& row : rows)
    EXPECT_EQ(TextNode::parseColorValue(row.text), row.color) << (row.text ? row.text : "(none)");
}

TEST_F(TextNodeTest, KeysReadInTheirOrderAndDependentKeysOnlyAfterTheirPrerequisite) {
  const struct {
    const char* keys;
    // White, {255, 255, 255}, is what a node keeps when no colour key is read. An empty
    // TextColorValue still counts as read and parses to black.
    Color color;
    bool effects;
    // Compared just for rows that expect effects; in the others {0, 0} is a filler. A distance of
    // 4 at 90 degrees gives (4 cos 90, 4 sin 90) = (0, 4), and the same keys with the angle first
    // give (0, 0), because the offset is computed when the angle is read.
    std::array<float, 2> shadowOffset;
    bool gradation;
  } rows[] = {
      {"<TextColorValue>0000FF</TextColorValue>", {255, 0, 0}, false, {0, 0}, false},
      {"<TextColorValue></TextColorValue>", {0, 0, 0}, false, {0, 0}, false},
      // The angle before the distance uses the distance read so far: none.
      {"<ShadowAlpha>0.5</ShadowAlpha><ShadowAngle>90</ShadowAngle><ShadowDistance>4</ShadowDistance>",
       {255, 255, 255}, true, {0, 0}, false},
      {"<ShadowAlpha>0.5</ShadowAlpha><ShadowDistance>4</ShadowDistance><ShadowAngle>90</ShadowAngle>",
       {255, 255, 255}, true, {0, 4}, false},
      // Without a shadow alpha the shadow keys do nothing.
      {"<ShadowDistance>4</ShadowDistance><ShadowAngle>0</ShadowAngle>", {255, 255, 255}, false, {0, 0}, false},
      // An under colour equal to the text colour turns the gradation off and makes no effects.
      {"<TextColorValue>0000FF</TextColorValue><IsGradation>true</IsGradation><UnderColorValue>0000FF</UnderColorValue>",
       {255, 0, 0}, false, {0, 0}, false},
      {"<TextColorValue>0000FF</TextColorValue><IsGradation>true</IsGradation><UnderColorValue>00FF00</UnderColorValue>",
       {255, 0, 0}, true, {0, 0}, true},
      // The under colour before the gradation key is ignored.
      {"<UnderColorValue>00FF00</UnderColorValue><IsGradation>true</IsGradation>", {255, 255, 255}, false, {0, 0}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    auto node = readNode(row.keys);
    EXPECT_EQ(node->color(), row.color);
    // The effects block is allocated on demand, so its absence is itself a result: a node without
    // effective shadow or gradation keys must hold a null pointer here.
    EXPECT_EQ(node->effects() != nullptr, row.effects);
    if (node->effects() != nullptr) {
      // The cosine of 90 degrees computed in floating point need not be exactly 0, hence a
      // tolerance instead of equality.
      EXPECT_NEAR(node->effects()->shadowOffset[0], row.shadowOffset[0], 1e-4);
      EXPECT_NEAR(node->effects()->shadowOffset[1], row.shadowOffset[1], 1e-4);
    }
    EXPECT_EQ((node->styleFlags() & TextNode::kGradation) != 0, row.gradation);
  }
}

TEST_F(TextNodeTest, EveryKeyOfTheTable) {
  // With the flag at 0 the DummyText at the end of the key list must be passed over; the check for
  // an empty text further down depends on this.
  manager->setUserFlagD(0);
  auto node = readNode(
      "<SubFontName>Second</SubFontName><FontSize>300</FontSize><FontLineBreak>130</FontLineBreak>"
      "<Bold>true</Bold><Italic>true</Italic><FixedPich>true</FixedPich><BindDirect>bind</BindDirect>"
      "<Alignment>RightMiddle</Alignment><MultiLine>true</MultiLine><Wapping>true</Wapping>"
      "<IgnoreBaseLine>true</IgnoreBaseLine><IsEllipsis>true</IsEllipsis><OutlineSize>3</OutlineSize>"
      "<OutlineColorValue>102030</OutlineColorValue><BlurSize>2</BlurSize><BlurColorValue>FF</BlurColorValue>"
      "<BlurAlpha>0.25</BlurAlpha><FontSizeUS>18</FontSizeUS><FontSizeEN>16</FontSizeEN>"
      "<DummyText>not read</DummyText>");
  // No key in the list above names the main font, so this value has to be in place without one of
  // them, while SubFontName is read from the list.
  EXPECT_EQ(node->fontName(), NmQID("PGothic"));
  EXPECT_EQ(node->subFontName(), NmQID("Second"));
  EXPECT_EQ(*node->getBindDirect(), NmQID("bind"));
  // The size is kept in eight bits: 300 wraps to 300 - 256 = 44 in both the current and the base
  // size. The line break of 130 still fits and comes back unchanged.
  EXPECT_EQ(node->getFontSize(), uint8_t(300 & 0xFF));
  EXPECT_EQ(node->baseFontSize(), uint8_t(300 & 0xFF));
  EXPECT_EQ(node->lineBreak(), 130);
  // The whole flag word is compared, not single bits, so a key that set a bit belonging to another
  // one would fail here too. Baseline and ellipsis live in a separate word, checked next.
  EXPECT_EQ(node->styleFlags(), TextNode::kBold | TextNode::kItalic | TextNode::kFixedPitch | TextNode::kMultiLine |
                                    TextNode::kWrapping);
  EXPECT_EQ(node->layoutFlags(), TextNode::kIgnoreBaseline | TextNode::kEllipsis);
  EXPECT_EQ(node->alignment(), 5);
  ASSERT_NE(node->effects(), nullptr);
  EXPECT_EQ(node->effects()->outlineSize, 3);
  // Same byte order as the text colour: in 102030 the low byte 0x30 is red and the high byte 0x10
  // is blue.
  EXPECT_EQ(node->effects()->outlineColor, (Color{0x30, 0x20, 0x10}));
  EXPECT_EQ(node->effects()->blurSize, 2);
  EXPECT_EQ(node->effects()->blurColor, (Color{255, 0, 0}));
  EXPECT_FLOAT_EQ(node->effects()->blurAlpha, 0.25f);
  EXPECT_EQ(node->effects()->fontSizeUS, 18);
  EXPECT_EQ(node->effects()->fontSizeEN, 16);
  // "DummyText" only with layer path loading or userFlagD.
  EXPECT_STREQ(node->getText(), "");
  // Each of the two switches is tried with the other one at 0, so either must be enough to let
  // DummyText through.
  manager->setLayerPathLoading(1);
  EXPECT_STREQ(readNode("<DummyText>shown</DummyText>")->getText(), "shown");
  manager->setLayerPathLoading(0);
  manager->setUserFlagD(1);
  EXPECT_STREQ(readNode("<DummyText>shown</DummyText>")->getText(), "shown");
  // An alignment name that isn't known leaves the value 0 instead of failing the read.
  EXPECT_EQ(readNode("<Alignment>Nowhere</Alignment>")->alignment(), 0);
}

TEST_F(TextNodeTest, TheFactoryMakesTextNodesFromLayouts) {
  // GenerateElement returns a plain pointer that the test takes into a unique_ptr, so the caller
  // owns the node. The layout's own keys must have been read by then, since the colour is checked
  // without any further call.
  ElementGenerator generator(manager);
  std::unique_ptr<GuiNode> node(generator.GenerateElement(
      "TextNode",
      element("<Node><Name>label</Name><Children/><FontName>PGothic</FontName><TextColorValue>FF</TextColorValue></Node>"),
      layer.get(), nullptr));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->asTextNode(), nullptr);
  EXPECT_EQ(node->getType(), 7);
  EXPECT_EQ(node->asTextNode()->color(), (Color{255, 0, 0}));
  EXPECT_NE(node->queryTextNode(), nullptr);
}

TEST(TextNodeMarkup, TagsBecomeColourUnitsAndShortTagsStayText) {
  const struct {
    std::string text;
    // In the expected strings \x02 followed by six digits opens a colour and \x03 closes it. The
    // literals are split after the escapes because a hexadecimal escape swallows every hex digit
    // that follows: "\x02FF0000" in one piece would be read as a single oversized character.
    std::string converted;
    // Set when a tag of that kind was converted. Of the eight characters after the opening tag's
    // '#', six are kept and two dropped, normally the quote and '>'. That is why "12345678>"
    // leaves "123456>", and why "FF00\">" with its six characters stays plain text and reports no
    // tag.
    bool open, close;
  } rows[] = {
      {"<font color=\"#FF0000\">A</font>B", "\x02" "FF0000A\x03" "B", true, true},
      {"</font>", "\x03", false, true},
      {"<font color=\"#00ff00\">x", "\x02" "00ff00x", true, false},
      // The eight characters after the tag are taken whatever they are.
      {"<font color=\"#12345678>", "\x02" "123456>", true, false},
      // Fewer than eight characters after the tag: plain text, nothing read past the end.
      {"<font color=\"#FF00\">", "<font color=\"#FF00\">", false, false},
      {"ab<font color=\"#", "ab<font color=\"#", false, false},
      {"<font color='#FF0000'>A", "<font color='#FF0000'>A", false, false},
      {"</font", "</font", false, false},
      {"", "", false, false},
  };
  for (const auto& row : rows) {
    // Both start as false for each row, so a true from the row before can't pass for a result of
    // this one.
    bool open = false, close = false;
    EXPECT_EQ(TextNode::convertMarkup(row.text, open, close), row.converted) << row.text;
    EXPECT_EQ(open, row.open) << row.text;
    EXPECT_EQ(close, row.close) << row.text;
  }
  // Stripping is looser than converting: "<fontx>" goes as well, so the name is not matched
  // exactly, but "</font" without its '>' stays in the text.
  EXPECT_EQ(TextNode::stripTags("<font color=\"#FF0000\">A</font>B<fontx>C</font"), "ABC</font");
}

TEST_F(TextNodeTest, MarkupIsPrefixedWithTheNodeColourOnlyWithBothTagKinds) {
  auto node = makeNode(400, 40);
  // The prefix writes red first, as the markup does: 0x10, 0xA0, 0xFF becomes "10A0FF". This is
  // the reverse of the digit order in the layout's TextColorValue.
  node->setTextColorBytes(0x10, 0xA0, 0xFF);
  const std::string tagged = "<font color=\"#FF0000\">A</font>B";
  node->setText(tagged.c_str());
  // getText returns the text with its tags as given; the converted units appear in renderedText
  // alone. Setting the text again from getText therefore converts it afresh.
  EXPECT_EQ(node->getText(), tagged);
  EXPECT_EQ(node->renderedText(), "\x02" "10A0FF" "\x02" "FF0000A\x03" "B");
  EXPECT_NE(node->renderedFlags() & GuiFontManager::kColored, 0u);
  EXPECT_NE(node->styleFlags() & TextNode::kMarkup, 0);
  ASSERT_NE(node->getTextImage(), nullptr);
  EXPECT_EQ(node->getTextImage()->colorMode, 1);

  // A lone closing tag is still converted to its unit, but without an opening one there is no
  // prefix. The coloured flag and the markup style bit left by the previous text must be cleared
  // again.
  node->setText("</font>");
  EXPECT_EQ(node->renderedText(), "\x03");
  EXPECT_EQ(node->renderedFlags() & GuiFontManager::kColored, 0u);
  EXPECT_EQ(node->styleFlags() & TextNode::kMarkup, 0);
}

TEST_F(TextNodeTest, ColourSettersDoNotRenderAndTheBakedColourStaysUntilTheNextText) {
  auto node = makeNode(400, 40);
  node->setText("<font color=\"#FF0000\">A</font>B");
  // Kept to compare addresses: the colour setters must leave this very image in place, not swap in
  // an equal one.
  GuiTextImage* before = node->getTextImage();
  node->setTextColorBytes(1, 2, 3);
  EXPECT_EQ(node->color(), (Color{1, 2, 3}));
  EXPECT_EQ(node->getTextImage(), before);
  // Seven characters are the \x02 and its six digits. They still show white, the node's colour
  // when the text was set, although color() already returns the new value.
  EXPECT_EQ(node->renderedText().substr(0, 7), "\x02" "FFFFFF");
  // The float setter scales by 255 and cuts the fraction: 0.5 gives 127.5, stored as 127, which
  // appears as 7F in the next prefix.
  node->setTextColor(0.5f, 1.0f, 0.0f);
  EXPECT_EQ(node->color(), (Color{127, 255, 0}));
  EXPECT_EQ(node->getTextImage(), before);
  // The text is the same as before, yet it must be rendered again: setText can't skip equal text,
  // or a changed colour would never reach the image.
  node->setText(node->getText());
  EXPECT_EQ(node->renderedText().substr(0, 7), "\x02" "7FFF00");
}

TEST_F(TextNodeTest, LineBreakTagsAtSetUpFollowTheMultiLineKey) {
  // The rows pass their text through DummyText, which is read only while this flag or layer path
  // loading is on.
  manager->setUserFlagD(1);
  const struct {
    const char* multiLine;
    const char* text;
  } rows[] = {{"true", "A\nB"}, {"false", "AB"}};
  for (const auto& row : rows) {
    // The escaped &lt;br&gt; becomes a literal <br> once the XML is parsed. Set-up then turns it
    // into a newline for a multi-line node and removes it for a single-line one.
    auto node = readNode(std::string("<MultiLine>") + row.multiLine + "</MultiLine><DummyText>A&lt;br&gt;B</DummyText>");
    node->setup();
    EXPECT_STREQ(node->getText(), row.text) << row.multiLine;
    EXPECT_NE(node->getTextImage(), nullptr);
  }
}

TEST_F(TextNodeTest, EllipsisOnlyForLanguageZeroAndSingleLines) {
  const std::string text = "A text much too long for its node";
  const struct {
    int32_t language;
    const char* keys;
    bool ellipsised;
  } rows[] = {
      {0, "<IsEllipsis>true</IsEllipsis>", true},
      {1, "<IsEllipsis>true</IsEllipsis>", false},
      {0, "<IsEllipsis>true</IsEllipsis><MultiLine>true</MultiLine>", false},
      {0, "<IsEllipsis>true</IsEllipsis><Wapping>true</Wapping>", false},
      {0, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys + std::string(" language ") + std::to_string(row.language));
    manager->setLanguage(row.language);
    auto node = readNode(std::string("<FontSize>20</FontSize>") + row.keys);
    node->setSize(120, 30);
    node->setText(text.c_str());
    const std::string& rendered = node->renderedText();
    // The UTF-8 form of the single character U+2026, three bytes long, so the sizes below are
    // counted in bytes, not characters.
    const std::string ellipsis = "\xE2\x80\xA6";
    if (!row.ellipsised) {
      EXPECT_EQ(rendered, text);
      continue;
    }
    // Stops the test before the subtraction below could wrap, and demands that at least something
    // of the text is left in front of the ellipsis.
    ASSERT_GT(rendered.size(), ellipsis.size());
    EXPECT_EQ(rendered.substr(rendered.size() - ellipsis.size()), ellipsis);
    // What precedes the ellipsis must be an unchanged beginning of the text: characters are
    // dropped from the end only.
    EXPECT_EQ(text.compare(0, rendered.size() - ellipsis.size(), rendered, 0, rendered.size() - ellipsis.size()), 0);
    float w = 0, h = 0;
    node->measureText(rendered.c_str(), w, h);
    EXPECT_LE(w, 120.0f);
    // The lower bound catches cutting too early. The limit is 120 units at font size 20, so a
    // result of 80 or less would waste at least two full character widths.
    EXPECT_GT(w, 80.0f) << "as many characters kept as fit";
  }
  manager->setLanguage(0);
  // A text that fits, and one whose first line fits, stay as they are.
  auto node = readNode("<FontSize>20</FontSize><IsEllipsis>true</IsEllipsis>");
  node->setSize(120, 30);
  node->setText("Short");
  EXPECT_EQ(node->renderedText(), "Short");
}

TEST_F(TextNodeTest, WrappingBySegmentsBreaksBetweenSegmentsWithinTheWidth) {
  auto node = readNode("<FontSize>20</FontSize><Wapping>true</Wapping>");
  // Turns on breaking by segments on top of the Wapping key; the flags checked below are expected
  // with both in force.
  node->setSegmentWrap(true);
  node->setSize(150, 200);
  const std::string text = "今日は良い天気ですね。明日も晴れるでしょう。Latin words wrap at spaces too.";
  node->setText(text.c_str());
  const std::string& rendered = node->renderedText();
  EXPECT_EQ(node->renderedFlags() & (GuiFontManager::kProportional | GuiFontManager::kRulesOff),
            GuiFontManager::kProportional | GuiFontManager::kRulesOff);
  // Only line breaks were added, and only between segments.
  std::string joined;
  // Joining the lines without their newlines must give back the input byte for byte, so spaces at
  // the end of a line are kept as well.
  for (const std::string& line : splitLines(rendered)) joined += line;
  EXPECT_EQ(joined, text);
  const std::vector<std::string> lines = splitLines(rendered);
  EXPECT_GE(lines.size(), 3u);
  const std::vector<std::string> segments = splitBreakSegments(0, text);
  // Runs on across the lines, so that the segments are used up in order and each line begins where
  // the one before ended.
  size_t at = 0;
  for (const std::string& line : lines) {
    float w = 0, h = 0;
    node->measureText(line.c_str(), w, h);
    EXPECT_LE(w, 150.0f) << line;
    // The line ends on a segment boundary.
    size_t length = 0;
    while (at < segments.size() && length < line.size()) length += segments[at++].size();
    // The loop adds whole segments until the line is covered. A line broken inside a segment
    // overshoots: with segments of 9 and 6 bytes and a line of 12, length ends at 15 and the check
    // fails.
    EXPECT_EQ(length, line.size()) << line;
  }
}

TEST_F(TextNodeTest, WrappingKeepsAnOpenQuoteWithItsClosingSegmentAndDropsALeadingIdeographicSpace) {
  auto node = readNode("<FontSize>20</FontSize><Wapping>true</Wapping>");
  node->setSegmentWrap(true);
  // 20 design units a character: the quote's opening segment would fit after the first phrase, but
  // the quote would not; it moves to the next line, where the whole quote fits.
  node->setSize(260, 200);
  node->setText("彼は言った『それは本当ですか』と。");
  // 260 units hold 13 characters of 20. The phrase has 5 and the quote's first segment 4, together
  // 180 units, but phrase and quote need 17, or 340. The quote with its tail has 12, or 240 units,
  // so it fits whole on the second line.
  EXPECT_EQ(splitLines(node->renderedText()), (std::vector<std::string>{"彼は言った", "『それは本当ですか』と。"}));
  // Without the quote the same width takes the phrase on the first line.
  node->setText("彼は言った「それは本当ですか」と。");
  // The same lengths with the other kind of bracket, which is not held together: the opening
  // segment stays on the first line at 9 characters, 180 units.
  EXPECT_EQ(splitLines(node->renderedText()).front(), "彼は言った「それは");
  // Room for three characters a line, so both paragraphs wrap. No line after a newline may begin
  // with the ideographic space, not even the one that began the second paragraph.
  node->setSize(60, 200);
  node->setText("あいうえお\n　かきく");
  EXPECT_EQ(node->renderedText().find("\n　"), std::string::npos) << node->renderedText();
}

// A wrapping width beyond what the image's 32-bit pixel width holds wraps nothing, as a wide one does.
TEST_F(TextNodeTest, AWidthBeyondThePixelRangeWrapsNothing) {
  const char* text = "Words that fit on one line";
  auto wide = readNode("<FontSize>20</FontSize><Wapping>true</Wapping>");
  // Serves as the reference: 1000 units are enough for the whole text on one line, and its image
  // size is what the extreme widths must reproduce.
  wide->setSize(1000, 40);
  wide->setText(text);
  ASSERT_NE(wide->getTextImage(), nullptr);
  int32_t oneLineWidth = 0, oneLineHeight = 0;
  wide->getTextImage()->getSize(&oneLineWidth, &oneLineHeight, false);
  // 3.6e9 is beyond 2,147,483,647, the largest int32_t, even before any scaling, and infinity has
  // no integer value at all. Converting either to an integer unchecked is undefined in C++, so the
  // width has to be limited first.
  for (const float width : {3.6e9f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(width);
    auto node = readNode("<FontSize>20</FontSize><Wapping>true</Wapping>");
    node->setSize(width, 40);
    node->setText(text);
    ASSERT_NE(node->getTextImage(), nullptr);
    int32_t w = 0, h = 0;
    node->getTextImage()->getSize(&w, &h, false);
    EXPECT_EQ(w, oneLineWidth);
    EXPECT_EQ(h, oneLineHeight);
  }
}

TEST_F(TextNodeTest, FitHeightToTextRoundsUpToWholeLines) {
  auto node = makeNode(200, 10, 20);
  node->setText("一行目\n二行目");
  ASSERT_NE(node->getTextImage(), nullptr);
  int32_t height = 0;
  node->getTextImage()->getSize(nullptr, &height, false);
  float w = 0, h = 0;
  // Without rounding the height is exactly the image's. The image has two pixels for one design
  // unit here, hence the division by 2; the width is left alone.
  node->fitHeightToText(false);
  node->getSize(w, h);
  EXPECT_FLOAT_EQ(w, 200.0f);
  EXPECT_FLOAT_EQ(h, float(height) / 2.0f);
  node->fitHeightToText(true);
  node->getSize(w, h);
  // Lines of 1.5 x the font size: 30 design units.
  EXPECT_FLOAT_EQ(std::fmod(h, 30.0f), 0.0f);
  // These two bounds and the multiple of 30 together pin the result to the smallest whole number
  // of lines that holds the image. An image 110 pixels high, 55 units, would give 60 and not 90.
  EXPECT_GE(h, float(height) / 2.0f);
  EXPECT_LT(h - float(height) / 2.0f, 30.0f);
  // Without an image the height stays.
  node->releaseTextImage();
  node->setSize(200, 17);
  node->fitHeightToText(true);
  node->getSize(w, h);
  EXPECT_FLOAT_EQ(h, 17.0f);
}

TEST_F(TextNodeTest, TheManagerCountsTheBytesOfEveryTextImage) {
  EXPECT_EQ(manager->textBytes, 0);
  auto first = makeNode(200, 40);
  first->setText("テキスト");
  ASSERT_NE(first->getTextImage(), nullptr);
  const int64_t firstBytes = first->getTextImage()->memoryUsage();
  EXPECT_GT(firstBytes, 0);
  EXPECT_EQ(manager->textBytes, firstBytes);
  {
    // Lives only inside this block: its destructor must take its bytes off the manager's sum,
    // which is checked right after the brace.
    auto second = makeNode(200, 40);
    second->setText("もう一つ");
    EXPECT_EQ(manager->textBytes, firstBytes + second->getTextImage()->memoryUsage());
  }
  EXPECT_EQ(manager->textBytes, firstBytes);
  // Rendering again replaces the count of the previous image.
  first->setText("長いテキストに変わる");
  const int64_t longer = first->getTextImage()->memoryUsage();
  // Equal to the new image's bytes alone; if the old count were not taken off first, the sum would
  // be larger by firstBytes.
  EXPECT_EQ(manager->textBytes, longer);
  first->releaseTextImage();
  EXPECT_EQ(first->getTextImage(), nullptr);
  EXPECT_EQ(manager->textBytes, 0);
  // A handed-in image is counted as the node's own.
  nutmeg::NmRefCounted<GuiTextImage> image =
      fonts()->createTextImage(NmQID("PGothic"), NmQID(), "外から", 40, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0);
  // The local reference keeps the image alive for the whole test, so the count is tied to the node
  // holding it and not to the image's lifetime: it falls to 0 while the image still exists.
  first->setTextWithImage("外から", image.get());
  EXPECT_EQ(first->getTextImage(), image.get());
  EXPECT_EQ(manager->textBytes, image->memoryUsage());
  // An empty text releases the image instead of making an empty one.
  first->setText("");
  EXPECT_EQ(first->getTextImage(), nullptr);
  EXPECT_EQ(manager->textBytes, 0);
}

TEST_F(TextNodeTest, SizesForLanguagesAndCopies) {
  auto node = readNode("<FontSize>24</FontSize><FontSizeUS>20</FontSizeUS><FontSizeEN>18</FontSizeEN>"
                       "<OutlineSize>2</OutlineSize><TextColorValue>00FF00</TextColorValue>");
  const struct {
    int32_t language;
    // Language 0 keeps FontSize, 1 takes FontSizeUS and 2 takes FontSizeEN. Language 3 has no key
    // of its own and gets 20, the FontSizeUS value.
    uint8_t size;
  } rows[] = {{0, 24}, {1, 20}, {2, 18}, {3, 20}};
  for (const auto& row : rows) {
    manager->setLanguage(row.language);
    // Each row works on a new copy, so a size chosen for one language can't leak into the next.
    // The language is set before the copy's setup, and colour and effects must have come along
    // from the original.
    auto copy = std::unique_ptr<GuiNode>(node->clone(nullptr));
    ASSERT_NE(copy->asTextNode(), nullptr);
    copy->setup();
    EXPECT_EQ(copy->asTextNode()->getFontSize(), row.size) << row.language;
    EXPECT_EQ(copy->asTextNode()->color(), (Color{0, 255, 0}));
    ASSERT_NE(copy->asTextNode()->effects(), nullptr);
    EXPECT_EQ(copy->asTextNode()->effects()->outlineSize, 2);
  }
}

// A text is measured, and its image made, as wide as its glyphs are drawn, whatever its alignment:
// no glyph takes a cell of the size + 2 pixels (which would set Latin words far apart when placed by
// their widths, and shift centred text off its centre).
TEST_F(TextNodeTest, TextsAreAsWideAsTheAdvancesTheirGlyphsAreDrawnWith) {
  const struct {
    const char* text;
    const char* alignment;
  } rows[] = {
      {"I can see", "LeftTop"}, {"can ", "LeftTop"}, {"Mio", "CenterMiddle"}, {"この漢字、", "LeftTop"},
      {"Ren", "RightBottom"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto node = readNode(std::string("<FontSize>20</FontSize><Alignment>") + row.alignment + "</Alignment>");
    node->setSize(300, 40);
    const float e = node->renderScale();
    // The advance is taken at the pixel size the glyphs are drawn with and then brought back to
    // design units: at a scale of 2 the face is asked for 40 pixels and the sum is halved.
    // Measuring at 20 directly could round differently.
    const float drawn = float(testing::drawnAdvance(face, row.text, int32_t(20 * e))) / e;
    float w = 0, h = 0;
    // Measured before the node has any text, so measureText works from its argument and the node's
    // font settings alone.
    node->measureText(row.text, w, h);
    EXPECT_FLOAT_EQ(w, drawn);
    node->setText(row.text);
    node->getTextExtent(w, h);
    EXPECT_FLOAT_EQ(w, drawn) << "the image is as wide as the glyphs";
  }
}

TEST_F(TextNodeTest, ExtentsAreInDesignUnitsWithTheEffectMargin) {
  auto plain = makeNode(300, 40, 20);
  plain->setText("Extent");
  auto outlined = readNode("<FontSize>20</FontSize><OutlineSize>2</OutlineSize>");
  outlined->setText("Extent");
  int32_t pw = 0, ph = 0;
  plain->getTextImage()->getSize(&pw, &ph, false);
  float w = 0, h = 0;
  plain->getTextExtent(w, h);
  EXPECT_FLOAT_EQ(w, float(pw) / 2.0f);
  EXPECT_FLOAT_EQ(h, float(ph) / 2.0f);
  int32_t ow = 0, oh = 0;
  // Asks for the size with the effect margin, unlike the plain node above. The extent of an
  // outlined text must include that margin, or the outline would lie outside the reported width.
  outlined->getTextImage()->getSize(&ow, &oh, true);
  outlined->getTextExtent(w, h);
  EXPECT_FLOAT_EQ(w, float(ow) / 2.0f);
  float mw = 0, mh = 0;
  plain->measureText("<font color=\"#FF0000\">Extent</font>", mw, mh);
  plain->getTextExtent(w, h);
  EXPECT_FLOAT_EQ(mw, w) << "tags are not measured";
  // No text was set, so there is no image; the extent must then be written as 0, not left at the
  // values of the calls before.
  auto empty = makeNode(300, 40);
  empty->getTextExtent(w, h);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
}

}  // namespace
}  // namespace mk::gui
