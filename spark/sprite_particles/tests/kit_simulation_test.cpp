// The kit's simulation as the host sees it: particle positions, counts, sounds, collisions and
// colours the kit really produced over a few updates.

#include <gtest/gtest.h>

#include <cmath>

#include "spark/sprite_particles/src/kit_core.h"
#include "spark/sprite_particles/tests/kit_test_doubles.h"
#include "spark/spfxengine/src/engine/task/task_driver.h"

namespace sprite_particles {
namespace {

using kit_test::KitSetUp;

KitInstanceHandle playedInstanceOf(const EffectDescription& effect, InstanceListener* listener = nullptr) {
  const KitDataHandle data = kit_test::makeData(effect);
  const KitInstanceHandle instance = createInstance(data, listener);
  releaseData(data);
  playInstance(instance, 1.0f, 0);
  return instance;
}

TEST(KitSimulation, GravityAndVelocityFollowTheClosedFormWhateverTheStepSize) {
  // Launched along +X at 3 units/s under gravity (0, -9.8, 1): after t seconds the particle is at
  // the emitter's translation + v t + g t^2 / 2, however the frames are cut into steps.
  for (float maxStep : {0.0f, 0.5f, 3.0f}) {
    SCOPED_TRACE(maxStep);
    KitSetUp kit(1, 1u << 20, maxStep);
    ASSERT_TRUE(kit.start());
    EmitterDescription emitter = kit_test::straightEmitter(1, 3.0f);
    emitter.gravity[1] = -9.8f;
    emitter.gravity[2] = 1.0f;
    const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("throw", {emitter}));
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 5, -1, 1};
    setInstanceTransform(instance, transform, nullptr);
    kit_test::updateFrames(0.5f);  // spawned at the end of this update's one step
    ASSERT_EQ(kit_test::frameSprites().size(), 1u);
    kit_test::updateFrames(3.0f, 20);  // one second
    const std::vector<Sprite> sprites = kit_test::frameSprites();
    ASSERT_EQ(sprites.size(), 1u);
    const float t = 1.0f;
    EXPECT_NEAR(sprites[0].center[0], 2.0f + 3.0f * t, 1e-4f);
    EXPECT_NEAR(sprites[0].center[1], 5.0f - 0.5f * 9.8f * t * t, 1e-4f);
    EXPECT_NEAR(sprites[0].center[2], -1.0f + 0.5f * t * t, 1e-4f);
  }
}

TEST(KitSimulation, EmissionFollowsTheInstanceTransform) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  // Rows X, Y, Z: the emitter's +X becomes world +Z (rotated a quarter turn about Y), scaled by 2,
  // which moves no particle faster (a joint's transform carries its model's unit scale).
  const float transform[16] = {0, 0, 2, 0, 0, 2, 0, 0, -2, 0, 0, 0, 1, 1, 1, 1};
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("turn", {kit_test::straightEmitter(1, 1.0f)}));
  setInstanceTransform(instance, transform, nullptr);
  kit_test::updateFrames(1.0f);
  kit_test::updateFrames(60.0f);
  const std::vector<Sprite> sprites = kit_test::frameSprites();
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_NEAR(sprites[0].center[0], 1.0f, 1e-5f);
  EXPECT_NEAR(sprites[0].center[1], 1.0f, 1e-5f);
  EXPECT_NEAR(sprites[0].center[2], 2.0f, 1e-5f);
}

// Two emitters spraying 120 particles a second each in a cone, after one second, simulated by the
// recording processor (in queue order or back to front) or by the wrapper's task driver.
enum class SprayRunner { InOrder, BackToFront, TaskDriver };

