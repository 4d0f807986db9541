#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_MODULE_H

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using Line = GuiFontManager::LineRecord;

constexpr uint32_t kProportional = GuiFontManager::kProportional;
constexpr uint32_t kMeasureOnly = GuiFontManager::kMeasureOnly;
constexpr uint32_t kRulesOff = GuiFontManager::kRulesOff;
constexpr uint32_t kColored = GuiFontManager::kColored;

const std::string& faceBytes(const std::string& path) {
  static std::map<std::string, std::string> faces;
  std::string& bytes = faces[path];
  if (bytes.empty()) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

// Faces: "PGothic" IPA P Gothic, "Gothic" IPA Gothic, "Latin" DejaVu Sans (no Japanese); the rule
// lists hold "。" (may not begin a line) and "「" (may not end one). Textures are made on the shared
// windowless instance.
class GuiTextLayoutTest : public ::testing::Test {
protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    ASSERT_NE(nutmeg::testing::sharedInstance(), nullptr);
    nutmeg::NmDwApi::initialize(nutmeg::testing::sharedInstance());
    ASSERT_EQ(FT_Init_FreeType(&fonts.library), 0);
    const struct {
      const char* label;
      const char* path;
    } faces[] = {{"PGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"},
                 {"Gothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"},
                 {"Latin", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}};
    for (const auto& face : faces) {
      const std::string& bytes = faceBytes(face.path);
      ASSERT_GT(bytes.size(), 1000u) << face.path << " is missing (scripts/install-deps)";
      fonts.addFontFromMemory(NmQID(face.label), reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    }
    fonts.lineHeadChars = {0x3002};
    fonts.lineEndChars = {0x300C};
  }
  void TearDown() override {
    fonts.clearFonts();
    FT_Done_FreeType(fonts.library);
    nutmeg::NmDwApi::finalize();
  }

  // Lays the text out at 20 pixels (line height 22 without line spacing) within `maxWidth`.
  nutmeg::NmRefCounted<GuiTextImage> layout(const char* text, int32_t maxWidth, uint32_t flags, int32_t alignment = 0,
                                            uint8_t wrap = 1, uint8_t fixedPitch = 0, uint8_t spacing = 0,
                                            const char* font = "PGothic", const char* second = nullptr) {
    return fonts.createTextImage(NmQID(font), second ? NmQID(second) : NmQID(), text, 20, 0, 0, 0, maxWidth, alignment,
                                 fixedPitch, wrap, 0, spacing, flags);
  }

  GuiFontManager fonts;
};

// Every glyph is at least size + 2 = 22 wide unless the text is proportional (flag 26); a line is at
// least 22 high.
TEST_F(GuiTextLayoutTest, LinesFollowWidthNewlinesRulesAndAlignment) {
  const struct Row {
    const char* name;
    const char* text;
    int32_t maxWidth;
    uint32_t flags;
    int32_t alignment;
    uint8_t spacing;
    std::vector<Line> lines;
    int32_t width, height;
  } rows[] = {
      // "。" may hang over the end once; the second one wraps.
      {"hanging stop", "あいう。。", 66, 0, 0, 0, {{4, 0, 0, 88, 22}, {1, 0, 22, 22, 22}}, 88, 44},
      // "「" fits but leaves no room for one more of its width: it moves down.
      {"opening bracket moves", "あい「う", 66, 0, 0, 0, {{2, 0, 0, 44, 22}, {2, 0, 22, 44, 22}}, 44, 44},
      {"bracket with room stays", "あい「う", 88, 0, 0, 0, {{4, 0, 0, 88, 22}}, 88, 22},
      // Flag 31: wrapping by width alone.
      {"rules off, stop", "あいう。。", 66, kRulesOff, 0, 0, {{3, 0, 0, 66, 22}, {2, 0, 22, 44, 22}}, 66, 44},
      {"rules off, bracket", "あい「う", 66, kRulesOff, 0, 0, {{3, 0, 0, 66, 22}, {1, 0, 22, 22, 22}}, 66, 44},
      {"empty", "", 100, 0, 0, 0, {}, 0, 0},
      // The newline is the first unit of the line it begins.
      {"A B newline C", "AB\nC", 200, 0, 0, 0, {{2, 0, 0, 44, 22}, {2, 0, 22, 22, 22}}, 44, 44},
      // The empty first line keeps no record but moves the next one down.
      {"leading newline", "\nA", 200, 0, 0, 0, {{2, 0, 22, 22, 22}}, 22, 44},
      {"leading newline, line spacing 1.5", "\nA", 200, 0, 0, 1, {{2, 0, 30, 22, 22}}, 22, 52},
      {"alignment 3 stays left", "あいう\nあ", 200, 0, 3, 0, {{3, 0, 0, 66, 22}, {2, 0, 22, 22, 22}}, 66, 44},
      {"alignment 4 centres", "あいう\nあ", 200, 0, 4, 0, {{3, 0, 0, 66, 22}, {2, 22, 22, 22, 22}}, 66, 44},
      {"alignment 5 right-aligns", "あいう\nあ", 200, 0, 5, 0, {{3, 0, 0, 66, 22}, {2, 44, 22, 22, 22}}, 66, 44},
      {"alignment 1 centres", "あいう\nあい", 200, 0, 1, 0, {{3, 0, 0, 66, 22}, {3, 11, 22, 44, 22}}, 66, 44},
      // Measuring only: lines at least the line height, nothing rendered.
      {"measure only with spacing", "あ\nい", 200, kMeasureOnly, 0, 1, {{1, 0, 0, 22, 30}, {2, 0, 30, 22, 30}}, 22, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nutmeg::NmRefCounted<GuiTextImage> image = layout(row.text, row.maxWidth, row.flags, row.alignment, 1, 0, row.spacing);
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(fonts.lines, row.lines);
    EXPECT_EQ(image->width, row.width);
    EXPECT_EQ(image->height, row.height);
    const bool textured = row.width > 0 && !(row.flags & kMeasureOnly);
    EXPECT_EQ(image->mainTexture.get() != nullptr, textured);
    if (textured) {
      EXPECT_EQ(image->mainTexture->width(), row.width + 8);
      EXPECT_EQ(image->mainTexture->height(), row.height + 8);
    }
  }
}

// Proportional advances (flag 26) of IPA P Gothic at 20 pixels, with fixed pitch, bold, italic, and
// glyphs the Latin face lacks taken from the second face.
TEST_F(GuiTextLayoutTest, AdvancesComeFromTheFacesUnderPitchBoldAndItalic) {
  const struct Row {
    const char* name;
    const char* text;
    uint32_t flags;
    uint8_t fixedPitch;
    const char* font;
    const char* second;
    int32_t width;
  } rows[] = {
      {"proportional", "iiW", kProportional, 0, "PGothic", nullptr, 31},
      {"minimum advance", "iiW", 0, 0, "PGothic", nullptr, 66},
      {"fixed pitch", "iiW", kProportional, 1, "PGothic", nullptr, 66},
      {"bold", "iiW", kProportional | GuiFontManager::kBold, 0, "PGothic", nullptr, 32},
      {"italic, last glyph widened to its ink", "iil", kProportional | GuiFontManager::kItalic, 0, "PGothic", nullptr, 20},
      {"upright", "iil", kProportional, 0, "PGothic", nullptr, 18},
      {"A of the Latin face", "A", kProportional, 0, "Latin", nullptr, 14},
      {"あ of the Japanese face", "あ", kProportional, 0, "PGothic", nullptr, 18},
      // The Latin face's missing-glyph shape stands for あ; with the second face, A + あ = 14 + 18.
      {"Latin face alone", "Aあ", kProportional, 0, "Latin", nullptr, 26},
      {"Japanese from the second face", "Aあ", kProportional, 0, "Latin", "PGothic", 32},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nutmeg::NmRefCounted<GuiTextImage> image = layout(row.text, 1000, row.flags, 0, 1, row.fixedPitch, 0, row.font, row.second);
    ASSERT_NE(image.get(), nullptr);
    ASSERT_EQ(fonts.lines.size(), 1u);
    EXPECT_EQ(fonts.lines[0].width, row.width);
    EXPECT_EQ(image->width, row.width);
  }
}

}  // namespace
}  // namespace mk::gui

