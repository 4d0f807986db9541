#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/zvk/src/zvk_debugfont.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "qel_build_paths.h"
#include "zu/gfx/debugtext.h"
#include "zu/gfx/shaderlibrary.h"

namespace {

using gfx::testing::readTexels;

constexpr uint32_t kWidth = 160, kHeight = 96;
constexpr uint32_t kBackground = 0xFF804020u;   // bytes R 0x20, G 0x40, B 0x80, A 0xFF
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kYellow = 0xFF00FFFFu, kBlack = 0xFF000000u;

// What the screen should hold, composed from the font's own bitmaps: per glyph its black shadow one
// pixel right and down, then the glyph.
struct Picture {
  std::vector<uint32_t> texels = std::vector<uint32_t>(kWidth * kHeight, kBackground);

  void stamp(int x0, int y0, uint16_t code, uint32_t colour) {
    const zvk::DebugFontGlyph* glyph = zvk::findDebugFontGlyph(code);
    ASSERT_NE(glyph, nullptr);
    const uint16_t* rows = zvk::kDebugFontBitmaps[glyph - zvk::kDebugFontGlyphs];
    for (int pass = 0; pass < 2; ++pass) {
      const int shift = pass == 0 ? 1 : 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int px = x0 + x + shift, py = y0 + y + shift;
          if (!(rows[y] & (0x8000u >> x)) || px < 0 || py < 0 || px >= int(kWidth) || py >= int(kHeight)) continue;
          texels[size_t(py) * kWidth + size_t(px)] = pass == 0 ? kBlack : colour;
        }
    }
  }
};

// A windowless device with the debug font on either drawing path (the parameter: with a geometry
// shader).
class DebugTextTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = width_;
    settings.height = height_;
    ASSERT_TRUE(device_->initialise(settings));
    const bool geometry = GetParam();
    const std::string base = geometry ? "res://shaders/debug_font" : "res://shaders/debug_font_nogeo";
    zuMemoryBuffer::Handle vs = findShaderBinary((base + ".vso").c_str());
    zuMemoryBuffer::Handle ps = findShaderBinary((base + ".pso").c_str());
    ASSERT_TRUE(vs && ps);
    vs_.reset(device_->createVertexShader(vs->data(), vs->size(), "Debug Font Shader"));
    ps_.reset(device_->createPixelShader(ps->data(), ps->size(), false, "Debug Font Shader"));
    if (geometry) {
      zuMemoryBuffer::Handle gs = findShaderBinary("res://shaders/debug_font.gso");
      ASSERT_TRUE(gs);
      gs_.reset(device_->createGeometryShader(gs->data(), gs->size(), false, "Debug Font Shader"));
    }
    accessor_.reset(new zuDebugFontDataAccessor);
    accessor_->initialize(device_);
    ASSERT_NE(accessor_->getTexture(), nullptr);
    ASSERT_TRUE(text_.initialize(device_, device_->getBackBufferRenderPass(), accessor_.get(), vs_.get(), gs_.get(),
                                 ps_.get()));
    EXPECT_EQ(text_.hasGeometryShader(), geometry);
  }
  void TearDown() override {
    text_.terminate();
    accessor_.reset();
    vs_.reset();
    gs_.reset();
    ps_.reset();
    if (!device_) return;
    device_->terminate();
    delete device_;
  }

  // One frame: the background, the queued text, then the back buffer read as R, G, B, A bytes.
  std::vector<uint32_t> frame() {
    zuContext* context = device_->getBackBufferContext();
    zuTexture* back = device_->getBackBufferTexture();
    context->beginCommand(nullptr, 0);
    zvkClearValue clear{};
    for (int k = 0; k < 4; ++k) clear.color[k] = float((kBackground >> (8 * k)) & 0xFF) / 255.0f;
    context->clearTexture(back, clear, {0, 1, 0, 1});
    text_.flush(device_, device_->getBackBufferFramebuffer());
    context->endCommand();
    context->submit();
    device_->present(true);
    std::vector<uint32_t> texels = readTexels(back->getZvkTexture(), width_, height_);
    const zvkFormat format = back->getFormat();
    if (format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB)
      for (uint32_t& t : texels) t = (t & 0xFF00FF00u) | ((t >> 16) & 0xFFu) | ((t & 0xFFu) << 16);
    return texels;
  }

  uint32_t width_ = kWidth, height_ = kHeight;
  zuDevice* device_ = nullptr;
  zuDeviceObjectOwner<zuShader> vs_, gs_, ps_;
  std::unique_ptr<zuDebugFontDataAccessor> accessor_;
  zuDebugText text_;
};

