#pragma once

// What the character tests share: a player that is not initialised (its script engine made, its
// random generator seeded, a stepping clock in force, the log captured), still animations of a given
// number of frames without textures, and a character whose parts are set from them.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game::testing {

// Ticks of one frame at 30 a second.
constexpr int64_t kFrameTicks = kAdvTicksPerSecond / 30;

class AdvCharaTest : public ::testing::Test {
 public:
  void SetUp() override {
    setAdvClock(&clock);
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.random = std::make_unique<std::mt19937>(7u);
    player.randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);
  }
  void TearDown() override { setAdvClock(nullptr); }

  // An animation of n frames at 30 a second, played once unless it loops; its frames have no texture.
  static AdvRef<AdvImageSource> frames(int n, bool loop = false) {
    auto params = std::make_shared<AdvSpriteParams>();
    params->anim_fps = 30.0f;
    params->anim_loop = loop;
    return AdvRef<AdvImageSource>(new AdvImageSource(params, std::vector<tovHandleData*>(size_t(n), nullptr)));
  }

  // A character in per-part drawing over a body drawer, with the parts given (index, frame count);
  // every part 64 x 64 at the body's centre.
  AdvRef<AdvChara> makeChara(CharaCommand& command, const std::vector<std::pair<int32_t, int>>& parts) {
    AdvRef<AdvChara> chara(new AdvChara(&player, &command));
    AdvRef<AdvSprite> body(new AdvSprite(&player, command.img_base));
    chara->setComposite(body.get(), 64, 64, false);
    for (const auto& [index, count] : parts) {
      AdvRef<AdvImageSource> source = frames(count);
      chara->setPart(index, source.get(), {64.0f, 64.0f}, {}, {32.0f, 32.0f}, {});
    }
    return chara;
  }

  AdvSteppingClock clock;
  AdvLogCapture log;
  AdvPlayer player;
};

}  // namespace brisk::game::testing