namespace mk::gui {
namespace {

// The colour of each 22-pixel glyph cell of a rendered line (the colours of its pixels of more than
// half coverage, as 0xRRGGBB; 0 when there are several).
std::vector<uint32_t> cellColors(const GuiTextImage& image, int32_t cells) {
  std::vector<uint32_t> colors(size_t(cells), 0xFFFFFFFFu);
  const std::vector<uint8_t> rgba = nutmeg::testing::readRgba(image.mainTexture->texture());
  const int32_t w = image.mainTexture->width(), h = image.mainTexture->height();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 4; x < 4 + 22 * cells && x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      if (p[3] <= 128) continue;
      const uint32_t color = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      uint32_t& cell = colors[size_t((x - 4) / 22)];
      cell = cell == 0xFFFFFFFFu || cell == color ? color : 0;
    }
  }
  return colors;
}

TEST_F(GuiTextLayoutTest, ColourMarkersColourTheGlyphsAndTheEndRestoresTheFirstOne) {
  const struct Row {
    const char* name;
    const char* text;
    int32_t count;  // units of the one line
    std::vector<uint32_t> colors;
  } rows[] = {
      {"marker first, end returns to it", "\x02" "ff0000A\x02" "00ff00B\x03" "C", 3, {0xFF0000, 0x00FF00, 0xFF0000}},
      {"no marker", "A\x03" "B", 2, {0xFFFFFF, 0xFFFFFF}},
      {"later marker is the one restored", "A\x02" "0000ffB\x03" "C", 3, {0xFFFFFF, 0x0000FF, 0x0000FF}},
      {"non-hexadecimal characters count as F", "\x02" "zZ0000A", 1, {0xFF0000}},
      // Fewer than six characters after 0x02: plain characters, nothing read past the end.
      {"short marker is text", "A\x02" "ff00", 6, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Fixed pitch: every glyph is drawn in a cell of 22 pixels.
    nutmeg::NmRefCounted<GuiTextImage> image = layout(row.text, 1000, kColored, 0, 1, 1);
    ASSERT_NE(image.get(), nullptr);
    ASSERT_EQ(fonts.lines.size(), 1u);
    EXPECT_EQ(fonts.lines[0].count, row.count);
    EXPECT_EQ(image->width, 22 * row.count);
    ASSERT_NE(image->mainTexture.get(), nullptr);
    EXPECT_EQ(image->mainFormat, 0);
    const std::vector<uint32_t> colors = cellColors(*image.get(), row.count);
    // The missing-glyph shapes of the short marker's 0x02 may draw nothing.
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i] != 0xFFFFFFFFu || row.colors[i] != 0xFFFFFF) {
        EXPECT_EQ(colors[i], row.colors[i]) << i;
      }
  }
}

