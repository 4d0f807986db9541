/*
 * Drives a recording context through begin, record, end and submit, and checks what comes out: the
 * entry in use, how often a recording replays, the messages logged and the texels left behind.
 * Most tests take a context of their own from the fixture; the last one uses the device's
 * back-buffer context to draw and present a whole picture. Replays run on another thread, so a
 * test that reads what a replay did waits for the queue first. Objects a recording uses stay
 * referenced by its entry until it is reclaimed, which the reference and leak counts rely on.
 */
#include <atomic>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/global_new_count.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/pipeline.h"
#include "gfx_placed_vs.spv.h"
#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "gfx_tinted_ps.spv.h"
#include "zu/gfx/shaderlibrary.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::globalNewCount;
using gfx::testing::liveTotals;
using gfx::testing::readTexels;
using gfx::testing::shaderPack;
using gfx::testing::texture2D;

// Holds one context at a time: a second newContext call replaces the first, and the pointer
// returned earlier must not be used after that.
class GfxContextTest : public GfxDeviceTest {
protected:
  void TearDown() override {
    // The context came from device_, so it goes before the base class tears down. Left to the
    // member's destructor it would outlive that teardown.
    context_.reset();
    GfxDeviceTest::TearDown();
  }
  // The level is passed by address because createContext takes a pointer. Level 0 is the default;
  // the reclaim test passes 1 and gets a secondary context. The fixture keeps ownership of the
  // result.
  zuContext* newContext(int32_t level = 0) {
    context_.reset(device_->createContext(&level));
    return context_.get();
  }
  zuDeviceObjectOwner<zuContext> context_;
};

// The counter is a plain int written on the submission thread, so a test may read it only after
// zvkQueueWaitIdle.
void countReplay(uint32_t, void* user) { ++*static_cast<int*>(user); }

TEST_F(GfxContextTest, RecordingsRotateAndSubmitOnce) {
  zuContext* context = newContext();
  std::vector<uint32_t> used;
  for (int i = 0; i < 5; ++i) {
    context->beginCommand(nullptr, 0);
    used.push_back(context->currentIndex());
    context->endCommand();
    context->submit();
  }
  // beginCommand moves to the next entry before it records, so a new context starts at 1 and not
  // at 0. With four entries the fifth recording is back at 1.
  EXPECT_EQ(used, (std::vector<uint32_t>{1, 2, 3, 0, 1}));

  int replays = 0;
  context->beginCommand(nullptr, 0);
  // The function is recorded like any other command, so it runs once for each replay of this
  // command buffer and its counter counts replays, not submit calls.
  zvkCmdPushFunction(context->getCurrentCommandBuffer(), countReplay, 0, &replays);
  context->endCommand();
  context->submit();
  // Nothing was recorded since the submit before, so this one must not replay the recording again:
  // the count stays at 1.
  context->submit();
  zvkQueueWaitIdle(device_->getZvkInstance());   // replays run on the instance's submission thread
  EXPECT_EQ(replays, 1);

  // Ending a recording that is not open logs and goes on: the ended recording is submitted again and
  // replays once more. Wait for it, as it writes to this frame's counter.
  CapturedLog log;
  context->endCommand();
  // The logged text is the asserted expression itself, so rewording that condition in the context
  // means changing this string too.
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> getCurrCommand_()->recording"), 1);
  context->submit();
  zvkQueueWaitIdle(device_->getZvkInstance());
  EXPECT_EQ(replays, 2);
}

TEST_F(GfxContextTest, TimestampsWrapAfterTheirPool) {
  zuContext* context = newContext();
  context->beginCommand(nullptr, 0);
  std::vector<uint32_t> indices;
  // With <= the loop writes 257 timestamps, one more than the pool holds, so that the last one
  // shows the wrap to index 0.
  for (uint32_t i = 0; i <= zuContext::MAX_TIMESTAMP_COUNT; ++i) indices.push_back(context->writeTimestamp());
  // Pins the pool size, since the two checks below use 255 and 256 as literal positions.
  EXPECT_EQ(zuContext::MAX_TIMESTAMP_COUNT, 256u);
  EXPECT_EQ(indices[255], 255u);
  EXPECT_EQ(indices[256], 0u);
  context->endCommand();
  context->submit();
}