// The first differing texel, for a readable failure.
std::string firstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char line[96];
      std::snprintf(line, sizeof line, "at (%zu, %zu): got %08X, want %08X", i % kWidth, i / kWidth, got[i], want[i]);
      return line;
    }
  return "";
}

struct Print {
  int16_t x, y;
  uint32_t colour;
  const char* text;
};
struct Stamp {
  int x, y;
  uint16_t code;
  uint32_t colour;
};

TEST_P(DebugTextTest, DrawsEachGlyphWithItsShadowWhereThePenPutsIt) {
  struct Case {
    const char* name;
    std::vector<Print> prints;
    std::vector<Stamp> expected;
  };
  const Case cases[] = {
      // A glyph's cell starts 2 pixels above and left of the pen.
      {"one glyph", {{10, 10, kRed, "A"}}, {{8, 8, 'A', kRed}}},
      // A line feed starts a second command one advance (12) lower.
      {"line feed", {{10, 10, kGreen, "AB\nC"}}, {{8, 8, 'A', kGreen}, {14, 8, 'B', kGreen}, {8, 20, 'C', kGreen}}},
      // Double-byte characters advance 12, single-byte ones (half-width katakana too) 6.
      {"advances",
       {{10, 30, kYellow, "\x82\xa0" "A\xb1" "B"}},
       {{8, 28, 0xA082, kYellow}, {20, 28, 'A', kYellow}, {26, 28, 0xB1, kYellow}, {32, 28, 'B', kYellow}}},
      // UTF-8 text is drawn with the glyphs of its Shift-JIS form (漢 is 8A BF).
      {"utf-8", {{40, 40, kRed, "\xe6\xbc\xa2x"}}, {{38, 38, 0xBF8A, kRed}, {50, 38, 'x', kRed}}},
      // A character the font lacks (the level-2 kanji EA A4) is the black square.
      {"fallback", {{10, 60, kGreen, "\xea\xa4" "A"}}, {{8, 58, 0xA181, kGreen}, {20, 58, 'A', kGreen}}},
      // Two prints, one frame; the second's shadow lies over the first where they meet.
      {"two prints",
       {{100, 10, kRed, "Q"}, {101, 11, kGreen, "Q"}},
       {{98, 8, 'Q', kRed}, {99, 9, 'Q', kGreen}}},
  };
  ASSERT_EQ(accessor_->findGlyph(0xA4EA), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture want;
    for (const Stamp& s : c.expected) want.stamp(s.x, s.y, s.code, s.colour);
    for (const Print& p : c.prints) text_.print(p.x, p.y, p.colour, p.text);
    const std::vector<uint32_t> got = frame();
    EXPECT_EQ(text_.lastGlyphCount(), c.expected.size());
    EXPECT_EQ(text_.used(), 0u);
    EXPECT_TRUE(got == want.texels) << firstDifference(got, want.texels);
  }
}

TEST_P(DebugTextTest, NoTextOutlivesAFlushOrADiscard) {
  const std::vector<uint32_t> empty = Picture().texels;
  text_.print(10, 10, kRed, "flushed");
  EXPECT_NE(frame(), empty);
  std::vector<uint32_t> got = frame();   // nothing printed since the last flush
  EXPECT_TRUE(got == empty) << firstDifference(got, empty);

  text_.print(10, 10, kRed, "hidden");
  text_.discard();
  EXPECT_EQ(text_.used(), 0u);
  got = frame();
  EXPECT_TRUE(got == empty) << firstDifference(got, empty);
}

// Glyphs beyond the per-frame capacity are logged and left out; characters beyond the command
// buffer are dropped without writing past it.
TEST_P(DebugTextTest, TextBeyondTheCapacityIsDropped) {
  struct Case {
    size_t characters;
    uint32_t drawn;
    int logged;
  };
  const std::string skipped = "<zuDebugText::flush()> 表示に必要なバッファが不足しているため省略";
  for (const Case& c : {Case{12287, 12287, 0}, Case{12288, 12288, 1}, Case{13000, 12288, 1}, Case{70000, 12288, 1}}) {
    SCOPED_TRACE(c.characters);
    const std::string line(c.characters, 'A');
    text_.print(0, -100, kRed, line.c_str());   // above the screen: only the counts matter here
    EXPECT_EQ(text_.used(), std::min<size_t>(c.characters + 5, zuDebugText::kCommandEntries));
    const uint32_t before = text_.used();
    text_.print(0, 0, kRed, "more");   // would start past the capacity: dropped
    EXPECT_EQ(text_.used(), before);
    CapturedLog log;
    frame();
    EXPECT_EQ(text_.lastGlyphCount(), c.drawn);
    EXPECT_EQ(log.count(zuLOG_DEBUG, skipped), c.logged);
  }
}

