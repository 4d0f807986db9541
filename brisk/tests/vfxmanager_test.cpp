/*
 * Exercises VfxManager's fades and its full-screen picture, from plain arithmetic up to rendered
 * frames. Most cases draw into a RecordingDrawLayer and inspect the vertex strips it kept, one
 * runs a fade through a scene object on a recording engine, and the last compares real frames with
 * reference pictures. Where something is drawn, the layer is made before the manager, then a fade
 * or picture is set up, update() moves a fade's time on, and drawFade() or drawPicture() emits
 * what the state calls for.
 */
#include "brisk/fw/vfx/vfxmanager.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/recording_draw_queue.h"
#include "brisk/fw/frame/mainframeworld.h"
#include "brisk/fw/world/objectfactory.h"
#include "brisk/fw/world/scene/sceneobject.h"
#include "brisk/fw/world/world.h"
#include "qel_build_paths.h"
#include "brisk/tests/recording_game_engine.h"

namespace brisk::fw::vfx {
namespace {

using nutmeg::NmQID;

std::string referencePath(const char* name) { return std::string(QEL_SOURCE_ROOT + "/brisk/tests/data/frames/") + name; }

// Writes an RGBA picture as PNG.
void writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // The stride of 0 tells libpng that the rows are tightly packed. A failed ASSERT leaves just
  // this helper, so the calling test runs on and fails again where it needs the file.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << path;
}

// A 32 x 16 picture: red left half, green right half, a blue bottom-right quarter.
std::vector<uint8_t> quarters() {
  // Rows go in from the top, four bytes a pixel, which makes 32 * 16 * 4 = 2048 bytes. Pixel (20,
  // 3) becomes 0, 255, 0, 255 and pixel (20, 10) becomes 0, 0, 255, 255.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool right = x >= 16, bottom = y >= 8;
      rgba.insert(rgba.end(), {uint8_t(right ? 0 : 255), uint8_t(right && !bottom ? 255 : 0),
                               uint8_t(right && bottom ? 255 : 0), 255});
    }
  }
  return rgba;
}

