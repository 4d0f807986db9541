/*
 * Feeds DrawCursor config text and pictures from a test folder, then checks its motion, easing,
 * fading, image choice and scaling. show and hide set the fade state, update moves fade, animation
 * and pattern on by the seconds given, and draw sends quads to a recording painter. The fade state
 * is shared between cursors, so what one test leaves behind would reach the next.
 */
#include "brisk/fw/frame/drawcursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw::frame {
namespace {

using testing::CapturedLog;
using testing::OverlayFolder;
using testing::RecordingOverlayPainter;

constexpr char kConfig[] = "root/system/cursor.config";

class DrawCursorTest : public ::testing::Test {
protected:
  // Runs after the test's own cursors are gone and before painter_ and folder_ are destroyed.
  ~DrawCursorTest() override { DrawCursor::releaseShared(); }

  // Writes the config again on each call, so one test can build several cursors in turn. wait.png
  // has four 32-pixel cells side by side.
  std::unique_ptr<DrawCursor> make(const std::string& keys, int width = 1920, int height = 1080) {
    folder_.config(kConfig, keys);
    folder_.picture("arrow.png", tools::numberedCells(16, 16, 1, 1));
    folder_.picture("wait.png", tools::numberedCells(32, 32, 4, 1));
    auto cursor = std::make_unique<DrawCursor>();
    cursor->setup(kConfig, folder_.root().c_str(), width, uint32_t(height));
    return cursor;
  }