// The scale turns text pixels into screen pixels: 1/2 draws everything twice as large, and a scale
// below 1/1000000 (0 among them) is taken as 1/1000000.
TEST_P(DebugTextTest, TheScaleSizesTheText) {
  struct Case {
    int64_t numerator;
    uint32_t denominator;
    double pixels;  // screen pixels per text pixel: the scale's inverse
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 2, 2}, Case{3, 6, 2}, Case{2, 1, 0.5}, Case{1, 1000000, 1e6},
                        Case{1, 500000, 5e5}, Case{0, 1, 1e6}, Case{1, 0, 1e6}, Case{1, 2000000, 1e6}}) {
    SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
    const uint64_t packed = zuDebugTextScale{c.numerator, c.denominator}.packed();
    text_.setScale(device_, packed);
    EXPECT_EQ(text_.scale(), packed);
    EXPECT_FLOAT_EQ(text_.screenConstant()[0], float(2.0 * c.pixels / kWidth));
    EXPECT_FLOAT_EQ(text_.screenConstant()[1], float(2.0 * c.pixels / kHeight));
  }
  // The box of the glyph's red from the pen at (10, 10), then at half scale (the black shadow and the
  // filtered edges left out).
  const auto box = [&](uint64_t scale) {
    text_.setScale(device_, scale);
    text_.print(10, 10, kRed, "A");
    const std::vector<uint32_t> got = frame();
    int left = int(kWidth), top = int(kHeight), right = -1, bottom = -1;
    for (size_t i = 0; i < got.size(); ++i) {
      if ((got[i] & 0xFFu) < 0xC0u) continue;  // red well above the background's
      const int x = int(i % kWidth), y = int(i / kWidth);
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
    return std::vector<int>{left, top, right + 1, bottom + 1};
  };
  const std::vector<int> whole = box(zuDebugTextScale{1, 1}.packed());
  ASSERT_LT(whole[0], whole[2]);
  const std::vector<int> doubled = box(zuDebugTextScale{1, 2}.packed());
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(doubled[k], 2 * whole[k], 2) << k;
}

// Every glyph's ink fits the pen's advance (6 pixels a single-byte character, 12 a double-byte one,
// from the cell's third column, as the cell is drawn two pixels left of the pen) and the cell's
// rows 2 to 13 (the line advance is 12), leaving the pixel its shadow takes inside the cell: the
// glyphs of a line meet without overlapping, and no glyph's shadow falls on its neighbour's ink.
TEST(DebugFontGlyphs, EachFitsItsAdvanceWithRoomForItsShadow) {
  size_t outside = 0;
  for (uint32_t i = 0; i < zvk::kDebugFontGlyphCount; ++i) {
    const uint32_t advance = zvk::kDebugFontGlyphs[i].code > 0xFF ? 12 : 6;
    uint16_t allowed = 0;
    for (uint32_t x = 2; x < 2 + advance; ++x) allowed |= uint16_t(0x8000u >> x);
    for (int y = 0; y < 16; ++y) {
      const uint16_t row = zvk::kDebugFontBitmaps[i][y];
      if ((row & ~allowed) || (row && (y < 2 || y >= 14))) ++outside;
    }
  }
  EXPECT_EQ(outside, 0u);
  // The letters are there: 'M' and a kanji have ink.
  for (uint16_t code : {uint16_t('M'), uint16_t(0xBF8A)}) {
    const zvk::DebugFontGlyph* glyph = zvk::findDebugFontGlyph(code);
    ASSERT_NE(glyph, nullptr);
    int ink = 0;
    for (uint16_t row : zvk::kDebugFontBitmaps[glyph - zvk::kDebugFontGlyphs]) ink += __builtin_popcount(row);
    EXPECT_GT(ink, 10) << code;
  }
}

