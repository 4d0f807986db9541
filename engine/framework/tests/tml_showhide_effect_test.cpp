// Show/hide clips on an effect track, with the effects kit running over a device of the row's own: a
// clip of duration 1 plays the effect and leaves it playing; a longer one plays it for its span and
// stops it after. (Timeline sources are made in the full build only.)
#include <gtest/gtest.h>

#if !defined(TOV_RODUVA)

#include <string>

#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "engine/framework/tests/timeline_player_fixture.h"
#include "zu/amf/fxpiece.h"
#include "zu/gfx/device.h"

namespace {

using namespace timeline_testing;
using zu::amf::zuFXPiece;

class ShowHideEffect : public TimelinePlayerFixture {
protected:
  void SetUp() override {
    TimelinePlayerFixture::SetUp();
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = 64;
    settings.height = 64;
    ASSERT_TRUE(device_->initialise(settings));
    kit_ = std::make_unique<spfx_testing::RunningEffectsKit>(device_);
    ASSERT_TRUE(kit_->running());
    // The effect's node "spark" beside the actor, bound as "spark:effect".
    zuGrab<zu::sg::zuNode> node = zuFXPiece::loadFromFile(kit_->writeEffect(0).c_str(), 0, 0);
    ASSERT_TRUE(node);
    node->setName(zuInternedString("spark"));
    node->setParent(scene_.get(), true);
    effect_ = node->getPiece<zuFXPiece>();
    ASSERT_NE(effect_, nullptr);
    ASSERT_NE(effect_->instance(), nullptr);
  }
  void TearDown() override {
    if (effect_) effect_->owner()->destroy();
    kit_.reset();
    if (device_) {
      device_->terminate();
      delete device_;
    }
    TimelinePlayerFixture::TearDown();
  }
  // One frame of the player, then of the kit (until the kit has made the effect it was asked for).
  void frame(int32_t ticks) {
    player_->update(ticks);
    for (int k = 0; k < 600; ++k) {
      zu::fx::spfx::update(1000);
      if (!effect_->isPlaying() || effect_->instance()->state()->instance) break;
    }
  }

  zuDevice* device_ = nullptr;
  std::unique_ptr<spfx_testing::RunningEffectsKit> kit_;
  zuFXPiece* effect_ = nullptr;
};

TEST_F(ShowHideEffect, ADurationOfOneShowsTheEffectAndLeavesItShown) {
  SourceBuilder b(20, false);
  b.clip<zu::tml::zuShowHideClip>(6, b.track({"spark:effect"}), 0, 1)->show = true;
  player_->bindTimeline(name("s"), b.source.get());
  player_->playTimeline(name("s"), 0);
  std::string seen;
  for (int f = 0; f < 6; ++f) {
    frame(f == 0 ? 0 : 2000);
    seen += effect_->isPlaying() ? 'p' : '-';
  }
  EXPECT_EQ(seen, "pppppp");
}

TEST_F(ShowHideEffect, ALongerClipShowsTheEffectForItsSpanThenStopsIt) {
  SourceBuilder b(20, false);
  b.clip<zu::tml::zuShowHideClip>(6, b.track({"spark:effect"}), 2, 5)->show = true;
  player_->bindTimeline(name("s"), b.source.get());
  player_->playTimeline(name("s"), 0);
  std::string seen;
  for (int f = 0; f < 10; ++f) {
    frame(f == 0 ? 0 : 2000);
    seen += effect_->isPlaying() ? 'p' : '-';
  }
  EXPECT_EQ(seen, "--ppppp---");
  EXPECT_EQ(effect_->getTimeScale(), 1.0f);
}

// A hide clip stops a playing effect at once.
TEST_F(ShowHideEffect, AHideClipStopsTheEffect) {
  effect_->play(true, false, 1.0f);
  frame(0);
  ASSERT_TRUE(effect_->isPlaying());
  SourceBuilder b(20, false);
  b.clip<zu::tml::zuShowHideClip>(6, b.track({"spark:effect"}), 1, 1)->show = false;
  player_->bindTimeline(name("s"), b.source.get());
  player_->playTimeline(name("s"), 0);
  frame(0);
  EXPECT_TRUE(effect_->isPlaying());
  frame(2000);
  EXPECT_FALSE(effect_->isPlaying());
}

}  // namespace

#endif
