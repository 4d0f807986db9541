// Whole pictures of timeline scenes on llvmpipe, from the demo's own data: the two scenes of demo02's
// second resolve (the street in its light; then Mio half seen, drops about her, while the street
// ripples behind her, with a fade through the demo's wipe) driven as a lane drives them from the commands,
// recorded into the player's shared textures, each copied out as a lane keeps its picture, and the
// two composed by a "Resolved Image" cross-fade half way and at its end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/scene/timeline/tests/adv_demo_scene_support.h"
#include "gui/tests/nmdw_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "qel_build_paths.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"

namespace brisk::game {
namespace {

using testing::makeSceneTarget;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr int32_t kCrossFade = 3;
constexpr float kFrame = 1.0f / 30.0f;

class AdvTimelineSceneFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine = std::make_unique<testing::EngineInstance>(data);
    ASSERT_NE(engine->instance, nullptr);
    ASSERT_TRUE(testing::startScenePlayer(player, screen, kWidth, kHeight));
    for (AdvTexture& lane : lanes) lane = makeSceneTarget(kWidth, kHeight, "lane");
  }
  void TearDown() override {
    setAdvClock(nullptr);
    for (AdvTexture& lane : lanes) lane.reset();
    player.finalize();
    screen.reset();
  }

  zvkTextureData* shared(int index) const { return player.sharedRenderTextures[size_t(index)].get(); }
  // The scene into the player's first shared texture, copied out into the lane's picture.
  void recordLane(zvkCommandBufferData* commandBuffer, AdvTimelineScene& scene, int lane) {
    scene.record(commandBuffer);
    copyTexture(&player, commandBuffer, lanes[lane].get(), shared(0));
  }

  testing::DemoTreeRoot data;
  std::unique_ptr<testing::EngineInstance> engine;
  AdvPlayer player;
  AdvTexture screen;
  AdvTexture lanes[2];
  testing::DemoScript script;
};

TEST_F(AdvTimelineSceneFrameTest, TheDemosSecondResolveCrossFadesBetweenItsTwoScenes) {
  ASSERT_TRUE(script.load(player, "demo/scr/demo02.xml"));
  auto* street = script.find<BgCommand>();
  auto* camera = script.find<CameraCommand>();
  auto* mio = script.findLastChara("mio");
  auto* tear = script.find<EffectTearCommand>();
  // A fade through the demo's wipe over the same scene (demo02 wipes by its resolve's pattern).
  testing::DemoScript fades;
  ASSERT_TRUE(fades.loadText(player, "demo/scr/fade.xml",
                             R"(<node><effect_fade type="fadein" pattern="wipe" time="800"/></node>)"));
  auto* fade = fades.find<EffectFadeCommand>();
  ASSERT_TRUE(street && camera && mio && fade && tear);
  ASSERT_EQ(mio->getFirstChild() ? std::string(mio->getFirstChild()->getName()) : std::string(), "particle");
  ASSERT_FALSE(mio->img_eye_base.empty());

  AdvSteppingClock clock;
  setAdvClock(&clock);
  player.random->seed(54);

  // The lane before the resolve shows the street; the lane after it adds Mio and the effects.
  AdvHolder<AdvTimelineScene> before =
      makeAdvTimelineScene(&player, nullptr, &player.sharedRenderTextures[0], &player.sharedRenderTextures[1], nullptr);
  AdvHolder<AdvTimelineScene> after =
      makeAdvTimelineScene(&player, nullptr, &player.sharedRenderTextures[0], &player.sharedRenderTextures[1], nullptr);
  for (AdvTimelineScene* scene : {before.get(), after.get()}) {
    ASSERT_TRUE(scene->setBackground(street));
    scene->placeCamera(1024.0f, 600.0f, testing::scenePosition(camera->pos), camera->rot, camera->zoom,
                       camera->exposure);
  }
  const AdvCharaKey key = testing::restingCharaKey(*mio);
  for (int frame = 0; frame < 12; ++frame) {
    clock.step(kAdvTicksPerSecond / 30);
    after->applyCharaKey(mio, key, false, 0);
    after->setFadeKey(fade);
    after->setTearKey(tear);
    before->update(kFrame, 0, false);
    after->update(kFrame, 0, false);
  }
  AdvChara* chara = after->chara("mio");
  ASSERT_NE(chara, nullptr);
  EXPECT_NE(chara->compositeTexture(), nullptr) << "drawn at 0.8 through the composite";
  EXPECT_EQ(chara->parts().size(), 5u);
  ASSERT_TRUE(chara->hasEmitter("drops"));
  EXPECT_GT(chara->emitters().at("drops")->liveCount(), 0u);
  EXPECT_EQ(after->drawList().size(), 1u);
  ASSERT_NE(after->fade(), nullptr);
  ASSERT_NE(after->tear(), nullptr);

  AdvHolder<AdvCompositor> resolved = makeAdvCompositor(&player, "Resolved Image");
  ASSERT_TRUE(resolved);
  resolved->setTarget(screen.get());
  resolved->setShaders(player.compositorVertexShader.get(), player.findFragmentShader(kCrossFade));
  resolved->setSourceTexture(0, lanes[0].get());
  resolved->setSourceTexture(1, lanes[1].get());
  for (const auto& [effect, reference] : {std::pair{0.5f, "timeline_crossfade_half.png"},
                                         std::pair{1.0f, "timeline_crossfade_end.png"}}) {
    SCOPED_TRACE(reference);
    resolved->setEffect(effect);
    player.recordCommands("test", [&](zvkCommandBufferData* commandBuffer) {
      recordLane(commandBuffer, *before, 0);
      recordLane(commandBuffer, *after, 1);
      resolved->draw(commandBuffer);
    });
    nutmeg::testing::expectMatchesReference(nutmeg::testing::readRgba(screen.get()), kWidth, kHeight,
                                            std::string(ADV_TIMELINE_REFERENCE_DIR) + "/" + reference);
  }
}

}  // namespace
}  // namespace brisk::game