  RecordingOverlayPainter painter_;
  OverlayFolder folder_;
};

TEST_F(DrawCursorTest, NothingConfiguredIsNotUsable) {
  {
    CapturedLog log;
    DrawCursor cursor;
    cursor.setup(kConfig, folder_.root().c_str(), 640, 480);
    EXPECT_TRUE(log.contains("Cursor not config.isloaded"));
    EXPECT_FALSE(cursor.isShown());
  }
  CapturedLog log;
  EXPECT_FALSE(make("cursor_img_num: 0\nback_alpha_max: 0\n")->isShown());
  EXPECT_TRUE(log.contains("Cursor config.isloaded"));
  // No image is configured here: a background alpha above 0 is enough.
  EXPECT_TRUE(make("back_alpha_max: 0.3\n")->isShown());
  // An image whose picture is missing stays in the list and is never drawn.
  auto missing = make("cursor_img_num: 1\nimage0_texture: none.png\n");
  EXPECT_FALSE(missing->isShown());
  EXPECT_EQ(missing->images().size(), 1u);
  EXPECT_TRUE(make("cursor_img_num: 1\nimage0_texture: arrow.png\n")->isShown());
}

std::string moveKeys(const std::string& moves) {
  return "base_screen_width: 1280\nbase_screen_height: 720\ncursor_img_num: 1\nimage0_texture: arrow.png\n"
         "cursor_anm_num: 1\nnormal_animation: 0\n" + moves;
}

TEST_F(DrawCursorTest, MovesOverOneSecondTimesTheScale) {
  auto cursor = make(moveKeys("anim0_move_num: 2\nanim0_move0_sec: 0.5\nanim0_move0_x: 10\nanim0_move0_type: 0\n"
                              "anim0_move1_sec: 0.5\nanim0_move1_x: -10\nanim0_move1_type: 0\n"));
  ASSERT_FLOAT_EQ(cursor->scale(), 1.5f);
  cursor->show(true);
  cursor->update(0);
  // time -> motion x: 10 px right and back every second, times 1.5.
  const struct {
    float dt, x;
  } rows[] = {{0.25f, 7.5f}, {0.25f, 15.0f}, {0.25f, 7.5f}, {0.25f, 0.0f}, {0.125f, 3.75f}, {1.0f, 3.75f}};
  // The list lasts 0.5 + 0.5 seconds and loops. After 0.25 s half of the first key is done, 5 *
  // 1.5 = 7.5; the second key adds its -10 to where the first ended. At 1.125 s a quarter of the
  // first key gives 2.5 * 1.5 = 3.75, and a whole second more lands on the same spot.
  for (const auto& row : rows) {
    cursor->update(row.dt);
    EXPECT_NEAR(cursor->motionX(), row.x, 1e-4);
    EXPECT_FLOAT_EQ(cursor->motionY(), 0.0f);
  }
}

TEST_F(DrawCursorTest, KeyListsOfNoLengthAreDropped) {
  auto cursor = make(moveKeys("anim0_move_num: 2\nanim0_move0_sec: 0\nanim0_move0_x: 10\nanim0_move1_x: 5\n"
                              "anim0_rotate_num: 1\nanim0_rotate0_sec: 0\n"));
  // The animation keeps its place in the list; its two key lists are empty, so motion and angle
  // stay 0 over the updates below.
  ASSERT_EQ(cursor->animations().size(), 1u);
  EXPECT_TRUE(cursor->animations()[0].moves.empty());
  EXPECT_TRUE(cursor->animations()[0].rotations.empty());
  cursor->show(true);
  for (int i = 0; i < 4; ++i) {
    cursor->update(0.3f);
    EXPECT_EQ(cursor->motionX(), 0.0f);
    EXPECT_EQ(cursor->angle(), 0.0f);
  }
}

TEST_F(DrawCursorTest, Easing) {
  // Type 1 is sin(f * pi / 2). The values for type 2 fit 1 + sin((f - 1) * pi / 2), so 0.5 gives
  // 0.293, and those for type 3 fit (sin((f - 0.5) * pi) + 1) / 2, so 0.25 gives 0.146. The types
  // tried outside 1 to 3 return the fraction unchanged.
  const struct {
    int type;
    float fraction, value;
  } rows[] = {
      {1, 0.5f, std::sin(0.5f * 1.5707964f)}, {1, 1.0f, 1.0f},
      {2, 0.5f, 1.0f + std::sin(-0.5f * 1.5707964f)}, {2, 0.0f, 0.0f},
      {3, 0.25f, (std::sin(-0.25f * 3.1415927f) + 1.0f) * 0.5f}, {3, 0.5f, 0.5f},
      {0, 0.3f, 0.3f}, {-1, 0.3f, 0.3f}, {4, 0.7f, 0.7f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    EXPECT_NEAR(DrawCursor::ease(row.type, row.fraction), row.value, 1e-6);
  }
  // An eased key: sine out over one second, 20 px down.
  auto cursor = make("cursor_img_num: 1\nimage0_texture: arrow.png\ncursor_anm_num: 1\nnormal_animation: 0\n"
                     "anim0_move_num: 1\nanim0_move0_sec: 1\nanim0_move0_y: 20\nanim0_move0_type: 1\n"
                     "anim0_rotate_num: 1\nanim0_rotate0_sec: 2\nanim0_rotate0_inverse: true\n");
  cursor->show(true);
  // Half a second is a quarter of the 2-second turn; the inverse angle is kept positive as 2 * pi
  // - pi / 2. The move gives 20 * 0.707 = 14.14, unscaled since no base size is set.
  cursor->update(0.5f);
  EXPECT_NEAR(cursor->motionY(), 20.0f * std::sin(0.5f * 1.5707964f), 1e-4);
  EXPECT_NEAR(cursor->angle(), 2.0f * 3.1415927f - 3.1415927f * 0.5f, 1e-5);  // a quarter turn the other way
}

// In the states seen here, 0 is hidden, 1 shown, 2 the wait before a fade-in, 3 fading in and 5
// fading out.
TEST_F(DrawCursorTest, FadeInSkipsTheDelayOrContinuesAFadeOut) {
  auto cursor = make("cursor_img_num: 1\nimage0_texture: arrow.png\nfade_in_delay_sec: 1\nfade_in_sec: 0.5\n"
                     "fade_out_sec: 1\nback_alpha_max: 0.5\n");
  const auto alpha = [&] { return cursor->images()[0].currentAlpha; };
  cursor->show(true);
  EXPECT_EQ(cursor->fadeState(), 3);
  cursor->update(0.25f);
  EXPECT_FLOAT_EQ(alpha(), 0.5f);
  EXPECT_FLOAT_EQ(cursor->backAlpha(), 0.25f);
  cursor->update(0.25f);
  EXPECT_EQ(cursor->fadeState(), 1);

  cursor->hide(true);
  cursor->update(0.25f);
  EXPECT_EQ(cursor->fadeState(), 5);
  EXPECT_FLOAT_EQ(alpha(), 0.75f);
  // Asked for during a fade-out, the fade-in skips its delay even without `immediately`. It starts
  // at 0.75, so the remaining quarter takes 0.25 * 0.5 = 0.125 s.
  cursor->show(false);
  EXPECT_EQ(cursor->fadeState(), 3);
  cursor->update(0);
  EXPECT_FLOAT_EQ(alpha(), 0.75f);  // from where the fade-out was
  cursor->update(0.125f);
  EXPECT_EQ(cursor->fadeState(), 1);

  // Without `immediately` the delay comes first; hiding during it hides at once.
  cursor->hide(true);
  cursor->update(1.0f);
  ASSERT_EQ(cursor->fadeState(), 0);
  cursor->show(false);
  EXPECT_EQ(cursor->fadeState(), 2);
  cursor->update(0.5f);
  EXPECT_FLOAT_EQ(alpha(), 0.0f);
  EXPECT_FALSE(cursor->isVisible());
  cursor->hide(false);
  EXPECT_EQ(cursor->fadeState(), 0);
}

TEST_F(DrawCursorTest, WaitModeDrawsAndAnimatesTheSecondImage) {
  auto cursor = make("cursor_img_num: 2\nimage0_texture: arrow.png\nimage1_texture: wait.png\n"
                     "image1_pattern_width: 32\nimage1_pattern_sec: 0.25\nimage1_offset_x: 8\n"
                     "normal_texture: 0\nwait_texture: 1\n",
                     800, 600);
  cursor->show(true);
  cursor->update(0);
  const float pointer[2] = {100, 50};
  cursor->setPosition(pointer);
  cursor->setWaitAnimation();
  // One pattern lasts 0.25 s, so this reaches cell 1, whose left edge is u = 32 / 128 = 0.25.
  cursor->update(0.25f);
  EXPECT_EQ(cursor->patternIndex(), 1);
  cursor->draw();
  ASSERT_EQ(painter_.quads.size(), 1u);
  const auto& quad = painter_.quads[0];
  EXPECT_EQ(quad.texture->width(), 128);  // the wait sheet
  EXPECT_FLOAT_EQ(quad.corners[0].u, 0.25f);
  EXPECT_FLOAT_EQ(quad.centreX(), 108.0f);  // the pointer plus the picture's offset
  EXPECT_FLOAT_EQ(quad.centreY(), 50.0f);
  EXPECT_EQ(painter_.calls.front(), "flush");
  EXPECT_EQ(painter_.calls.back(), "scissor off");

  cursor->setNormalAnimation();
  painter_.clear();
  cursor->draw();
  ASSERT_EQ(painter_.quads.size(), 1u);
  EXPECT_EQ(painter_.quads[0].texture->width(), 16);
  // A mode whose picture index is outside the list draws nothing.
  auto outside = make("cursor_img_num: 1\nimage0_texture: arrow.png\nwait_texture: 5\n");
  // This cursor is not shown itself; the shared fade state left by the first one is still visible,
  // so the empty result comes from index 5 in a list of one.
  outside->setWaitAnimation();
  outside->update(0);
  painter_.clear();
  outside->draw();
  EXPECT_TRUE(painter_.quads.empty());
}

TEST_F(DrawCursorTest, CursorsShareOneFadeState) {
  auto first = make("cursor_img_num: 1\nimage0_texture: arrow.png\nfade_in_delay_sec: 1\n");
  auto second = make("cursor_img_num: 1\nimage0_texture: arrow.png\n");
  // This enters the delay state for both cursors, but the delay and fade times belong to the
  // cursor whose update runs.
  first->show(false);
  EXPECT_EQ(second->fadeState(), 2);
  second->update(0.0f);  // the second has no delay: it moves the shared state on
  EXPECT_EQ(first->fadeState(), 1);
  EXPECT_EQ(first->getOffset(), (std::array<float, 4>{0, 0, 0, 1}));
  auto hotSpot = make("back_alpha_max: 1\nbase_cursor_offset_x: 3\nbase_cursor_offset_y: -4\n");
  EXPECT_EQ(hotSpot->getOffset(), (std::array<float, 4>{3, -4, 0, 1}));
}

TEST_F(DrawCursorTest, ScreenSizeRescalesTheImages) {
  auto cursor = make("base_screen_width: 1280\nbase_screen_height: 720\ncursor_img_num: 1\nimage0_texture: arrow.png\n"
                     "image0_offset_x: 10\nimage0_base_scale: 2\n",
                     1280, 720);
  EXPECT_FLOAT_EQ(cursor->scale(), 1.0f);
  // The new scale is 2560 / 1280 = 2. It multiplies the image's base scale, 2 * 2 = 4, and its
  // offset, 10 * 2 = 20; the base scale leaves the offset alone.
  cursor->onScreenSize(2560, 1440);
  EXPECT_FLOAT_EQ(cursor->scale(), 2.0f);
  EXPECT_FLOAT_EQ(cursor->images()[0].effectiveScale, 4.0f);
  EXPECT_FLOAT_EQ(cursor->images()[0].scaledOffsetX, 20.0f);
}

}  // namespace
}  // namespace brisk::fw::frame