TEST_F(GfxContextTest, ChecksRefuseOrLogAsTheTableSays) {
  zuContext* context = newContext();
  zuGrab<zuConstantBuffer> small = device_->createConstantBuffer(32, nullptr, nullptr);
  zuGrab<zuConstantBuffer> large = device_->createConstantBuffer(64, nullptr, nullptr);
  zuGrab<zuIndexBuffer> indices(device_->createIndexBuffer(2, 6, 0, nullptr));
  // The Japanese part says that a CONSTANT buffer cannot be updated in part. The update has to
  // start at 0 and cover the whole stride, or give a size of 0.
  const std::string partial =
      "<DEBUG_ASSERT> 0 == dstOffset && (0 == dataSize || desc->stride == dataSize) && "
      "\"CONSTANTバッファは部分更新不可\"";
  std::vector<uint8_t> data(20, 7);
  context->beginCommand(nullptr, 0);
  // The captured counts add up over the rest of the test, so the first check expects 0 and the
  // next one 1 for the same message.
  CapturedLog log;
  // 20 bytes are padded to the next multiple of 16, which is 32 and so the whole of this buffer:
  // no message. For the 64-byte buffer below, 32 is only a part, and the check logs.
  context->updateBuffer(small.get(), 0, 20, data.data());
  EXPECT_EQ(log.count(zuLOG_ERROR, partial), 0);
  context->updateBuffer(large.get(), 0, 20, data.data());
  EXPECT_EQ(log.count(zuLOG_ERROR, partial), 1);
  context->bindIndexBuffer(indices.get(), static_cast<zvkFormat>(42), 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), 1);
  context->clearRenderTarget(device_->getBackBufferRenderTargetGroup(), 8, zvkClearValue{}, {0, 1, 0, 1});
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < zuRenderTargetCountMax"), 1);
  context->endCommand();
  context->submit();
}

// A block whose size is not a multiple of 16 is padded in a copy the context keeps with its room: once
// it has held the largest block, updates take no heap block (engine or global operator new).
TEST_F(GfxContextTest, OddSizedConstantUpdatesReuseThePaddedCopy) {
  zuContext* context = newContext();
  // 408 bytes round up to 416 (26 times 16), so each update covers the whole buffer and passes the
  // check against partial updates.
  zuGrab<zuConstantBuffer> block = device_->createConstantBuffer(416, nullptr, nullptr);
  std::vector<uint8_t> data(408, 7);
  context->beginCommand(nullptr, 0);
  // This first update may allocate, as it gives the padded copy its room. It stays outside the
  // counted stretch.
  context->updateBuffer(block.get(), 0, 408, data.data());
  std::atomic<int> engine{0};
  // Read before the hook is installed, and compared after it is removed, so setting the hook must
  // not use global operator new either. The lambda captures just one reference.
  const uint64_t before = globalNewCount();
  zuMemoryProvider::setAllocationHook([&engine](zuMemoryHeap*, void*, int32_t delta) {
    if (delta > 0) ++engine;
  });
  for (int i = 0; i < 8; ++i) context->updateBuffer(block.get(), 0, 408, data.data());
  // The hook refers to the local counter, so it must be gone before the test returns. Removing it
  // here also keeps endCommand and submit out of the count.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(globalNewCount() - before, 0u);
  EXPECT_EQ(engine.load(), 0);
  context->endCommand();
  EXPECT_EQ(context->submit(), zvkSUCCESS);
}

TEST_F(GfxContextTest, UpdateTextureWritesTheFirstLevel) {
  zuContext* context = newContext();
  zuTexture2DDesc desc = texture2D(4, 4);
  // Three levels (4, 2 and 1 texels wide) make sure that a null region means the whole first level
  // and not the whole chain.
  desc.mipLevels = 3;
  zuGrab<zuTexture> texture = device_->createTexture2D(desc, nullptr);
  std::vector<uint32_t> texels(16, 0xFF336699);
  // The test has opened no recording here, and the texels are read back straight after the call.
  context->updateTexture(texture.get(), nullptr, texels.data());
  EXPECT_EQ(readTexels(texture->getZvkTexture(), 4, 4), texels);
  // The region is left, top, front, right, bottom, back with exclusive ends: x 1 to 2 in row 1,
  // which is two texels. They land at 1 * 4 + 1 = 5 and at 6, while 7 lies just outside and must
  // keep its old value.
  const int32_t region[6] = {1, 1, 0, 3, 2, 1};
  const uint32_t two[2] = {0x11111111, 0x22222222};
  context->updateTexture(texture.get(), region, two);
  const std::vector<uint32_t> after = readTexels(texture->getZvkTexture(), 4, 4);
  EXPECT_EQ(after[5], two[0]);
  EXPECT_EQ(after[6], two[1]);
  EXPECT_EQ(after[7], texels[7]);
}

