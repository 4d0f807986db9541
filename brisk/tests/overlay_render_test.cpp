// The overlays drawn for real: through the GUI's drawing layer and the engine's draw queue into a
// 256 x 144 target on the software GPU, read back and compared with small reference pictures in
// tests/data/overlays (each channel within 8, at most 0.5 % of the pixels off). QEL_UPDATE_GOLDEN=1
// writes the references instead and fails, so that a rewrite never passes unseen.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/drawcursor.h"
#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/fw/frame/tapactionmark.h"
#include "brisk/fw/frame/waitingmark.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"
#include "brisk/tools/overlaysheets.h"
#include "qel_build_paths.h"
#include "brisk/tests/recording_overlay_painter.h"
#include "gui/tests/nmdw_fixture.h"

namespace brisk::fw::frame {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmRefCounted;
using nutmeg::dw::NmTexture;
using testing::OverlayFolder;

constexpr int kWidth = 256, kHeight = 144;

class OverlayRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(nutmeg::testing::sharedInstance(), nullptr);
    NmDwApi::initialize(nutmeg::testing::sharedInstance());
    useTarget(kWidth, kHeight);
  }
  // A grey target of that size to draw into.
  void useTarget(int width, int height) {
    NmDwApi::setAttachment(nullptr);
    target_.release();
    target_ = NmTexture::createForAttachment(nutmeg::dw::NmPixelRGBA8, width, height);
    ASSERT_NE(target_.get(), nullptr);
    ASSERT_EQ(NmDwApi::setAttachment(target_.get()), zvkSUCCESS);
    NmDwApi::clear(0xFF808080u);  // grey
    width_ = width;
  }
  void TearDown() override {
    NmDwApi::setAttachment(nullptr);
    target_.release();
    DrawCursor::releaseShared();
    NmDwApi::finalize();
  }

  // Reads the target back and compares it with the named reference.
  void expectPicture(const char* name) {
    NmDwApi::flush();
    NmDwApi::waitAll();
    const std::vector<uint8_t> pixels = nutmeg::testing::readRgba(target_->texture());
    const std::string path = std::string(OVERLAY_REFERENCE_DIR) + "/" + name + ".png";
    if (std::getenv("QEL_UPDATE_GOLDEN")) {
      tools::Sheet sheet(kWidth, kHeight);
      sheet.pixels = pixels;
      for (size_t i = 3; i < sheet.pixels.size(); i += 4) sheet.pixels[i] = 255;  // colour only is compared
      ASSERT_TRUE(tools::writePng(path, sheet));
      FAIL() << "reference written: " << path;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;
    void* block = nutmeg::NmMemoryObjectAttr::operator new(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    int32_t width = 0, height = 0;
    auto* reference = static_cast<uint8_t*>(nutmeg::NmDecodePng(block, bytes.size(), &width, &height));
    ASSERT_NE(reference, nullptr) << path;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    size_t off = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      bool differs = false;
      for (size_t c = 0; c < 3; ++c) differs |= std::abs(int(pixels[i + c]) - int(reference[i + c])) > 8;
      off += differs;
    }
    nutmeg::NmFreeImage(reference);
    EXPECT_LE(off, pixels.size() / 4 / 200) << name << ": " << off << " pixels differ";
  }

  // A pixel of the last read-back.
  tools::Rgba pixel(int x, int y) {
    NmDwApi::flush();
    NmDwApi::waitAll();
    const std::vector<uint8_t> pixels = nutmeg::testing::readRgba(target_->texture());
    const uint8_t* p = &pixels[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  NmRefCounted<NmTexture> target_;
  int width_ = kWidth;
  OverlayFolder folder_;
};

TEST_F(OverlayRenderTest, WaitingMarkWithItsBackdrop) {
  folder_.config("waiting.config",
                 "base_screen_width: 256\nbase_screen_height: 144\nback_alpha_max: 0.5\n"
                 "mark_texture: ring.png\npattern_width: 64\npattern_height: 64\npattern_sec: 0.1\n"
                 "offset_x: 40\n");
  folder_.picture("ring.png", tools::ringSheet(64, 4, 2, {255, 255, 255, 255}));
  WaitingMark mark(folder_.root(), "waiting.config", kWidth, kHeight);
  mark.start();
  mark.update(0);
  mark.update(0.25f);  // the third cell
  mark.draw();
  // The backdrop halves the grey away from the mark.
  const tools::Rgba corner = pixel(2, 2);
  EXPECT_NEAR(corner.r, 64, 2);
  EXPECT_NEAR(corner.g, 64, 2);
  expectPicture("waiting_mark");
}

TEST_F(OverlayRenderTest, TapMarkCell) {
  folder_.config("tap.config", "mark_texture: cells.png\npattern_width: 32\npattern_height: 32\n"
                               "scale_begin: 0.5\nscale_end: 1.5\nscale_sec: 1\nmark2_texture: burst.png\n");
  folder_.picture("cells.png", tools::numberedCells(32, 32, 2, 2));
  folder_.picture("burst.png", tools::burstSheet(48, {255, 220, 0, 255}));
  TapActionMark mark(folder_.root(), "tap.config", kWidth, kHeight);
  mark.addTap(90, 70);
  mark.update(0.5f);  // the cell at sin(45 degrees) + 0.5 of its size
  ASSERT_TRUE(mark.isVisible());
  mark.draw();
  const tools::Rgba centre = pixel(90, 70);
  const tools::Rgba first = tools::cellColour(0);
  EXPECT_NEAR(centre.r, first.r, 8);
  EXPECT_NEAR(centre.g, first.g, 8);
  EXPECT_NEAR(centre.b, first.b, 8);
  expectPicture("tap_mark");
}

TEST_F(OverlayRenderTest, CursorInWaitMode) {
  folder_.config("cursor.config", "cursor_img_num: 2\nimage0_texture: arrow.png\nimage1_texture: wait.png\n"
                                  "image1_pattern_width: 32\nimage1_pattern_height: 32\nimage1_pattern_sec: 0.1\n"
                                  "image1_base_scale: 2\nwait_texture: 1\nback_alpha_max: 0.25\n");
  folder_.picture("arrow.png", tools::arrowSheet(32));
  folder_.picture("wait.png", tools::ringSheet(32, 4, 2, {255, 255, 255, 255}));
  DrawCursor cursor;
  cursor.setup("cursor.config", folder_.root().c_str(), kWidth, kHeight);
  cursor.show(true);
  cursor.update(0);
  cursor.setWaitAnimation();
  const float pointer[2] = {180, 60};
  cursor.setPosition(pointer);
  cursor.update(0.35f);
  cursor.draw();
  expectPicture("cursor_wait");
}

// The program's own cursor, as the GUI's focus leaves it on a focused button: placed at the middle of
// the button's left edge, in its wait mode. On a 640 x 360 screen (the layouts at half size) it rests
// with its pointer inside the button, at its left edge (a button's words start a few dozen pixels in),
// and draws nothing beside the button, however far its nudge has gone.
TEST_F(OverlayRenderTest, TheProgramsCursorRestsWithAPointerInsideTheFocusedButtonsLeftEdge) {
  constexpr int kScreenWidth = 640, kScreenHeight = 360;
  constexpr int kEdgeX = 300, kMiddleY = 180;
  ASSERT_TRUE(tools::writeOverlayData(folder_.root()));
  for (float nudge : {0.0f, 0.2f, 0.4f, 0.6f}) {
    SCOPED_TRACE(nudge);
    useTarget(kScreenWidth, kScreenHeight);
    DrawCursor cursor;
    cursor.setup("root/system/cursor.config", folder_.root().c_str(), kScreenWidth, kScreenHeight);
    cursor.show(true);
    cursor.update(0);
    cursor.setWaitAnimation();
    const std::array<float, 4> offset = cursor.getOffset();
    const float point[2] = {kEdgeX + offset[0] * 0.5f, kMiddleY + offset[1] * 0.5f};
    cursor.setPosition(point);
    cursor.update(0.3f);
    cursor.update(nudge);
    cursor.draw();
    NmDwApi::flush();
    NmDwApi::waitAll();
    const std::vector<uint8_t> pixels = nutmeg::testing::readRgba(target_->texture());
    int drawn = 0, beside = 0, white = 0, dark = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * kScreenWidth + size_t(x)) * 4];
        if (std::abs(p[0] - 0x80) + std::abs(p[1] - 0x80) + std::abs(p[2] - 0x80) <= 24) continue;
        ++drawn;
        white += p[0] > 0xe0 && p[1] > 0xe0 && p[2] > 0xe0;
        dark += p[0] < 0x30 && p[1] < 0x30 && p[2] < 0x30;
        // The button's left part: from its edge 20 pixels in, within 8 pixels of its middle row.
        beside += x < kEdgeX || x >= kEdgeX + 20 || std::abs(y - kMiddleY) > 8;
      }
    }
    EXPECT_GT(drawn, 30) << "the cursor shows";
    EXPECT_EQ(beside, 0) << "the cursor is drawn beside the button's left part";
    // A white pointer with a dark outline.
    EXPECT_GT(white, drawn / 3);
    EXPECT_GT(dark, drawn / 8);
    DrawCursor::releaseShared();
  }
}

}  // namespace
}  // namespace brisk::fw::frame
