// The effect back end over the real wrapper and kit on a headless device: set-up and teardown, the
// live-instance list, the frame's update in sixtieths of a second, the render phases by group and
// draw layer, the draw counts, and the effect instances (deferred play and triggers, the trigger
// bits, setters, a failed data file, the preload cache sharing data by name).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/phy/tests/phy_test_world.h"
#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/kit_state.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

namespace spfx = zu::fx::spfx;
namespace detail = zu::fx::spfx::detail;
using spfx::zuFXInstanceSPFX;
using sprite_particles::EffectDescription;
using sprite_particles::EmitterDescription;

// An emitter of `count` sprites that live `life` seconds, in draw layer `layer` of scene group 0,
// started when the instance plays (or by the triggers of `startTriggers`).
EmitterDescription spfxModuleEmitter(uint32_t count, float life, uint8_t layer, uint32_t startTriggers = 0) {
  EmitterDescription e;
  e.maxCount = count;
  e.burstCount = count;
  e.lifeMin = e.lifeMax = life;
  e.duration = 0.01f;
  e.drawLayer = layer;
  e.startTriggers = startTriggers;
  e.sizeKeys = {{0.0f, 0.5f}};
  e.colorKeys = {{0.0f, {1, 1, 1, 1}}};
  return e;
}

class SpfxModule : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    folder_ = std::filesystem::path(::testing::TempDir()) / ("spfx_module_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    spfx::shutdown();
    std::filesystem::remove_all(folder_);
    GfxDeviceTest::TearDown();
  }
  bool initialize() {
    spfx::InitializeArgs args;
    args.instance = device_->getZvkInstance();
    return spfx::Initialize(args);
  }
  // The effect's two files in the test's folder; the answer is the ".vfxb" path.
  std::string writeEffect(const std::string& name, const EffectDescription& effect, bool withTexture = true) {
    const std::string base = (folder_ / name).string();
    std::string error;
    const std::vector<uint8_t> vfxb = sprite_particles::writeEffectFile(effect, &error);
    EXPECT_TRUE(error.empty()) << error;
    std::ofstream(base + ".vfxb", std::ios::binary).write(reinterpret_cast<const char*>(vfxb.data()), vfxb.size());
    if (withTexture) {
      const std::vector<uint8_t> vfxt = sprite_particles::writeTextureFile({});
      std::ofstream(base + ".desktop.vfxt", std::ios::binary)
          .write(reinterpret_cast<const char*>(vfxt.data()), vfxt.size());
    }
    return base + ".vfxb";
  }
  // One effect named "spark": trigger 1 starts a burst in layer 2, trigger 2 one in layer 9.
  std::string sparkEffect() {
    EffectDescription effect;
    effect.name = "spark";
    effect.triggerMask = 0x3;
    effect.emitters = {spfxModuleEmitter(8, 1.0f, 2, 0x1), spfxModuleEmitter(4, 1.0f, 9, 0x2)};
    return writeEffect("spark", effect);
  }
  zuGrab<zuFXInstanceSPFX> create(const std::string& path, int32_t start = 0, int32_t stop = 0) {
    zuFXInstanceSPFX::CreateArgs args;
    args.filename = path.c_str();
    args.startTrigger = start;
    args.endTrigger = stop;
    return zuFXInstanceSPFX::create(args);
  }
  // Frames of 1/60 s until the instance has its kit instance (the data has settled).
  bool settle(zuFXInstanceSPFX* instance) {
    for (int frame = 0; frame < 600 && !instance->state()->instance; ++frame) spfx::update(1000);
    return instance->state()->instance != nullptr;
  }
  std::filesystem::path folder_;
};

TEST_F(SpfxModule, SetsUpAndTakesDownTwiceWithAFreshWorkBufferEachTime) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CapturedLog log;
    ASSERT_TRUE(initialize());
    EXPECT_TRUE(spfx::isInitialized());
    EXPECT_EQ(detail::module().workBufferSize, 32u << 20);
    EXPECT_NE(detail::module().workBuffer, nullptr);
    EXPECT_EQ(detail::module().screenWidth, 1280);
    EXPECT_EQ(log.count(200, "zu::fx::spfx::Initialize();"), 1);
    spfx::Finalize();
    EXPECT_FALSE(spfx::isInitialized());
    EXPECT_EQ(detail::module().workBuffer, nullptr);
    EXPECT_EQ(log.count(200, "zu::fx::spfx::Finalize();"), 1);
    spfx::Finalize();  // not set up: nothing
    EXPECT_EQ(log.count(200, "zu::fx::spfx::Finalize();"), 1);
  }
}

