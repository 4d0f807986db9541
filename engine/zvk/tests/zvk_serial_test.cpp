#include <gtest/gtest.h>

#include <set>

#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_serial.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "zvk_placed_vs.spv.h"
#include "zvk_textured_ps.spv.h"

namespace {

using zvk::testing::ZvkTest;
using zvk::testing::textureArgs;

// A texture made where a destroyed one lived must not pass for it: serials never repeat, grow with
// every creation, are shared by textures and shaders, and a re-created texture takes a fresh one.
TEST_F(ZvkTest, CreationSerialsNeverRepeat) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  std::set<uint64_t> seen;
  std::set<const void*> addresses;
  uint64_t last = 0;
  for (int i = 0; i < 8; ++i) {
    zvkTextureData* texture = nullptr;
    ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
    uint64_t serial = zvkGetTextureSerial(texture);
    EXPECT_GT(serial, last);
    last = serial;
    seen.insert(serial);
    addresses.insert(texture);
    zvkDestroyTexture(texture);
  }
  EXPECT_EQ(seen.size(), 8u);

  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  uint64_t before = zvkGetTextureSerial(texture);
  zvkCreateTextureArgs larger = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8);
  ASSERT_EQ(zvkResizeTexture(&larger, texture), zvkSUCCESS);
  EXPECT_GT(zvkGetTextureSerial(texture), before);

  zvkShaderData* vs = zvk::testing::makeShader(instance_, zvkShaderStage::VERTEX, zvk_placed_vs);
  zvkShaderData* ps = zvk::testing::makeShader(instance_, zvkShaderStage::PIXEL, zvk_textured_ps);
  ASSERT_TRUE(vs && ps);
  EXPECT_GT(zvkGetShaderSerial(vs), zvkGetTextureSerial(texture));
  EXPECT_GT(zvkGetShaderSerial(ps), zvkGetShaderSerial(vs));
  EXPECT_EQ(zvkGetShaderSerial(nullptr), 0u);
  EXPECT_EQ(zvkGetTextureSerial(nullptr), 0u);
  zvkDestroyShader(ps);
  zvkDestroyShader(vs);
  zvkDestroyTexture(texture);
}

// Addresses that arrive as numbers are only taken for a texture while it lives, and a serial names
// one creation: after a resize or a destruction the old serial finds nothing.
TEST_F(ZvkTest, LiveTexturesAreFoundByAddressAndSerial) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  const uint64_t address = reinterpret_cast<uintptr_t>(texture);
  const uint64_t serial = zvkGetTextureSerial(texture);
  EXPECT_EQ(zvkFindLiveTextureSerial(address), serial);
  EXPECT_EQ(zvkFindTextureBySerial(serial), texture);
  EXPECT_EQ(zvkFindLiveTextureSerial(address + 8), 0u);
  EXPECT_EQ(zvkFindLiveTextureSerial(0), 0u);
  EXPECT_EQ(zvkFindTextureBySerial(0), nullptr);

  zvkCreateTextureArgs larger = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8);
  ASSERT_EQ(zvkResizeTexture(&larger, texture), zvkSUCCESS);
  EXPECT_EQ(zvkFindTextureBySerial(serial), nullptr);
  EXPECT_EQ(zvkFindLiveTextureSerial(address), zvkGetTextureSerial(texture));
  EXPECT_EQ(zvkFindTextureBySerial(zvkGetTextureSerial(texture)), texture);

  const uint64_t resized = zvkGetTextureSerial(texture);
  zvkDestroyTexture(texture);
  EXPECT_EQ(zvkFindLiveTextureSerial(address), 0u);
  EXPECT_EQ(zvkFindTextureBySerial(resized), nullptr);
}

}  // namespace
