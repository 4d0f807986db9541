// The staff roll: how a credits line's markup is read (indent, columns, fonts and alignment, the
// centred range), where its text and image sprites stand on the real fonts, the band of one screen
// height above and below the screen in which lines have sprites, the time span, and keys that restart,
// repeat or name no file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scene/timeline/tests/adv_staff_roll_fixture.h"
#include "game/scene/draw/adv_sprite.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guitextimage.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::StaffRollFixture;

TEST(AdvStaffRollText, SplitTextCutsAtTheFirstTwoSeparators) {
  struct Row {
    const char* text;
    char separator;
    bool numeric;
    std::vector<std::string> parts;
  };
  const std::vector<Row> rows{
      {"Name:2:Tail", ':', true, {"Name", "2", "Tail"}},
      {"Role:1,-1.5:Person", ':', true, {"Role", "1,-1.5", "Person"}},
      {":2:", ':', true, {"", "2", ""}},
      {"Role:x:Person", ':', true, {"Role:x:Person"}},
      {"Role:x:Person", ':', false, {"Role", "x", "Person"}},
      {"a:b", ':', true, {"a:b"}},
      {"plain", ':', true, {"plain"}},
      {"a|b|c|d", '|', false, {"a", "b", "c|d"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(AdvStaffRoll::splitText(row.text, row.separator, row.numeric), row.parts);
  }
}

std::string describe(const AdvStaffRollLine& line) {
  std::string text = "indent " + std::to_string(line.indent) + ", centre " + std::to_string(line.centreBegin) + "-" +
                     std::to_string(line.centreEnd) + ":";
  for (const AdvStaffRollEntry& e : line.entries) {
    text += " [" + e.text + "/" + std::to_string(e.font) + "/" + std::to_string(e.align) + "]";
  }
  return text;
}

TEST(AdvStaffRollText, LinesAreReadIntoEntriesAndACentredRange) {
  struct Row {
    const char* text;
    const char* line;
  };
  // Two fonts; the line's own is font 0.
  const std::vector<Row> rows{
      {"Name", "indent 0.000000, centre 0-1: [Name/0/0.000000]"},
      {"Name:2:", "indent 2.000000, centre 0-1: [Name/0/0.000000]"},
      {"a:b:1.5:", "indent 1.500000, centre 0-1: [a:b/0/0.000000]"},
      {"Name:x:", "indent 0.000000, centre 0-1: [Name:x:/0/0.000000]"},
      {"Role:1,-1:Person", "indent 0.000000, centre 0-2: [Role/0/0.000000] [Person/1/-1.000000]"},
      {":1,1:Person", "indent 0.000000, centre 0-1: [Person/1/1.000000]"},
      {"Role:5:Person", "indent 0.000000, centre 0-2: [Role/0/0.000000] [Person/0/0.000000]"},
      {"a|b:1:c|d", "indent 0.000000, centre 1-3: [a/0/0.000000] [b/0/0.000000] [c/1/0.000000] [d/0/0.000000]"},
      {"Role:0:(Person)", "indent 0.000000, centre 0-1: [Role/0/0.000000] [(Person)/0/0.000000]"},
      {"Role:0:（Person）", "indent 0.000000, centre 0-1: [Role/0/0.000000] [（Person）/0/0.000000]"},
      {"Role:0:(a)b)", "indent 0.000000, centre 0-2: [Role/0/0.000000] [(a)b)/0/0.000000]"},
      {"(Alone)", "indent 0.000000, centre 0-1: [(Alone)/0/0.000000]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(describe(AdvStaffRoll::parseLine(row.text, 0, 2)), row.line);
  }
}

// Two fonts (the second small, coloured and premultiplied), one image, and lines 40 pixels apart from
// 100 down: an indented name, three columns, a role with its person in parentheses, the image, and an
// image index past the list.
constexpr const char* kCredits = R"(<staffroll>
  <fonts>
    <font name="Common" size="24" color="255,255,255,255"/>
    <font name="Common" size="12" color="255,128,0,255" use_pma="true"/>
  </fonts>
  <images><image name="logo"/></images>
  <items>
    <item mode="0" pos="100" data="Name:2:"/>
    <item mode="0" pos="40" data="Left|Middle|Right"/>
    <item mode="0" pos="40" data="Role:1:（Person）"/>
    <item mode="9" pos="40" data="0"/>
    <item mode="9" pos="40" data="3"/>
  </items>
</staffroll>)";

class AdvStaffRollTest : public ::testing::Test, public StaffRollFixture {};

TEST_F(AdvStaffRollTest, LinesStandWhereTheirMarkupPutsThem) {
  AdvLogCapture log;
  AdvStaffRoll& roll = makeRoll();
  roll.start(key(R"(id="end")", 10000, kCredits));
  // The image index past the list is skipped with its line; the roll ends 260 below its last line.
  ASSERT_EQ(roll.lines().size(), 4u);
  EXPECT_EQ(log.count(300, "staff roll: no image 3 in the images list"), 1);
  EXPECT_FLOAT_EQ(roll.scrollStart(), -720.0f);
  EXPECT_FLOAT_EQ(roll.scrollEnd(), 260.0f);
  roll.update(0.0f);
  const auto& lines = roll.lines();
  for (const auto& line : lines) ASSERT_FALSE(line.sprites.empty()) << line.text << line.image;

  // t = y + 720 at the top of the roll; a sprite's y is 360 - t - its offset.
  const auto y = [](const AdvStaffRoll::Line& line, const AdvStaffRoll::Sprite& s) {
    return 360.0f - (line.y + 720.0f) - s.yOffset;
  };
  // "Name:2:" stands two font sizes (24) to the right of the centre.
  const auto& name = lines[0].sprites;
  ASSERT_EQ(name.size(), 1u);
  EXPECT_FLOAT_EQ(name[0].x, 48.0f);
  EXPECT_FLOAT_EQ(name[0].yOffset, name[0].height * 0.5f);
  EXPECT_FLOAT_EQ(name[0].sprite->basePosition().y, y(lines[0], name[0]));
  EXPECT_GT(name[0].width, 0.0f);

  // Three columns: the middle one is centred, the others stand beside it.
  const auto& columns = lines[1].sprites;
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_NEAR(columns[1].x, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(columns[0].x, -columns[1].width * 0.5f - columns[0].width * 0.5f);
  EXPECT_FLOAT_EQ(columns[2].x, columns[1].width * 0.5f + columns[2].width * 0.5f);

  // The person in full-width parentheses hangs to the right of the centred role, in the second font:
  // smaller, its colour and the premultiplied blend; the two are centred on the line's cap height.
  const auto& role = lines[2].sprites;
  ASSERT_EQ(role.size(), 2u);
  EXPECT_FLOAT_EQ(role[0].x, 0.0f);
  EXPECT_FLOAT_EQ(role[1].x, role[0].width * 0.5f + role[1].width * 0.5f);
  EXPECT_LT(role[1].height, role[0].height);
  const float* color = role[1].sprite->sprite()->uniforms().mulColor;
  EXPECT_FLOAT_EQ(color[0], 1.0f);
  EXPECT_NEAR(color[1], 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(color[2], 0.0f);
  EXPECT_EQ(role[1].sprite->sprite()->passState().blendMode, kAdvBlendPremultiplied);
  EXPECT_EQ(role[0].sprite->sprite()->passState().blendMode, kAdvBlendNormal);
  EXPECT_EQ(role[1].sprite->name(), "（Person）");
  EXPECT_EQ(role[1].sprite->sprite()->debugName(), "Role:1:（Person）");
  EXPECT_FLOAT_EQ(role[0].yOffset, role[0].height * 0.5f) << "the taller entry sets the cap line";
  EXPECT_GT(role[1].yOffset, role[1].height * 0.5f) << "the smaller one is lowered to centre on it";

  // The image line: centred, its offset half its height, scaled by the screen (1 here).
  const auto& image = lines[3].sprites;
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(image[0].x, 0.0f);
  EXPECT_EQ(image[0].height, 8.0f) << "a still that has not loaded measures 8";
  EXPECT_EQ(image[0].yOffset, 4.0f);
  EXPECT_EQ(image[0].sprite->baseScale(), 1.0f);
  EXPECT_EQ(image[0].sprite->imageSource(), player->builtinImages["__error__"].get()) << "logo.png is not loaded";
}

// A Latin line is measured as it is drawn, by its letters' own advances, not with the full-width
// advance the plain text texture gives every glyph: so "The End" is centred on the screen in English
// as a Japanese line is. Its three columns ("Mio|   |Ren") stand about the centre the same way.
TEST_F(AdvStaffRollTest, ALatinLineIsMeasuredAsItIsDrawn) {
  AdvStaffRoll& roll = makeRoll();
  roll.start(key(R"(id="end")", 10000, R"(<staffroll><fonts><font name="Common" size="40"/></fonts><items>
    <item mode="0" pos="100" data="The End"/><item mode="0" pos="80" data="Mio|   |Ren"/></items></staffroll>)"));
  roll.update(0.0f);
  ASSERT_EQ(roll.lines().size(), 2u);
  const auto& end = roll.lines()[0].sprites;
  ASSERT_EQ(end.size(), 1u);
  const auto plain = manager->createTextTexture(nutmeg::NmQID("Common"), "The End", 40, 0);
  const auto drawn = manager->getFontHolder()->createTextImage(
      nutmeg::NmQID("Common"), nutmeg::NmQID(), "The End", 40, 0, 0, 0, 1280, 0, 0, 0, 0, 0,
      mk::gui::GuiFontManager::kProportional | mk::gui::GuiFontManager::kMeasureOnly);
  ASSERT_TRUE(plain.get() && drawn.get());
  int32_t plainWidth = 0, drawnWidth = 0, ignored = 0;
  plain->getSize(&plainWidth, &ignored, false);
  drawn->getSize(&drawnWidth, &ignored, false);
  ASSERT_LT(drawnWidth, plainWidth * 3 / 4) << "the plain texture's full-width advances";
  EXPECT_FLOAT_EQ(end[0].width, float(drawnWidth));
  EXPECT_FLOAT_EQ(end[0].x, 0.0f);
  const auto& names = roll.lines()[1].sprites;
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NEAR(names[1].x, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(names[0].x + names[0].width * 0.5f, names[1].x - names[1].width * 0.5f);
  EXPECT_FLOAT_EQ(names[2].x - names[2].width * 0.5f, names[1].x + names[1].width * 0.5f);
  EXPECT_GT(names[1].width, 0.0f) << "the spaces between the names keep them apart";
  EXPECT_NEAR(names[0].width, names[2].width, 4.0f);
}

TEST_F(AdvStaffRollTest, LinesHaveSpritesWithinOneScreenAboveAndBelowIt) {
  // One line at 100; at the top of the roll t = 100 - (offset_top - 720).
  const std::string file = R"(<r><fonts><font name="Common"/></fonts><items><item pos="100" data="Line"/></items></r>)";
  struct Row {
    int32_t offsetTop;
    float t;
    bool shown;
  };
  const Row rows[] = {{1540, -720, false}, {1539, -719, true}, {-619, 1439, true}, {-620, 1440, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    AdvStaffRoll& roll = makeRoll();
    roll.start(key("id=\"end\" offset_top=\"" + std::to_string(row.offsetTop) + "\"", 10000, file));
    roll.update(0.0f);
    ASSERT_EQ(roll.lines().size(), 1u);
    EXPECT_EQ(roll.lines()[0].sprites.size(), row.shown ? 1u : 0u);
  }
  // A line that scrolls out of the band lets its sprites go.
  AdvStaffRoll& roll = makeRoll();
  roll.start(key(R"(id="end" offset_top="1539" offset_bottom="2000")", 1000, file));
  roll.update(0.0f);
  ASSERT_EQ(roll.lines()[0].sprites.size(), 1u);
  AdvItemSprite* sprite = roll.lines()[0].sprites[0].sprite;
  EXPECT_EQ(sprite->referenceCount(), 1);
  roll.update(1.0f);
  EXPECT_TRUE(roll.lines()[0].sprites.empty());
}

TEST_F(AdvStaffRollTest, TheTimeSpanAndTheKeys) {
  const std::string file = R"(<r><fonts><font name="Common"/></fonts><items><item pos="100" data="Line"/></items></r>)";
  AdvStaffRoll& roll = makeRoll();
  EXPECT_TRUE(roll.isDone()) << "no key";

  StaffrollCommand* first = key(R"(id="end")", 1000, file);
  roll.start(first);
  EXPECT_FALSE(roll.isDone());
  roll.update(0.5f);
  roll.update(0.5f);
  EXPECT_FALSE(roll.isDone()) << "done only past the span";
  const AdvItemSprite* shown = roll.lines()[0].sprites.at(0).sprite;
  // The key already shown: nothing is rebuilt and the clock goes on.
  roll.start(first);
  EXPECT_FLOAT_EQ(roll.elapsed(), 1.0f);
  EXPECT_EQ(roll.lines()[0].sprites.at(0).sprite, shown);
  roll.update(0.25f);
  EXPECT_TRUE(roll.isDone());

  // A second key starts at the top of its roll.
  roll.start(key(R"(id="end")", 1000));
  EXPECT_FLOAT_EQ(roll.elapsed(), 0.0f);
  EXPECT_FALSE(roll.isDone());
  roll.update(0.0f);
  EXPECT_FLOAT_EQ(roll.lines()[0].sprites.at(0).sprite->basePosition().y,
                  360.0f - 820.0f - roll.lines()[0].sprites[0].yOffset);

  // A span of 0 is done at once and never scrolls.
  StaffrollCommand* still = key(R"(id="end")", 0);
  roll.start(still);
  EXPECT_TRUE(roll.isDone());
  roll.update(1.0f);
  EXPECT_FLOAT_EQ(roll.elapsed(), 0.0f);
  EXPECT_TRUE(roll.lines()[0].sprites.empty());

  // A key whose file is not loaded clears the roll.
  roll.start(key(R"(id="missing")", 1000));
  EXPECT_EQ(roll.key(), nullptr);
  EXPECT_TRUE(roll.lines().empty());
  EXPECT_TRUE(roll.isDone());
}

TEST_F(AdvStaffRollTest, TheCameraAndFrameColourReachEverySprite) {
  AdvStaffRoll& roll = makeRoll();
  roll.start(key(R"(id="end")", 10000, kCredits));
  auto* buffer = reinterpret_cast<zvkBufferData*>(&roll);
  roll.setFrameColorBuffer(buffer);
  roll.updateCamera();
  roll.update(0.0f);
  int sprites = 0;
  roll.forEachSprite([&](AdvItemSprite* sprite) {
    ++sprites;
    EXPECT_EQ(sprite->camera(), &roll.camera());
    EXPECT_EQ(sprite->sprite()->passState().extraUniformBuffer, buffer);
  });
  EXPECT_EQ(sprites, 7);
  EXPECT_FLOAT_EQ(roll.camera().viewWidth(), 1280.0f);
  EXPECT_FLOAT_EQ(roll.camera().viewHeight(), 720.0f);
}

}  // namespace
}  // namespace brisk::game