TEST_F(SpfxModule, WithoutTheKitNothingIsMadeNothingShowsAndEveryCountIsZero) {
  const std::string path = sparkEffect();
  EXPECT_EQ(create(path), nullptr);
  EXPECT_TRUE(detail::module().live.empty());
  spfx::update(2000);
  for (int32_t phase = 0; phase < spfx::kRenderPhaseCount; ++phase) EXPECT_FALSE(spfx::hasVisibleEffects(phase));
  EXPECT_EQ(spfx::drawCallCount(-1), 0);
  EXPECT_EQ(spfx::vertexCount(-1), 0);
  spfx::MemoryStatistics memory;
  memory.textureMemory = 5;
  spfx::memoryStatistics(&memory);
  EXPECT_EQ(memory.textureMemory, 0);
}

TEST_F(SpfxModule, TheLiveListHoldsOneCountOfEachInstanceInCreationOrder) {
  ASSERT_TRUE(initialize());
  const std::string path = sparkEffect();
  zuGrab<zuFXInstanceSPFX> a = create(path), b = create(path);
  ASSERT_TRUE(a && b);
  auto& live = detail::module().live;
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live.front().get(), a.get());
  EXPECT_EQ(live.back().get(), b.get());
  EXPECT_EQ(a->referenceCount(), 2);
  zuFXInstanceSPFX::unregister(a.get());
  EXPECT_EQ(live.size(), 1u);
  EXPECT_EQ(a->referenceCount(), 1);
  zuFXInstanceSPFX::unregister(a.get());  // not listed: ignored
  EXPECT_EQ(live.size(), 1u);
  // Teardown lets the list's counts go and finalises.
  spfx::shutdown();
  EXPECT_TRUE(live.empty());
  EXPECT_EQ(b->referenceCount(), 1);
  EXPECT_FALSE(spfx::isInitialized());
}

// The kit instance is made by the first update after the data has settled: the play, its start
// trigger and a kicked trigger wait until then, and then reach the kit together.
TEST_F(SpfxModule, PlayAndTriggersWaitForTheKitInstanceAndThenReachTheKit) {
  ASSERT_TRUE(initialize());
  zuGrab<zuFXInstanceSPFX> fx = create(sparkEffect(), 1, 0);
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->state()->instance, nullptr);
  fx->play(1.0f, true);
  fx->kickTrigger(2);
  EXPECT_TRUE(fx->isPlaying());
  ASSERT_TRUE(settle(fx.get()));
  spfx::update(1000);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_NE(SPFXEngine::getInstanceState(fx->state()->instance), 0);
  // Both bursts run: layer 2 draws in phase 0, layer 9 in phase 1 (the kicked trigger replaced the
  // start trigger while they waited, and the start trigger went with the play).
  EXPECT_TRUE(spfx::hasVisibleEffects(0) || spfx::hasVisibleEffects(1));
}

TEST_F(SpfxModule, TheFramesDeltaIsInSixtiethsOfASecond) {
  ASSERT_TRUE(initialize());
  EffectDescription effect;
  effect.name = "short";
  effect.emitters = {spfxModuleEmitter(4, 0.5f, 0)};
  zuGrab<zuFXInstanceSPFX> fx = create(writeEffect("short", effect));
  ASSERT_TRUE(fx);
  ASSERT_TRUE(settle(fx.get()));
  fx->play(1.0f, true);
  spfx::update(0);
  ASSERT_TRUE(fx->isPlaying());
  // Half a second is 30 frames of 1000 ticks: alive after 28, ended after 32.
  for (int frame = 0; frame < 28; ++frame) spfx::update(1000);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_EQ(detail::module().playingCount, 1);
  for (int frame = 0; frame < 4; ++frame) spfx::update(1000);
  EXPECT_FALSE(fx->isPlaying());
  spfx::update(1000);
  EXPECT_EQ(detail::module().playingCount, 0);
}

