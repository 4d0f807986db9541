/*
 * Checks the steps from a requested size to a usable render pass. The size rules turn a request
 * into a dimension, a group holds attachments with their viewport scale and format hash, and a
 * pass carries its group's hash. A render buffer brings these together, caching its passes and
 * keeping its framebuffer on the one asked for last. Within a test the calls build on each other,
 * so their order matters.
 */
#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/foundation/crc.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::texture2D;

TEST(GfxSizeRules, RulesGiveTheTableSizes) {
  // Rule 0 gives the scaled request (1000 x 0.5 = 500), 2 the power of two above it (512), 3 the
  // one strictly below (256; 64 gives 32, 1 gives 0), 4 the nearest (300 gives 256), and 1 keeps
  // the current size. The last two rows get their request back with one assertion line.
  struct Case {
    uint32_t rule;
    float scale;
    uint32_t requested, current, expected;
    int assertLines;
  } cases[] = {
      {0, 0.5f, 1000, 7, 500, 0},   {2, 0.5f, 1000, 7, 512, 0},  {3, 0.5f, 1000, 7, 256, 0},
      {4, 0.5f, 1000, 7, 512, 0},   {4, 1.0f, 300, 7, 256, 0},   {3, 1.0f, 64, 7, 32, 0},
      {3, 1.0f, 1, 7, 0, 0},        {1, 0.5f, 1000, 77, 77, 0},  {0, 0.3f, 10, 7, 3, 0},
      {2, 1.0f, 40000, 7, 40000, 1}, {9, 1.0f, 10, 7, 10, 1},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    EXPECT_EQ(zuApplySizeRule(c.rule, c.scale, c.requested, c.current), c.expected) << c.rule << " " << c.requested;
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), c.assertLines) << c.rule << " " << c.requested;
  }
}

TEST_F(GfxDeviceTest, GroupsTrackAttachmentsAndTheirFormatHash) {
  zuGrab<zuTexture> color = device_->createTexture2D(texture2D(64, 32, zvkFormat::R8G8B8A8_UNORM, 0x28), nullptr);
  zuGrab<zuTexture> depth =
      device_->createTexture2D(texture2D(64, 32, zvkFormat::D24_UNORM_S8_UINT, zuBindFlags::DEPTH_STENCIL), nullptr);
  zuDeviceObjectOwner<zuRenderTargetGroup> group(device_->createRenderTargetGroup(0, 1.0f, {0, 0, 32, 16, 0, 1}));
  CapturedLog log;
  group->setColorAttachment(8, color.get(), 1, 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < zuRenderTargetCountMax"), 1);
  EXPECT_EQ(group->colorCount(), 0u);

  group->setColorAttachment(0, color.get(), 1, 0);
  group->setColorAttachment(3, color.get(), 1, 0);
  group->setDepthAttachment(depth.get(), 1, 0);
  // The count reaches up to the highest filled slot: slots 0 and 3 make 4, with 1 and 2 empty.
  EXPECT_EQ(group->colorCount(), 4u);
  EXPECT_FLOAT_EQ(group->getViewportScaleX(), 0.5f);
  // Eight colour formats, -1 for an empty slot, then the depth format. The CRC runs over these 36
  // bytes, so their order and width are part of the hash.
  const int32_t formats[9] = {10, -1, -1, 10, -1, -1, -1, -1, int32_t(zvkFormat::D24_UNORM_S8_UINT)};
  EXPECT_EQ(group->getFormatHash(), zuCrc32(formats, sizeof(formats), 0));

  // Four colour entries, two without a texture: zvk refuses the pass and it stays empty.
  zuDeviceObjectOwner<zuRenderPass> pass(device_->createRenderPass(group.get(), {0, 0, 1}));
  EXPECT_EQ(pass->getZvkRenderPass(), nullptr);
  EXPECT_EQ(pass->getFormatHash(), group->getFormatHash());

  // The current size again: no growth, scales over the power of two above.
  const zuResizeResult same = group->computeResize(32, 16);
  EXPECT_FALSE(same.mustGrow);
  group->applyResize(same);
  // The scale is now 32 / 32; against the 64-wide texture it was 32 / 64.
  EXPECT_FLOAT_EQ(group->getViewportScaleX(), 1.0f);
  const zuResizeResult bigger = group->computeResize(100, 20);
  EXPECT_TRUE(bigger.mustGrow);
  EXPECT_EQ(bigger.reserveWidth, 128u);
  EXPECT_EQ(bigger.reserveHeight, 32u);
}

TEST_F(GfxDeviceTest, RenderBufferCachesOnePassPerSubresource) {
  zuRenderBuffer buffer;
  const zvkFormat formats[2] = {zvkFormat::R8G8B8A8_UNORM, zvkFormat::R16G16B16A16_FLOAT};
  const char* names[1] = {"Tmp Main Buffer"};
  buffer.create(device_, 2, 1280, 720, 2048, 1024, formats, nullptr, 0, 2, 1, 1, 0, 0, zuSIZE_RULE_SCALED, 1.0f, names,
                1, false);
  ASSERT_NE(buffer.attachment(1), nullptr);
  EXPECT_EQ(buffer.attachment(8), nullptr);
  EXPECT_EQ(buffer.attachment(0)->getWidth(), 2048u);
  EXPECT_EQ(buffer.attachment(0)->getHeight(), 1024u);
  EXPECT_STREQ(buffer.attachment(0)->getName(), "Tmp Main Buffer");
  // One name was given for two attachments, so the second has the default name.
  EXPECT_STREQ(buffer.attachment(1)->getName(), "gfx.core.texture(2D)");
  EXPECT_EQ(buffer.attachment(1)->getFormat(), zvkFormat::R16G16B16A16_FLOAT);
  EXPECT_EQ(buffer.getViewportWidth(), 1280u);
  EXPECT_EQ(buffer.getViewportHeight(), 720u);
  // 1280 / 2048 across and 720 / 1024 down.
  EXPECT_FLOAT_EQ(buffer.renderTargetGroup()->getViewportScaleX(), 0.625f);
  EXPECT_FLOAT_EQ(buffer.renderTargetGroup()->getViewportScaleY(), 0.703125f);

  zuRenderPass* first = buffer.currentRenderPass();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->getZvkRenderPass(), nullptr);
  EXPECT_EQ(buffer.framebuffer()->renderPass(), first);
  // create() has already cached the pass for {0, 0, 2}, so this finds it and the count stays at 1.
  EXPECT_EQ(buffer.getRenderPass(device_, {0, 0, 2}), first);
  EXPECT_EQ(buffer.cachedRenderPassCount(), 1u);
  zuRenderPass* second = buffer.getRenderPass(device_, {0, 1, 1});
  EXPECT_NE(second, first);
  EXPECT_EQ(buffer.cachedRenderPassCount(), 2u);
  EXPECT_EQ(buffer.framebuffer()->renderPass(), second);
  // Going back to the first key finds the cached pass and still has to switch the framebuffer to
  // it.
  EXPECT_EQ(buffer.getRenderPass(device_, {0, 0, 2}), first);
  EXPECT_EQ(buffer.framebuffer()->renderPass(), first);

  buffer.release();
  EXPECT_EQ(buffer.cachedRenderPassCount(), 0u);
  EXPECT_EQ(buffer.attachment(0), nullptr);
}

}  // namespace