TEST_F(GfxContextTest, ReclaimResetsSecondaryEntriesWithoutWaiting) {
  zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 4), nullptr);
  zuContext* context = newContext(1);
  EXPECT_TRUE(context->isSecondary());
  context->beginCommand(device_->getBackBufferRenderPass(), 0);
  context->retain(texture.get());
  context->endCommand();
  // One reference is the test's own, the other belongs to the recording through retain.
  EXPECT_EQ(texture->referenceCount(), 2);
  // This recording was ended but not submitted by the test, so reclaim has no replay to wait for
  // and drops the reference at once.
  context->reclaim();
  EXPECT_EQ(texture->referenceCount(), 1);
  EXPECT_TRUE(context->work(context->currentIndex()).retainedObjects.empty());
}

// The whole road of one frame: a render buffer's worth of objects, a pipeline of a placed vertex stage
// and a tinted texture's pixel stage (packed as the built-in ones are) with a constant buffer and a
// texture, recorded on the back-buffer context, submitted and
// presented; the picture read back; everything released and collected.
TEST_F(GfxContextTest, AFrameFromDeviceToBackBuffer) {
  zvkInstanceData* instance = device_->getZvkInstance();
  // Counted before the block below makes anything. Owners and grabs live inside that block, so
  // they are gone before the second count.
  const auto baseline = liveTotals(instance);
  {
    const auto* psCode = reinterpret_cast<const uint8_t*>(gfx_tinted_ps);
    // The pack declares albedo at texture slot 8 and the sampler at slot 0; the bindings on the
    // pipeline info below must use the same slots.
    const std::vector<uint8_t> pack =
        shaderPack(std::vector<uint8_t>(psCode, psCode + sizeof(gfx_tinted_ps)),
                   {{"albedo", "Texture2D", 8, 0, true}}, {{"linearSampler", "SamplerState", 0}});
    zuDeviceObjectOwner<zuShader> vs(device_->createVertexShader(gfx_placed_vs, sizeof(gfx_placed_vs), nullptr));
    zuDeviceObjectOwner<zuShader> ps(device_->createPixelShader(pack.data(), uint32_t(pack.size()), false, nullptr));
    ASSERT_TRUE(vs && ps);
    // Three floats from byte 0 and two from byte 12 end at 20, the stride that the vertex buffer
    // and setVertexFormat both repeat.
    const zuVertexElement elements[2] = {{"LOCATION", 0, zvkFormat::R32G32B32_FLOAT, 0, 0, 0, 0},
                                         {"LOCATION", 1, zvkFormat::R32G32_FLOAT, 0, 12, 0, 0}};
    zuDeviceObjectOwner<zuVertexFormat> format(device_->createVertexFormat(elements, 2));
    zuRasterizerDesc rasterizerDesc{};
    rasterizerDesc.fillMode = 1;
    rasterizerDesc.depthClipEnable = true;
    zuDeviceObjectOwner<zuRasterizerState> rasterizer(device_->createRasterizerState(rasterizerDesc));
    zuBlendDesc blendDesc{};
    blendDesc.renderTarget[0] = {false, 1, 0, 0, 1, 0, 0, 0xF};
    zuDeviceObjectOwner<zuBlendState> blend(device_->createBlendState(blendDesc));
    zuDeviceObjectOwner<zuSampler> sampler(device_->createSampler(
        {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::NEVER}));

    // The left half of the target: two triangles from x -1 to 0.
    const float quad[6][5] = {{-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}, {0, 1, 0.5f, 1, 0},
                              {-1, -1, 0.5f, 0, 1}, {0, 1, 0.5f, 1, 0},  {-1, 1, 0.5f, 0, 0}};
    const zuBufferInitData vertexData{quad};
    zuGrab<zuVertexBuffer> vertices(device_->createVertexBuffer(20, 6, 0, &vertexData));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const zuBufferInitData transformData{identity};
    zuGrab<zuConstantBuffer> transform = device_->createConstantBuffer(64, &transformData, "transform");
    zuGrab<zuConstantBuffer> tint = device_->createConstantBuffer(16, nullptr, "tint");
    const float halfGreen[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    zuGrab<zuTexture> albedo(new zuTexture);
    albedo->createSolid(device_, 0xFF00FF00, "green");

    zuPipelineCreateInfo info;
    info.setRenderPass(device_->getBackBufferRenderPass());
    info.setRasterizerState(rasterizer.get());
    info.setBlendState(blend.get());
    info.setVertexFormat(format.get(), 20);
    info.setVertexShader(vs.get());
    info.setPixelShader(ps.get());
    info.setPrimitiveTopology(4);
    info.setVertexConstantBuffer(0, transform.get(), false, 0);
    info.setPixelConstantBuffer(1, tint.get(), false, 0);
    // The sampler slot that goes with texture slot 8 is asked of the shader, so it follows what
    // the pack declares.
    info.setPixelTexture(8, albedo.get(), ps->findSamplerSlot(8));
    info.setPixelSampler(0, sampler.get());
    zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
    ASSERT_TRUE(pipeline);

    zuContext* context = device_->getBackBufferContext();
    zuTexture* back = device_->getBackBufferTexture();
    const uint32_t w = back->getWidth(), h = back->getHeight();
    context->beginCommand(nullptr, 0);
    zvkClearValue blue{};
    blue.color[2] = blue.color[3] = 1.0f;
    // The tint buffer was made without data; this fills it ahead of the draw.
    context->updateBuffer(tint.get(), 0, 16, halfGreen);
    context->beginRenderPass(device_->getBackBufferRenderPass(), 0, nullptr, false);
    const zvkClearAttachment clear{0, blue};
    const zvkCmdClearAttachmentsArgs clearArgs{zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE, 1, &clear};
    // Clears the attachment inside the open pass. The draw covers only the left half, so the blue
    // stays visible on the right.
    zvkCmdClearAttachments(context->getCurrentCommandBuffer(), &clearArgs);
    context->setViewport({0, 0, w, h, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, w, h};
    context->setScissors(1, &scissor);
    context->bindPipeline(pipeline.get());
    context->bindVertexBuffer(0, vertices.get(), 0);
    context->draw(6, 0);
    context->endRenderPass();
    context->endCommand();
    EXPECT_GT(context->work(context->currentIndex()).retainedObjects.size(), 0u);
    {
      CapturedLog quiet;  // a windowless device has nothing to show the frame on
      device_->present(false);
    }

    // Read back as R, G, B, A bytes: half green on the left, blue on the right.
    const std::vector<uint32_t> picture = readTexels(back->getZvkTexture(), w, h);
    // R, G, B, A bytes read as a little-endian word give 0xAABBGGRR: the first value is opaque
    // with green 128, the second opaque full blue.
    const uint32_t green = 0xFF008000, blueTexel = 0xFFFF0000;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t expected = x < w / 2 ? green : blueTexel;
        const uint32_t got = picture[y * w + x];
        // Full green times the tint's 0.5 is 127.5, which may be stored as 127 or 128, hence the
        // tolerance of 1. The other channels are exactly 0 or 255 and are compared exactly below.
        ASSERT_NEAR(int((got >> 8) & 0xFF), int((expected >> 8) & 0xFF), 1) << x << "," << y << " " << std::hex << got;
        ASSERT_EQ(got & 0xFFFF00FF, expected & 0xFFFF00FF) << x << "," << y << " " << std::hex << got;
      }
  }
  device_->getBackBufferContext()->reclaim();  // the recording let go of what it used
  // The count follows this call because device objects are queued on release and destroyed later;
  // all of them have to be gone by now.
  device_->present(true);
  EXPECT_EQ(liveTotals(instance), baseline);
}

}  // namespace
