/*
 * Checks the bitmap debug font: glyph cells in its 256-pixel texture, text and boxes turned into
 * buffered quads, and the flush that hands those quads to the draw queue. The draw calls append to
 * a buffer that the tests read through quadCount and quads until flush empties it. The buffer, the
 * enabled flag, the screen size and the engine pointer are state of the font module, not of a
 * test, so they have to be put back afterwards.
 */
#include "brisk/fw/frame/debugprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/tests/recording_draw_queue.h"
#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/tests/mainframe_recording_services.h"
#include "gui/nutmeg/nmtexture.h"
#include "qel_build_paths.h"

namespace brisk::fw::debugfont {
namespace {

// The font on the shared test instance, enabled, with an empty quad buffer.
class DebugPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    ASSERT_TRUE(createFont());
    setEnabled(true);
    setScreenSize(nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight);
    flush();  // empties the buffer
  }
  void TearDown() override {
    setEnabled(false);
    releaseFont();
  }

  // Built before SetUp runs, so the record already holds the calls of the first flush; tests that
  // check call order clear it first.
  nutmeg::testing::RecordingDrawLayer layer_{nutmeg::testing::sharedInstance()};
};

// u[0] and u[2] are the left and right edges, v[0] and v[1] the top and bottom, with v counted
// from the bottom of the texture. '0' at (32, 80) gives u 0.125 to 0.15625 and v 0.6875 down to
// 0.65625.
TEST_F(DebugPrintTest, GlyphCellsFollowTheTable) {
  const struct {
    uint8_t character;
    int x, y;  // the cell's top-left pixel
  } rows[] = {{'0', 32, 80}, {'9', 104, 80}, {'A', 112, 80}, {'z', 56, 88},  {'/', 64, 88},
              {'=', 112, 88}, {'&', 112, 88}, {'!', 144, 88}, {'<', 32, 96}, {'-', 208, 112}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.character);
    const GlyphCoords& g = glyph(row.character);
    EXPECT_FLOAT_EQ(g.u[0], row.x / 256.0f);
    EXPECT_FLOAT_EQ(g.u[2], (row.x + 8) / 256.0f);
    EXPECT_FLOAT_EQ(g.v[0], 1.0f - row.y / 256.0f);
    EXPECT_FLOAT_EQ(g.v[1], 1.0f - (row.y + 8) / 256.0f);
  }
  // Letters fold case; the block is sampled one pixel inside its cell; other characters have none.
  for (uint8_t c = 'a'; c <= 'z'; ++c) EXPECT_EQ(std::memcmp(&glyph(c), &glyph(uint8_t(c - 32)), sizeof(GlyphCoords)), 0);
  const GlyphCoords& block = glyph(0);
  EXPECT_FLOAT_EQ(block.u[0], (200 + 1) / 256.0f);  // glyph 57: the cell at (200, 88)
  EXPECT_FLOAT_EQ(block.v[0], 1.0f - (88 + 1) / 256.0f);
  EXPECT_FLOAT_EQ(block.u[2], (200 + 8) / 256.0f);
  EXPECT_FLOAT_EQ(block.v[1], 1.0f - (88 + 8) / 256.0f);
  const GlyphCoords& dollar = glyph('$');
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dollar.u[i], 0.0f);
    EXPECT_EQ(dollar.v[i], 0.0f);
  }
}

TEST_F(DebugPrintTest, TextAdvancesSixteenPerByteAndShadesBoxes) {
  // The 4 shifts the whole text, so the quads start at x = 14, 30 and 46; '$' has no glyph but
  // still takes its 16 pixels.
  drawText(10, 20, "A$b", 4, 0);
  ASSERT_EQ(quadCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const GlyphQuad& q = quads()[i];
    EXPECT_EQ(q.v[0].x, 10 + 4 + 16 * i);
    EXPECT_EQ(q.v[0].y, 20);
    EXPECT_EQ(q.v[3].x, 10 + 4 + 16 * i + 16);
    EXPECT_EQ(q.v[3].y, 36);
    EXPECT_EQ(q.v[0].colour, kDefaultTextColour);
    EXPECT_EQ(q.v[1].colour, kDefaultTextColour);  // shade 0: no gradient
  }
  EXPECT_EQ(quads()[1].v[2].u, 0.0f);  // '$' draws an empty quad
  flush();

  // Ten characters are 160 wide and the box adds 20 on both sides, so it runs from 80 to 280, and
  // the return value is that right edge. The 12 quads are the outer box, an inner box inset by 4,
  // and ten glyphs.
  EXPECT_EQ(drawTextInBox(100, 50, "0123456789", 0, 0, 0), 280);
  ASSERT_EQ(quadCount(), 12);
  const GlyphQuad& outer = quads()[0];
  EXPECT_EQ(outer.v[0].x, 80);
  EXPECT_EQ(outer.v[0].y, 30);
  EXPECT_EQ(outer.v[3].x - outer.v[0].x, 200);
  EXPECT_EQ(outer.v[3].y - outer.v[0].y, 56);
  EXPECT_EQ(outer.v[0].colour, kDefaultBoxColour - 0x101010u);
  EXPECT_EQ(outer.v[1].colour, 0xFF0C0C18u);  // bottom: red, green and blue shifted right by 2
  const GlyphQuad& inner = quads()[1];
  EXPECT_EQ(inner.v[0].x, 84);
  EXPECT_EQ(inner.v[3].x - inner.v[0].x, 192);
  EXPECT_EQ(inner.v[3].y - inner.v[0].y, 48);
  EXPECT_EQ(quads()[2].v[0].x, 100);
  flush();
  // Two digits take 32, the 3 counts twice, and the 20 is the margin, which gives 68.
  EXPECT_EQ(printTextInBox(10, 10, 0, 0xFF00FF00u, 3, "%d", 42), 10 + 6 + 32 + 20);

  // While disabled, the box call returns 0 instead of a right edge, and nothing reaches the
  // buffer.
  setEnabled(false);
  flush();
  drawText(0, 0, "X", 0, 0);
  EXPECT_EQ(drawTextInBox(0, 0, "X", 0, 0, 0), 0);
  EXPECT_EQ(quadCount(), 0);
}