std::vector<Sprite> sprayAfterOneSecond(int32_t seed, SprayRunner runner = SprayRunner::InOrder) {
  const bool taskDriver = runner == SprayRunner::TaskDriver;
  KitSetUp kit(seed);
  EXPECT_TRUE(kit.start());
  if (taskDriver) {
    finalize();
    EXPECT_TRUE(SPFXEngine::TaskDriver::instance().start(3));
    kit.parameter.jobProcessor = &SPFXEngine::TaskDriver::instance();
    EXPECT_TRUE(initialize(kit.parameter));
  }
  EmitterDescription emitter = kit_test::straightEmitter(0, 0.0f, 5.0f);
  emitter.maxCount = 200;
  emitter.ratePerSecond = 120.0f;
  emitter.speedMin = 1.0f;
  emitter.speedMax = 4.0f;
  emitter.lifeMin = 2.0f;
  emitter.coneAngle = 0.6f;
  for (int i = 0; i < 6; ++i) {
    playedInstanceOf(kit_test::effectOf("spray", {emitter, emitter}));
  }
  kit.jobs.reverse = runner == SprayRunner::BackToFront;
  kit_test::updateFrames(2.0f, 30);
  std::vector<Sprite> sprites = kit_test::frameSprites();
  if (taskDriver) {
    finalize();
    EXPECT_GT(SPFXEngine::TaskDriver::instance().workerDrains(), 0u);
    SPFXEngine::TaskDriver::instance().stop();
  }
  return sprites;
}

TEST(KitSimulation, TheSameSeedRepeatsEveryParticleAndAnotherSeedDoesNot) {
  const std::vector<Sprite> first = sprayAfterOneSecond(41);
  // Neither the order nor the threads the tasks run on change a particle.
  const std::vector<Sprite> again = sprayAfterOneSecond(41, SprayRunner::BackToFront);
  const std::vector<Sprite> onWorkers = sprayAfterOneSecond(41, SprayRunner::TaskDriver);
  const std::vector<Sprite> other = sprayAfterOneSecond(42);
  ASSERT_EQ(first.size(), 6u * 240u);  // 120 a second from each emitter
  ASSERT_EQ(again.size(), first.size());
  ASSERT_EQ(onWorkers.size(), first.size());
  ASSERT_EQ(other.size(), first.size());
  int differing = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      ASSERT_EQ(first[i].center[axis], again[i].center[axis]) << i;
      ASSERT_EQ(first[i].center[axis], onWorkers[i].center[axis]) << i;
    }
    differing += first[i].center[0] != other[i].center[0] ? 1 : 0;
  }
  // Every particle differs but those the last update spawned, still at the emitter (4 per emitter).
  EXPECT_EQ(differing, 6 * 240 - 12 * 4);
  // Each emitter of each instance has a stream of its own: their first particles went different ways.
  EXPECT_NE(first[0].center[0], first[120].center[0]);
  EXPECT_NE(first[0].center[0], first[240].center[0]);
}

TEST(KitSimulation, BouncingParticlesAskTheHostAndLeaveTheFloorMirrored) {
  kit_test::FloorInstanceListener host;  // outlives the kit, which holds it
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  EmitterDescription emitter = kit_test::straightEmitter(1, 0.0f);
  emitter.gravity[1] = -10.0f;
  emitter.bounce = true;
  emitter.restitution = 0.5f;
  emitter.collisionMask = 0x24;
  EmitterDescription falling = emitter;  // the same without bounce falls through
  falling.bounce = false;
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("ball", {emitter, falling}), &host);
  const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1.25f, 0, 1};
  setInstanceTransform(instance, transform, nullptr);
  kit_test::updateFrames(1.0f);
  // From 1.25 the fall reaches the floor after 0.5 s at 5 units/s; it leaves at 2.5 units/s and
  // climbs 2.5^2 / 20 = 0.3125 at most.
  float highestAfterHit = 0.0f;
  float lowest = 10.0f;
  bool hit = false;
  for (int frame = 0; frame < 60; ++frame) {
    kit_test::updateFrames(1.0f);
    const std::vector<Sprite> sprites = kit_test::frameSprites();
    ASSERT_EQ(sprites.size(), 2u);
    lowest = std::min(lowest, sprites[0].center[1]);
    if (sprites[0].center[1] < 0.01f) {
      hit = true;
    }
    if (hit) {
      highestAfterHit = std::max(highestAfterHit, sprites[0].center[1]);
    }
  }
  EXPECT_TRUE(hit);
  EXPECT_GE(lowest, 0.0f);
  EXPECT_NEAR(highestAfterHit, 0.3125f, 0.03f);
  EXPECT_NEAR(kit_test::frameSprites()[1].center[1], 1.25f - 5.0f, 1e-3f);  // the other emitter never asked
  ASSERT_FALSE(host.queries.empty());
  for (const CollisionQuery& query : host.queries) {
    EXPECT_EQ(query.emitterId, 0u);
    EXPECT_EQ(query.mask, 0x24);
  }
}

