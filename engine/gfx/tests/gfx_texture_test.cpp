/*
 * Checks zuTexture against a live device by comparing what the wrapper reports with what zvk made,
 * with texels read back and with counts of live objects. Descriptions go in through the device or
 * the create calls, and the tests then look at format, usage, sizes, names and ownership. Textures
 * are held either in a zuGrab or on the stack, and the stack ones that were created are released
 * by hand before their test ends.
 */
#include <cstring>

#include "engine/gfx/tests/gfx_fixture.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::liveTotals;
using gfx::testing::readTexels;
using gfx::testing::texture2D;

// Each row changes one aspect of a small RGBA texture and names the zvk format, usage bits and
// immutable flag that must result. Unordered access on its own (0x80) adds no usage bit; only
// together with 0x8 does it become storage.
TEST_F(GfxDeviceTest, TextureDescriptionsBecomeZvkArguments) {
  struct Case {
    const char* what;
    zuTexture2DDesc desc;
    zvkFormat madeFormat;
    uint32_t usageBits;
    uint8_t immutable;
    uint32_t dataSize;
  } cases[] = {
      {"view format", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::B8G8R8A8_UNORM, 1, 0, 0, 0x8, 0, 0, nullptr},
       zvkFormat::B8G8R8A8_UNORM, 0, 0, 64},
      {"unordered access alone", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x80, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, 0, 0, 64},
      {"storage", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x88, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, zvkTextureUsage::STORAGE_BIT, 0, 64},
      {"render target", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x28, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, zvkTextureUsage::ATTACHMENT_BIT, 0, 64},
      {"cube", {4, 4, 1, 6, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x8, 0, 0x4, nullptr},
       zvkFormat::R8G8B8A8_UNORM, zvkTextureUsage::CUBE_BIT, 0, 6 * 64},
      {"staging", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 3, 0, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, zvkTextureUsage::STAGING_BIT, 0, 64},
      {"immutable", {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 1, 0x8, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, 0, 1, 64},
      {"mip chain", {8, 8, 4, 2, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x8, 0, 0, nullptr},
       zvkFormat::R8G8B8A8_UNORM, 0, 0, 2 * (256 + 64 + 16 + 4)},
  };
  std::vector<uint8_t> data(4096, 0x11);
  const zuTextureInitData init{data.data(), 16, 64};
  for (const Case& c : cases) {
    zuGrab<zuTexture> texture = device_->createTexture2D(c.desc, &init);
    // Fatal, because the lines below dereference the texture.
    ASSERT_NE(texture, nullptr) << c.what;
    const zvkTextureDesc* made = zvkGetTextureDesc(texture->getZvkTexture());
    // A given view format decides what zvk creates, and UNDEFINED falls back to the texture's own
    // format. The wrapper keeps reporting the format of the description, so in the first row the
    // two differ.
    EXPECT_EQ(made->format, c.madeFormat) << c.what;
    EXPECT_EQ(made->usage, c.usageBits) << c.what;
    EXPECT_EQ(made->immutable, c.immutable) << c.what;
    // The size covers every mip of every layer. An 8 x 8 chain at 4 bytes a texel is 256 + 64 + 16
    // + 4 = 340 bytes, and two layers make 680.
    EXPECT_EQ(texture->getDataSize(), c.dataSize) << c.what;
    EXPECT_EQ(texture->getFormat(), c.desc.format) << c.what;
    // The descriptions pass a null name, which is replaced by this default.
    EXPECT_STREQ(texture->getName(), "gfx.core.texture(2D)") << c.what;
    EXPECT_EQ(texture->range().mipCount, c.desc.mipLevels) << c.what;
  }

  // Zero array layers count as one for the data size, whatever zvk says of the texture.
  zuTexture noLayers;
  // Created directly on the object, so the size can be checked without relying on a successful zvk
  // texture: 4 x 4 texels of 4 bytes, counted once, give 64.
  noLayers.create2D(device_, {4, 4, 1, 0, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x8, 0, 0, "x"},
                    nullptr);
  EXPECT_EQ(noLayers.getDataSize(), 64u);
  noLayers.releaseNative();
}