TEST_F(DebugPrintTest, AFullBufferDropsQuadsWithALine) {
  for (int i = 0; i < kMaxQuads; ++i) addGlyph('A', 0, 0, 8, 8, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(nutmeg::testing::capturedLines().empty());
  // One quad too many: the count stays at the limit, one line is logged, and the last slot still
  // holds 'A', so the new quad overwrites nothing.
  addGlyph('B', 0, 0, 8, 8, 0xFFFFFFFFu, 0);
  EXPECT_EQ(quadCount(), kMaxQuads);
  EXPECT_EQ(nutmeg::testing::countLines(100, "\x83\x66\x83\x6f\x83\x62\x83\x4f"), 1);
  EXPECT_EQ(quads()[kMaxQuads - 1].v[0].u, glyph('A').u[0]);

  // Flushing draws them all in strips the queue takes, with the font texture, and empties the buffer.
  layer_.record.calls.clear();
  flush();
  EXPECT_EQ(quadCount(), 0);
  int vertices = 0;
  for (const auto& strip : layer_.record.strips) {
    EXPECT_LE(strip.size(), 2730u);
    vertices += int(strip.size());
  }
  const int strips = int(layer_.record.strips.size());
  // A quad has 4 corners and two more vertices join it to the next, so a strip of n quads takes 6n
  // - 2; at 455 quads that is 2728, just under the limit of 2730.
  EXPECT_EQ(vertices, kMaxQuads * 6 - 2 * strips);
  EXPECT_NE(layer_.record.texture, nullptr);
  EXPECT_EQ(layer_.record.calls.front(), "setScissor");
  EXPECT_EQ(layer_.record.calls.back(), "flush");
}

TEST_F(DebugPrintTest, FlushSetsTheStateEvenWithNothingToDraw) {
  layer_.record.calls.clear();
  flush();
  EXPECT_EQ(layer_.record.calls,
            (std::vector<std::string>{"setScissor", "setCullMode", "setDepthState", "setBlendFunc", "flush"}));
  drawText(0, 0, "A", 0, 0);
  layer_.record.calls.clear();
  flush();
  EXPECT_EQ(layer_.record.calls,
            (std::vector<std::string>{"setScissor", "setCullMode", "setDepthState", "setBlendFunc", "setColorCorrect",
                                      "setAlphaScale", "setViewProjection", "setSamplerState", "drawTriStrip",
                                      "flush"}));
  EXPECT_EQ(layer_.record.filter, zvkFilter::POINT);
}

TEST_F(DebugPrintTest, EngineLinesGoToTheEnginesDebugText) {
  testing::CallLog log;
  testing::RecordingEngine engine(log);
  setEngine(&engine);
  EXPECT_EQ(printEngine("MAIN %s", "STANDBY"), 12);
  setEnabled(false);
  EXPECT_EQ(printEngine("hidden"), 0);
  // The engine lives on this test's stack, so the pointer is cleared before it goes out of scope.
  setEngine(nullptr);
  EXPECT_EQ(log, (testing::CallLog{"engine.text MAIN STANDBY"}));
}

// Through the real drawing layer and draw queue on the software GPU.
TEST(DebugPrintFrames, TextInABox) {
  nutmeg::testing::RealDrawLayer layer;
  ASSERT_TRUE(createFont());
  setEnabled(true);
  setScreenSize(nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight);
  nutmeg::NmDwApi::clear(0xFF303030u);
  EXPECT_EQ(printTextInBox(40, 60, 0xFFFFFFFFu, 0, 0, "HELLO %04d", 123), 40 + 160 + 20);
  flush();
  const std::vector<uint8_t> frame = layer.frame();
  setEnabled(false);
  releaseFont();
  nutmeg::testing::expectMatchesReference(frame, nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight,
                                          QEL_SOURCE_ROOT + "/brisk/tests/data/frames/debugfont_hello.png");
}

}  // namespace
}  // namespace brisk::fw::debugfont
