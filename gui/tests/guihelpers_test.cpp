/*
 * Checks the small GUI helpers: rectangle drawing, image resampling, CRC-32, the slow-operation
 * timer and text conversion. Drawing tests create a recording layer, call a draw function and read
 * back the vertices, scissor and texture it recorded. The timer test replaces the process-wide
 * clock source and puts it back at the end. The rest compare return values or output buffers with
 * known answers.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/core/guiclock.h"
#include "gui/core/guiclock_testing.h"
#include "gui/core/guicrc32.h"
#include "gui/core/guidraw.h"
#include "gui/core/guitext.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmtexture.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmRefCounted;
using nutmeg::dw::NmTexture;
using nutmeg::testing::RecordingDrawLayer;

// Moves by (10.3, 20.6, 0.4): rounding shows in every coordinate.
constexpr float kShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.3f, 20.6f, 0.4f, 1};
// Left, top, right and bottom. After the shift the corners are at 10.3, 20.6 and 110.3, 70.6,
// which round to 10, 21 and 110, 71.
constexpr float kRect[4] = {0, 0, 100, 50};

TEST(GuiDraw, TexturedRectCornersCoordinatesAndDrawColour) {
  RecordingDrawLayer layer(nullptr);
  // The draw colour is scaled to bytes with the fraction dropped: 0.5 * 255 = 127.5 becomes 127.
  // The 2.0 for alpha is clamped to 255 and does not wrap.
  NmDwApi::getDrawEnv()->color[0] = 0.5f;
  NmDwApi::getDrawEnv()->color[3] = 2.0f;  // clamped
  const float uv[4] = {0.25f, 0.75f, 0.5f, 0.125f};
  GuiDraw::drawTexturedRect(nullptr, uv, kRect, kShift, nullptr);
  ASSERT_EQ(layer.record.strips.size(), 1u);
  const std::vector<nutmeg::NmDwVertex>& strip = layer.record.strips[0];
  ASSERT_EQ(strip.size(), 4u);
  const struct {
    float x, y, u, v;
  } expected[4] = {{10, 71, 0.25f, 0.75f}, {10, 21, 0.25f, 0.125f}, {110, 71, 0.5f, 0.75f}, {110, 21, 0.5f, 0.125f}};
  // The strip runs left bottom, left top, right bottom, right top. The first v of the input
  // belongs to the y1 edge and the second to the y0 edge, so vertex 0 gets 0.75 and vertex 1 gets
  // 0.125. The later tests rely on this order when they pick vertices by index.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip[i].x, expected[i].x);
    EXPECT_EQ(strip[i].y, expected[i].y);
    EXPECT_EQ(strip[i].z, 0.0f);
    EXPECT_EQ(strip[i].u, expected[i].u);
    EXPECT_EQ(strip[i].v, expected[i].v);
    EXPECT_EQ(strip[i].r, 127);
    EXPECT_EQ(strip[i].g, 255);
    EXPECT_EQ(strip[i].a, 255);
  }
}

// The input holds edges and the recorded rectangle a size: 10, 20, 50, 80 becomes position 10, 20
// with 50 - 10 = 40 by 80 - 20 = 60. Four zeros mean no clipping, recorded as 65535 by 65535. The
// row ending in 1, 1 shows that zeros in the first two places alone do not switch it off.
TEST(GuiDraw, ScissorOfZerosIsOffAndOtherwiseClips) {
  const struct {
    int32_t scissor[4];
    zvkRect2D expected;
  } rows[] = {
      {{0, 0, 0, 0}, {0, 0, 65535, 65535}},
      {{0, 0, 1, 1}, {0, 0, 1, 1}},
      {{10, 20, 50, 80}, {10, 20, 40, 60}},
  };
  for (const auto& row : rows) {
    RecordingDrawLayer layer(nullptr);
    GuiDraw::fillRect(kRect, kShift, 0x80402010u, row.scissor);
    EXPECT_EQ(layer.record.scissor.x, row.expected.x);
    EXPECT_EQ(layer.record.scissor.y, row.expected.y);
    EXPECT_EQ(layer.record.scissor.width, row.expected.width);
    EXPECT_EQ(layer.record.scissor.height, row.expected.height);
    ASSERT_EQ(layer.record.strips.size(), 1u);
    EXPECT_EQ(layer.record.texture, nullptr);
    const nutmeg::NmDwVertex& v = layer.record.strips[0][3];
    // The colour word has red in its lowest byte and alpha in its highest, so 0x80402010 gives red
    // 0x10 and alpha 0x80.
    EXPECT_EQ((std::vector<int>{v.r, v.g, v.b, v.a}), (std::vector<int>{0x10, 0x20, 0x40, 0x80}));
  }
}

TEST(GuiDraw, GradientTakesItsColoursByEdge) {
  RecordingDrawLayer layer(nullptr);
  GuiDraw::setGradientColors(0xFF0000FFu, 0xFFFF0000u);
  GuiDraw::drawGradientRect(nullptr, GuiDraw::unitUvRect(), kRect, kShift, nullptr);
  const std::vector<nutmeg::NmDwVertex>& strip = layer.record.strips.at(0);
  for (int i = 0; i < 4; ++i) {
    // Even strip indices lie on the y1 edge. The first gradient colour goes there, the second to
    // the y0 edge.
    const bool atY1 = i % 2 == 0;
    EXPECT_EQ(strip[i].r, atY1 ? 255 : 0) << i;
    EXPECT_EQ(strip[i].b, atY1 ? 0 : 255) << i;
  }
}

// Pixels are divided by the 64x32 texture size: x 16 to 32 becomes 0.25 to 0.5, and y 8 to 24
// becomes 0.25 to 0.75. The plain call then turns v over (1 - 0.25 = 0.75) and the flipped one
// leaves it. A region of zeros means the whole texture.
TEST(GuiDraw, ChipRegionsBecomeTextureCoordinates) {
  const struct {
    float region[4];
    bool flipped;
    float uv[4];  // (uA, vA, uB, vB) as drawn
  } rows[] = {
      {{0, 0, 0, 0}, false, {0, 1, 1, 0}},
      {{0, 0, 0, 0}, true, {0, 0, 1, 1}},
      {{16, 8, 32, 24}, false, {0.25f, 0.75f, 0.5f, 0.25f}},
      {{16, 8, 32, 24}, true, {0.25f, 0.25f, 0.5f, 0.75f}},
  };
  for (const auto& row : rows) {
    RecordingDrawLayer layer(nullptr);
    NmRefCounted<NmTexture> texture = NmTexture::wrap(nullptr, 64, 32);
    if (row.flipped) {
      GuiDraw::drawChipFlipped(texture.get(), row.region, kRect, kShift, nullptr);
    } else {
      GuiDraw::drawChip(texture.get(), row.region, kRect, kShift, nullptr);
    }
    EXPECT_EQ(texture->refCount(), 1u);  // the call's own reference is gone
    const std::vector<nutmeg::NmDwVertex>& strip = layer.record.strips.at(0);
    // Vertices 0 and 3 are opposite corners, so together they show all four coordinates.
    EXPECT_EQ(strip[0].u, row.uv[0]);
    EXPECT_EQ(strip[0].v, row.uv[1]);
    EXPECT_EQ(strip[3].u, row.uv[2]);
    EXPECT_EQ(strip[3].v, row.uv[3]);
  }
  // Without a texture a chip draws nothing, whereas drawTexturedRect above still records a strip
  // for a null texture.
  RecordingDrawLayer layer(nullptr);
  GuiDraw::drawChip(nullptr, nullptr, kRect, kShift, nullptr);
  EXPECT_TRUE(layer.record.strips.empty());
}

TEST(GuiDraw, OutlineAndEmittedCorners) {
  RecordingDrawLayer layer(nullptr);
  GuiDraw::drawRectOutline(kRect, kShift, 0xFF00FF00u);
  // Four corners and the first one again, which closes the line.
  ASSERT_EQ(layer.record.vertices.size(), 5u);
  EXPECT_EQ(layer.record.vertices[0].x, layer.record.vertices[4].x);
  EXPECT_EQ(layer.record.vertices[0].y, 71.0f);
  EXPECT_EQ(layer.record.vertices[2].x, 110.0f);
  EXPECT_EQ(layer.record.vertices[2].y, 21.0f);

  std::vector<zuVector> seen;
  GuiDraw::emitRect(kRect, kShift, &seen, [](void* context, const zuVector* vertices, int32_t count) {
    // Copies the corners while the callback runs, so the test does not depend on how long the
    // array behind the pointer lives.
    static_cast<std::vector<zuVector>*>(context)->assign(vertices, vertices + count);
  });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].x, 10.0f);
  EXPECT_EQ(seen[1].y, 21.0f);
  EXPECT_EQ(seen[1].w, 1.0f);
  EXPECT_EQ(layer.record.strips.size(), 0u);  // emitting draws nothing
}

TEST(GuiDraw, ResamplePicksNearestSourcePixels) {
  uint32_t source[16];
  for (uint32_t i = 0; i < 16; ++i) source[i] = i;  // pixel (row, column) holds row * 4 + column
  uint32_t smaller[4] = {};
  GuiDraw::resampleImage(source, 4, 4, smaller, 2, 2, 4);
  // Each target index maps to index * source size / target size, rounded down. Halving 4 to 2
  // takes rows and columns 0 and 2, hence 0, 2, 8, 10. Doubling 2 to 4 in the next case repeats
  // each pixel.
  EXPECT_EQ((std::vector<uint32_t>(smaller, smaller + 4)), (std::vector<uint32_t>{0, 2, 8, 10}));

  const uint16_t narrow[2] = {7, 9};
  uint16_t wider[4] = {};
  GuiDraw::resampleImage(narrow, 2, 1, wider, 4, 1, 2);
  EXPECT_EQ((std::vector<uint16_t>(wider, wider + 4)), (std::vector<uint16_t>{7, 7, 9, 9}));

  uint8_t untouched[4] = {1, 2, 3, 4};
  GuiDraw::resampleImage(source, 4, 1, untouched, 4, 1, 1);  // one byte per pixel is not handled
  EXPECT_EQ(untouched[0], 1);
}

// The length is given and a zero byte does not end the input, as the last row checks. The row of
// 0xA5 bytes covers values above 127, which are negative where char is signed.
TEST(GuiCrc32, MatchesZlibAndIsZeroForNothing) {
  const std::string rows[] = {"a", "123456789", "layers/menu_title.gut", std::string(1000, '\xA5'),
                              std::string("with\0zero", 9)};
  for (const std::string& row : rows) {
    EXPECT_EQ(crc32Buffer(row.data(), int32_t(row.size())),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(row.data()), uInt(row.size()))));
  }
  // The well-known CRC-32 check value, which does not depend on the zlib comparison above. Zero
  // and negative lengths give 0.
  EXPECT_EQ(crc32Buffer("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Buffer("abc", 0), 0u);
  EXPECT_EQ(crc32Buffer("abc", -5), 0u);
}

// A global, because the clock source is a plain function pointer and a lambda converted to one
// cannot capture.
uint64_t fakeNow_s = 0;

// The clock counts nanoseconds, so 31,000,000 ticks are 31 ms. A time has to exceed the threshold
// to be logged: exactly 30 ms stays silent.
TEST(GuiClock, SlowOperationsAreLoggedPastTheThreshold) {
  testing::setGuiClockSource(+[] { return fakeNow_s; });
  EXPECT_EQ(GuiClock::frequency(), 1000000000u);
  const struct {
    uint64_t elapsedNs;
    bool logged;
  } rows[] = {{29'000'000, false}, {30'000'000, false}, {31'000'000, true}};
  for (const auto& row : rows) {
    nutmeg::testing::captureLog();
    // The start time must be set before the timer is constructed and advanced afterwards, since
    // the timer measures from its construction.
    fakeNow_s = 5'000'000'000;
    GuiSlowTimer timer("- time = %g ms", 1000.0f, 30.0f);
    fakeNow_s += row.elapsedNs;
    EXPECT_FLOAT_EQ(timer.finish(), float(row.elapsedNs) / 1e6f);
    EXPECT_EQ(nutmeg::testing::countLines(nutmeg::NmLogLevelDebug, "- time = 31 ms"), row.logged ? 1 : 0);
    EXPECT_EQ(nutmeg::testing::capturedLines().size(), row.logged ? 1u : 0u);
  }
  // Puts the real clock back. The source is shared by the process, so later tests would otherwise
  // see a frozen time.
  testing::setGuiClockSource(nullptr);
  const uint64_t a = GuiClock::now();
  EXPECT_GT(a, 0u);
  EXPECT_GE(GuiClock::now(), a);
}

TEST(GuiText, InvalidUtf8BecomesReplacementCharacters) {
  // The bytes of the row with FF are split into two literals because a hex escape would take the
  // following b as another digit. Both decoders must agree on each row, and the replacement does
  // not swallow a valid character after a bad sequence.
  const struct {
    std::string narrow;
    std::u16string wide;
  } rows[] = {
      {"", u""},
      {"menu", u"menu"},
      {"\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC", u"\u30E1\u30CB\u30E5\u30FC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                   // cut short at the end
      {"\xC0\xAF", u"\uFFFD"},                 // overlong: one mark for the sequence
      {"\xED\xA0\x80x", u"\uFFFDx"},          // an encoded surrogate
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.narrow);
    EXPECT_EQ(GuiText::ansiToWide(row.narrow), row.wide);
    EXPECT_EQ(GuiText::utf8ToWide(row.narrow.c_str()), row.wide);
  }
  // A null pointer reads as an empty string.
  EXPECT_EQ(GuiText::utf8ToWide(nullptr), u"");
}

TEST(GuiText, WideToUtf8KeepsPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(GuiText::wideToUtf8(u"\u30E1\U0001F600"), "\xE3\x83\xA1\xF0\x9F\x98\x80");
  EXPECT_EQ(GuiText::wideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(GuiText::wideToUtf8(u"x" + std::u16string(1, char16_t(0xDC00))), "x\xEF\xBF\xBD");
  // The view carries its length, so the zero in the middle has to survive the conversion.
  EXPECT_EQ(GuiText::bstrToAnsi(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace mk::gui