// The process id in the name keeps test processes running side by side apart. Within one process
// each object gets the same path, so just one may live at a time: the first to go would delete the
// other's files.
class TempFolder {
 public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("vfx_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Reads the first vertex of the last strip. There must be a strip, as back() on an empty vector is
// undefined; callers assert the count first.
uint8_t drawnAlpha(const nutmeg::testing::QueueRecord& record) {
  return record.strips.back()[0].a;
}

TEST(VfxFade, LevelsOverTime) {
  const struct Row {
    const char* name;
    bool fromBlack;
    float length;
    std::vector<float> steps;
    int alpha;  // -1: nothing drawn
  } rows[] = {
      {"0 s to black", false, 0.0f, {}, 255},
      {"0 s from black", true, 0.0f, {}, -1},
      {"0.5 s from black after 0.25 s", true, 0.5f, {0.25f}, 127},
      {"1 s to black after 0.25 s", false, 1.0f, {0.25f}, 63},
      {"finished fade to black stays black", false, 0.5f, {0.25f, 0.25f, 0.25f}, 255},
      {"finished fade from black stays clear", true, 0.5f, {0.3f, 0.3f}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new layer and manager for each row, so neither strips nor fade state carry over from the
    // row before.
    nutmeg::testing::RecordingDrawLayer layer(nullptr);
    VfxManager vfx;
    if (row.fromBlack)
      vfx.fadeFromBlack(row.length, NmQID());
    else
      vfx.fadeToBlack(row.length, NmQID());
    for (float step : row.steps) vfx.update(step);
    vfx.drawFade();
    // A clear screen means no strip at all, not a transparent one, so there is no strips[0] to
    // look at.
    if (row.alpha < 0) {
      EXPECT_TRUE(layer.record.strips.empty());
      continue;
    }
    ASSERT_EQ(layer.record.strips.size(), 1u);
    const auto& quad = layer.record.strips[0];
    ASSERT_EQ(quad.size(), 4u);
    // The level times 255 is cut, not rounded: half of a 0.5 s fade gives 127.5 and 127, a quarter
    // of a 1 s fade gives 63.75 and 63.
    EXPECT_EQ(drawnAlpha(layer.record), row.alpha);
    EXPECT_EQ(quad[0].r, 0);
    // The corners lie at -1 and 1, so the overlay spans the screen although setScreenSize() was
    // not called.
    EXPECT_EQ(quad[0].x, -1.0f);
    EXPECT_EQ(quad[3].x, 1.0f);
    EXPECT_EQ(quad[3].y, -1.0f);
    EXPECT_EQ(layer.record.texture, nullptr);
  }
}

TEST(VfxFade, AtCreationTheScreenIsClearAndTheMainFrameStartsItBlack) {
  nutmeg::testing::RecordingDrawLayer layer(nullptr);
  VfxManager vfx;
  EXPECT_EQ(VfxManager::instance(), &vfx);
  vfx.drawFade();
  EXPECT_TRUE(layer.record.strips.empty());
  // A fade of zero length is at its end level at once, with no update() in between.
  vfx.fadeToBlack(0.0f);  // the main frame's start
  vfx.drawFade();
  ASSERT_EQ(layer.record.strips.size(), 1u);
  EXPECT_EQ(drawnAlpha(layer.record), 255);
}

// An effect of the world does the fade: it is played and shown for the fade's length, and no black
// overlay is drawn meanwhile.
TEST(VfxFade, AnEffectObjectDoesTheFade) {
  nutmeg::testing::RecordingDrawLayer layer(nullptr);
  testing::RecordingGameEngine engine;
  engine.known = {"fx"};
  // The engine's view turns a quarter round z; a following effect takes its rotation only.
  engine.vfxView = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
  frame::MainFrameWorld world(&engine);
  world.scene()->factory()->create(world::scene::kSceneVfx, NmQID("fx"), "fx", "", 0, 0);
  VfxManager vfx;
  vfx.setWorld(&world);
  // Drops the calls made while setting up, since the next check compares the whole list.
  engine.calls.clear();
  vfx.fadeFromBlack(0.5f, NmQID("fx"));
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"playVfx"}));
  // Starting the fade makes just the playVfx call. The flags and the matrix reach the engine with
  // the world's next object update.
  world.updateObjects(0.016f);
  EXPECT_EQ(engine.callsOf("setVfxFlagA"), (std::vector<std::string>{"setVfxFlagA 1"}));
  EXPECT_EQ(engine.callsOf("setVfxFlagB"), (std::vector<std::string>{"setVfxFlagB 1"}));
  EXPECT_EQ(engine.lastVfxMatrix.m[0][1], 1.0f);
  EXPECT_EQ(engine.lastVfxMatrix.m[1][0], -1.0f);
  EXPECT_EQ(engine.lastVfxMatrix.m[3][0], 0.0f);
  vfx.drawFade();
  vfx.update(0.25f);
  vfx.drawFade();
  engine.calls.clear();
  vfx.update(0.25f);  // the fade's end hides the effect
  world.updateObjects(0.016f);
  EXPECT_EQ(engine.callsOf("setVfxFlagA"), (std::vector<std::string>{"setVfxFlagA 0"}));
  vfx.drawFade();  // from black and finished: clear
  // The record is not cleared in between, so this covers all three drawFade() calls so far.
  EXPECT_TRUE(layer.record.strips.empty());

  // A fade object the world does not hold is skipped, and still holds the overlay back.
  vfx.fadeToBlack(0.5f, NmQID("gone"));
  vfx.drawFade();
  EXPECT_TRUE(layer.record.strips.empty());
  // Once the 0.5 s are over the overlay is drawn after all, and the screen ends black even without
  // the object.
  vfx.update(0.5f);
  vfx.drawFade();
  EXPECT_EQ(layer.record.strips.size(), 1u);
}

TEST(VfxPicture, LetterboxKeepsTheAspectAndCentres) {
  const struct {
    float screenW, screenH, pictureW, pictureH;
    VfxManager::Placement expected;
  } rows[] = {
      {1920, 1080, 512, 512, {420, 0, 1080, 1080}},
      {1920, 1080, 1920, 800, {0, 140, 1920, 800}},
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      {720, 1280, 1280, 720, {0, 437.5f, 720, 405}},
  };
  // The smaller of the two screen-to-picture ratios sets the size and the rest is split evenly.
  // For 1280 x 720 on 720 x 1280 that is 0.5625, giving 720 x 405 at y (1280 - 405) / 2 = 437.5,
  // with the half pixel kept.
  for (const auto& row : rows) {
    const VfxManager::Placement p = VfxManager::letterbox(row.screenW, row.screenH, row.pictureW, row.pictureH);
    EXPECT_FLOAT_EQ(p.x, row.expected.x);
    EXPECT_FLOAT_EQ(p.y, row.expected.y);
    EXPECT_FLOAT_EQ(p.width, row.expected.width);
    EXPECT_FLOAT_EQ(p.height, row.expected.height);
  }
}

