/*
 * Records commands through the C-style zvk calls and checks them in one of two ways. Tests of
 * recording read the stream kept in the command buffer and compare command kinds, expanded draw
 * setups or byte sizes. Tests of execution also end and submit the buffer, then read textures,
 * buffers or device state back. Recording calls have to stand between begin() and
 * zvkEndCommandBuffer(), and submit() comes after the end. Refusals are checked by status and
 * often by the error line a CapturedLog saw while it was in scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/device_context.h"
#include "engine/zvk/tests/zvk_commandbuffer_fixture.h"
#include "zvk_fill_cs.spv.h"
#include "zvk_placed_vs.spv.h"
#include "zvk_textured_ps.spv.h"

namespace {

using zvk::testing::bufferArgs;
using zvk::testing::textureArgs;
namespace gpu = platform::gpu;

// Stage masks, one bit per shader stage, used in descriptor items and in push constant ranges.
constexpr uint32_t kVertexBit = 1u << 0, kPixelBit = 1u << 4, kComputeBit = 1u << 5;
// Side of the square target in pixels. The quad test relies on a quarter of it being whole: 32 / 4
// = 8, so a quad over the middle half covers columns and rows 8 to 23.
constexpr uint32_t kTarget = 32;

// Adds short ways to make buffers and a compute descriptor set, and to look at what a recorded
// draw took with it.
class ZvkCommandBufferTest : public zvk::testing::ZvkCommandBufferFixture {
 protected:
  // The size in bytes is elementSize * count, so buffer(4, 64, ...) gives 256 bytes. The result is
  // owned by `buffers_` and destroyed in TearDown, so a test must not destroy it itself.
  zvkBufferData* buffer(uint32_t elementSize, uint32_t count, uint32_t usage, const void* data = nullptr) {
    zvkCreateBufferArgs args = bufferArgs(elementSize, count, usage, zvkBufferMemory::GPU, data);
    zvkBufferData* b = nullptr;
    // EXPECT and not ASSERT: the fatal gtest macros return without a value and cannot be used in a
    // function that returns a pointer. Callers that need the buffer check it themselves.
    EXPECT_EQ(zvkCreateBuffer(instance_, &args, &b), zvkSUCCESS);
    buffers_.push_back(b);
    return b;
  }
  // A set of one storage buffer that compute shaders read and write at binding 0.
  zvkDescriptorSetData* storageSet(zvkBufferData* values) {
    zvkDescriptorItem item;
    item.binding = 0;
    item.stages = kComputeBit;
    item.buffer = values;
    item.storage = zvkStorage::READ_WRITE;
    zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 1, &item};
    // Unlike a buffer, the set is not tracked by the fixture: the caller destroys it with
    // zvkDestroyDescriptorSet().
    zvkDescriptorSetData* set = nullptr;
    EXPECT_EQ(zvkCreateDescriptorSet(instance_, &setArgs, &set), zvkSUCCESS);
    return set;
  }
  // `command` is an index into all recorded commands, not into the draws alone. std::get throws if
  // the command there is not a CmdDraw. The stream keeps the setup in a packed form that the draw
  // points at; expand() turns it back into a full DrawSetup, returned by value, so it doesn't
  // depend on the stream afterwards.
  zvk::DrawSetup setupOf(size_t command) const {
    const auto& draw = std::get<zvk::CmdDraw>(cb_->dx11.stream.commands()[command]);
    return cb_->dx11.stream.drawSetup(draw.setup).expand();
  }
};

// A textured quad placed by a constant buffer read at a dynamic offset, drawn indexed into a cleared
// target between an occlusion query, whose result is copied to a buffer at an offset.
TEST_F(ZvkCommandBufferTest, TexturedQuadIsDrawnAndCounted) {
  // ATTACHMENT_BIT lets the texture be rendered to; the sampled picture below is made without
  // naming a usage.
  zvkCreateTextureArgs targetArgs =
      textureArgs(zvkFormat::R8G8B8A8_UNORM, kTarget, kTarget, 1, 1, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &targetArgs);
  // Red and green in the top row, blue and yellow in the bottom one. Four different colours make a
  // flipped or swapped axis show up as wrong pixels.
  const uint8_t texels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  zvkCreateTextureArgs pictureArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 2, 2);
  pictureArgs.data = texels;
  pictureArgs.dataSize = sizeof(texels);
  zvk::UniqueTexture picture = zvk::createUniqueTexture(instance_, &pictureArgs);
  ASSERT_TRUE(target && picture);

  // Point filtering gives each pixel the colour of exactly one texel. A linear filter would blend
  // the colours around the middle of the quad, and the comparison below would fail there.
  zvkCreateSamplerArgs samplerArgs{zvkCREATE_SAMPLER_ARGS_CODE,
                                   {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE,
                                    zvkCompareOp::NEVER}};
  zvkSamplerData* sampler = nullptr;
  ASSERT_EQ(zvkCreateSampler(instance_, &samplerArgs, &sampler), zvkSUCCESS);

  // Offset 0 holds a placement that draws nothing: only the dynamic offset shows the quad.
  float constants[128] = {};
  // Scale and offset are read by the vertex shader from these four floats. They go to float index
  // 64, which is byte 64 * 4 = 256, the same value as `dynamicOffset` further down; the two must
  // change together.
  const float placement[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  std::memcpy(constants + 64, placement, sizeof(placement));
  zvkBufferData* cbuffer = buffer(sizeof(constants), 1, zvkBufferUsage::CONSTANT_BIT, constants);
  // Position x, y, then texture u, v: 16 bytes a vertex, matching the element size of the buffer.
  // The v coordinate is 0 at y = 1, so the first texel row ends up at the top.
  const float vertices[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
  zvkBufferData* vbuffer = buffer(16, 4, zvkBufferUsage::VERTEX_BIT, vertices);
  // Two triangles sharing the edge 1-2. Both run clockwise on screen, so culling treats them
  // alike.
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  zvkBufferData* ibuffer = buffer(2, 6, zvkBufferUsage::INDEX_BIT, indices);
  // Three slots of 8 bytes, filled with a known pattern. The query result goes to the middle slot,
  // and the outer two show whether the copy wrote outside its place.
  uint8_t sentinel[24];
  std::memset(sentinel, 0xAB, sizeof(sentinel));
  zvkBufferData* results = buffer(8, 3, zvkBufferUsage::STRUCTURED_BIT, sentinel);
  ASSERT_TRUE(cbuffer && vbuffer && ibuffer && results);

  // The 16 bytes are the four floats of `placement`; the dynamic offset given at bind time is what
  // moves the range from byte 0 to byte 256.
  zvkDescriptorDynamicRange range{0, 16};
  zvkDescriptorItem items[2];
  items[0].binding = 0;
  items[0].stages = kVertexBit;
  items[0].dynamicBuffer = cbuffer;
  items[0].dynamicRanges = &range;
  // Binding 0 again, which doesn't clash with the constant buffer: that item is for the vertex
  // stage and this one for the pixel stage.
  items[1].binding = 0;
  items[1].stages = kPixelBit;
  items[1].texture = picture.get();
  items[1].sampler = sampler;
  zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
  zvkDescriptorSetData* set = nullptr;
  ASSERT_EQ(zvkCreateDescriptorSet(instance_, &setArgs, &set), zvkSUCCESS);

  zvkShaderData* vs = zvk::testing::makeShader(instance_, zvkShaderStage::VERTEX, zvk_placed_vs);
  zvkShaderData* ps = zvk::testing::makeShader(instance_, zvkShaderStage::PIXEL, zvk_textured_ps);
  zvkCreateGraphicsPipelineArgs pipelineArgs = zvk::testing::quadPipelineArgs(vs, ps);
  zvkPipelineData* pipeline = nullptr;
  ASSERT_EQ(zvkCreateGraphicsPipeline(instance_, &pipelineArgs, &pipeline), zvkSUCCESS);

  auto pass = zvk::testing::colorPass(instance_, target.get(), 1);
  ASSERT_TRUE(pass);

  zvkCreateQueryPoolArgs poolArgs{zvkCREATE_QUERY_POOL_ARGS_CODE, zvkQueryType::OCCLUSION, 1};
  zvkQueryPoolData* pool = nullptr;
  ASSERT_EQ(zvkCreateQueryPool(instance_, &poolArgs, &pool), zvkSUCCESS);

  // Opaque black, the colour expected wherever the quad does not reach.
  zvkClearValue clear{};
  clear.color[3] = 1.0f;
  zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, kTarget, kTarget}, 1, &clear, 0};
  const zvkViewport viewport{0, 0, kTarget, kTarget, 0.0f, 1.0f};
  const zvkRect2D scissor{0, 0, kTarget, kTarget};
  const uint32_t dynamicOffset = 256;
  zvkCmdDrawIndexedArgs draw{zvkCMD_DRAW_INDEXED_ARGS_CODE, 6, 1, 0, 0, 0};
  // Copies query 0, one result, to byte 8 of `results`, with 8 bytes from one result to the next.
  zvkCmdCopyQueryPoolResultsArgs copy{zvkCMD_COPY_QUERY_POOL_RESULTS_ARGS_CODE, 0, 1, results, 8, 8};

  // The order matters here. Pipeline, sets and buffers are bound before the draw because the draw
  // takes what is pending at that moment. The query opens before the draw and closes after it, and
  // its result is copied only once it has ended.
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBeginRenderPass(cb_, pass.get(), &beginPass), zvkSUCCESS);
  ASSERT_EQ(zvkCmdSetViewport(cb_, &viewport), zvkSUCCESS);
  ASSERT_EQ(zvkCmdSetScissor(cb_, &scissor), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBeginQuery(cb_, pool, 0), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindPipeline(cb_, pipeline), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 1, &set, 1, &dynamicOffset), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindVertexBuffer(cb_, 0, vbuffer, 0), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindIndexBuffer(cb_, ibuffer, 0, 0), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDrawIndexed(cb_, &draw), zvkSUCCESS);
  ASSERT_EQ(zvkCmdEndQuery(cb_, pool, 0), zvkSUCCESS);
  ASSERT_EQ(zvkCmdEndRenderPass(cb_), zvkSUCCESS);
  ASSERT_EQ(zvkCmdCopyQueryPoolResults(cb_, pool, &copy), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  ASSERT_EQ(submit(), zvkSUCCESS);

  // Four bytes a pixel without row padding, 32 * 32 * 4 = 4096 bytes, which the index (y * kTarget
  // + x) * 4 below relies on.
  std::vector<uint8_t> pixels(kTarget * kTarget * 4);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D origin{0, 0, 0};
  zvkExtent3D extent{kTarget, kTarget, 1};
  ASSERT_EQ(zvkReadTexture(target.get(), &sub, &origin, &extent, uint32_t(pixels.size()), pixels.data()), zvkSUCCESS);
  // Expected: the quad covers NDC [-0.5, 0.5], row 0 at the top, texel (0, 0) at its top left.
  int wrong = 0;
  for (uint32_t y = 0; y < kTarget; ++y) {
    for (uint32_t x = 0; x < kTarget; ++x) {
      // Maps the pixel centre to NDC, with y turned round because row 0 is the top. Column 7 gives
      // 7.5 / 32 * 2 - 1 = -0.53125, outside the quad; column 8 gives -0.46875, inside. No centre
      // falls on the edge at 0.5, so the test doesn't depend on how edges are rounded.
      float nx = (x + 0.5f) / kTarget * 2 - 1, ny = 1 - (y + 0.5f) / kTarget * 2;
      uint8_t expected[4] = {0, 0, 0, 255};
      if (std::fabs(nx) < 0.5f && std::fabs(ny) < 0.5f) {
        // The left half of the quad shows texel column 0 and the upper half texel row 0. The pixel
        // at (8, 8) has nx < 0 and ny > 0, so it expects texels[0], red.
        int tx = nx < 0 ? 0 : 1, ty = ny > 0 ? 0 : 1;
        std::memcpy(expected, texels[ty * 2 + tx], 4);
      }
      const uint8_t* got = &pixels[(y * kTarget + x) * 4];
      // `wrong` counts channels, not pixels: one bad pixel can add up to 4. A difference of 2 or
      // less is accepted as rounding.
      for (int c = 0; c < 4; ++c)
        if (std::abs(int(got[c]) - int(expected[c])) > 2) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  // Reads the whole buffer, including the two slots the copy should have left as they were.
  uint8_t copied[24];
  ASSERT_EQ(zvkReadBuffer(results, 0, sizeof(copied), copied), zvkSUCCESS);
  EXPECT_EQ(std::memcmp(copied, sentinel, 8), 0) << "bytes before the destination offset were overwritten";
  uint64_t samples = 0;
  std::memcpy(&samples, copied + 8, 8);
  // The quad covers 16 columns and 16 rows, so 256 samples pass at one sample a pixel. Pixels on
  // the diagonal shared by both triangles are counted once, as the rasterisation rules give them
  // to one triangle.
  EXPECT_EQ(samples, 16u * 16u);
  EXPECT_EQ(std::memcmp(copied + 16, sentinel + 16, 8), 0);

  // These have no owner that releases them: `buffers_` takes care of buffers, and the
  // UniqueTexture values of the textures.
  zvkDestroyQueryPool(pool);
  zvkDestroyPipeline(pipeline);
  zvkDestroyShader(vs);
  zvkDestroyShader(ps);
  zvkDestroyDescriptorSet(set);
  zvkDestroySampler(sampler);
}

// One dispatch of a single group must fill the four elements with 1, 4, 7, 10, that is 3 * i + 1.
// The buffer is created without initial data, so the values can only come from the shader, and the
// steps between them show that each element got its own index.
TEST_F(ZvkCommandBufferTest, ComputeDispatchWritesStorageBuffer) {
  zvkBufferData* values = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  ASSERT_NE(values, nullptr);
  zvkDescriptorSetData* set = storageSet(values);
  ASSERT_NE(set, nullptr);
  zvkShaderData* cs = zvk::testing::makeShader(instance_, zvkShaderStage::COMPUTE, zvk_fill_cs);
  zvkCreateComputePipelineArgs pipelineArgs;
  pipelineArgs.shader = cs;
  zvkPipelineData* pipeline = nullptr;
  ASSERT_EQ(zvkCreateComputePipeline(instance_, &pipelineArgs, &pipeline), zvkSUCCESS);

  // No render pass is opened: a dispatch is recorded outside one.
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindPipeline(cb_, pipeline), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 1, &set, 0, nullptr), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDispatch(cb_, 1, 1, 1), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  ASSERT_EQ(submit(), zvkSUCCESS);

  uint32_t got[4] = {};
  ASSERT_EQ(zvkReadBuffer(values, 0, sizeof(got), got), zvkSUCCESS);
  EXPECT_EQ(got[0], 1u);
  EXPECT_EQ(got[1], 4u);
  EXPECT_EQ(got[2], 7u);
  EXPECT_EQ(got[3], 10u);

  zvkDestroyPipeline(pipeline);
  zvkDestroyShader(cs);
  zvkDestroyDescriptorSet(set);
}

// Each recording call that must be refused: its status, its one error line, and nothing recorded.
TEST_F(ZvkCommandBufferTest, RefusedRecordingsLeaveTheStreamUnchanged) {
  zvkShaderData* cs = zvk::testing::makeShader(instance_, zvkShaderStage::COMPUTE, zvk_fill_cs);
  zvkCreateComputePipelineArgs pipelineArgs;
  pipelineArgs.shader = cs;
  pipelineArgs.layout.pushConstantRangeCount = 1;
  // The range spans the whole push constant space for compute, so the refusals below come from the
  // size limit and not from a range that is too short.
  pipelineArgs.layout.pushConstantRanges[0] = {kComputeBit, 0, zvkMAX_PUSHCONSTANTS_SIZE};
  pipelineArgs.layout.pushConstantSlot = 1;
  zvkPipelineData* pipeline = nullptr;
  ASSERT_EQ(zvkCreateComputePipeline(instance_, &pipelineArgs, &pipeline), zvkSUCCESS);
  // Sizes the cases depend on: `small` has 16 bytes, `large` 256 and `constants` 32.
  zvkBufferData* small = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  zvkBufferData* large = buffer(4, 64, zvkBufferUsage::STRUCTURED_BIT);
  zvkBufferData* constants = buffer(32, 1, zvkBufferUsage::CONSTANT_BIT);
  // One byte more than the 0x10000 an update may carry, so that even the oversized update is given
  // a pointer to as many bytes as it names.
  std::vector<uint8_t> bytes(0x10001);
  // One more entry than the 16 offsets a bind accepts.
  uint32_t offsets[17] = {};
  zvkDescriptorSetData* sets[16] = {};
  // Two queries, 0 and 1, which makes 2 the first index out of range.
  zvkCreateQueryPoolArgs poolArgs{zvkCREATE_QUERY_POOL_ARGS_CODE, zvkQueryType::TIMESTAMP, 2};
  zvkQueryPoolData* pool = nullptr;
  ASSERT_EQ(zvkCreateQueryPool(instance_, &poolArgs, &pool), zvkSUCCESS);

  // A call that must fail, with the status it returns and the text its error line is looked up by;
  // `what` names the case when a check fails.
  struct Case {
    const char* what;
    std::function<zvkStatus()> call;
    zvkStatus status;
    std::string line;
  };
  // The args struct lives only for the length of the call; the payload comes from `bytes`, which
  // outlives the whole test.
  auto push = [&](uint32_t offset, uint32_t size) {
    zvkCmdPushConstantsArgs a{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline, kComputeBit, offset, size, bytes.data()};
    return zvkCmdPushConstants(cb_, &a);
  };
  auto update = [&](zvkBufferData* b, uint32_t offset, uint32_t size) {
    zvkCmdUpdateBufferArgs a{zvkCMD_UPDATE_BUFFER_ARGS_CODE, b, offset, size, bytes.data()};
    return zvkCmdUpdateBuffer(cb_, &a);
  };
  // Writes both results 8 bytes apart, 16 bytes in all. From offset 0 they fill `small` exactly;
  // from offset 8 they would end at byte 24.
  auto copyResults = [&](uint32_t dstOffset) {
    zvkCmdCopyQueryPoolResultsArgs a{zvkCMD_COPY_QUERY_POOL_RESULTS_ARGS_CODE, 0, 2, small, dstOffset, 8};
    return zvkCmdCopyQueryPoolResults(cb_, pool, &a);
  };
  // The calls are stored here and run in the loop below, after recording has begun. Where a call
  // breaks two rules, the line tells which check comes first: 65537 bytes are also more than
  // `large` holds, yet the size limit is what gets reported. The partial constant buffer update
  // stays within its 32 bytes (16 + 16), so it is refused for being partial and not for its range.
  const std::vector<Case> cases = {
      {"push constants past 128 bytes", [&] { return push(64, 68); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] offset + size は zvkMAX_PUSHCONSTANTS_SIZE 以下"},
      {"push constants of size 0", [&] { return push(0, 0); }, zvkERROR_INVALID_ARGS, "[zvkERROR_INVALID_ARGS]"},
      {"17 dynamic offsets", [&] { return zvkCmdBindDescriptorSets(cb_, 0, 0, sets, 17, offsets); },
       zvkERROR_INVALID_ARGS, "[zvkERROR_INVALID_ARGS] dynamicOffsets は16個以下"},
      {"16 sets in one call", [&] { return zvkCmdBindDescriptorSets(cb_, 0, 16, sets, 0, nullptr); },
       zvkERROR_INVALID_ARGS, "[zvkERROR_INVALID_ARGS] ディスクリプターセットの数が多すぎる"},
      {"not an index buffer", [&] { return zvkCmdBindIndexBuffer(cb_, small, 0, 0); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] バッファがインデクスバッファじゃない"},
      {"update of 65537 bytes", [&] { return update(large, 0, 0x10001); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] dataSize は 0x10000 以下"},
      {"update past the end", [&] { return update(small, 8, 16); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] dstOffset + dataSize がバッファの大きさを超えています"},
      {"part of a constant buffer", [&] { return update(constants, 16, 16); }, zvkERROR_INVALID_OP,
       "[zvkERROR_INVALID_OP] <CommandBufferDX11::updateBuffer()> CONSTANTバッファは部分更新不可"},
      {"copy region past the end",
       [&] {
         // 8 + 16 = 24 bytes fit in the 256 of `large` but not in the 16 of `small`.
         zvkBufferCopyRegion region{0, 8, 16};
         zvkCmdCopyBufferArgs a{zvkCMD_COPY_BUFFER_ARGS_CODE, large, small, 1, &region};
         return zvkCmdCopyBuffer(cb_, &a);
       },
       zvkERROR_INVALID_ARGS, "[zvkERROR_INVALID_ARGS] コピー範囲がバッファの大きさを超えています"},
      {"query results past the destination", [&] { return copyResults(8); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] dstOffset からの書き込みがバッファの大きさを超えています"},
      {"query index past the pool", [&] { return zvkCmdWriteTimestamp(cb_, pool, 2); }, zvkERROR_INVALID_ARGS,
       "[zvkERROR_INVALID_ARGS] クエリ番号が範囲外です"},
  };
  // Recording has to be open first, or the calls would be refused for that reason, as the dispatch
  // after the end is, and not for the one under test.
  ASSERT_EQ(begin(), zvkSUCCESS);
  for (const Case& c : cases) {
    // A new log for each case, so the count of 1 covers this call alone and not the ones before
    // it.
    CapturedLog log;
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1) << c.what;
    // Checked after each case, so a refused call that still left a command behind is named by its
    // own `what`.
    EXPECT_TRUE(cb_->dx11.stream.commands().empty()) << c.what;
  }
  // The limits themselves are accepted.
  EXPECT_EQ(push(64, 64), zvkSUCCESS);
  // This covers all 256 bytes of the buffer, which is why the stream is expected to hold the
  // UpdateBufferWhole kind.
  EXPECT_EQ(update(large, 0, 256), zvkSUCCESS);
  EXPECT_EQ(copyResults(0), zvkSUCCESS);
  EXPECT_EQ(recordedKinds(), (std::vector<zvk::CommandKind>{zvk::CommandKind::PushConstants,
                                                            zvk::CommandKind::UpdateBufferWhole,
                                                            zvk::CommandKind::CopyQueryPoolResults}));
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  {
    // Once the recording has ended, commands are refused with INVALID_OP until the buffer is begun
    // again.
    CapturedLog log;
    EXPECT_EQ(zvkCmdDispatch(cb_, 1, 1, 1), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] コマンドバッファの記録が開始されていない"), 1);
  }
  zvkDestroyQueryPool(pool);
  zvkDestroyPipeline(pipeline);
  zvkDestroyShader(cs);
}

// Every draw takes the pending bindings with it: the next draw starts from none.
TEST_F(ZvkCommandBufferTest, DrawTakesAndClearsPendingBindings) {
  zvkBufferData* vertices = buffer(16, 4, zvkBufferUsage::VERTEX_BIT);
  zvkBufferData* indices = buffer(2, 6, zvkBufferUsage::INDEX_BIT);
  const uint32_t offsets[2] = {16, 32};
  // With a set count of 0 the bind carries dynamic offsets only.
  zvkDescriptorSetData* noSets[1] = {};
  zvkCmdDrawArgs draw{zvkCMD_DRAW_ARGS_CODE, 3, 0, 0, 0};
  // This test never submits, so the draws need neither a pipeline nor a render pass: just the
  // recorded setups are looked at.
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindVertexBuffer(cb_, 2, vertices, 48), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindIndexBuffer(cb_, indices, 4, 1), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 0, noSets, 2, offsets), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDraw(cb_, &draw), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDraw(cb_, &draw), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);

  ASSERT_EQ(recordedKinds(), (std::vector<zvk::CommandKind>{zvk::CommandKind::Draw, zvk::CommandKind::Draw}));
  // setupOf() returns a value; binding it to a const reference keeps that value alive to the end
  // of the test.
  const zvk::DrawSetup& first = setupOf(0);
  EXPECT_EQ(first.vertexBufferCount, 1u);
  // The table is packed: a buffer bound to slot 2 alone sits in entry 0 and carries its slot
  // number in `binding`. An entry's index must not be read as its slot.
  EXPECT_EQ(first.vertexBuffers[0].binding, 2u);
  EXPECT_EQ(first.vertexBuffers[0].offset, 48u);
  EXPECT_EQ(first.indexBuffer, &indices->dx11);
  EXPECT_EQ(first.indexType, 1u);
  // The second draw was recorded with no bind in between, so whatever it holds was left over from
  // the first.
  const zvk::DrawSetup& second = setupOf(1);
  EXPECT_EQ(second.vertexBufferCount, 0u);
  EXPECT_EQ(second.indexBuffer, nullptr);
  // Dynamic offsets are not part of what a draw clears.
  EXPECT_EQ(second.dynamicOffsets[1], 32u);
}

// A buffer begun again (the game keeps its frame's buffer for the next frame) records from the state a
// new buffer starts with: the second frame sees nothing the first bound, offsets and index type included.
TEST_F(ZvkCommandBufferTest, ABufferBegunAgainRecordsAsANewOne) {
  zvkBufferData* vertices = buffer(16, 4, zvkBufferUsage::VERTEX_BIT);
  zvkBufferData* indices = buffer(2, 6, zvkBufferUsage::INDEX_BIT);
  zvkBufferData* values = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  zvkDescriptorSetData* set = storageSet(values);
  ASSERT_NE(set, nullptr);
  // Three offsets that are not zero, so that one surviving into the second frame can be seen.
  const uint32_t offsets[3] = {16, 32, 48};
  const zvkViewport viewport{0, 0, 8, 8, 0.0f, 1.0f};
  const zvkCmdDrawArgs draw{zvkCMD_DRAW_ARGS_CODE, 3, 0, 0, 0};
  zvkCmdDebugMarkerArgs marker{};
  marker.code = 3300;
  marker.name = "first";

  // The first frame touches each kind of state the comparison below looks at: sets, offsets,
  // vertex and index buffers, index offset and index type.
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDebugMarkerBegin(cb_, &marker), zvkSUCCESS);
  ASSERT_EQ(zvkCmdSetViewport(cb_, &viewport), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindVertexBuffer(cb_, 1, vertices, 16), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindIndexBuffer(cb_, indices, 4, 1), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 1, &set, 3, offsets), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDraw(cb_, &draw), zvkSUCCESS);
  // Bound after the draw: still pending when the recording ends.
  ASSERT_EQ(zvkCmdBindIndexBuffer(cb_, indices, 2, 1), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 1, &set, 0, nullptr), zvkSUCCESS);
  ASSERT_EQ(zvkCmdDebugMarkerEnd(cb_), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  ASSERT_EQ(submit(), zvkSUCCESS);
  // The infinite timeout makes sure the first submit has finished before the same buffer is begun
  // again.
  zvkWaitCommandBuffersArgs wait{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~0ull};
  ASSERT_EQ(zvkWaitCommandBuffers(1, &cb_, &wait), zvkSUCCESS);

  // The same second frame on the kept buffer and on a new one.
  const auto secondFrame = [&](zvkCommandBufferData* cb) {
    // ASSERT inside a lambda leaves the lambda only. A failure here marks the test as failed, but
    // the code after the call still runs.
    zvkBeginCommandBufferArgs args{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    ASSERT_EQ(zvkBeginCommandBuffer(cb, &args), zvkSUCCESS);
    ASSERT_EQ(zvkCmdDraw(cb, &draw), zvkSUCCESS);
    ASSERT_EQ(zvkEndCommandBuffer(cb), zvkSUCCESS);
  };
  secondFrame(cb_);
  zvkCommandBufferData* fresh = nullptr;
  zvkCreateCommandBufferArgs create{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
  ASSERT_EQ(zvkCreateCommandBuffer(instance_, &create, &fresh), zvkSUCCESS);
  secondFrame(fresh);

  // Both buffers go through the same checks against fixed values, and the trace says which of the
  // two failed.
  for (zvkCommandBufferData* cb : {cb_, fresh}) {
    SCOPED_TRACE(cb == cb_ ? "begun again" : "new");
    const zvk::CommandStream& stream = cb->dx11.stream;
    ASSERT_EQ(stream.commands().size(), 1u);
    const auto& recorded = std::get<zvk::CmdDraw>(stream.commands()[0]);
    // The size is that of the bare record: nothing follows it, as this draw took no sets, vertex
    // buffers or offsets.
    EXPECT_EQ(recorded.setup.size, sizeof(zvk::DrawSetupRecord));
    const zvk::DrawSetup setup = stream.drawSetup(recorded.setup).expand();
    EXPECT_EQ(setup.pipeline, nullptr);
    EXPECT_EQ(setup.setCount, 0u);
    EXPECT_EQ(setup.vertexBufferCount, 0u);
    EXPECT_EQ(setup.indexBuffer, nullptr);
    EXPECT_EQ(setup.indexOffset, 0u);
    EXPECT_EQ(setup.indexType, 0u);
    EXPECT_EQ(setup.dynamicOffsetCount, 0u);
    // Goes through the whole array and not just the first dynamicOffsetCount entries, so a stale
    // value past the count is found too.
    for (uint32_t offset : setup.dynamicOffsets) EXPECT_EQ(offset, 0u);
    // The checks from here on are on the command buffer's own tracking state and not on the
    // recorded draw.
    EXPECT_TRUE(cb->dx11.boundSets.empty());
    EXPECT_TRUE(cb->dx11.executed.empty());
    EXPECT_EQ(cb->dx11.lastPipeline, nullptr);
    EXPECT_EQ(cb->dx11.renderPass, nullptr);
    EXPECT_FALSE(cb->dx11.useSecondary);
  }
  // The fixture destroys `cb_` alone, so the second buffer is released here.
  zvkDestroyCommandBuffer(fresh);
  zvkDestroyDescriptorSet(set);
}

// A draw's copy of its setup holds every set, vertex binding and dynamic offset it took, in order,
// and no entry it did not take: a table from none to all sixteen of each.
TEST_F(ZvkCommandBufferTest, ADrawsSetupKeepsWhatItTookAndNothingMore) {
  // How many of each table a draw is given before it is recorded.
  struct Case {
    uint32_t sets, vertexBuffers, offsets;
  };
  // No entries, one of each, uneven counts, vertex buffers alone, and each table full. The uneven
  // ones would show a count or a table taken for another.
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 2, 5}, {0, 4, 0}, {16, 16, 16}};
  zvkBufferData* vertices = buffer(16, 4, zvkBufferUsage::VERTEX_BIT);
  zvkBufferData* values = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  zvkDescriptorSetData* set = storageSet(values);
  ASSERT_NE(set, nullptr);
  zvkDescriptorSetData* sets[zvk::kMaxDrawSetupBindings];
  // The same set is used for each slot, so the slots are told apart by setIndex and not by the
  // pointer.
  for (zvkDescriptorSetData*& each : sets) each = set;
  uint32_t offsets[zvk::kMaxDrawSetupBindings];
  // 4, 8, 12 and so on: each value is different and none is 0, so 0 can stand for an offset that
  // was not taken.
  for (uint32_t i = 0; i < zvk::kMaxDrawSetupBindings; ++i) offsets[i] = 4 * (i + 1);
  const zvkCmdDrawArgs draw{zvkCMD_DRAW_ARGS_CODE, 3, 0, 0, 0};

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sets << " sets, " << c.vertexBuffers << " vertex buffers, " << c.offsets
                                    << " offsets");
    // A fresh buffer: offsets given before stay with the one they were given to.
    zvkDestroyCommandBuffer(cb_);
    // Cleared before the new buffer is created: if creation fails, the ASSERT leaves the test, and
    // TearDown must not destroy the old buffer a second time.
    cb_ = nullptr;
    zvkCreateCommandBufferArgs args{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    ASSERT_EQ(zvkCreateCommandBuffer(instance_, &args, &cb_), zvkSUCCESS);
    ASSERT_EQ(begin(), zvkSUCCESS);
    // One bind takes at most fifteen sets: the sixteenth comes with a second.
    const uint32_t firstBind = std::min(c.sets, zvk::kMaxDrawSetupBindings - 1);
    // With 16 sets, firstBind is min(16, 15) = 15, so this call binds sets 0 to 14 together with
    // the offsets.
    if (firstBind) {
      ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, firstBind, sets, c.offsets, offsets), zvkSUCCESS);
    }
    // Here the last set goes to index 15. Passing no offsets leaves those of the first bind in
    // place, as the check on dynamicOffsets expects all sixteen.
    if (c.sets > firstBind) {
      ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, firstBind, c.sets - firstBind, sets, 0, nullptr), zvkSUCCESS);
    }
    if (!firstBind && c.offsets) {
      ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 0, sets, c.offsets, offsets), zvkSUCCESS);
    }
    // The offset differs for each slot, so a swapped entry shows. Higher slots point past the 64
    // bytes of the buffer, which has no effect as the draw is recorded but never submitted.
    for (uint32_t i = 0; i < c.vertexBuffers; ++i) {
      ASSERT_EQ(zvkCmdBindVertexBuffer(cb_, i, vertices, 16 * i), zvkSUCCESS);
    }
    ASSERT_EQ(zvkCmdDraw(cb_, &draw), zvkSUCCESS);
    ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);

    const zvk::DrawSetup setup = setupOf(0);
    ASSERT_EQ(setup.setCount, c.sets);
    for (uint32_t i = 0; i < c.sets; ++i) {
      // The setup points at the dx11 part inside the public object, not at the object itself, so
      // that address is compared.
      EXPECT_EQ(setup.sets[i].set, &set->dx11);
      EXPECT_EQ(setup.sets[i].setIndex, i);
    }
    ASSERT_EQ(setup.vertexBufferCount, c.vertexBuffers);
    for (uint32_t i = 0; i < c.vertexBuffers; ++i) {
      EXPECT_EQ(setup.vertexBuffers[i].buffer, &vertices->dx11);
      EXPECT_EQ(setup.vertexBuffers[i].binding, i);
      EXPECT_EQ(setup.vertexBuffers[i].offset, 16 * i);
    }
    // Runs over all slots and not just those taken: the rest must read 0 after expand().
    for (uint32_t i = 0; i < zvk::kMaxDrawSetupBindings; ++i) {
      EXPECT_EQ(setup.dynamicOffsets[i], i < c.offsets ? offsets[i] : 0u) << "offset " << i;
    }
    // The stream holds the entries taken, none of the rest.
    const auto& recorded = std::get<zvk::CmdDraw>(cb_->dx11.stream.commands()[0]);
    // For the case {3, 2, 5} this is the record plus 3 set bindings, 2 vertex bindings and 5 * 4 =
    // 20 bytes of offsets. Padding between the tables or a new field outside the record would
    // change the sum.
    EXPECT_EQ(recorded.setup.size, sizeof(zvk::DrawSetupRecord) + c.sets * sizeof(zvk::DrawSetup::SetBinding) +
                                       c.vertexBuffers * sizeof(zvk::DrawSetup::VertexBinding) +
                                       c.offsets * sizeof(uint32_t));
  }
  zvkDestroyDescriptorSet(set);
}

// A submit leaves nothing bound, whatever its commands bound.
TEST_F(ZvkCommandBufferTest, SubmitClearsEveryBinding) {
  const zvkViewport viewport{0, 0, 8, 8, 0.0f, 1.0f};
  const zvkRect2D scissor{0, 0, 8, 8};
  zvkBufferData* values = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  gpu::DeviceContext& context = *instance_->dx11.context();
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdSetViewport(cb_, &viewport), zvkSUCCESS);
  ASSERT_EQ(zvkCmdSetScissor(cb_, &scissor), zvkSUCCESS);
  // Binds a constant buffer straight on the device context, at pixel slot 3, without a recorded
  // bind command. The submit must therefore clear more than the bindings it made from the stream.
  // The lambda captures nothing and gets its buffer through `user`.
  auto bindDirectly = [](uint32_t, void* user) {
    auto* b = static_cast<zvkBufferData*>(user);
    gpu::Buffer* native = b->dx11.buffer();
    b->instance->dx11.context()->setConstantBuffers(gpu::ShaderStage::PIXEL, 3, 1, &native);
  };
  ASSERT_EQ(zvkCmdPushFunction(cb_, bindDirectly, 0, values), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  ASSERT_EQ(submit(), zvkSUCCESS);
  // The state is looked at only after the queue is idle, so the submit has done its clearing by
  // then.
  ASSERT_EQ(zvkQueueWaitIdle(instance_), zvkSUCCESS);
  // Holds the device while the context state is read; released at the end of the test body, before
  // TearDown destroys anything.
  gpu::DeviceLock lock(*instance_->dx11.device());
  EXPECT_EQ(context.state().viewportCount, 0u);
  EXPECT_EQ(context.state().scissorCount, 0u);
  EXPECT_EQ(context.state().stages[uint32_t(gpu::ShaderStage::PIXEL)].constantBuffers[3], nullptr);
}

// A zero timeout answers at once; the infinite one waits for the running submit.
TEST_F(ZvkCommandBufferTest, WaitWithZeroTimeoutDoesNotBlock) {
  // Handshake between two threads: `entered` tells the test that the pushed function is running,
  // `release` lets that function return.
  struct Gate {
    std::atomic<bool> entered{false}, release{false};
  } gate;
  // Keeps the submit busy until the test sets `release`, so the poll below meets a buffer that is
  // certainly unfinished, without relying on sleeps.
  auto hold = [](uint32_t, void* user) {
    auto* g = static_cast<Gate*>(user);
    g->entered = true;
    while (!g->release) std::this_thread::yield();
  };
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdPushFunction(cb_, hold, 0, &gate), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  // Submitting from a second thread leaves this one free to open the gate; a submit that runs the
  // pushed function before returning would otherwise block here for good.
  std::thread submitter([this] { EXPECT_EQ(submit(), zvkSUCCESS); });
  while (!gate.entered) std::this_thread::yield();

  zvkWaitCommandBuffersArgs poll{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, 0};
  EXPECT_EQ(zvkWaitCommandBuffers(1, &cb_, &poll), zvkTIMEOUT);
  // Must come before the infinite wait, which could not return while the function is still
  // spinning.
  gate.release = true;
  zvkWaitCommandBuffersArgs forever{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~uint64_t(0)};
  EXPECT_EQ(zvkWaitCommandBuffers(1, &cb_, &forever), zvkSUCCESS);
  // The thread is joined before `gate` goes out of scope, as the pushed function holds a pointer
  // to it.
  submitter.join();
  // The same zero timeout now gives success, which shows that it reports the state and doesn't
  // always time out.
  EXPECT_EQ(zvkWaitCommandBuffers(1, &cb_, &poll), zvkSUCCESS);

  CapturedLog log;
  // A timeout of 5 is neither 0 nor the largest value. It is refused even though the buffer has
  // finished and no waiting would be needed.
  zvkWaitCommandBuffersArgs odd{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, 5};
  EXPECT_EQ(zvkWaitCommandBuffers(1, &cb_, &odd), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "[zvkERROR_INVALID_ARGS] タイムアウト時間は uint64_t(-1) もしくは 0 しか対応しておりません"),
            1);
}

// Clears inside a render pass reach the attachment; an index past the attachments is refused.
TEST_F(ZvkCommandBufferTest, ClearAttachmentsFillsTheTarget) {
  zvkCreateTextureArgs targetArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 1, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &targetArgs);
  ASSERT_TRUE(target);
  auto pass = zvk::testing::colorPass(instance_, target.get());
  ASSERT_TRUE(pass);

  // The first item clears attachment 0 to magenta. The second names attachment 1, which a pass
  // with a single colour target does not have.
  zvkClearAttachment items[2] = {{0, {{1.0f, 0.0f, 1.0f, 1.0f}}}, {1, {{0, 0, 0, 0}}}};
  // No clear values are given, so the colour read back at the end comes from the clear command and
  // not from beginning the pass.
  zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 4, 4}, 0, nullptr, 0};
  zvkCmdClearAttachmentsArgs clear{zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE, 1, items};
  // Passes both items. The first is valid, but one bad index refuses the whole call: the kinds
  // checked below hold a single ClearAttachments, from the later call.
  zvkCmdClearAttachmentsArgs pastEnd{zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE, 2, items};
  EXPECT_EQ(begin(), zvkSUCCESS);
  {
    CapturedLog log;
    // Recording has begun but no pass is open, so the same arguments that succeed further down are
    // refused here.
    EXPECT_EQ(zvkCmdClearAttachments(cb_, &clear), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] レンダーパスの間でないと呼びだせない"), 1);
  }
  ASSERT_EQ(zvkCmdBeginRenderPass(cb_, pass.get(), &beginPass), zvkSUCCESS);
  {
    CapturedLog log;
    EXPECT_EQ(zvkCmdClearAttachments(cb_, &pastEnd), zvkERROR_INVALID_ARGS);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] items[1] のアタッチメント指定が範囲外です"), 1);
  }
  ASSERT_EQ(zvkCmdClearAttachments(cb_, &clear), zvkSUCCESS);
  ASSERT_EQ(zvkCmdEndRenderPass(cb_), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  EXPECT_EQ(recordedKinds(), (std::vector<zvk::CommandKind>{zvk::CommandKind::BeginRenderPass,
                                                            zvk::CommandKind::ClearAttachments,
                                                            zvk::CommandKind::EndRenderPass}));
  ASSERT_EQ(submit(), zvkSUCCESS);

  uint8_t pixels[4 * 4 * 4];
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D origin{0, 0, 0};
  zvkExtent3D extent{4, 4, 1};
  ASSERT_EQ(zvkReadTexture(target.get(), &sub, &origin, &extent, sizeof(pixels), pixels), zvkSUCCESS);
  // Checks the colour channels of all 16 pixels: red and blue full, green 0. Alpha is not
  // compared.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pixels[i * 4 + 0], 255) << i;
    EXPECT_EQ(pixels[i * 4 + 1], 0) << i;
    EXPECT_EQ(pixels[i * 4 + 2], 255) << i;
  }
}

// Indirect arguments must lie inside the buffer for every draw; a draw count of 0 is recorded.
TEST_F(ZvkCommandBufferTest, IndirectArgumentsAreBoundedByTheBuffer) {
  zvkBufferData* args = buffer(4, 8, zvkBufferUsage::INDIRECT_BIT);   // 32 bytes
  struct Case {
    bool indexed;
    uint32_t offset, drawCount, stride;
    zvkStatus status;
  };
  // A plain draw reads 16 bytes. The last one starts at offset + (drawCount - 1) * stride, so case
  // one ends at 0 + 16 + 16 = 32 and just fits, while case two ends at 48. In case three the
  // offset 40 lies past the end but is accepted, as nothing is read. Case four ends at 16 + 20 =
  // 36.
  const Case cases[] = {
      {false, 0, 2, 16, zvkSUCCESS},             // two draws fill the buffer
      {false, 16, 2, 16, zvkERROR_INVALID_ARGS},  // the second reads past the end
      {false, 40, 0, 16, zvkSUCCESS},             // no draw reads anything
      {true, 16, 1, 0, zvkERROR_INVALID_ARGS},    // an indexed draw reads 20 bytes
  };
  ASSERT_EQ(begin(), zvkSUCCESS);
  for (const Case& c : cases) {
    CapturedLog log;
    // Both kinds of indirect draw share this struct; the code in it has to match the function that
    // is called.
    zvkCmdDrawIndirectArgs a{c.indexed ? zvkCMD_DRAW_INDEXED_INDIRECT_ARGS_CODE : zvkCMD_DRAW_INDIRECT_ARGS_CODE, args,
                             c.offset, c.drawCount, c.stride};
    zvkStatus status = c.indexed ? zvkCmdDrawIndexedIndirect(cb_, &a) : zvkCmdDrawIndirect(cb_, &a);
    EXPECT_EQ(status, c.status) << c.offset << " " << c.drawCount;
    if (status != zvkSUCCESS) {
      EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] 間接描画の引数がバッファの大きさを超えています"), 1);
    }
  }
  // Two entries for the two accepted cases, the one with a draw count of 0 included. The refused
  // ones left nothing.
  EXPECT_EQ(recordedKinds(), (std::vector<zvk::CommandKind>{zvk::CommandKind::DrawIndirect,
                                                            zvk::CommandKind::DrawIndirect}));
  EXPECT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
}

// A secondary is read at each submit of its primary: re-recording it changes the next replay.
TEST_F(ZvkCommandBufferTest, SecondaryIsReplayedAsRecordedAtSubmit) {
  zvkCreateTextureArgs targetArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 1, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &targetArgs);
  ASSERT_TRUE(target);
  auto pass = zvk::testing::colorPass(instance_, target.get());
  ASSERT_TRUE(pass);
  // The 1 asks for a secondary; the fixture passes 0 in the same place for its primary.
  zvkCreateCommandBufferArgs secondaryArgs{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 1, 0};
  zvkCommandBufferData* secondary = nullptr;
  ASSERT_EQ(zvkCreateCommandBuffer(instance_, &secondaryArgs, &secondary), zvkSUCCESS);

  // Beginning with a pass makes the secondary inherit it, which is why the clear is accepted
  // without a begin of its own. Each call begins the buffer again, so the new recording replaces
  // the earlier one.
  auto recordSecondary = [&](float red, float green) {
    zvkBeginCommandBufferArgs inherit{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, pass.get(), 0};
    ASSERT_EQ(zvkBeginCommandBuffer(secondary, &inherit), zvkSUCCESS);
    zvkClearAttachment item{0, {{red, green, 0.0f, 1.0f}}};
    zvkCmdClearAttachmentsArgs clear{zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE, 1, &item};
    ASSERT_EQ(zvkCmdClearAttachments(secondary, &clear), zvkSUCCESS);
    // The inherited pass is never ended in the secondary.
    ASSERT_EQ(zvkEndCommandBuffer(secondary), zvkSUCCESS);
  };
  // Reads the pixel at the origin, enough here because the clear fills the target. The channels
  // are returned as int so that gtest prints numbers and not characters.
  auto firstPixel = [&] {
    uint8_t pixel[4] = {};
    zvkTextureSubresource sub{0, 0, 1};
    zvkOffset3D origin{0, 0, 0};
    zvkExtent3D extent{1, 1, 1};
    EXPECT_EQ(zvkReadTexture(target.get(), &sub, &origin, &extent, sizeof(pixel), pixel), zvkSUCCESS);
    return std::vector<int>{pixel[0], pixel[1], pixel[2]};
  };

  recordSecondary(1.0f, 0.0f);
  // The last field is 1 here and 0 in the passes that record their own commands: the contents of
  // this pass come from a secondary.
  zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 4, 4}, 0, nullptr, 1};
  ASSERT_EQ(begin(), zvkSUCCESS);
  {
    CapturedLog log;
    EXPECT_EQ(zvkCmdExecuteCommands(cb_, 1, &secondary), zvkERROR_INVALID_OP);   // no pass open yet
  }
  ASSERT_EQ(zvkCmdBeginRenderPass(cb_, pass.get(), &beginPass), zvkSUCCESS);
  {
    CapturedLog log;
    // The primary is handed to itself, and the refusal names the kind of buffer as the reason. The
    // pass is already open, so that check can't be what fails.
    EXPECT_EQ(zvkCmdExecuteCommands(cb_, 1, &cb_), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] プライマリをセカンダリ実行はできない"), 1);
  }
  ASSERT_EQ(zvkCmdExecuteCommands(cb_, 1, &secondary), zvkSUCCESS);
  ASSERT_EQ(zvkCmdEndRenderPass(cb_), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);

  ASSERT_EQ(submit(), zvkSUCCESS);
  EXPECT_EQ(firstPixel(), (std::vector<int>{255, 0, 0}));
  // Only the secondary is recorded again; the primary is submitted a second time as it stands.
  // Green instead of red shows that the primary refers to the secondary and holds no copy of its
  // commands.
  recordSecondary(0.0f, 1.0f);
  ASSERT_EQ(submit(), zvkSUCCESS);
  EXPECT_EQ(firstPixel(), (std::vector<int>{0, 255, 0}));

  {
    CapturedLog log;
    // Written out because submit() works on `cb_`, and this call has to be given the secondary.
    zvkSubmitCommandBufferArgs args{};
    args.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    EXPECT_EQ(zvkSubmitCommandBuffer(secondary, &args), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] セカンダリバッファはsubmitできない"), 1);
  }
  zvkDestroyCommandBuffer(secondary);
}

// Commands the back end lacks are refused every time but reported once per process.
TEST_F(ZvkCommandBufferTest, MissingCommandsReportOnce) {
  zvkCreateTextureArgs texArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvk::UniqueTexture a = zvk::createUniqueTexture(instance_, &texArgs);
  zvk::UniqueTexture b = zvk::createUniqueTexture(instance_, &texArgs);
  zvkBufferData* data = buffer(4, 4, zvkBufferUsage::STRUCTURED_BIT);
  zvkCreateQueryPoolArgs poolArgs{zvkCREATE_QUERY_POOL_ARGS_CODE, zvkQueryType::TIMESTAMP, 1};
  zvkQueryPoolData* pool = nullptr;
  ASSERT_EQ(zvkCreateQueryPool(instance_, &poolArgs, &pool), zvkSUCCESS);
  ASSERT_TRUE(a && b && data);
  zvkCmdBlitTextureArgs blit{zvkCMD_BLIT_TEXTURE_ARGS_CODE, a.get(), b.get()};
  zvkCmdFillBufferArgs fill{zvkCMD_FILL_BUFFER_ARGS_CODE, data, 0, 16, 0};
  // A call the back end refuses, and the exact line it reports the first time.
  struct Case {
    std::function<zvkStatus()> call;
    std::string line;
  };
  const Case cases[] = {
      {[&] { return zvkCmdBlitTexture(cb_, &blit); },
       "[zvkERROR_NOTSUPPORTED] [dx11] <zvkCmdBlitTexture()> is not implemented yet."},
      {[&] { return zvkCmdFillBuffer(cb_, &fill); },
       "[zvkERROR_NOTSUPPORTED] [dx11] <zvkCmdFillBuffer()> is not implemented yet."},
      {[&] { return zvkCmdResetQueryPool(cb_, pool, 0, 1); },
       "[zvkERROR_NOTSUPPORTED] [dx11] <zvkCmdResetQueryPool()> is not implemented yet."},
  };
  // Once per process: a repeated run of this test sees no line at all.
  static std::set<std::string> reported;
  // Begun first, so that the refusals come from the missing commands and not from a recording that
  // isn't open.
  ASSERT_EQ(begin(), zvkSUCCESS);
  for (const Case& c : cases) {
    CapturedLog log;
    // Called twice under one log: both calls must be refused, but together they may give at most
    // one line.
    EXPECT_EQ(c.call(), zvkERROR_NOTSUPPORTED) << c.line;
    EXPECT_EQ(c.call(), zvkERROR_NOTSUPPORTED) << c.line;
    // insert() says whether the line is new to this process: 1 is expected on the first run and 0
    // on a repeat. Another test that calls one of these functions earlier in the same process
    // would use up the line and make the first count fail.
    EXPECT_EQ(log.count(zuLOG_ERROR, c.line), reported.insert(c.line).second ? 1 : 0) << c.line;
  }
  // Debug markers are accepted, unlike the commands above, but add nothing to the stream, so it
  // must still be empty after the pair.
  zvkCmdDebugMarkerArgs marker{zvkCMD_DEBUG_MARKER_ARGS_CODE, "frame", {1, 1, 1, 1}};
  EXPECT_EQ(zvkCmdDebugMarkerBegin(cb_, &marker), zvkSUCCESS);
  EXPECT_EQ(zvkCmdDebugMarkerEnd(cb_), zvkSUCCESS);
  EXPECT_TRUE(recordedKinds().empty());
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  zvkDestroyQueryPool(pool);
}

}  // namespace
