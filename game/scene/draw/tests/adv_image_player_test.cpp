// The frame an image player chooses over still frames: time, frame rate, repeats, ping-pong, explicit
// orders; the sources here have unloaded frames (null resources), which the timing never touches.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"

namespace brisk::game {
namespace {

// One frame's duration at 30 frames a second, the rate of the described stills and also the
// player's rate when there is no description.
constexpr float kFrame = 1.0f / 30.0f;

// A still source of `frames` frames with an animation description of 30 frames a second.
AdvRef<AdvImageSource> stills(int frames, bool loop = false, bool described = true) {
  // Stays null when `described` is false, which is how the tests build a source without a
  // description.
  std::shared_ptr<AdvSpriteParams> description;
  if (described) {
    description = std::make_shared<AdvSpriteParams>();
    description->anim_fps = 30.0f;
    description->anim_loop = loop;
  }
  // The length of the handle list is the frame count, so null entries are enough for the timing.
  return AdvRef<AdvImageSource>(new AdvImageSource(description, std::vector<tovHandleData*>(frames, nullptr)));
}

// Frames shown at the middle of each 1/30 s step, from step 0 on.
std::vector<int32_t> framesByStep(AdvImagePlayer& player, int steps) {
  std::vector<int32_t> shown;
  // Starting half a step in keeps each sample far from a frame boundary, where float rounding
  // could tip it either way. Each pass reads before it advances, so on return the player has been
  // advanced past the last sample, and a later isFinished() reflects that time.
  player.advance(kFrame / 2);
  for (int i = 0; i < steps; ++i) {
    shown.push_back(player.currentFrame());
    player.advance(kFrame);
  }
  return shown;
}

TEST(AdvImagePlayer, ConstructionTakesTheRateOfTheDescriptionAndAReference) {
  AdvRef<AdvImageSource> source = stills(2);
  {
    // The inner scope ends the player's life, so the count can be seen going from 2 back to 1.
    AdvRef<AdvImagePlayer> player(new AdvImagePlayer(source.get()));
    EXPECT_EQ(source->referenceCount(), 2);
    EXPECT_EQ(player->shownFrame(), -1);
    EXPECT_EQ(player->currentFrame(), 0);
    EXPECT_EQ(player->repeat(), 0);
    EXPECT_FALSE(player->isFinished());
    EXPECT_FALSE(player->isPingPong());
    EXPECT_FLOAT_EQ(player->speed(), 1.0f);
    EXPECT_FLOAT_EQ(player->frameRate(), 30.0f);
    // A frame is new while it differs from the shown one, which starts at -1. Acknowledging
    // returns the current frame, 0, and records it as shown.
    EXPECT_TRUE(player->hasNewFrame());
    EXPECT_EQ(player->acknowledgeFrame(), 0);
    EXPECT_FALSE(player->hasNewFrame());
    EXPECT_FALSE(player->isMovie());
    EXPECT_TRUE(player->isFrameReady());
    EXPECT_TRUE(player->isDone());  // a still counts as a finished movie
  }
  EXPECT_EQ(source->referenceCount(), 1);
  // Without a description the rate is 30 and the current frame stays 0.
  AdvRef<AdvImageSource> plain = stills(3, false, false);
  AdvImagePlayer player(plain.get());
  auto description = std::make_shared<AdvSpriteParams>();
  description->anim_fps = 12.0f;
  // The temporary reference ends with this statement, so the player's own reference is what keeps
  // the source alive for the frameRate() call below. The source may have no frames at all.
  AdvImagePlayer slow(AdvRef<AdvImageSource>(new AdvImageSource(description, {})).get());
  EXPECT_FLOAT_EQ(slow.frameRate(), 12.0f);
  EXPECT_FLOAT_EQ(player.frameRate(), 30.0f);
  // Even endless repeat does not animate a source without a description.
  player.setRepeat(-1, false);
  EXPECT_EQ(framesByStep(player, 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(AdvImagePlayer, FramesByRepeatAndPingPong) {
  // A repeat of -1 runs forever, 0 follows the description's loop flag and otherwise plays once,
  // and a positive number counts passes. A ping-pong pass goes there and back with the turning
  // frame shown twice: three frames give 0 1 2 2 1 0, six steps. When the passes are used up, the
  // last frame shown is held.
  struct Case {
    const char* label;
    int frames;
    bool loop;
    int32_t repeat;
    bool pingPong;
    std::vector<int32_t> shown;
    bool finished;  // after the steps shown
  };
  const Case cases[] = {
      {"ping-pong forever", 3, false, -1, true, {0, 1, 2, 2, 1, 0, 0, 1, 2, 2}, false},
      {"forward forever", 3, false, -1, false, {0, 1, 2, 0, 1, 2, 0}, false},
      {"the description's loop", 3, true, 0, false, {0, 1, 2, 0, 1, 2, 0}, false},
      {"once without loop", 3, false, 0, false, {0, 1, 2, 2, 2, 2}, true},
      {"twice", 2, false, 2, false, {0, 1, 0, 1, 1, 1}, true},
      {"one ping-pong pass", 3, false, 1, true, {0, 1, 2, 2, 1, 0, 0, 0}, true},
      {"two ping-pong passes", 2, false, 2, true, {0, 1, 1, 0, 0, 1, 1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh source and player for each row keep elapsed time and finished state from leaking
    // between cases.
    AdvRef<AdvImageSource> source = stills(c.frames, c.loop);
    AdvImagePlayer player(source.get());
    player.setRepeat(c.repeat, c.pingPong);
    EXPECT_EQ(framesByStep(player, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(player.isFinished(), c.finished);
  }
}

// The last frame is held for one extra step before the player reports its end: two frames finish
// after 3/30 s, not 2/30 s.
TEST(AdvImagePlayer, TwoFramesOnceEndAtThreeThirtiethsAndStopTheClock) {
  AdvRef<AdvImageSource> source = stills(2);
  AdvImagePlayer player(source.get());
  struct Step {
    float to;  // seconds played after the step
    int32_t frame;
    bool finished;
  };
  // The times lie just either side of the change to frame 1 at one step and of the end at three
  // steps.
  const Step steps[] = {
      {0.99f * kFrame, 0, false}, {1.01f * kFrame, 1, false}, {2.99f * kFrame, 1, false}, {3.01f * kFrame, 1, true},
  };
  for (const Step& s : steps) {
    // advance() takes a duration, so the target time is turned into the difference from what has
    // already been played.
    player.advance(s.to - player.elapsed());
    EXPECT_EQ(player.currentFrame(), s.frame) << s.to;
    EXPECT_EQ(player.isFinished(), s.finished) << s.to;
  }
  const float stopped = player.elapsed();
  // Once finished, the player adds no more time, so even a whole second leaves elapsed() and the
  // frame as they were.
  player.advance(1.0f);
  EXPECT_FLOAT_EQ(player.elapsed(), stopped);
  EXPECT_EQ(player.currentFrame(), 1);
  // A new repeat starts again from the first frame.
  player.setRepeat(0, false);
  EXPECT_FALSE(player.isFinished());
  EXPECT_FLOAT_EQ(player.elapsed(), 0.0f);
  player.advance(0.5f * kFrame);
  EXPECT_EQ(player.currentFrame(), 0);
}

TEST(AdvImagePlayer, SpeedAndRateScaleTheTime) {
  AdvRef<AdvImageSource> source = stills(4);
  AdvImagePlayer player(source.get());
  player.setRepeat(-1, false);
  player.setSpeed(2.0f);
  // 1.6 steps at double speed are 3.2 frames, which shows frame 3.
  player.advance(1.6f * kFrame);  // over three frames' worth
  EXPECT_EQ(player.currentFrame(), 3);
  // setRepeat also rewinds, so each check below starts from zero; speed and rate are set
  // separately.
  player.setRepeat(-1, false);
  player.setSpeed(1.0f);
  player.setFrameRate(10.0f);
  // 0.25 s at 10 frames a second is 2.5 frames, rounded down to frame 2.
  player.advance(0.25f);
  EXPECT_EQ(player.currentFrame(), 2);
  // No rate, or a time that is not finite, stays on the first frame.
  player.setRepeat(-1, false);
  player.setFrameRate(0.0f);
  player.advance(5.0f);
  EXPECT_EQ(player.currentFrame(), 0);
  player.setRepeat(-1, false);
  player.setFrameRate(30.0f);
  // A negative speed does not play backwards or give a negative index; a reversed order does that
  // job, as in the last test.
  player.setSpeed(-1.0f);
  player.advance(1.0f);
  EXPECT_EQ(player.currentFrame(), 0);
  player.setRepeat(-1, false);
  player.setSpeed(1.0f);
  player.advance(std::numeric_limits<float>::infinity());
  // For infinite time only a valid index from 0 to 3 is required, not a particular frame.
  EXPECT_GE(player.currentFrame(), 0);
  EXPECT_LT(player.currentFrame(), 4);
}

TEST(AdvImagePlayer, ExplicitOrders) {
  // Order entries are taken modulo the frame count into the valid range, negatives included: with
  // three frames 4, 5 and -1 become 1, 2 and 2. The plain % operator would leave -1 negative.
  // After the last entry its frame is held.
  struct Case {
    const char* label;
    int frames;
    bool described;
    std::vector<int32_t> order;
    std::vector<int32_t> shown;
    bool finishedAtOnce;
  };
  const Case cases[] = {
      {"an order of one finishes at once and shows it", 3, true, {2}, {2, 2, 2}, true},
      {"played once, frames modulo the count", 3, true, {1, 2, 1, 0}, {1, 2, 1, 0, 0}, false},
      {"frame numbers past the count wrap", 3, true, {4, 5, -1}, {1, 2, 2, 2}, false},
      {"without a description the first entry, finished", 3, false, {1, 2, 1, 0}, {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AdvRef<AdvImageSource> source = stills(c.frames, false, c.described);
    AdvImagePlayer player(source.get());
    // Puts the player into endless ping-pong, nine frames in, so that the checks after
    // setFrameOrder prove it resets the repeat, the direction and the time.
    player.setRepeat(-1, true);
    player.advance(0.3f);
    player.setFrameOrder(c.order);
    EXPECT_EQ(player.repeat(), 1);
    EXPECT_FALSE(player.isPingPong());
    EXPECT_FLOAT_EQ(player.elapsed(), 0.0f);
    // A zero-length advance updates the state without moving time, so finishing here comes from
    // the order itself, and framesByStep still starts from zero.
    player.advance(0.0f);
    EXPECT_EQ(player.isFinished(), c.finishedAtOnce);
    EXPECT_EQ(framesByStep(player, static_cast<int>(c.shown.size())), c.shown);
    // setRepeat empties the order.
    player.setRepeat(-1, false);
    EXPECT_TRUE(player.frameOrder().empty());
  }
}

TEST(AdvImagePlayer, ReverseOrderIsLoggedIndexByIndex) {
  testing::AdvLogCapture log;
  AdvRef<AdvImageSource> source = stills(3);
  AdvImagePlayer player(source.get());
  EXPECT_EQ(player.makeReverseOrder(), (std::vector<int32_t>{2, 1, 0}));
  // The counts are read before makeReverseOrder is called again below, since that call logs its
  // indices too.
  EXPECT_EQ(log.count(200, "2") + log.count(200, "1") + log.count(200, "0"), 3);
  // Played once backwards: the eyes open.
  player.setFrameOrder(player.makeReverseOrder());
  // The fourth sample shows the last entry being held, and the advance after it carries the player
  // past its end.
  EXPECT_EQ(framesByStep(player, 4), (std::vector<int32_t>{2, 1, 0, 0}));
  EXPECT_TRUE(player.isFinished());
  // Stopping a player that has already finished leaves it finished.
  player.stop();
  EXPECT_TRUE(player.isFinished());
}

}  // namespace
}  // namespace brisk::game