TEST_F(GuiTextLayoutTest, EffectsTextHeightAndMissingFonts) {
  nutmeg::NmRefCounted<GuiTextImage> image =
      fonts.createTextImage(NmQID("PGothic"), NmQID(), "あい\nう", 20, 2, 1, 3, 1000, 0, 0, 1, 0, 0,
                            GuiFontManager::kReportTextHeight);
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->width, 44);
  EXPECT_EQ(image->height, 44);
  EXPECT_EQ(image->mainFormat, 5);
  ASSERT_NE(image->outlineTexture.get(), nullptr);
  ASSERT_NE(image->shadowTexture.get(), nullptr);
  ASSERT_NE(image->blurTexture.get(), nullptr);
  EXPECT_EQ(image->outlineTexture->width(), 44 + 12);
  EXPECT_EQ(image->shadowTexture->width(), 44 + 4);
  EXPECT_EQ(image->blurTexture->width(), 44 + 8);
  // The face's ascender less descender at 20 pixels, plus one line of 22 for the break.
  EXPECT_GT(image->getTextHeight(), 22.0f + 20.0f);
  EXPECT_LT(image->getTextHeight(), 22.0f + 30.0f);
  EXPECT_EQ(nutmeg::testing::countLines(300, "error code"), 0);

  EXPECT_EQ(fonts.createTextImage(NmQID("None"), NmQID(), "A", 20, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0).get(), nullptr);
  EXPECT_EQ(layout("A", 100, 0, 0, 1, 0, 0, "PGothic", "None")->width, 22);  // a missing second face: no fallback
  for (const int32_t size : {0, -20}) {
    EXPECT_EQ(fonts.createTextImage(NmQID("PGothic"), NmQID(), "A", size, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0).get(), nullptr);
  }
}

// FreeType's allocations of one library, counted.
struct CountingMemory {
  FT_MemoryRec_ record{};
  int64_t live = 0;
  CountingMemory() {
    record.user = this;
    record.alloc = [](FT_Memory memory, long size) -> void* {
      ++static_cast<CountingMemory*>(memory->user)->live;
      return std::malloc(size_t(size));
    };
    record.free = [](FT_Memory memory, void* block) {
      --static_cast<CountingMemory*>(memory->user)->live;
      std::free(block);
    };
    record.realloc = [](FT_Memory memory, long, long size, void* block) -> void* {
      if (!block) ++static_cast<CountingMemory*>(memory->user)->live;
      return std::realloc(block, size_t(size));
    };
  }
};

TEST(GuiFontManagerLifetime, DestroyingTheManagerReleasesItsFaces) {
  const std::string& bytes = faceBytes("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
  ASSERT_GT(bytes.size(), 1000u);
  CountingMemory memory;
  FT_Library library = nullptr;
  ASSERT_EQ(FT_New_Library(&memory.record, &library), 0);
  FT_Add_Default_Modules(library);
  const int64_t before = memory.live;
  auto* fonts = new GuiFontManager;
  fonts->library = library;
  fonts->addFontFromMemory(NmQID("One"), reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  fonts->addFontFromMemory(NmQID("Two"), reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  ASSERT_EQ(fonts->faces.size(), 2u);
  EXPECT_GT(memory.live, before);
  delete fonts;
  EXPECT_EQ(memory.live, before);
  FT_Done_Library(library);
  EXPECT_EQ(memory.live, 0);
}

}  // namespace
}  // namespace mk::gui
