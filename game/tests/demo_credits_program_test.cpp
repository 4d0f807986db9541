// The demo's closing credits, as a new user meets them: the real program run in this process from a
// fresh start on an English system, the title's "new" chosen, demo01 skipped through to demo02 (the
// first answer taken), demo02 read on, a click on each page. Once its staff roll has scrolled for a second,
// the frame shown holds the roll's first line, "Demo": light text in the roll's large font over its
// dark band, a single straight line centred on the picture, in the sky above the street, and no
// message box over the street below.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "brisk/tests/program_screen.h"
#include "game/app/gameapplication.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "game/tests/program_run_support.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/timeline/adv_staff_roll.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

constexpr int kDemoCreditsWidth = 640, kDemoCreditsHeight = 360;
// Frames of the roll (1/60 s each) before the frame is taken: its first line is then well inside the
// picture.
constexpr int kRollFrames = 50;

// A staff roll of the player's lanes that runs (has its credits and has not ended), or null.
const AdvStaffRoll* runningStaffRoll(const AdvPlayer& player) {
  if (!player.laneResolver) return nullptr;
  for (int index : {0, 1}) {
    auto* lane = dynamic_cast<AdvTimeline*>(player.laneResolver->lane(index));
    for (int layer : {0, 1}) {
      const AdvTimelineScene* scene = lane != nullptr ? lane->layer(layer) : nullptr;
      const AdvStaffRoll* roll = scene != nullptr ? scene->staffRoll() : nullptr;
      if (roll != nullptr && roll->key() != nullptr && !roll->isDone()) return roll;
    }
  }
  return nullptr;
}

// The box around the pixels of the sky band (rows `top` to `bottom`, columns `left` to `right`) that
// stand out brighter than their row does there: light text over the sky or the roll's band, whose
// rows are even.
struct BrightBox {
  int pixels = 0, left = kDemoCreditsWidth, right = -1, top = kDemoCreditsHeight, bottom = -1;
};
BrightBox brightInTheSky(const fw::testing::ScreenFrame& frame, int top, int bottom, int left, int right) {
  BrightBox box;
  const auto brightness = [&](int x, int y) {
    const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
    return int(p[0]) + int(p[1]) + int(p[2]);
  };
  for (int y = top; y < bottom; ++y) {
    std::vector<int> row;
    for (int x = left; x < right; ++x) row.push_back(brightness(x, y));
    std::nth_element(row.begin(), row.begin() + row.size() / 2, row.end());
    const int middle = row[row.size() / 2];
    for (int x = left; x < right; ++x) {
      if (brightness(x, y) <= middle + 45) continue;
      ++box.pixels;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(DemoCredits, Demo02EndsOnItsCreditsScrollingOverTheStreet) {
  FreshStart start("C.UTF-8");
  start.prepare(kDemoCreditsWidth, kDemoCreditsHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(fw::getApplication(), &Application::instance());
  std::atomic<bool> done{false};
  testing::Demo02Reader reader;
  int rolled = 0;
  fw::testing::ScreenFrame frame;
  std::string endedAt;
  testing::DemoStartDirector director(kDemoCreditsWidth, kDemoCreditsHeight, [&](AdventureView& view) {
    if (done) return;
    AdvPlayer& player = *view.player();
    const ScenarioCommand* position = player.scriptEngine ? player.scriptEngine->getPositionNode() : nullptr;
    if (!reader.inDemo02(player)) return;
    if (position != nullptr) endedAt = std::to_string(position->line);
    // Each page read is clicked on, as a reader clicks.
    reader.clickEachPage(player, kDemoCreditsWidth, kDemoCreditsHeight);
    if (rolled == kRollFrames) {
      // The frame drawn last, the roll's last update in it.
      if (!fw::testing::readBackBuffer(frame)) frame = {};
      done = true;
      return;
    }
    if (runningStaffRoll(player) != nullptr) ++rolled;
  });
  EXPECT_EQ(director.run("the credits were seen; the main frame's finalise never finished",
                         "the credits never ran for a second", [&done] { return done.load(); }),
            fw::kExitOk);
  ASSERT_TRUE(reader.reached());
  ASSERT_EQ(rolled, kRollFrames) << "demo02's staff roll never ran for a second; the script stood at line " << endedAt;
  ASSERT_EQ(frame.width, uint32_t(kDemoCreditsWidth));
  ASSERT_EQ(frame.height, uint32_t(kDemoCreditsHeight));
  // "Demo", in the roll's 40-point font on a 750-high logical screen: by now a single line over the
  // sky between the top of the picture and the rainbow, the names still below it.
  const BrightBox line = brightInTheSky(frame, 18, 58, kDemoCreditsWidth / 4, kDemoCreditsWidth * 3 / 4);
  EXPECT_GE(line.pixels, 100) << "no text in the sky";
  // Centred on the picture, as wide as the word is drawn.
  EXPECT_NEAR((line.left + line.right) / 2.0, kDemoCreditsWidth / 2.0, 3.0);
  EXPECT_GE(line.right - line.left, 25);
  EXPECT_LE(line.right - line.left, 90);
  // Straight: its letters stand on one line (no ripple bends them), a word's height.
  EXPECT_LE(line.bottom - line.top, 18) << "more than one line, or bent";
  // Light on dark: the roll's band darkens the sky behind the word, well below the open sky beside it.
  const auto luminance = [&](int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
        sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      }
    return sum / double((x1 - x0) * (y1 - y0));
  };
  const double behind = luminance(line.left - 30, line.top, line.left - 5, line.bottom + 1);
  const double sky = luminance(10, line.top, 40, line.bottom + 1);
  EXPECT_LT(behind, sky * 0.6) << "behind the word " << behind << ", the open sky " << sky;
  // No message box over the lower third: none of its dark navy there, only the street.
  int boxPixels = 0;
  for (int y = kDemoCreditsHeight * 3 / 4; y < kDemoCreditsHeight - 8; ++y)
    for (int x = 16; x < kDemoCreditsWidth - 16; ++x) {
      const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
      boxPixels += std::abs(p[0] - 24) < 10 && std::abs(p[1] - 32) < 10 && std::abs(p[2] - 52) < 10;
    }
  EXPECT_LT(boxPixels, 200) << "the message box shows under the credits";
}

}  // namespace
}  // namespace brisk::game
