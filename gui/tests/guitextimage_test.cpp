/*
 * Checks the pixel buffers and textures of a text image without any font: the glyph bitmaps are
 * one-pixel arrays whose results can be worked out by hand. Most tests follow the image's own
 * order, in which prepareLayers sizes the buffers, drawGlyph and drawEffectGlyph write coverage
 * into them, and buildTextures turns them into textures. Pixels therefore have to be read before
 * buildTextures, which releases the outline buffer. The blur pass is tested alone on a layer made
 * here.
 */
#include "gui/text/guitextimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmdwapi.h"

namespace mk::gui {
namespace {

using nutmeg::testing::countLines;

constexpr char kMainRowError[] = "フォント生成用バッファ計算が不正です。";
// This message ends with the whole text of kMainRowError, so a substring search for the main one
// would match it too. The row test therefore counts main errors before it draws any effect glyph.
constexpr char kEffectRowError[] = "影/アウトラインフォント生成用バッファ計算が不正です。";

class GuiTextImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    ASSERT_NE(nutmeg::testing::sharedInstance(), nullptr);
    nutmeg::NmDwApi::initialize(nutmeg::testing::sharedInstance());
  }
  void TearDown() override { nutmeg::NmDwApi::finalize(); }

  // The image's main-layer pixel at (x, y) of the text area.
  static uint16_t greyAt(const GuiTextImage& image, int32_t x, int32_t y) {
    // The main layer has a margin of 4 pixels on each side, so a row is width + 8 long. With width
    // 4, (1, 1) is index 5 * 12 + 5 = 65.
    return image.mainGreyPixels[(y + 4) * (image.width + 8) + x + 4];
  }
};

TEST_F(GuiTextImageTest, EffectPadsGrowWithTheSizeAndItsParity) {
  const struct {
    int32_t size, outline, shadow, blur;
  } rows[] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {1, 12, 4, 4}, {2, 12, 8, 8}, {3, 16, 8, 8}, {4, 16, 12, 12}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    GuiTextImage image;
    image.prepareLayers(10, 7, row.size, row.size, row.size, false, false);
    EXPECT_EQ(image.outlinePad, row.outline);
    EXPECT_EQ(image.shadowPad, row.shadow);
    EXPECT_EQ(image.blurPad, row.blur);
    EXPECT_EQ(image.height, 8);  // rounded up to even
    // Has to be checked before buildTextures, after which the pointer is null in every row.
    EXPECT_EQ(image.outlinePixels != nullptr, row.outline > 0);
    image.buildTextures(row.outline > 0, row.shadow > 0, row.blur > 0);
    EXPECT_EQ(image.outlinePixels, nullptr);
    ASSERT_NE(image.mainTexture.get(), nullptr);
    EXPECT_EQ(image.mainTexture->width(), 18);
    EXPECT_EQ(image.mainTexture->height(), 16);
    if (row.outline > 0) {
      ASSERT_NE(image.outlineTexture.get(), nullptr);
      EXPECT_EQ(image.outlineTexture->width(), 10 + row.outline);
      EXPECT_EQ(image.outlineTexture->height(), 8 + row.outline);
    }
  }
}

TEST_F(GuiTextImageTest, GlyphsCombineByOrInEveryMode) {
  // The two coverages share no bits, so their OR is 0xC0, while keeping the larger or the later
  // one would give 0x80 or 0x40.
  const uint8_t first = 0x80, second = 0x40;
  const struct {
    const char* name;
    bool colored, white;
    uint32_t expected;  // the combined pixel
  } rows[] = {
      {"grey, brightened", false, false,
       0xC000u | uint32_t(GuiTextImage::brightenedGrey(first) | GuiTextImage::brightenedGrey(second))},
      {"grey, white", false, true, 0xC0FFu},
      {"colour", true, false, 0xC0000000u | 0x0000FFu | 0x00FF00u},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GuiTextImage image(row.white);
    image.prepareLayers(4, 4, 1, 0, 0, row.colored, false);
    image.drawGlyph(1, 1, &first, 1, 1, 1, 0x0000FF);
    image.drawGlyph(1, 1, &second, 1, 1, 1, 0x00FF00);
    const uint32_t pixel = row.colored ? image.mainColorPixels[5 * 12 + 5] : greyAt(image, 1, 1);
    EXPECT_EQ(pixel, row.expected);
    // An effect layer keeps grey and alpha equal (white: grey 255).
    image.drawEffectGlyph(GuiTextImage::kOutline, 0, 0, image.outlinePad, &first, 1, 1, 1);
    image.drawEffectGlyph(GuiTextImage::kOutline, 0, 0, image.outlinePad, &second, 1, 1, 1);
    // Outline size 1 gives a pad of 12, 6 on each side, so the layer's rows are 4 + 12 = 16 long
    // and glyph position (0, 0) is at column 6 of row 6.
    EXPECT_EQ(image.outlinePixels[6 * (4 + 12) + 6], row.white ? 0xC0FFu : 0xC0C0u);
  }
}

TEST_F(GuiTextImageTest, TheGreyCurveBrightensPartlyCoveredPixels) {
  const struct {
    uint8_t coverage, grey;
  } rows[] = {{0, 0}, {1, 1}, {2, 3}, {128, 180}, {255, 255}};
  for (const auto& row : rows) {
    EXPECT_EQ(GuiTextImage::brightenedGrey(row.coverage), row.grey) << int(row.coverage);
    GuiTextImage image;
    image.prepareLayers(2, 2, 0, 0, 0, false, false);
    image.drawGlyph(0, 0, &row.coverage, 1, 1, 1, 0);
    // Alpha is the plain coverage in the high byte and only the grey in the low byte is
    // brightened: coverage 128 gives 0x80B4.
    EXPECT_EQ(greyAt(image, 0, 0), uint16_t(row.coverage << 8 | row.grey));
  }
}