// The runtime's frame-rate line as a debug instance shows it at the top left of a 1280 x 720
// window, against its reference: the letters apart, each with its black shadow a pixel right and
// down.
class DebugTextFrameTest : public DebugTextTest {
protected:
  DebugTextFrameTest() {
    width_ = 1280;
    height_ = 720;
  }
};

TEST_P(DebugTextFrameTest, OneLineAt1280x720MatchesItsPicture) {
  text_.print(10, 22, 0xFFE6FFC8u,
              "FRAME:   31 | FPS: 30.0(\xe5\xae\x9f" "12.34ms/\xce\x94" "33.33ms) | 1280x720(2D:1280x720 3D:1280x720)");
  const std::vector<uint32_t> got = frame();
  // The reference holds the line's band, the top 40 rows (the rest is the background alone).
  constexpr uint32_t kBand = 40;
  std::vector<uint8_t> band(size_t(width_) * kBand * 4);
  std::memcpy(band.data(), got.data(), band.size());
  EXPECT_EQ(std::count(got.begin() + long(width_ * kBand), got.end(), kBackground), long(width_ * (height_ - kBand)));
  const std::string name = GetParam() ? "debugtext_line.png" : "debugtext_line_nogeo.png";
  zvk::testing::compareWithReference(band, width_, kBand, std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name,
                                     name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, DebugTextFrameTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GeometryShader" : "VertexShader"; });

INSTANTIATE_TEST_SUITE_P(Paths, DebugTextTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "GeometryShader" : "VertexShaderOnly";
                         });

// The text grid: rows and columns of glyphs inside a 10-pixel margin, the scale capped at 1.
TEST(DebugTextLayout, GridAndScaleFromTheOutputAndVirtualSizes) {
  struct Case {
    uint32_t ow, oh, vw, vh;
    int64_t numerator;
    uint32_t denominator, width, height;
    int32_t columns, rows;
  };
  const Case cases[] = {
      {1280, 720, 1280, 720, 1, 1, 1280, 720, 78, 43},
      {1282, 700, 1282, 700, 1, 1, 1296, 700, 79, 42},    // the longer side rounds up to 16
      {1920, 1080, 1280, 720, 1, 1, 1920, 1080, 118, 66},  // larger than the virtual screen: scale 1
      {640, 360, 1280, 720, 1, 2, 320, 180, 18, 10},       // half the virtual screen: glyphs twice as large
      {1280, 720, 1920, 1080, 2, 3, 864, 480, 52, 28},     // two thirds: 853.3 wide, rounded up to 864
      {1366, 768, 1280, 720, 1, 1, 1376, 768, 84, 46},     // larger again: scale capped at 1
      {0, 0, 0, 0, 1, 1, 16, 1, 0, 0},                     // sizes of 0 count as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ow << "x" << c.oh << " on " << c.vw << "x" << c.vh);
    const zuDebugTextLayout layout = zuComputeDebugTextLayout(c.ow, c.oh, c.vw, c.vh, 16);
    const zuDebugTextScale scale = zuDebugTextScale::unpack(layout.scale);
    EXPECT_EQ(scale.numerator, c.numerator);
    EXPECT_EQ(scale.denominator, c.denominator);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
  }
  EXPECT_EQ(zuDebugTextScale::unpack(zuDebugTextScale{-3, 7}.packed()).numerator, -3);
}

// Where lines start: rows from the top at y = 10, negative rows from the bottom; centred lines on the
// grid's half-width cells, and a centred line wider than the grid at the left margin.
TEST(DebugTextLayout, LinePositionsOnTheGrid) {
  struct Case {
    int32_t row, rows, columns;
    size_t length;
    bool centred;
    int16_t x, y;
  };
  const Case cases[] = {
      {0, 40, 78, 5, false, 10, 10},
      {-1, 40, 78, 5, false, 10, 634},   // the last of 40 rows
      {3, 40, 78, 5, false, 10, 58},
      {0, 40, 78, 6, true, 10 + (156 - 6) * 4, 10},   // 48 pixels wide, centred on 10 + 78 x 16 / 2
      {0, 40, 78, 7, true, 10 + (156 - 7) * 4, 10},
      {0, 40, 10, 20, true, 10, 10},     // exactly the grid's width
      {0, 40, 10, 25, true, 10, 10},     // wider than the grid
      {0, 40, 0, 1, true, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.length << (c.centred ? " centred" : ""));
    const zuDebugTextPosition at = zuDebugTextLinePosition(c.row, c.rows, c.columns, 16, c.length, c.centred);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
  }
}

}  // namespace