// Phase i draws its kit group and the draw layers of its mask: the instance's draw layer moves its
// sprites from phase to phase.
TEST_F(SpfxModule, EachPhaseShowsItsGroupAndDrawLayers) {
  ASSERT_TRUE(initialize());
  EffectDescription effect;
  effect.name = "layers";
  effect.emitters = {spfxModuleEmitter(4, 5.0f, 0)};
  effect.emitters.push_back(spfxModuleEmitter(4, 5.0f, 0));
  effect.emitters[1].renderGroup = 2;
  zuGrab<zuFXInstanceSPFX> fx = create(writeEffect("layers", effect));
  ASSERT_TRUE(settle(fx.get()));
  fx->play(1.0f, true);
  const struct {
    int32_t layer;
    std::vector<bool> visible;  // phases 0-5
  } rows[] = {
      {3, {true, false, false, false, false, false}},
      {8, {false, true, false, false, false, false}},
      {0, {true, false, false, false, true, false}},    // group 2's layers 0 and 1 are phases 4 and 5
      {1, {true, false, false, false, false, true}},
      {13, {false, false, false, false, false, false}},  // no emitter of group 1: nothing in 2 and 3
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layer);
    fx->setDrawLayer(row.layer);
    spfx::update(1000);
    std::vector<bool> visible;
    for (int32_t phase = 0; phase < spfx::kRenderPhaseCount; ++phase) visible.push_back(spfx::hasVisibleEffects(phase));
    EXPECT_EQ(visible, row.visible);
  }
}