TEST_F(GuiTextImageTest, OneBlurPassSpreadsAlphaOverElevenPixelsEachWay) {
  constexpr int32_t kSide = 31;
  const struct {
    const char* name;
    int32_t coveredSide;  // a centred square of full coverage
    // The window at (20, 20) spans 15 to 25 and the square ends at 20, so 6 of 11 pixels count on
    // each axis: 255 * 6 / 11 = 139, then 139 * 6 / 11 = 75. A single pixel gives 255 / 11 = 23,
    // then 23 / 11 = 2.
    int32_t centre, nearEdge, outside;  // alpha at (15, 15), (20, 20), (26, 15)
  } rows[] = {
      {"11 x 11 covered", 11, 255, 255 * 6 / 11 * 6 / 11, 0},
      {"one pixel", 1, 2, 2, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint16_t> layer(kSide * kSide, 0);
    const int32_t from = kSide / 2 - row.coveredSide / 2;
    for (int32_t y = from; y < from + row.coveredSide; ++y)
      for (int32_t x = from; x < from + row.coveredSide; ++x) layer[size_t(y * kSide + x)] = 0xFFFF;
    uint16_t* blurred = GuiTextImage::blurPass(layer.data(), kSide, kSide);
    ASSERT_NE(blurred, nullptr);
    auto alpha = [&](int32_t x, int32_t y) { return blurred[y * kSide + x] >> 8; };
    EXPECT_EQ(alpha(15, 15), row.centre);
    EXPECT_EQ(alpha(20, 20), row.nearEdge);
    EXPECT_EQ(alpha(26, 15), row.outside);
    EXPECT_EQ(blurred[0] & 0xFF, 0xFF);  // grey 255 everywhere
    if (row.coveredSide == 1) {
      // Exactly the 121 pixels within 5 each way get 2; the rest stay 0.
      int twos = 0, others = 0;
      // Pixels with alpha 0 add 0 to `others`, so it counts only non-zero values other than 2.
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) (alpha(x, y) == 2 ? twos : others) += alpha(x, y) != 0;
      EXPECT_EQ(twos, 121);
      EXPECT_EQ(others, 0);
    }
    // The block returned by blurPass belongs to the caller.
    GuiTextImage::freeBlock(blurred);
  }
}

TEST_F(GuiTextImageTest, RowsOutsideTheLayerAreDroppedAndLoggedOnRequest) {
  const uint8_t bitmap[2] = {0xFF, 0xFF};  // two rows of one pixel
  for (const bool log : {true, false}) {
    SCOPED_TRACE(log);
    // Drops the lines of the previous round, so that the round without logging can expect zero.
    nutmeg::testing::capturedLines().clear();
    GuiTextImage image;
    image.prepareLayers(8, 8, 0, 1, 0, false, log);
    // Top at y = -5: the first row starts before the layer, the second lands on its first row.
    image.drawGlyph(0, -5, bitmap, 1, 2, 1, 0);
    // Index 4 is row 0, column 4: x = 0 behind the left margin, in the top margin row.
    EXPECT_EQ(image.mainGreyPixels[4], 0xFFFF);
    EXPECT_EQ(countLines(300, kMainRowError), log ? 1 : 0);
    // Far below the effect layer: both rows dropped.
    image.drawEffectGlyph(GuiTextImage::kShadow, 0, 100, image.shadowPad, bitmap, 1, 2, 1);
    EXPECT_EQ(countLines(300, kEffectRowError), log ? 2 : 0);
  }
}

TEST_F(GuiTextImageTest, MemoryUsageCountsEachTextureByItsFormat) {
  const struct {
    const char* name;
    int32_t width, outline, shadow, blur;
    bool colored;
    int64_t bytes;
  } rows[] = {
      {"width 0", 0, 2, 2, 2, false, 0},
      {"grey", 10, 0, 0, 0, false, 18 * 18 * 2},
      {"colour", 10, 0, 0, 0, true, 18 * 18 * 4},
      {"grey with every effect", 10, 3, 1, 2, false, (18 * 18 + 26 * 26 + 14 * 14 + 18 * 18) * 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GuiTextImage image;
    image.prepareLayers(row.width, 10, row.outline, row.shadow, row.blur, row.colored, false);
    image.buildTextures(row.outline > 0, row.shadow > 0, row.blur > 0);
    // With every effect the pads are 8, 16, 4 and 8, giving sides of 18, 26, 14 and 18: 1520
    // pixels of 2 bytes, 3040 in all.
    EXPECT_EQ(image.memoryUsage(), row.bytes);
    EXPECT_EQ(image.mainTexture.get() != nullptr, row.width > 0);
    int32_t w = -1, h = -1;
    image.getSize(&w, &h, true);
    EXPECT_EQ(w, row.width + 4);
    EXPECT_EQ(h, 14);
    EXPECT_FLOAT_EQ(image.getTextHeight(), row.width > 0 ? 10.0f : 0.0f);
    image.textHeight = 12.5f;
    image.useTextHeight = 1;
    // Holds for the row of width 0 too: once useTextHeight is set, the stored height replaces the
    // one derived from the layer.
    EXPECT_FLOAT_EQ(image.getTextHeight(), 12.5f);
  }
}

}  // namespace
}  // namespace mk::gui
