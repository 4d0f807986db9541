#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/gfx/device.h"

namespace gfx::testing {

inline zvkMemoryUtilizationStatus memoryStatus(zvkInstanceData* instance) {
  zvkMemoryUtilizationStatus s{};
  s.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  EXPECT_EQ(zvkGetMemoryUtilizationStatus(instance, &s), zvkSUCCESS);
  return s;
}

// Objects and bytes the zvk instance holds, every kind together.
inline std::pair<uint64_t, uint32_t> liveTotals(zvkInstanceData* instance) {
  const zvkMemoryUtilizationStatus s = memoryStatus(instance);
  uint64_t bytes = 0;
  uint32_t count = 0;
  for (const zvkMemoryUtilizationPair& p :
       {s.textures, s.attachmentTextures, s.stagingTextures, s.buffers, s.vertexBuffers, s.stagingBuffers}) {
    bytes += p.bytes;
    count += p.count;
  }
  return {bytes, count};
}

inline zuTexture2DDesc texture2D(uint32_t width, uint32_t height, zvkFormat format = zvkFormat::R8G8B8A8_UNORM,
                                 uint32_t bindFlags = zuBindFlags::SHADER_RESOURCE) {
  return {width, height, 1, 1, format, zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT, bindFlags, 0, 0, nullptr};
}

// Reads one level-0 layer of a 4-byte-per-texel texture.
inline std::vector<uint32_t> readTexels(zvkTextureData* texture, uint32_t width, uint32_t height) {
  std::vector<uint32_t> texels(size_t(width) * height);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
  return texels;
}

// A windowless device on the software GPU for one test, terminated and destroyed afterwards.
class GfxDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = 64;
    settings.height = 64;
    ASSERT_TRUE(device_->initialise(settings));
  }
  void TearDown() override {
    if (!device_) return;
    device_->terminate();
    delete device_;
    device_ = nullptr;
  }
  // Runs what a frame's end runs: the collector.
  void collect() { device_->present(true); }

  zuDevice* device_ = nullptr;
};

}  // namespace gfx::testing
