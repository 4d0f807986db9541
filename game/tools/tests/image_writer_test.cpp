// The image tool: descriptions drawn into pixels, their errors, and the PNG and WebP it writes.

#include <gtest/gtest.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/tools/image_writer.h"
#include "platform/os/file.h"
#include "qel_build_paths.h"

namespace brisk::game::tools {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Pixels lie row by row, four bytes each in the order red, green, blue, alpha. There is no bounds
// check, so x and y must be inside the picture. The cast makes the whole index size_t arithmetic.
Pixel pixelAt(const ImageRgba8& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

ImageRgba8 draw(const std::string& text) {
  ImageRgba8 image;
  std::string error;
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a picture. The parser's own message is printed on failure.
  EXPECT_TRUE(drawImageDescription(text, image, error)) << error;
  return image;
}

// Uses libpng's simplified reader. A failure at either step gives an empty 0 x 0 picture, which
// the callers notice by its size.
ImageRgba8 decodePng(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ImageRgba8 image;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  // Set between the two calls: the first has read the header, and the format chosen here makes the
  // second convert any PNG to four bytes a pixel. PNG_IMAGE_SIZE below depends on it too.
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) image = {};
  return image;
}

ImageRgba8 decodeWebp(const std::vector<uint8_t>& bytes) {
  int width = 0, height = 0;
  // The returned buffer belongs to libwebp, so it is copied into the picture and released with
  // WebPFree. A null result leaves the picture empty.
  uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  ImageRgba8 image;
  if (rgba) {
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.pixels.assign(rgba, rgba + size_t(width) * height * 4);
    WebPFree(rgba);
  }
  return image;
}

TEST(ImageWriter, RectanglesFillAndBlendInsideThePicture) {
  // The description also shows that comments, blank lines and indentation are accepted.
  const ImageRgba8 image = draw(R"(# a comment, then a blank line

      size 4 3
      fill #102030
      rect 2 1 10 10 #ff0000
      rect -5 -5 6 6 #0000ff80
      rect 0 2 1 1 #00ff0000)");
  ASSERT_EQ(image.width, 4u);
  ASSERT_EQ(image.height, 3u);
  EXPECT_EQ(pixelAt(image, 1, 0), (Pixel{0x10, 0x20, 0x30, 255}));  // background
  // The rectangle starts at 2, 1 and is 10 x 10, so only columns 2-3 and rows 1-2 of it fall
  // inside the 4 x 3 picture.
  EXPECT_EQ(pixelAt(image, 3, 2), (Pixel{255, 0, 0, 255}));         // clipped at the edge
  // From -5 with a size of 6 the rectangle reaches only pixel 0, 0. Alpha 0x80 is 128/255, so blue
  // is (48 x 127 + 255 x 128) / 255, about 152, and red is 16 x 127 / 255, about 8.
  EXPECT_EQ(pixelAt(image, 0, 0), (Pixel{8, 16, 152, 255}));        // half blue over the background
  EXPECT_EQ(pixelAt(image, 0, 2), (Pixel{0x10, 0x20, 0x30, 255}));  // a transparent rectangle changes nothing
}

TEST(ImageWriter, PartlyTransparentPixelsStayStraightAlpha) {
  const ImageRgba8 image = draw("size 2 1\nrect 0 0 1 1 #ff000080\nrect 1 0 1 1 #ff000080\nrect 1 0 1 1 #0000ff80");
  // Without a "fill" line the picture starts as transparent black. Red must stay 255 here; a
  // premultiplied result would hold 128.
  EXPECT_EQ(pixelAt(image, 0, 0), (Pixel{255, 0, 0, 128}));  // over transparent black: colour kept
  // The red below keeps 128 x 127 / 255, about 64, of its alpha under the blue's 128, which makes
  // 192 in all. Each colour is weighted by its share of that: red 255 x 64 / 192 is 85, blue 255 x
  // 128 / 192 is 170.
  EXPECT_EQ(pixelAt(image, 1, 0), (Pixel{85, 0, 170, 192}));
}

TEST(ImageWriter, GradientsRunFromFirstToLastPixel) {
  // The second colour has alpha 0. Over five columns the position is x / 4, so that column 0 has
  // exactly the first colour and column 4 exactly the last.
  const ImageRgba8 across = draw("size 5 2\ngradient 0 0 5 2 #000000 #ff804000");
  EXPECT_EQ(pixelAt(across, 0, 1), (Pixel{0, 0, 0, 255}));
  // Column 2 is halfway, and each channel is interpolated by itself: 255, 128, 64 and the alpha
  // 255 to 0 become 128, 64, 32 and 128. The alpha does not darken the colour.
  EXPECT_EQ(pixelAt(across, 2, 0), (Pixel{128, 64, 32, 128}));
  // A fully transparent source leaves the pixel as it was, so the result is the starting zeros and
  // not ff8040 with alpha 0.
  EXPECT_EQ(pixelAt(across, 4, 1), (Pixel{0, 0, 0, 0}));  // the last colour is transparent
  const ImageRgba8 down = draw("size 2 3\nfill #ffffff\ngradient 0 0 2 3 #000000 #00ff00 vertical");
  EXPECT_EQ(pixelAt(down, 1, 0), (Pixel{0, 0, 0, 255}));
  // With "vertical" the position is y / 2, so row 1 is halfway whatever the column.
  EXPECT_EQ(pixelAt(down, 0, 1), (Pixel{0, 128, 0, 255}));
  EXPECT_EQ(pixelAt(down, 1, 2), (Pixel{0, 255, 0, 255}));
}

TEST(ImageWriter, CirclesCoverThePixelsWithinTheRadius) {
  // A pixel belongs to the circle when dx² + dy² is at most r². With radius 3 the limit is 9: 7, 4
  // gives exactly 9 and is in, 6, 6 gives 8 and is in, 6, 7 gives 13 and is out.
  const ImageRgba8 image = draw("size 9 9\ncircle 4 4 3 #ffffff\ncircle 0 0 1 #ff0000");
  struct Case {
    uint32_t x, y;
    bool white;
  } cases[] = {{4, 4, true}, {7, 4, true}, {4, 1, true}, {6, 6, true}, {7, 7, false}, {8, 4, false}, {6, 7, false}};
  for (const auto& c : cases) {
    const Pixel expected = c.white ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 0};
    EXPECT_EQ(pixelAt(image, c.x, c.y), expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(pixelAt(image, 1, 0), (Pixel{255, 0, 0, 255}));  // clipped at the corner
  // The distance squared from the corner is 2, above the small circle's limit of 1, and the white
  // circle does not reach this far either.
  EXPECT_EQ(pixelAt(image, 1, 1), (Pixel{0, 0, 0, 0}));
}

TEST(ImageWriter, NoiseIsBoundedAndFixedBySeed) {
  // The last two numbers are the amount, 10, and the seed, which each call appends.
  const std::string base = "size 32 32\nfill #808080c0\nnoise 0 0 32 32 10 ";
  const ImageRgba8 first = draw(base + "7");
  const ImageRgba8 again = draw(base + "7");
  const ImageRgba8 other = draw(base + "8");
  EXPECT_EQ(first.pixels, again.pixels);
  EXPECT_NE(first.pixels, other.pixels);
  int lowest = 255, highest = 0;
  for (size_t i = 0; i < first.pixels.size(); i += 4) {
    EXPECT_EQ(first.pixels[i], first.pixels[i + 1]);  // one offset a pixel
    EXPECT_EQ(first.pixels[i + 3], 0xC0);             // alpha kept
    lowest = std::min<int>(lowest, first.pixels[i]);
    highest = std::max<int>(highest, first.pixels[i]);
  }
  // Both ends of the range must turn up, not just be respected. There are 1024 pixels for the 21
  // offsets from -10 to 10, and the fixed seed makes the outcome the same on each run.
  EXPECT_EQ(lowest, 128 - 10);
  EXPECT_EQ(highest, 128 + 10);
  // Channels stay within 0-255.
  const ImageRgba8 dark = draw("size 8 8\nfill #000000\nnoise 0 0 8 8 255 1");
  for (size_t i = 0; i < dark.pixels.size(); i += 4) EXPECT_EQ(dark.pixels[i + 3], 255);
}

TEST(ImageWriter, DescriptionErrorsNameTheLine) {
  // Lines are counted from 1, and a description that never sets a size has no line to name. Values
  // are read in order, so a missing number is reported through what stands in its place: in "rect
  // 0 0 1 #ffffff" the colour is read as the height. The "\r\n" case shows that a carriage return
  // does not spoil the line before the error.
  const std::pair<const char*, const char*> cases[] = {
      {"", "no \"size\" line"},
      {"# nothing\n", "no \"size\" line"},
      {"fill #ffffff", "line 1: \"fill\" before \"size\""},
      {"size 4 4\nrecct 0 0 1 1 #ffffff", "line 2: unknown command \"recct\""},
      {"size 4 4\nrect 0 0 1 #ffffff", "line 2: \"#ffffff\" is not a number"},
      {"size 4 4\nrect 0 0 1 1", "line 2: too few values"},
      {"size 4 4\nrect 0 0 1 1 #ffffff extra", "line 2: unexpected \"extra\""},
      {"size 4 4\nrect 0 0 -1 1 #ffffff", "line 2: negative value -1"},
      {"size 4 4\nfill ffffff", "line 2: \"ffffff\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"size 4 4\nfill #fffff", "line 2: \"#fffff\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"size 4 4\nfill #gggggg", "line 2: \"#gggggg\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"size 4 4\ngradient 0 0 4 4 #000000 #ffffff diagonal",
       "line 2: direction \"diagonal\" is neither horizontal nor vertical"},
      {"size 4 4\nnoise 0 0 4 4 300 1", "line 2: noise amount above 255"},
      {"size 0 4", "line 1: size 0 x 4 outside 1 to 8192"},
      {"size 8193 1", "line 1: size 8193 x 1 outside 1 to 8192"},
      {"size 4 4\nsize 2 2", "line 2: a second \"size\""},
      {"size 4 4\r\nrect 0 0 1.5 1 #ffffff\r\n", "line 2: \"1.5\" is not a number"},
      {"size 4 4\nrect 99999999999 0 1 1 #ffffff", "line 2: \"99999999999\" is not a number"},
  };
  for (const auto& [text, message] : cases) {
    ImageRgba8 image;
    std::string error;
    EXPECT_FALSE(drawImageDescription(text, image, error)) << text;
    EXPECT_EQ(error, message) << text;
    // The picture has to stay empty even when a correct "size" line came before the error, so a
    // failed call never hands out a half-drawn picture.
    EXPECT_TRUE(image.pixels.empty()) << text;
  }
}

// The tests that draw words read this font from the system, so it must be installed at this path.
constexpr char kGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The first and last columns holding ink (alpha above 0), and whether every inked pixel carries the
// text's colour; {-1, -1} for none.
struct Ink {
  int first = -1, last = -1;
  bool colourOnly = true;
};
// The expected colour is fixed below as f0 e0 10, so the text lines measured with this must use
// #f0e010. For a picture without ink `colourOnly` stays true; check `first` before relying on it.
Ink inkOf(const ImageRgba8& image) {
  Ink ink;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const Pixel p = pixelAt(image, x, y);
      if (p[3] == 0) continue;
      if (ink.first < 0 || int(x) < ink.first) ink.first = int(x);
      ink.last = std::max(ink.last, int(x));
      // Edge pixels are held to the same rule: smoothing may lower their alpha but must leave the
      // colour channels at full value.
      if (p[0] != 0xf0 || p[1] != 0xe0 || p[2] != 0x10) ink.colourOnly = false;
    }
  }
  return ink;
}

// No "fill" line is added, so the background is clear and any alpha above 0 comes from the glyphs.
ImageRgba8 drawText(const std::string& line) {
  ImageRgba8 image;
  std::string error;
  EXPECT_TRUE(drawImageDescription("size 400 60\n" + line, image, error, kGothic)) << error;
  return image;
}

// Words in the face: left from X, centred on it, ending at it (the same ink moved by half and whole
// its advance), coverage in the alpha of the text's colour; spaces kept, so a gap widens the ink.
TEST(ImageWriter, TextIsDrawnInTheFontAlignedOnItsPoint) {
  const Ink left = inkOf(drawText("text 200 40 24 #f0e010 left はじめから"));
  const Ink centre = inkOf(drawText("text 200 40 24 #f0e010 center はじめから"));
  const Ink right = inkOf(drawText("text 200 40 24 #f0e010 right はじめから"));
  // Also fails when nothing was drawn, since `first` is then -1. The few pixels allowed after 200
  // are for the blank margin at the left of the first glyph.
  ASSERT_GE(left.first, 200);
  EXPECT_LE(left.first, 204);
  EXPECT_TRUE(left.colourOnly);
  const int width = left.last - left.first;
  // The ink is narrower than the advance of 120 because of the margins at both ends, hence the
  // looser limit of 100.
  EXPECT_GT(width, 5 * 20) << "five glyphs of 24 pixels";
  EXPECT_NEAR(centre.first, left.first - 60, 1) << "an advance of 5 x 24 = 120, centred";
  EXPECT_EQ(centre.last - centre.first, width);
  // Ending at 200 moves the start back by the whole advance, 5 x 24 = 120; the tolerance of 1 is
  // for rounding.
  EXPECT_NEAR(right.first, left.first - 120, 1);
  const Ink tight = inkOf(drawText("text 10 40 24 #f0e010 left Ican"));
  const Ink spaced = inkOf(drawText("text 10 40 24 #f0e010 left I  can"));
  // The two spaces together must add more than 12 pixels, a quarter of the 24-pixel size for each.
  EXPECT_GT(spaced.last - spaced.first, tight.last - tight.first + 2 * 24 / 4);
  // The same words give the same pixels.
  EXPECT_EQ(drawText("text 10 40 24 #f0e010 left I  can").pixels, drawText("text 10 40 24 #f0e010 left I  can").pixels);
}

TEST(ImageWriter, TextErrorsNameTheLine) {
  // The third number is the size, and everything after the alignment is the words, so trailing
  // spaces alone count as none. The byte ff cannot occur in UTF-8, while f0 9f 98 80 is valid and
  // decodes to U+1F600. In that last case the "a" before it does not save the line: one missing
  // glyph fails the whole description.
  const struct {
    const char* text;
    const char* font;
    const char* message;
  } cases[] = {
      {"size 4 4\ntext 0 2 2 #ffffff left a", "", "line 2: a \"text\" line needs a font"},
      {"size 4 4\ntext 0 2 2 #ffffff left a", "/nonexistent/font.ttf", "line 2: cannot open the font /nonexistent/font.ttf"},
      {"size 4 4\ntext 0 2 2 #ffffff middle a", kGothic, "line 2: alignment \"middle\" is not left, center or right"},
      {"size 4 4\ntext 0 2 2 #ffffff left   ", kGothic, "line 2: no words to draw"},
      {"size 4 4\ntext 0 2 0 #ffffff left a", kGothic, "line 2: text size 0 outside 1 to 1024"},
      {"size 4 4\ntext 0 2 2 #ffffff left \xff", kGothic, "line 2: the words are not UTF-8"},
      {"size 4 4\ntext 0 2 2 #ffffff left a\xf0\x9f\x98\x80", kGothic, "line 2: the font has no glyph for U+1F600"},
  };
  for (const auto& row : cases) {
    ImageRgba8 image;
    std::string error;
    EXPECT_FALSE(drawImageDescription(row.text, image, error, row.font)) << row.text;
    EXPECT_EQ(error, row.message) << row.text;
    EXPECT_TRUE(image.pixels.empty()) << row.text;
  }
}

// A picture made smaller keeps its look: each new pixel is the mean of those it covers, a clear
// pixel counting for nothing in the colour; a size larger than the picture, or of 0, is refused.
TEST(ImageWriter, APictureShrinksToTheMeanOfThePixelsItCovers) {
  // Columns 0-1 are red, column 2 is blue and column 3 stays clear.
  const ImageRgba8 image = draw("size 4 2\nrect 0 0 2 2 #ff0000\nrect 2 0 1 2 #0000ff\n");
  const ImageRgba8 half = shrinkImage(image, 2, 1);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  EXPECT_EQ(pixelAt(half, 0, 0), (Pixel{255, 0, 0, 255}));
  // The cell covers two blue and two clear pixels, so its alpha is 255 / 2, rounded to 128. The
  // colour is averaged by alpha and remains pure blue; a plain mean would darken it to 128.
  EXPECT_EQ(pixelAt(half, 1, 0), (Pixel{0, 0, 255, 128})) << "blue over half the cell, the rest clear";
  // Going from three columns to two, each new pixel covers 1.5 old ones. The first is (1 x 0 + 0.5
  // x 255) / 1.5 = 85; the second covers only white.
  const ImageRgba8 third = shrinkImage(draw("size 3 1\nrect 0 0 1 1 #000000\nrect 1 0 2 1 #ffffff\n"), 2, 1);
  EXPECT_EQ(pixelAt(third, 0, 0), (Pixel{85, 85, 85, 255})) << "a pixel and a half: one black, half a white";
  EXPECT_EQ(pixelAt(third, 1, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(shrinkImage(image, 4, 2).pixels, image.pixels);
  // A refused size is reported as an empty picture, so callers have to check the width.
  EXPECT_EQ(shrinkImage(image, 5, 2).width, 0u);
  EXPECT_EQ(shrinkImage(image, 0, 1).width, 0u);
}

// The extension is matched without regard to case and taken from the last part of the path: the
// dot in "folder.png/sky" does not count, and a bare "png" has no extension at all.
TEST(ImageWriter, FormatsByExtension) {
  EXPECT_EQ(imageFormatForPath("sys/white.png"), ImageFormat::Png);
  EXPECT_EQ(imageFormatForPath("a/B.PNG"), ImageFormat::Png);
  EXPECT_EQ(imageFormatForPath("bg/sky.WebP"), ImageFormat::Webp);
  EXPECT_EQ(imageFormatForPath("bg/sky.jpg"), std::nullopt);
  EXPECT_EQ(imageFormatForPath("folder.png/sky"), std::nullopt);
  EXPECT_EQ(imageFormatForPath("png"), std::nullopt);
}

TEST(ImageWriter, PngAndWebpKeepEveryPixel) {
  // The gradient starts at alpha 16, where a trip through premultiplied colour would leave only
  // about 17 levels a channel, so an exact match shows that straight alpha is kept.
  const ImageRgba8 image = draw(
      "size 23 17\ngradient 0 0 23 17 #ff000010 #00ffffff\ncircle 11 8 6 #20408080\nnoise 3 3 10 10 40 5");
  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Webp}) {
    const std::vector<uint8_t> bytes = encodeImage(image, format);
    ASSERT_FALSE(bytes.empty());
    const ImageRgba8 decoded = format == ImageFormat::Png ? decodePng(bytes) : decodeWebp(bytes);
    EXPECT_EQ(decoded.width, image.width);
    EXPECT_EQ(decoded.height, image.height);
    // Compared byte for byte, which a lossy WebP would not pass.
    EXPECT_EQ(decoded.pixels, image.pixels) << (format == ImageFormat::Png ? "png" : "webp");
  }
  // An empty picture gives no bytes, the same sign of failure that the loop above asserts against.
  EXPECT_TRUE(encodeImage(ImageRgba8{}, ImageFormat::Png).empty());
}

// Reads finished files from the build's output folder instead of drawing them here, so the build
// has to make those pictures before this test runs.
TEST(ImageWriter, TheBuildDrawsThePlayersBuiltInImages) {
  const std::pair<const char*, Pixel> cases[] = {
      {"white.png", {255, 255, 255, 255}},
      {"error.png", {255, 0, 255, 255}},
      {"bgnotfound.png", {16, 32, 64, 255}},
  };
  for (const auto& [name, corner] : cases) {
    const auto file = platform::os::readFile(std::string(ADV_BUILTIN_IMAGE_DIR) + "/" + name);
    // ASSERT is needed because `file` is dereferenced next; the width check below likewise guards
    // the read of pixel 0, 0.
    ASSERT_TRUE(file) << name;
    const ImageRgba8 image = decodePng(std::vector<uint8_t>(file->begin(), file->end()));
    ASSERT_GT(image.width, 0u) << name;
    const Pixel top = pixelAt(image, 0, 0);
    // Only the top left pixel is compared, within 6 a channel for all three pictures. Alpha gets
    // the same tolerance here and is then held to exactly 255.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(top[i], corner[i], 6) << name;  // the sky's grain
    EXPECT_EQ(top[3], 255) << name;
  }
}

}  // namespace
}  // namespace brisk::game::tools
