/*
 * Exercises tap marks from their config keys to the quads they draw. A fixture writes a config and
 * two pictures into a folder before building the mark, which reads them while it is constructed.
 * The tests then add taps, advance time by hand through update, and look at the instance list or
 * at the calls a recording painter captured. The last test takes the same route through the shell
 * overlays, which own the mark and pass touches, updates and drawing on to it.
 */
#include "brisk/fw/frame/tapactionmark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "brisk/fw/frame/mainframeoverlays.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw::frame {
namespace {

using testing::CapturedLog;
using testing::OverlayFolder;
using testing::RecordingOverlayPainter;

constexpr char kConfig[] = "root/system/tapaction.config";

struct Fixture {
  // The config and pictures have to be in the folder before the mark is made, because loading
  // happens in its constructor. Both pictures are written whatever the keys name, so a config that
  // leaves out b.png still gets one picture.
  explicit Fixture(const std::string& keys, int width = 1280, int height = 720) {
    folder.config(kConfig, keys);
    folder.picture("a.png", tools::numberedCells(32, 32, 2, 1));
    folder.picture("b.png", tools::numberedCells(16, 16, 1, 1));
    mark = std::make_unique<TapActionMark>(folder.root(), kConfig, width, height);
  }
  // draw() is given no painter, yet its quads land in this one, so the painter must be alive
  // whenever the mark draws. Declared first, it is built before the mark and destroyed after it.
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  std::unique_ptr<TapActionMark> mark;
};

// Updates until `seconds` have passed in steps of `dt`; the number of instances after each.
std::vector<size_t> run(TapActionMark& mark, float dt, int steps) {
  std::vector<size_t> counts;
  for (int i = 0; i < steps; ++i) {
    mark.update(dt);
    counts.push_back(mark.instances().size());
  }
  return counts;
}

TEST(TapActionMark, InstancesEndAsConfigured) {
  // The steps of 0.125 and 0.25 are exact in binary, so a sum meets 0.25 or 0.5 without rounding.
  // The 0.3 s pattern is alive at 0.125 and 0.25 and gone at 0.375. In the last case the first
  // picture ends at 0.25 with its scale, while the second needs 0.5 for its turn, hence 1 and then
  // 0.
  struct Case {
    const char* name;
    const char* keys;
    float dt;
    std::vector<size_t> counts;  // instances after each update, one tap made first
  } cases[] = {
      {"a pattern of 0.3 s shows the first cell once, then ends",
       "mark_texture: a.png\npattern_width: 32\npattern_sec: 0.3\n", 0.125f, {1, 1, 0}},
      {"a quarter-sine scale ends when it reaches its end",
       "mark_texture: a.png\nscale_begin: 0.5\nscale_end: 1.5\nscale_sec: 0.25\n", 0.125f, {1, 0}},
      {"a scale ending below its beginning ends in the first update",
       "mark_texture: a.png\nscale_begin: 1.5\nscale_end: 0.5\nscale_sec: 0.2\n", 0.01f, {0}},
      {"one turn ends an instance", "mark_texture: a.png\nrotation_sec: 0.5\n", 0.25f, {1, 0}},
      {"blink alone never ends", "mark_texture: a.png\nblink_sec: 0.5\nblink_alpha_begin: 0.2\nblink_alpha_end: 1\n",
       10.0f, {1, 1, 1, 1}},
      {"each picture ends on its own",
       "mark_texture: a.png\nscale_begin: 1\nscale_end: 2\nscale_sec: 0.25\nmark2_texture: b.png\nmark2_rotation_sec: 0.5\n",
       0.25f, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.keys);
    f.mark->addTap(100, 200);
    // The length of the expected list sets how many updates are made.
    EXPECT_EQ(run(*f.mark, c.dt, int(c.counts.size())), c.counts);
  }
}

TEST(TapActionMark, QuarterSineScale) {
  Fixture f("mark_texture: a.png\nscale_begin: 0.5\nscale_end: 1.5\nscale_sec: 0.2\n");
  f.mark->addTap(0, 0);
  f.mark->update(0.1f);
  ASSERT_EQ(f.mark->instances().size(), 1u);
  // The scale is begin + (end - begin) * sin(t / sec * pi / 2). Halfway, at 0.1 of 0.2 s, that is
  // 0.5 + 0.7071 = 1.2071, where a linear ramp would give 1.0.
  EXPECT_NEAR(f.mark->instances()[0].currentScale, 0.5f + std::sin(0.5f * 1.5707964f), 1e-6);
  f.mark->update(0.1f);
  EXPECT_TRUE(f.mark->instances().empty());
}

TEST(TapActionMark, ThirteenthTapDropsTheFirstTapsInstances) {
  // No update is made in this test, so the limit on taps alone can remove instances. Twelve taps
  // with two pictures give 24.
  Fixture f("mark_texture: a.png\nmark2_texture: b.png\noffset_x: 5\nmark2_offset_y: 7\n");
  for (int i = 0; i < 12; ++i) f.mark->addTap(i, 0);
  ASSERT_EQ(f.mark->instances().size(), 24u);
  f.mark->addTap(12, 0);
  const auto& instances = f.mark->instances();
  ASSERT_EQ(instances.size(), 24u);
  // Oldest first: the second tap's pair, at the unscaled offsets of each picture.
  EXPECT_EQ(instances[0].image, 0);
  EXPECT_FLOAT_EQ(instances[0].x, 1 + 5);
  EXPECT_EQ(instances[1].image, 1);
  EXPECT_FLOAT_EQ(instances[1].x, 1);
  EXPECT_FLOAT_EQ(instances[1].y, 7);
  // The newest entry is the second picture of the tap at x = 12, and offset_x applies to the first
  // picture, so x stays 12.
  EXPECT_FLOAT_EQ(instances.back().x, 12);
}

TEST(TapActionMark, DrawsTheCellAtTheTap) {
  // Base 640 x 360 on 1280 x 720: picture scale 2 x screen scale 2.
  Fixture f("base_screen_width: 640\nbase_screen_height: 360\nmark_texture: a.png\nmark_scale: 2\n"
            "pattern_width: 32\nmark_alpha_max: 0.5\nscale_begin: 0\nscale_end: 2\nscale_sec: 2\n");
  EXPECT_FLOAT_EQ(f.mark->image(0).effectiveScale, 4.0f);
  EXPECT_FALSE(f.mark->isVisible());
  f.mark->addTap(300, 400);
  f.mark->update(1.0f);  // scale sin(45 degrees) * 2
  ASSERT_TRUE(f.mark->isVisible());
  f.mark->draw();
  ASSERT_EQ(f.painter.quads.size(), 1u);
  const auto& quad = f.painter.quads[0];
  // 32 * 4 * 0.7071 * 2 is about 181 pixels. The quad grows around the tap, so its centre stays at
  // (300, 400).
  const float size = 32.0f * 4.0f * std::sin(0.5f * 1.5707964f) * 2.0f;
  EXPECT_FLOAT_EQ(quad.centreX(), 300.0f);
  EXPECT_FLOAT_EQ(quad.centreY(), 400.0f);
  EXPECT_NEAR(quad.corners[3].x - quad.corners[0].x, size, 1e-3);
  // The first of the two cells (a pattern period would end the instance).
  EXPECT_FLOAT_EQ(quad.corners[0].u, 0.0f);
  EXPECT_FLOAT_EQ(quad.corners[3].u, 0.5f);
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(quad.corners[0].a, 127);
  EXPECT_EQ(f.painter.calls.back(), "scissor off");
}

TEST(TapActionMark, LogLinesAndNothingToShow) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  {
    // This scope ends the first capture before the second begins, and the config is written after
    // it, so the first mark finds none.
    CapturedLog log;
    TapActionMark mark(folder.root(), kConfig, 640, 480);
    EXPECT_TRUE(log.contains("TapActionMark not config.isloaded"));
    EXPECT_FALSE(mark.hasSomethingToShow());
  }
  folder.config(kConfig, "mark_texture: missing.png\n");
  CapturedLog log;
  TapActionMark mark(folder.root(), kConfig, 640, 480);
  // The failure line has "not" after the class name, so it cannot satisfy this check.
  EXPECT_TRUE(log.contains("TapActionMark config.isloaded"));
  EXPECT_FALSE(mark.hasSomethingToShow());
  mark.addTap(1, 1);
  EXPECT_TRUE(mark.instances().empty());
}

