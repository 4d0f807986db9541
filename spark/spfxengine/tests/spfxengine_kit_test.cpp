// The flat interface over the sprite particle kit itself: its refusals reach the caller, effect
// bytes written by the kit's own writer become data and playing instances, and the holders' play,
// stop and release reach the kit's own counts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "spfxengine/spfxengine.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"
#include "spark/spfxengine/tests/spfxengine_test_device.h"

namespace {

// Makes the devices the engine runs on and stays their owner, since the engine is given plain
// pointers. A device therefore remains allocated after a finalize, until the next SetUp empties
// the list.
struct KitRowsDevices {
  static inline std::vector<std::unique_ptr<spfxengine_test::SetupTestDevice>> made;
  static inline int destroyed = 0;
  static sprite_particles::Device* create(const SPFXEngine::DeviceDescription&, uint8_t) {
    made.push_back(std::make_unique<spfxengine_test::SetupTestDevice>(&destroyed));
    return made.back().get();
  }
  static void endFrame(sprite_particles::Device*) {}
};
// The engine is given the address of this table, so it has static storage.
const SPFXEngine::DeviceFactory kKitRowsFactory = {KitRowsDevices::create, KitRowsDevices::endFrame};

// Builds an effect with the kit's own writer. Life and speed have equal limits, so chance does not
// touch them, and the burst stays below the maximum of 32, so a test can expect exactly that many
// units. The effect's mask 0x3 is the union of the emitter's start bit 0x1 and stop bit 0x2.
std::vector<uint8_t> kitRowsEffect(uint32_t burst, bool bounce = false, const char* soundCue = "") {
  sprite_particles::EffectDescription effect;
  effect.name = "spark";
  effect.triggerMask = 0x3;
  sprite_particles::EmitterDescription emitter;
  emitter.maxCount = 32;
  emitter.burstCount = burst;
  emitter.lifeMin = emitter.lifeMax = 10.0f;
  emitter.sizeKeys = {{0.0f, 1.0f}};
  emitter.colorKeys = {{0.0f, {1, 1, 1, 1}}};
  emitter.stopTriggers = 0x2;
  emitter.startTriggers = 0x1;
  emitter.bounce = bounce;
  // A bouncing emitter sends its units along negative y at speed 5, so they travel and give the
  // kit something to query; without the bounce they stay where they are born.
  emitter.speedMin = emitter.speedMax = bounce ? 5.0f : 0.0f;
  emitter.direction[0] = 0.0f;
  emitter.direction[1] = -1.0f;
  emitter.soundCue = soundCue;
  emitter.soundValue = 9;
  effect.emitters.push_back(emitter);
  std::string error;
  std::vector<uint8_t> bytes = sprite_particles::writeEffectFile(effect, &error);
  // A description the writer rejects fails here, at its source, and not later as a load that
  // returns null. It is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(error.empty()) << error;
  return bytes;
}

// Replaces the device factory and fixes the seed before a test initializes the engine. Both hooks
// outlive a single set-up, so TearDown removes them, after finalize has ended the engine that was
// built with them.
class SpfxOverKit : public ::testing::Test {
protected:
  void SetUp() override {
    KitRowsDevices::made.clear();
    KitRowsDevices::destroyed = 0;
    SPFXEngine::useDeviceFactoryForTesting(&kKitRowsFactory);
    // The seed is passed by address, so static storage keeps it valid after SetUp has returned.
    static const int32_t seed = 77;
    SPFXEngine::fixSeedForTesting(&seed);
    config.deviceMode = 1;
    config.deviceDescription = &description;
    config.objectCapacity = 8;
    config.instanceCapacity = 8;
    config.kitSize1 = 1 << 20;
    config.kitSize2 = 1 << 16;
    config.kitSize3 = 1 << 20;
    config.kitSize4 = 1 << 18;
    config.simpleJobs = 1;
    config.kitValue1 = 2.0f;
    config.memoryMode = 1;
    config.allocate = spfxHostAllocate;
    config.release = spfxHostRelease;
    texture = sprite_particles::writeTextureFile({});
  }
  void TearDown() override {
    SPFXEngine::finalize();
    SPFXEngine::useDeviceFactoryForTesting(nullptr);
    SPFXEngine::fixSeedForTesting(nullptr);
    EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  }
  // The name is fixed, so a second load before the release would return the first entry and ignore
  // its bytes; a test uses one effect at a time.
  SPFXEngine::DataHandle load(const std::vector<uint8_t>& effect) {
    return SPFXEngine::loadData("fx/spark.vfxb", effect.data(), static_cast<uint32_t>(effect.size()), false,
                                "fx/spark.desktop.vfxt", texture.data(), static_cast<uint32_t>(texture.size()), false,
                                __FILE__, __LINE__, "kit rows");
  }
  sprite_particles::Statistics statistics() {
    sprite_particles::Statistics counts;
    SPFXEngine::getStatistics(&counts, nullptr);
    return counts;
  }
  SPFXEngine::DeviceDescription description;
  SPFXEngine::Config config;
  std::vector<uint8_t> texture;
};

TEST_F(SpfxOverKit, TheKitRefusesASetUpWithoutADeviceAndEveryStepIsGivenBack) {
  config.deviceMode = 0;
  EXPECT_FALSE(SPFXEngine::initialize(config));
  EXPECT_FALSE(SPFXEngine::isInitialized());
  EXPECT_EQ(SPFXEngine::lightListener(), nullptr);
  EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  config.deviceMode = 1;
  // A device can be made now, so the capacity of 0 is what the set-up fails on, after the device
  // already exists.
  config.objectCapacity = 0;
  EXPECT_FALSE(SPFXEngine::initialize(config));
  // The list still owns the object, so this 1 does not come from its destructor: the refused
  // set-up gave its device back.
  EXPECT_EQ(KitRowsDevices::destroyed, 1);
  config.objectCapacity = 8;
  // The same configuration with the capacity restored succeeds, which shows that the two refusals
  // left nothing in the way.
  EXPECT_TRUE(SPFXEngine::initialize(config));
}

TEST_F(SpfxOverKit, AnInstancePlaysStopsAndGoesThroughTheKit) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  SPFXEngine::DataHandle data = load(kitRowsEffect(5));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(SPFXEngine::isDataSettled(data));
  // The value read back is the trigger mask written into the effect.
  EXPECT_EQ(SPFXEngine::getDataValue(data), 0x3u);
  SPFXEngine::InstanceHandle instance =
      SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "kit rows");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(SPFXEngine::getInstanceState(instance), 0);
  SPFXEngine::playInstance(instance, 1.0f, 0);
  // Sent after the play on purpose, because a play drops the events queued before it.
  SPFXEngine::sendInstanceEvent(instance, 1);
  EXPECT_EQ(SPFXEngine::getInstanceState(instance), 1);
  SPFXEngine::update(1.0f, nullptr);
  SPFXEngine::endFrame();
  EXPECT_EQ(SPFXEngine::getInstanceState(instance), 1);  // now the kit's answer
  sprite_particles::Statistics counts = statistics();
  EXPECT_EQ(counts.instanceCount, 1u);
  EXPECT_EQ(counts.playingInstanceCount, 1u);
  // The whole burst of 5 is in use: a life of 10 outlasts one step of 1.
  EXPECT_EQ(counts.unitUseCount, 5u);

  SPFXEngine::stopInstance(instance);
  // The kit is still playing here, but the pending stop already decides the answer. The update
  // hands the stop over, and then the kit's own count falls to 0 as well.
  EXPECT_EQ(SPFXEngine::getInstanceState(instance), 0);
  SPFXEngine::update(1.0f, nullptr);
  EXPECT_EQ(SPFXEngine::getInstanceState(instance), 0);
  EXPECT_EQ(statistics().playingInstanceCount, 0u);

  SPFXEngine::releaseInstance(instance);
  // The instance still holds a reference, so the name stays findable until the update destroys the
  // instance. The null from findData below shows that its reference was given back.
  SPFXEngine::releaseData(data);
  SPFXEngine::update(1.0f, nullptr);
  EXPECT_EQ(statistics().instanceCount, 0u);
  EXPECT_EQ(SPFXEngine::findData("fx/spark.vfxb"), nullptr);
}

