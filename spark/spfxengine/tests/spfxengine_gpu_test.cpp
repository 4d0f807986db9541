// The flat interface over the kit and the kit device on the headless graphics device: a set-up with
// device mode 1 builds a fresh device each time, a set-up that reuses a device after a finalize has
// none, and the end of frame runs the device's release pass before the kit's.

#include <gtest/gtest.h>

#include <cstdlib>

#include "spark/spfxengine/src/engine/device/device.h"
#include "spark/sprite_particles/src/effect_file.h"
#include "platform/gpu/device.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "spfxengine/spfxengine.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"

namespace {

// Creates the graphics device on the first call and keeps it in a function static, so the tests
// here share one device however often the engine is set up and finalized over it. SetUp asserts
// the pointer, so a test does not go on without a device.
platform::gpu::Device* gpuRowsDevice() {
  static platform::gpu::Ref<platform::gpu::Device> device = [] {
    platform::gpu::DeviceDesc desc;
    platform::gpu::Ref<platform::gpu::Device> made;
    platform::gpu::Device::create(desc, made.out());
    return made;
  }();
  return device.get();
}

// Fills the configuration but leaves initialize to each test, so a test can change fields or set
// up several times. TearDown calls finalize even when the test has already done so or its last
// set-up was refused, so finalize has to bear being called with nothing up.
class SpfxOverGpu : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(gpuRowsDevice(), nullptr);
    description.device = gpuRowsDevice();
    config.deviceMode = 1;
    // Points at the fixture's own member, which stays valid across the repeated set-ups of one
    // test.
    config.deviceDescription = &description;
    config.objectCapacity = 4;
    config.instanceCapacity = 4;
    config.kitSize1 = 1 << 18;
    config.kitSize2 = 1 << 16;
    config.kitSize3 = 1 << 18;
    config.kitSize4 = 1 << 16;
    config.simpleJobs = 1;
    config.memoryMode = 1;
    config.allocate = spfxHostAllocate;
    config.release = spfxHostRelease;
  }
  void TearDown() override {
    SPFXEngine::finalize();
    EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  }
  // The cast is not checked at run time: it relies on the device having been built by a mode 1
  // set-up. A null from keptDevice stays null through it, which is what the assertions look for.
  static SPFXEngine::DirectX11::Device* kitDevice() {
    return static_cast<SPFXEngine::DirectX11::Device*>(SPFXEngine::keptDevice());
  }
  SPFXEngine::DeviceDescription description;
  SPFXEngine::Config config;
};

TEST_F(SpfxOverGpu, ModeOneBuildsAFreshDeviceEverySetUpAndModeZeroFindsNoneAfterAFinalize) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  ASSERT_NE(kitDevice(), nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    SPFXEngine::update(1.0f, nullptr);
    SPFXEngine::endFrame();
  }
  // Three rounds of update and endFrame have taken the counter from 0 to 3; the second set-up
  // below must start again from 0.
  EXPECT_EQ(kitDevice()->frame(), 3u);
  SPFXEngine::finalize();
  EXPECT_EQ(SPFXEngine::keptDevice(), nullptr);

  ASSERT_TRUE(SPFXEngine::initialize(config));
  ASSERT_NE(kitDevice(), nullptr);
  EXPECT_EQ(kitDevice()->frame(), 0u);  // not the first set-up's device
  SPFXEngine::finalize();

  // The finalize above left keptDevice null, so there is nothing to reuse. The refusal must also
  // leave the engine uninitialized.
  config.deviceMode = 0;
  EXPECT_FALSE(SPFXEngine::initialize(config));
  EXPECT_FALSE(SPFXEngine::isInitialized());
}

TEST_F(SpfxOverGpu, AViewWithoutSourcesDrawsAPlayingEffectAndCountsTheDevicesMemory) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  sprite_particles::EffectDescription effect;
  effect.name = "gpu rows";
  // All eight units are born in one burst and outlive the single update, and the equal life limits
  // leave nothing to chance, so the unit count at the end is exactly 8.
  sprite_particles::EmitterDescription emitter;
  emitter.burstCount = 8;
  emitter.maxCount = 8;
  emitter.lifeMin = emitter.lifeMax = 5.0f;
  emitter.sizeKeys = {{0.0f, 0.5f}};
  emitter.colorKeys = {{0.0f, {1, 0.5f, 0.25f, 1}}};
  effect.emitters.push_back(emitter);
  std::vector<uint8_t> bytes = sprite_particles::writeEffectFile(effect);
  std::vector<uint8_t> texture = sprite_particles::writeTextureFile({});
  SPFXEngine::DataHandle data = SPFXEngine::loadData(
      "gpu.vfxb", bytes.data(), static_cast<uint32_t>(bytes.size()), false, "gpu.desktop.vfxt", texture.data(),
      static_cast<uint32_t>(texture.size()), false, __FILE__, __LINE__, "gpu rows");
  ASSERT_NE(data, nullptr);
  SPFXEngine::InstanceHandle instance =
      SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "gpu rows");
  SPFXEngine::playInstance(instance, 1.0f, 0);
  // Translation sits in the last row. The origin goes through the view to (0, 0, 5, 1) and through
  // the projection, where w takes z, to (0, 0, 5, 5): the middle of the picture, in front of the
  // camera.
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  const float* views[16];
  // Each of the 16 slots gets a valid matrix, so update finds one in whichever slot it reads.
  for (const float*& matrix : views) matrix = view;
  SPFXEngine::update(1.0f, views);
  EXPECT_TRUE(SPFXEngine::hasVisibleInstances(0, 0xFFFF, -1));
  const float direction[3] = {0, -1, 0}, light[3] = {1, 1, 1}, ambient[3] = {0.3f, 0.3f, 0.3f};
  SPFXEngine::render(0, -1, 64, 64, view, projection, nullptr, direction, light, ambient, nullptr, nullptr, nullptr);
  SPFXEngine::drawGroups(0xFFFF, 0);
  SPFXEngine::endFrame();
  SPFXEngine::DeviceStatistics memory;
  SPFXEngine::getDeviceStatistics(&memory);
  // Vertex and index memory must be above zero first, since the comparisons with the device's
  // counters below would also hold for two zeros.
  EXPECT_GT(memory.vertexMemory, 0);
  EXPECT_GT(memory.indexMemory, 0);
  EXPECT_EQ(memory.vertexMemory, kitDevice()->vertexBufferBytes());
  EXPECT_EQ(memory.indexMemory, kitDevice()->indexBufferBytes());
  EXPECT_EQ(memory.textureMemory, kitDevice()->textureBytes());
  sprite_particles::Statistics counts;
  SPFXEngine::getStatistics(&counts, nullptr);
  EXPECT_EQ(counts.playingInstanceCount, 1u);
  EXPECT_EQ(counts.unitUseCount, 8u);
  // No update follows these releases, so the finalize in TearDown has to deal with both before the
  // allocator goes.
  SPFXEngine::releaseInstance(instance);
  SPFXEngine::releaseData(data);
}

}  // namespace