TEST(ShellOverlays, TouchesReachTheTapMarkTwoAtMost) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config(ShellOverlays::kTapActionConfig, "mark_texture: a.png\nscale_begin: 1\nscale_end: 2\nscale_sec: 1\n");
  folder.picture("a.png", tools::numberedCells(8, 8, 1, 1));
  ShellOverlays overlays;
  overlays.load(folder.root(), 640, 480, false);
  ASSERT_TRUE(overlays.tapActionMark());
  const int32_t xs[3] = {10, 20, 30}, ys[3] = {11, 21, 31};
  // Three points go in; the first two become instances and the third is ignored.
  overlays.touchesBegan(xs, ys, 3);
  ASSERT_EQ(overlays.tapActionMark()->instances().size(), 2u);
  EXPECT_FLOAT_EQ(overlays.tapActionMark()->instances()[1].y, 21.0f);
  overlays.update(0.5f);
  overlays.drawTapAction();
  EXPECT_EQ(painter.count("quad"), 2);
  EXPECT_EQ(painter.count("viewport 0,0 640x480"), 1);
  EXPECT_EQ(painter.calls.back(), "scissor off");
  overlays.update(0.5f);  // both ended
  // The painter keeps adding to its list, so it is cleared to show that drawing without instances
  // makes no call at all, not even for the viewport.
  painter.clear();
  overlays.drawTapAction();
  EXPECT_TRUE(painter.calls.empty());
}

}  // namespace
}  // namespace brisk::fw::frame