TEST_F(SpfxOverKit, BytesTheKitRefusesGiveNoData) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  std::vector<uint8_t> garbage(64, 0xAB);
  // The registry's own load hands back a failed entry when the kit refuses; loadData answers null
  // instead and leaves neither a name nor a kit object behind.
  EXPECT_EQ(load(garbage), nullptr);
  EXPECT_EQ(SPFXEngine::findData("fx/spark.vfxb"), nullptr);
  EXPECT_EQ(statistics().objectCount, 0u);
}

struct KitRowsHost {
  static inline int queries = 0;
  static inline std::vector<std::string> sounds;
  // The kit is handed the address of this record, so it must outlive the query call.
  static inline sprite_particles::CollisionResult answer;
  static sprite_particles::CollisionResult* query(const sprite_particles::CollisionQuery&,
                                                  sprite_particles::CollisionResult** result,
                                                  sprite_particles::CollisionResult** second) {
    ++queries;
    // Starts each answer afresh so that nothing is carried over from an earlier query. The state
    // has to say answered even though there is no hit.
    answer = {};
    answer.state = sprite_particles::CollisionResult::kAnswered;
    *result = &answer;
    // The second result pointer may be null and is written only when it is given.
    if (second) *second = nullptr;
    return &answer;
  }
  static int32_t sound(void*, void*, void*, const char* name, int32_t value, const float*) {
    sounds.push_back(std::string(name) + " " + std::to_string(value));
    return 0;
  }
};

TEST_F(SpfxOverKit, TheKitsCollisionQueriesAndSoundCuesReachTheHostsCallbacks) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  KitRowsHost::queries = 0;
  KitRowsHost::sounds.clear();
  SPFXEngine::setCollisionCallbacks(KitRowsHost::query, nullptr);
  SPFXEngine::setListenerCallbacks(nullptr, nullptr, KitRowsHost::sound, nullptr);
  SPFXEngine::DataHandle data = load(kitRowsEffect(3, true, "se_spark"));
  ASSERT_NE(data, nullptr);
  SPFXEngine::InstanceHandle instance =
      SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "kit rows");
  SPFXEngine::playInstance(instance, 1.0f, 0);
  SPFXEngine::sendInstanceEvent(instance, 1);
  for (int frame = 0; frame < 3; ++frame) SPFXEngine::update(1.0f, nullptr);
  // How many queries the kit makes for three moving units is its own affair, so the test asks only
  // that some reached the host.
  EXPECT_GT(KitRowsHost::queries, 0);
  ASSERT_FALSE(KitRowsHost::sounds.empty());
  // The cue name and the value 9 were written into the effect's bytes and come back through the
  // host's callback.
  EXPECT_EQ(KitRowsHost::sounds.front(), "se_spark 9");
  SPFXEngine::releaseInstance(instance);
  SPFXEngine::releaseData(data);
}

}  // namespace