TEST(KitSimulation, SpawnsPlayTheirSoundCueAtTheirWorldPosition) {
  kit_test::FloorInstanceListener host;  // outlives the kit, which holds it
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  EmitterDescription loud = kit_test::straightEmitter(3, 1.0f);
  loud.soundCue = "se_spark";
  loud.soundValue = 7;
  const EmitterDescription quiet = kit_test::straightEmitter(2, 1.0f);
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("crack", {loud, quiet}), &host);
  const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, -2, 1};
  setInstanceTransform(instance, transform, nullptr);
  kit_test::updateFrames(2.0f);
  ASSERT_EQ(host.sounds.size(), 3u);
  for (const kit_test::PlayedSound& sound : host.sounds) {
    EXPECT_EQ(sound.name, "se_spark");
    EXPECT_EQ(sound.value, 7);
    EXPECT_EQ(sound.position[0], 4.0f);
    EXPECT_EQ(sound.position[1], 0.0f);
    EXPECT_EQ(sound.position[2], -2.0f);
  }
  kit_test::updateFrames(2.0f, 5);
  EXPECT_EQ(host.sounds.size(), 3u);  // a burst spawns once
}

TEST(KitSimulation, SpriteColourIsKeyTimesInstanceColour) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  EmitterDescription emitter = kit_test::straightEmitter(1, 0.0f, 1.0f);
  emitter.colorKeys = {ColorKey{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}}, ColorKey{1.0f, {0.0f, 1.0f, 1.0f, 0.0f}}};
  emitter.sizeKeys = {SizeKey{0.0f, 2.0f}, SizeKey{1.0f, 4.0f}};
  emitter.flipbookColumns = 2;
  emitter.flipbookRows = 2;
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("tint", {emitter}));
  const float color[4] = {1.0f, 0.5f, 1.0f, 0.5f};
  setInstanceColor(instance, color);
  kit.light.light[0] = 0.5f;
  kit.light.light[1] = 0.25f;
  kit.light.light[2] = 0.0f;
  kit.light.ambient[0] = kit.light.ambient[1] = kit.light.ambient[2] = 0.25f;
  kit_test::updateFrames(1.0f);
  kit_test::updateFrames(30.0f);  // half the particle's life
  const std::vector<Sprite> sprites = kit_test::frameSprites();
  ASSERT_EQ(sprites.size(), 1u);
  // Key at half life (0.5, 1, 1, 0.5) x instance (1, 0.5, 1, 0.5); the light is the drawing's, read
  // for each view as it is drawn.
  EXPECT_NEAR(sprites[0].color[0], 0.5f, 1e-5f);
  EXPECT_NEAR(sprites[0].color[1], 0.5f, 1e-5f);
  EXPECT_NEAR(sprites[0].color[2], 1.0f, 1e-5f);
  EXPECT_NEAR(sprites[0].color[3], 0.25f, 1e-5f);
  EXPECT_NEAR(sprites[0].size, 3.0f, 1e-5f);
  EXPECT_EQ(sprites[0].frame, 2u);  // the third of four cells at half life
}

TEST(KitSimulation, TriggersStartAndStopEmittersAndTheInstanceEndsWithItsParticles) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  EmitterDescription stream = kit_test::straightEmitter(0, 1.0f, 0.5f);
  stream.maxCount = 100;
  stream.ratePerSecond = 60.0f;
  stream.stopTriggers = 1u << 3;  // trigger 4 ends it
  EmitterDescription waiting = kit_test::straightEmitter(5, 1.0f, 0.5f);
  waiting.startTriggers = 1u << 1;  // trigger 2 starts it
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("fountain", {stream, waiting}));
  kit_test::updateFrames(1.0f, 10);
  EXPECT_EQ(kit_test::frameSprites().size(), 10u);
  sendInstanceEvent(instance, 0);   // none
  sendInstanceEvent(instance, 33);  // no such trigger
  sendInstanceEvent(instance, 2);
  kit_test::updateFrames(1.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 16u);
  sendInstanceEvent(instance, 4);
  kit_test::updateFrames(1.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 16u);  // nothing new, nothing dead yet
  EXPECT_TRUE(isInstancePlaying(instance));
  kit_test::updateFrames(1.0f, 30);  // half a second: every particle has lived its life
  EXPECT_TRUE(kit_test::frameSprites().empty());
  EXPECT_FALSE(isInstancePlaying(instance));
}