TEST(VfxPicture, LoadsByExtensionAndKeepsThePictureOnFailure) {
  nutmeg::testing::RecordingDrawLayer layer(nutmeg::testing::sharedInstance());
  TempFolder folder;
  // The upper-case extension must be accepted like the lower-case one.
  writePng(folder.file("patch.PNG"), quarters(), 32, 16);
  {
    // The inner scope closes the stream, so the bytes are on disk before the picture is loaded.
    std::ofstream bad(folder.file("bad.png"), std::ios::binary);
    bad << "not a picture";
  }
  VfxManager vfx;
  vfx.loadPicture(folder.file("patch.PNG").c_str(), 0.5f);
  ASSERT_TRUE(vfx.hasPicture());
  EXPECT_EQ(vfx.pictureAlpha(), 0.5f);
  // The rows run in this order on one manager, and each expected alpha builds on the row before:
  // 0.5 stays, 0.75 is taken, 0.75 stays.
  const struct {
    const char* name;
    float alpha;
    float alphaAfter;
  } rows[] = {
      {"missing.png", 0.25f, 0.5f},  // not read: nothing changes
      {"bad.png", 0.75f, 0.75f},     // read but not decoded: the alpha is taken, the picture kept
      {"patch.txt", 0.1f, 0.75f},    // neither extension
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vfx.loadPicture(folder.file(row.name).c_str(), row.alpha);
    EXPECT_TRUE(vfx.hasPicture());
    EXPECT_EQ(vfx.pictureAlpha(), row.alphaAfter);
  }

  // Shown on a 256 x 144 screen: full width, 128 high at y 8, alpha 0.75.
  vfx.setScreenSize(256, 144);
  vfx.drawPicture();
  EXPECT_TRUE(layer.record.strips.empty());  // not shown yet
  vfx.setPictureShown(true);
  vfx.drawPicture();
  ASSERT_EQ(layer.record.strips.size(), 1u);
  const auto& quad = layer.record.strips[0];
  // The ratios are 256 / 32 = 8 and 144 / 16 = 9; the smaller gives 256 x 128, leaving 8 above and
  // below. Unlike the fade, the corners are in pixels.
  EXPECT_EQ(quad[0].x, 0.0f);
  EXPECT_EQ(quad[0].y, 8.0f);
  EXPECT_EQ(quad[3].x, 256.0f);
  EXPECT_EQ(quad[3].y, 136.0f);
  EXPECT_EQ(quad[3].u, 1.0f);
  EXPECT_EQ(drawnAlpha(layer.record), 191);
  vfx.releasePicture();
  EXPECT_FALSE(vfx.hasPicture());
}

// Through the real drawing layer and draw queue on the software GPU.
TEST(VfxFrames, FadeAtHalfAndALetterboxedPicture) {
  nutmeg::testing::RealDrawLayer layer;
  const int w = nutmeg::testing::kTargetWidth, h = nutmeg::testing::kTargetHeight;
  {
    VfxManager vfx;
    nutmeg::NmDwApi::clear(0xFF808080u);
    vfx.fadeFromBlack(0.5f, NmQID());
    // Half the fade leaves black at 127 / 255 over grey 128, and 128 * (1 - 127 / 255) is about
    // 64.
    vfx.update(0.25f);
    vfx.drawFade();
    const std::vector<uint8_t> frame = layer.frame();
    // The overlay covers the whole screen: the grey is halved in the corners too.
    EXPECT_NEAR(frame[0], 64, 2);
    // Four bytes a pixel, so this is the first byte of the last pixel, the corner opposite
    // frame[0].
    EXPECT_NEAR(frame[(size_t(h) * w - 1) * 4], 64, 2);
    nutmeg::testing::expectMatchesReference(frame, w, h, referencePath("vfx_fade_127.png"));
  }
  {
    TempFolder folder;
    writePng(folder.file("patch.png"), quarters(), 32, 16);
    VfxManager vfx;
    vfx.setScreenSize(w, h);
    vfx.loadPicture(folder.file("patch.png").c_str(), 1.0f);
    vfx.setPictureShown(true);
    nutmeg::NmDwApi::clear(0xFF808080u);
    vfx.drawPicture();
    const std::vector<uint8_t> frame = layer.frame();
    nutmeg::testing::expectMatchesReference(frame, w, h, referencePath("vfx_letterbox.png"));
  }
}

}  // namespace
}  // namespace brisk::fw::vfx