// Dimensions that a kind of texture lacks answer 1: height and depth for 1D, depth for 2D, layers
// for 3D. The texture that was never created has no dimension at all, so each of the six accessors
// asserts once and returns its fallback.
TEST_F(GfxDeviceTest, AccessorsAnswerByDimension) {
  zuTexture one, two, three, none;
  one.create1D(device_, {8, 2, 3, zvkFormat::R8_UNORM, zvkFormat::UNDEFINED, 0, 0x8, 0, 0, nullptr}, nullptr);
  two.create2D(device_, {8, 4, 2, 3, zvkFormat::R8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x8, 0, 0, nullptr}, nullptr);
  three.create3D(device_, {8, 4, 2, 2, zvkFormat::R8_UNORM, zvkFormat::UNDEFINED, 0, 0x8, 0, 0, nullptr}, nullptr);
  struct Case {
    zuTexture* texture;
    uint32_t width, height, depth, layers, mips;
    zvkFormat format;
    int assertLines;
  } cases[] = {
      {&one, 8, 1, 1, 3, 2, zvkFormat::R8_UNORM, 0},
      {&two, 8, 4, 1, 3, 2, zvkFormat::R8_UNORM, 0},
      {&three, 8, 4, 2, 1, 2, zvkFormat::R8_UNORM, 0},
      {&none, 1, 1, 1, 1, 1, zvkFormat::UNDEFINED, 6},
  };
  for (const Case& c : cases) {
    // The capture starts anew for each texture and must be in place before the accessors run,
    // since their assertions are what it counts.
    CapturedLog log;
    EXPECT_EQ(c.texture->getWidth(), c.width);
    EXPECT_EQ(c.texture->getHeight(), c.height);
    EXPECT_EQ(c.texture->getDepth(), c.depth);
    EXPECT_EQ(c.texture->getArrayLayers(), c.layers);
    EXPECT_EQ(c.texture->getMipLevels(), c.mips);
    EXPECT_EQ(c.texture->getFormat(), c.format);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), c.assertLines);
  }
  // A 3D texture's depth of 2 does not show up as layers in its range.
  EXPECT_EQ(three.range().layerCount, 1u);
  // The fourth texture is left out, as it never got a native object.
  for (zuTexture* t : {&one, &two, &three}) {
    EXPECT_NE(t->getZvkTexture(), nullptr);
    t->releaseNative();
  }
}

TEST_F(GfxDeviceTest, BuiltInTexturesHoldTheirContents) {
  zuGrab<zuTexture> solid(new zuTexture);
  solid->createSolid(device_, 0xFF0000FF, "red");
  ASSERT_NE(solid->getZvkTexture(), nullptr);
  EXPECT_STREQ(solid->getName(), "red");
  EXPECT_TRUE(solid->isLoaderTracked());
  // All 32 x 32 texels are checked, and a wrong one ends the test at once instead of printing up
  // to 1024 failures.
  for (uint32_t texel : readTexels(solid->getZvkTexture(), 32, 32)) {
    // 0xFF0000FF has the same bytes from either end, so the expected FF, 00, 00, FF does not
    // depend on the host's byte order.
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(&texel);
    ASSERT_EQ(rgba[0], 0xFF);
    ASSERT_EQ(rgba[1], 0);
    ASSERT_EQ(rgba[2], 0);
    ASSERT_EQ(rgba[3], 0xFF);
  }

  zuGrab<zuTexture> noise3D(new zuTexture);
  noise3D->createRandom3D(device_);
  EXPECT_EQ(noise3D->getDepth(), 64u);
  EXPECT_STREQ(noise3D->getName(), "zuTexture.random3D");
  zuGrab<zuTexture> dynamic(new zuTexture);
  dynamic->createDynamic2D(device_, zvkFormat::R8G8B8A8_UNORM, 8, 8);
  // Unlike the solid texture above, a dynamic one is not tracked by the loader.
  EXPECT_FALSE(dynamic->isLoaderTracked());
  EXPECT_STREQ(dynamic->getName(), "gfx.core.texture(2D)");
}

TEST_F(GfxDeviceTest, CopyFromTakesOverAndBorrowedTexturesStay) {
  zvkInstanceData* instance = device_->getZvkInstance();
  // Counts are compared with this starting point, because the fixture's device already has objects
  // of its own.
  const auto baseline = liveTotals(instance);
  zuGrab<zuTexture> source = device_->createTexture2D(texture2D(8, 8), nullptr);
  zuGrab<zuTexture> taker(new zuTexture);
  taker->copyFrom(source.get());
  // The handle moves instead of being shared: the source is left with none, so destroying it
  // cannot take the texture away from the taker. One live object above the baseline after the
  // collect confirms it.
  EXPECT_EQ(source->getZvkTexture(), nullptr);
  source.reset();
  collect();
  EXPECT_EQ(liveTotals(instance).second, baseline.second + 1);
  EXPECT_EQ(taker->getWidth(), 8u);

  // The back buffer is borrowed: resizing its wrapper changes nothing.
  zuTexture* back = device_->getBackBufferTexture();
  zvkTextureData* handle = back->getZvkTexture();
  back->resize(device_, 16, 16);
  EXPECT_EQ(back->getZvkTexture(), handle);
  // Still the original width, not the 16 that was asked for.
  EXPECT_EQ(back->getWidth(), 64u);

  // An owned texture is re-made at the new size under its name.
  zuGrab<zuTexture> named = device_->createTexture2D(
      {8, 8, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, 0x28, 0, 0, "target"}, nullptr);
  named->resize(device_, 20, 10);
  EXPECT_EQ(zvkGetTextureDesc(named->getZvkTexture())->extent.width, 20u);
  EXPECT_STREQ(named->getName(), "target");
  // The size is worked out again for the new extent: 20 x 10 texels of 4 bytes are 800 bytes.
  EXPECT_EQ(named->getDataSize(), 20u * 10u * 4u);
  // This form needs no device argument and reports the result as a zvk code.
  EXPECT_EQ(named->resize2D(12, 6), zvkSUCCESS);
  EXPECT_EQ(named->getWidth(), 12u);
}

}  // namespace