TEST(KitSimulation, StopEndsAtOnceAndAPlayStartsAgain) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("puff", {kit_test::straightEmitter(6, 1.0f)}));
  kit_test::updateFrames(2.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 6u);
  stopInstance(instance);
  EXPECT_FALSE(isInstancePlaying(instance));
  EXPECT_TRUE(kit_test::frameSprites().empty());
  kit_test::updateFrames(2.0f);
  EXPECT_TRUE(kit_test::frameSprites().empty());
  playInstance(instance, 1.0f, 0);
  kit_test::updateFrames(2.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 6u);
}

// How far (along +X at 1 unit/s) a particle is after the calls of `steer` and one update of two frames.
float distanceAfter(void (*steer)(KitInstanceHandle)) {
  KitSetUp kit;
  EXPECT_TRUE(kit.start());
  const KitInstanceHandle instance =
      playedInstanceOf(kit_test::effectOf("walk", {kit_test::straightEmitter(1, 60.0f)}));
  kit_test::updateFrames(1.0f);  // spawned at 0
  steer(instance);
  kit_test::updateFrames(2.0f);
  const std::vector<Sprite> sprites = kit_test::frameSprites();
  return sprites.size() == 1 ? sprites[0].center[0] : -1.0f;
}

TEST(KitSimulation, SpeedFrameSkipAndStartPositionMoveTheInstanceClock) {
  // At 60 units/s a particle moves one unit per frame.
  struct Case {
    const char* what;
    void (*steer)(KitInstanceHandle);
    float distance;
  } cases[] = {
      {"as is", [](KitInstanceHandle) {}, 2.0f},
      {"speed 1.5", [](KitInstanceHandle i) { setInstanceSpeed(i, 1.5f); }, 3.0f},
      {"speed below 0 is 0", [](KitInstanceHandle i) { setInstanceSpeed(i, -2.0f); }, 0.0f},
      {"frame skip 10", [](KitInstanceHandle i) { setInstanceFrameSkip(i, 10); }, 12.0f},
      {"frame skip 0", [](KitInstanceHandle i) { setInstanceFrameSkip(i, 0); }, 2.0f},
      {"start position 4", [](KitInstanceHandle i) { startInstance(i, 4); }, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(distanceAfter(c.steer), c.distance, 1e-4f);
  }
}

TEST(KitSimulation, HiddenMaskAndDrawLayerChooseWhatIsDrawnWhere) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  EmitterDescription shown = kit_test::straightEmitter(2, 1.0f);
  shown.drawLayer = 3;
  EmitterDescription flagged = kit_test::straightEmitter(3, 1.0f);
  flagged.displayBit = 5;
  flagged.drawLayer = 9;
  EmitterDescription screen = kit_test::straightEmitter(4, 1.0f);
  screen.renderGroup = 1;
  screen.drawLayer = 12;
  const KitInstanceHandle first = playedInstanceOf(kit_test::effectOf("mix", {shown, flagged, screen}));
  const KitInstanceHandle second = playedInstanceOf(kit_test::effectOf("one", {kit_test::straightEmitter(1, 1.0f)}));
  kit_test::updateFrames(2.0f);
  std::vector<std::pair<int, size_t>> batches;
  forEachSpriteBatch(0, 0xFFFF,
                     [&batches](const SpriteBatch& batch) { batches.emplace_back(batch.layer, batch.sprites.size()); });
  // Layer order first, then creation order.
  EXPECT_EQ(batches, (std::vector<std::pair<int, size_t>>{{0, 1}, {3, 2}, {9, 3}}));
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 9, -1));
  EXPECT_TRUE(hasVisibleInstances(1, 0x3000, -1));
  EXPECT_FALSE(hasVisibleInstances(1, 0x0FFF, -1));
  EXPECT_FALSE(hasVisibleInstances(2, 0xFFFF, -1));

  setInstanceHiddenMask(first, 1u << 5);
  setInstanceGroup(second, 14);
  kit_test::updateFrames(2.0f);
  EXPECT_FALSE(hasVisibleInstances(0, 1u << 9, -1));
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 3, -1));
  EXPECT_FALSE(hasVisibleInstances(0, 1u << 0, -1));
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 14, -1));
  setInstanceGroup(second, 16);  // not a layer: kept at 14
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 14, -1));
  setInstanceGroup(second, -1);  // back to the emitter's own
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 0, -1));
  setInstanceHiddenMask(first, 1u << 0);  // hides display bit 0: both of "mix"'s emitters of that bit
  kit_test::updateFrames(2.0f);
  EXPECT_FALSE(hasVisibleInstances(0, 1u << 3, -1));
  EXPECT_FALSE(hasVisibleInstances(1, 0xFFFF, -1));
  EXPECT_TRUE(hasVisibleInstances(0, 1u << 9, -1));
}