// The screen's phases (group 1) look through the fixed screen camera and the screen projection
// whatever the scene's camera; the others through the scene's. The frame's light goes with them.
TEST_F(SpfxModule, RenderHandsTheKitThePhasesCameraAndTheFramesLight) {
  ASSERT_TRUE(initialize());
  EffectDescription effect;
  effect.name = "screen";
  effect.emitters = {spfxModuleEmitter(4, 5.0f, 2), spfxModuleEmitter(4, 5.0f, 12)};
  effect.emitters[1].renderGroup = 1;
  zuGrab<zuFXInstanceSPFX> fx = create(writeEffect("screen", effect));
  ASSERT_TRUE(settle(fx.get()));
  fx->play(1.0f, true);
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
  const float screen[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
  const float light[4] = {0.5f, 0.25f, 1.0f, 2.0f}, ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  spfx::setViewMatrix(view);
  spfx::setProjectionMatrix(projection);
  spfx::setScreenProjectionMatrix(screen);
  spfx::setLightColor(light);
  spfx::setAmbientColor(ambient);
  const float direction[4] = {0.0f, -0.6f, -0.8f, 0.0f};
  spfx::setLightDirection(direction);
  spfx::setScreenSize(320, 180);
  spfx::update(1000);
  ASSERT_TRUE(spfx::hasVisibleEffects(0));
  ASSERT_TRUE(spfx::hasVisibleEffects(2));
  spfx::render(2);
  spfx::render(0);
  const sprite_particles::RenderView* screenView = sprite_particles::currentRenderView(1);
  const sprite_particles::RenderView* sceneView = sprite_particles::currentRenderView(0);
  ASSERT_TRUE(screenView && sceneView);
  EXPECT_EQ(std::vector<float>(screenView->viewMatrix, screenView->viewMatrix + 16),
            std::vector<float>(detail::kFixedScreenView, detail::kFixedScreenView + 16));
  EXPECT_EQ(std::vector<float>(screenView->projectionMatrix, screenView->projectionMatrix + 16),
            std::vector<float>(screen, screen + 16));
  EXPECT_EQ(std::vector<float>(sceneView->viewMatrix, sceneView->viewMatrix + 16), std::vector<float>(view, view + 16));
  EXPECT_EQ(std::vector<float>(sceneView->projectionMatrix, sceneView->projectionMatrix + 16),
            std::vector<float>(projection, projection + 16));
  EXPECT_EQ(sceneView->record.width, 320);
  EXPECT_EQ(sceneView->record.height, 180);
  EXPECT_EQ(std::vector<float>(sceneView->record.lightColor, sceneView->record.lightColor + 3),
            (std::vector<float>{1.0f, 0.5f, 2.0f}));
  EXPECT_EQ(sceneView->record.ambientColor[2], 0.3f);
  EXPECT_EQ(std::vector<float>(sceneView->record.lightDirection, sceneView->record.lightDirection + 3),
            std::vector<float>(direction, direction + 3));
}

// Bouncing sprites falling onto a box ask the host along their way: the physics world's ray cast
// answers: the sprites hit the box's top (y = 1), handed back 0.1 above it.
TEST_F(SpfxModule, BouncingSpritesAreAnsweredByThePhysicsWorldsRayCast) {
  ASSERT_TRUE(initialize());
  zuPhyCreateWorld();
  phy_test::RecordingListener owner;
  auto box = phy_test::staticBox(&owner);
  phy_test::frame();
  EffectDescription effect;
  effect.name = "bounce";
  effect.emitters = {spfxModuleEmitter(8, 5.0f, 0)};
  effect.emitters[0].speedMin = effect.emitters[0].speedMax = 4.0f;
  effect.emitters[0].direction[1] = -1.0f;
  effect.emitters[0].bounce = true;
  zuGrab<zuFXInstanceSPFX> fx = create(writeEffect("bounce", effect));
  const float above[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1};
  fx->setWorldMatrix(above);
  ASSERT_TRUE(settle(fx.get()));
  fx->play(1.0f, true);
  int asked = 0, hits = 0;
  for (int frame = 0; frame < 90 && hits == 0; ++frame) {
    spfx::update(1000);
    for (const sprite_particles::CollisionResult& r : detail::module().collisions) {
      ++asked;
      EXPECT_EQ(r.state, sprite_particles::CollisionResult::kAnswered);
      if (r.hit) {
        ++hits;
        EXPECT_NEAR(r.position[1], 1.1f, 1e-3f);   // pushed 0.1 back out of the box
        EXPECT_NEAR(r.normal[1], 1.0f, 1e-3f);
      }
    }
  }
  EXPECT_GT(asked, 0);
  EXPECT_GT(hits, 0);
  fx.reset();
  spfx::shutdown();
  zuPhyDestroyWorld();
}

TEST_F(SpfxModule, TriggerBitsDecideWhatIsSentAndUndefinedTriggersAreSaid) {
  ASSERT_TRUE(initialize());
  zuGrab<zuFXInstanceSPFX> fx = create(sparkEffect(), 0, 7);
  ASSERT_TRUE(settle(fx.get()));
  EXPECT_EQ(fx->state()->definedTriggers, 0x3u);
  CapturedLog log;
  fx->play(1.0f, true);
  const struct {
    int32_t trigger;
    bool warned;
  } kicks[] = {{0, false}, {1, false}, {2, false}, {5, true}, {33, false}, {35, true}, {-31, false}};
  for (const auto& kick : kicks) {
    SCOPED_TRACE(kick.trigger);
    const std::string line = "エフェクト<spark.vfxb>にトリガー(" + std::to_string(kick.trigger) + ")は設定されていません";
    fx->kickTrigger(kick.trigger);
    EXPECT_EQ(log.count(300, line), kick.warned ? 1 : 0);
  }
  // The stop trigger 7 is not defined: said, and the effect plays on; an immediate stop stops.
  spfx::update(1000);
  ASSERT_TRUE(fx->isPlaying());
  fx->stop(false);
  EXPECT_EQ(log.count(300, "エフェクト<spark.vfxb>にトリガー(7)は設定されていません"), 1);
  spfx::update(1000);
  EXPECT_TRUE(fx->isPlaying());
  fx->stop(true);
  spfx::update(1000);
  EXPECT_FALSE(fx->isPlaying());
}

TEST_F(SpfxModule, SettersAreKeptBeforeTheKitInstanceAndPassedOnAfter) {
  ASSERT_TRUE(initialize());
  zuGrab<zuFXInstanceSPFX> fx = create(sparkEffect());
  fx->setMask(3);
  fx->setDrawLayer(4);
  fx->setTimeScale(0.5f);
  fx->setVisibility(false);
  EXPECT_EQ(fx->mask(), 3);
  EXPECT_EQ(fx->drawLayer(), 4);
  EXPECT_EQ(fx->timeScale(), 0.5f);
  EXPECT_FALSE(fx->visibility());
  ASSERT_TRUE(settle(fx.get()));
  fx->play(fx->timeScale(), true);
  fx->kickTrigger(1);
  spfx::update(1000);
  // Hidden: nothing shows in layer 4's phase until it is visible again.
  EXPECT_FALSE(spfx::hasVisibleEffects(0));
  fx->setVisibility(true);
  spfx::update(1000);
  EXPECT_TRUE(spfx::hasVisibleEffects(0));
  fx->setDrawLayer(10);
  spfx::update(1000);
  EXPECT_FALSE(spfx::hasVisibleEffects(0));
  EXPECT_TRUE(spfx::hasVisibleEffects(1));
  EXPECT_EQ(fx->drawLayer(), 10);
}

// An instance whose data could not be had is said once, never plays, and is not counted, so a node
// played with auto-kill ends.
TEST_F(SpfxModule, AFailedDataFileIsSaidAndItsInstanceNeverPlays) {
  ASSERT_TRUE(initialize());
  EffectDescription effect;
  effect.name = "lone";
  effect.emitters = {spfxModuleEmitter(4, 1.0f, 0)};
  const std::string lone = writeEffect("lone", effect, false);  // no texture file
  std::ofstream((folder_ / "broken.vfxb").string(), std::ios::binary) << "not an effect";
  std::ofstream((folder_ / "broken.desktop.vfxt").string(), std::ios::binary) << "not a texture";
  const struct {
    std::string path;
    const char* line;
  } rows[] = {
      {lone, "エフェクトバイナリが開けません("},
      {(folder_ / "missing.vfxb").string(), "エフェクトバイナリが開けません("},
      {(folder_ / "broken.vfxb").string(), "エフェクトバイナリの初期化に失敗("},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CapturedLog log;
    zuGrab<zuFXInstanceSPFX> fx = create(row.path, 1, 0);
    ASSERT_TRUE(fx);
    EXPECT_EQ(log.count(400, std::string(row.line) + row.path + ")"), 1);
    fx->play(1.0f, true);
    for (int frame = 0; frame < 10; ++frame) spfx::update(1000);
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_EQ(detail::module().playingCount, 0);
    fx->stop(false);
    zuFXInstanceSPFX::unregister(fx.get());
  }
}

TEST_F(SpfxModule, PreloadedDataIsSharedByNameUntilTheCacheIsCleared) {
  ASSERT_TRUE(initialize());
  const std::string path = sparkEffect();
  zuFXInstanceSPFX::preload(path.c_str());
  ASSERT_EQ(detail::module().cache.size(), 1u);
  zuGrab<zuFXInstanceSPFX> a = create(path), b = create(path);
  EXPECT_EQ(a->state()->data, detail::module().cache[0]);
  EXPECT_EQ(b->state()->data, a->state()->data);
  zuFXInstanceSPFX::clearAllCache();
  EXPECT_TRUE(detail::module().cache.empty());
  // The instances keep theirs.
  ASSERT_TRUE(settle(a.get()));
  a->play(1.0f, true);
  a->kickTrigger(1);
  spfx::update(1000);
  EXPECT_TRUE(a->isPlaying());
}

// The counters sum the kit's draw rows over the draw layers of the phases in the mask.
TEST_F(SpfxModule, DrawCountsFollowThePhaseMask) {
  ASSERT_TRUE(initialize());
  zuGrab<zuFXInstanceSPFX> fx = create(sparkEffect(), 1, 0);
  ASSERT_TRUE(settle(fx.get()));
  fx->play(1.0f, true);
  spfx::update(1000);
  ASSERT_TRUE(spfx::hasVisibleEffects(0));
  spfx::render(0);
  const int32_t all = spfx::drawCallCount(-1);
  EXPECT_GT(all, 0);
  EXPECT_EQ(spfx::drawCallCount(1), all);  // layer 2 is phase 0's
  EXPECT_EQ(spfx::drawCallCount(0x3E), 0);
  EXPECT_EQ(spfx::drawCallCount(0), 0);
  EXPECT_GT(spfx::vertexCount(-1), 0);
  EXPECT_EQ(spfx::vertexCount(-1) % 3, 0);
  spfx::MemoryStatistics memory;
  spfx::memoryStatistics(&memory);
  EXPECT_EQ(memory.drawCalls, all);
  EXPECT_GT(memory.vertexMemory, 0);
}

}  // namespace