TEST(KitSimulation, UnitMemoryBoundsLiveParticlesInCreationOrder) {
  // Ten units: the first instance takes what it asks for, the second what is left.
  KitSetUp kit(1, 10 * sizeof(Particle));
  ASSERT_TRUE(kit.start());
  EmitterDescription six = kit_test::straightEmitter(6, 1.0f);
  const KitInstanceHandle first = playedInstanceOf(kit_test::effectOf("a", {six}));
  const KitInstanceHandle second = playedInstanceOf(kit_test::effectOf("b", {six}));
  kit_test::updateFrames(2.0f);
  std::vector<size_t> sizes;
  forEachSpriteBatch(0, 0xFFFF, [&sizes](const SpriteBatch& batch) { sizes.push_back(batch.sprites.size()); });
  EXPECT_EQ(sizes, (std::vector<size_t>{6, 4}));
  Statistics statistics;
  PeakStatistics peaks;
  getStatistics(&statistics, &peaks);
  EXPECT_EQ(statistics.unitUseCount, 10u);
  EXPECT_EQ(statistics.unitMaxCount, 10u);
  EXPECT_EQ(statistics.unitMemoryUseBytes, 10 * sizeof(Particle));
  EXPECT_EQ(statistics.unitMemoryMaxBytes, 10 * sizeof(Particle));
  EXPECT_EQ(statistics.playingInstanceCount, 2u);
  EXPECT_EQ(peaks.unitUseMaxCount, 10u);
  // The burst's rest waits for room: once the first instance is gone the second gets it.
  stopInstance(first);
  kit_test::updateFrames(2.0f);
  kit_test::updateFrames(2.0f);
  getStatistics(&statistics, &peaks);
  EXPECT_EQ(statistics.unitUseCount, 6u);
  EXPECT_EQ(statistics.playingInstanceCount, 1u);
  EXPECT_TRUE(isInstancePlaying(second));
}

TEST(KitSimulation, StatisticsCountTheKitsObjectsAndMemory) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  Statistics statistics;
  getStatistics(&statistics, nullptr);
  EXPECT_EQ(statistics.objectMaxCount, 8u);
  EXPECT_EQ(statistics.instanceMaxCount, 8u);
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("spark", {kit_test::straightEmitter(5, 1.0f)}));
  const KitInstanceHandle playing = createInstance(data, nullptr);
  createInstance(data, nullptr);
  playInstance(playing, 1.0f, 0);
  kit_test::updateFrames(2.0f);
  getStatistics(&statistics, nullptr);
  EXPECT_EQ(statistics.objectCount, 1u);
  EXPECT_EQ(statistics.instanceCount, 2u);
  EXPECT_EQ(statistics.playingInstanceCount, 1u);
  EXPECT_EQ(statistics.unitUseCount, 5u);
  EXPECT_EQ(statistics.unitMaxCount, (1u << 20) / sizeof(Particle));
  EXPECT_EQ(statistics.vertexMemoryMaxBytes, 1u << 20);
  EXPECT_EQ(statistics.cacheMemoryMaxBytes, 1u << 17);
  EXPECT_EQ(statistics.indexMemoryMaxBytes, 1u << 18);
  EXPECT_GE(statistics.cacheMemoryUseBytes, 5 * sizeof(Sprite));
  EXPECT_EQ(statistics.maxUnitMemoryUseBytes, 5 * sizeof(Particle));
  EXPECT_GE(allocatorBytesByType(kKitModuleName, "Particle"), 5 * sizeof(Particle));
  EXPECT_GE(allocatorBytesByType(kKitModuleName, "Sprite"), 5 * sizeof(Sprite));
  finalize();
  getStatistics(&statistics, nullptr);
  EXPECT_EQ(statistics.objectMaxCount, 0u);
  EXPECT_EQ(statistics.unitUseCount, 0u);
}

TEST(KitSimulation, CompactCacheGivesBackSpriteScratchAFrameNoLongerNeeds) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const KitInstanceHandle instance = playedInstanceOf(
      kit_test::effectOf("wave", {kit_test::straightEmitter(300, 1.0f, 0.5f), kit_test::straightEmitter(1, 1.0f)}));
  kit_test::updateFrames(1.0f);
  kit_test::updateFrames(40.0f);  // the big burst has lived its life, the single one lives on
  EXPECT_EQ(kit_test::frameSprites().size(), 1u);
  const uint64_t before = allocatorBytesByType(kKitModuleName, "Sprite");
  EXPECT_GE(before, 300 * sizeof(Sprite));
  compactCache();
  EXPECT_EQ(allocatorBytesByType(kKitModuleName, "Sprite"), sizeof(Sprite));
  Statistics statistics;
  getStatistics(&statistics, nullptr);
  EXPECT_LT(statistics.cacheMemoryUseBytes, before);
  EXPECT_GE(statistics.maxCacheMemoryUseBytes, before);
  EXPECT_EQ(kit_test::frameSprites().size(), 1u);  // what the frame draws is kept
  stopInstance(instance);
  compactCache();
  EXPECT_EQ(allocatorBytesByType(kKitModuleName, "Sprite"), 0u);
}

TEST(KitSimulation, JobProcessorGetsASimulationTaskPerPlayingInstanceAndABuildTaskForEach) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("spark", {kit_test::straightEmitter(5, 1.0f)}));
  const KitInstanceHandle busy = createInstance(data, nullptr);
  createInstance(data, nullptr);
  playInstance(busy, 1.0f, 0);
  kit_test::updateFrames(2.0f);
  kit.jobs.added.clear();
  kit_test::updateFrames(2.0f);
  ASSERT_EQ(kit.jobs.runs, 2);
  ASSERT_EQ(kit.jobs.added.size(), 3u);
  EXPECT_EQ(kit.jobs.added[0].phase, 0);
  EXPECT_EQ(kit.jobs.added[0].sortKey, 5u);  // its live particles
  EXPECT_EQ(kit.jobs.added[1].phase, 1);
  EXPECT_EQ(kit.jobs.added[1].sortKey, 5u);
  EXPECT_EQ(kit.jobs.added[2].phase, 1);
  EXPECT_EQ(kit.jobs.added[2].sortKey, 0u);
}

TEST(KitSimulation, AReplacedDescriptionReachesPlayingInstances) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const KitInstanceHandle instance = playedInstanceOf(kit_test::effectOf("live", {kit_test::straightEmitter(2, 1.0f)}));
  kit_test::updateFrames(2.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 2u);
  EXPECT_FALSE(replaceDataDescription("absent", kit_test::effectOf("absent", {kit_test::straightEmitter(1, 1.0f)})));
  const EffectDescription tooMany = kit_test::effectOf(
      "live", std::vector<EmitterDescription>(kEffectMaxEmitters + 1, kit_test::straightEmitter(1, 1.0f)));
  EXPECT_FALSE(replaceDataDescription("live", tooMany));
  EmitterDescription bigger = kit_test::straightEmitter(7, 1.0f);
  bigger.drawLayer = 4;
  ASSERT_TRUE(
      replaceDataDescription("live", kit_test::effectOf("renamed", {kit_test::straightEmitter(2, 1.0f), bigger})));
  kit_test::updateFrames(2.0f);
  EXPECT_TRUE(isInstancePlaying(instance));
  EXPECT_EQ(kit_test::frameSprites(0, 1u << 0).size(), 2u);  // the first emitter's particles live on
  EXPECT_EQ(kit_test::frameSprites(0, 1u << 4).size(), 7u);  // the new emitter started with the play
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("other", {kit_test::straightEmitter(1, 1.0f)}));
  EXPECT_STREQ(dataName(data), "other");
  // Fewer emitters: the dropped one's particles go.
  ASSERT_TRUE(replaceDataDescription("live", kit_test::effectOf("live", {kit_test::straightEmitter(2, 1.0f)})));
  kit_test::updateFrames(2.0f);
  EXPECT_EQ(kit_test::frameSprites().size(), 2u);
}

}  // namespace
}  // namespace sprite_particles
