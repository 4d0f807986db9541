/*
 * Creates graphics and compute pipelines through the zvk calls, then inspects the DX11 objects
 * they hold. Each test starts from one valid record, changes a few fields and creates a pipeline
 * from it. Refused records are judged by status, an output left null and exact log lines. Accepted
 * ones are judged by their state descriptions, by what a bind leaves in the immediate context, and
 * by reading a push-constant buffer back. Context work happens under the device lock, with the
 * state cleared before and after, so that no check sees leftovers of another bind.
 */
#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/rasterizer_state.h"
#include "zvk_fill_cs.spv.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "zvk_located_vs.spv.h"
#include "zvk_textured_ps.spv.h"

namespace {

using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

class ZvkPipelineTest : public ZvkTest {
 protected:
  // The base set-up has to run first, because the shaders are made from its instance_.
  void SetUp() override {
    ZvkTest::SetUp();
    vs_ = zvk::testing::makeShader(instance_, zvkShaderStage::VERTEX, zvk_located_vs);
    ps_ = zvk::testing::makeShader(instance_, zvkShaderStage::PIXEL, zvk_textured_ps);
    cs_ = zvk::testing::makeShader(instance_, zvkShaderStage::COMPUTE, zvk_fill_cs);
  }
  void TearDown() override {
    zvkDestroyShader(vs_);
    zvkDestroyShader(ps_);
    zvkDestroyShader(cs_);
  }
  // The record is returned by value but points at the fixture's own arrays and shaders, so it is
  // usable only while the fixture lives. Callers may change their copy freely.
  zvkCreateGraphicsPipelineArgs graphics() {
    zvkCreateGraphicsPipelineArgs a;
    a.shaders[0] = vs_;
    a.shaders[1] = ps_;
    a.shaderCount = 2;
    a.vertexBindings = bindings_;
    a.vertexBindingCount = 1;
    a.vertexAttributes = attributes_;
    a.vertexAttributeCount = 2;
    a.topology = zvkPrimitiveTopology::TRIANGLE_STRIP;
    a.attachmentCount = 1;
    return a;
  }
  zvkShaderData *vs_ = nullptr, *ps_ = nullptr, *cs_ = nullptr;
  zvkVertexBinding bindings_[1] = {{0, 24, 0}};
  // The two attributes fill the 24-byte stride exactly: two floats at bytes 0 to 7, then four
  // floats at bytes 8 to 23.
  zvkVertexAttribute attributes_[2] = {{0, 0, zvkFormat::R32G32_FLOAT, 0}, {1, 0, zvkFormat::R32G32B32A32_FLOAT, 8}};
};

TEST_F(ZvkPipelineTest, EntryChecks) {
  struct Case {
    const char* what;
    std::function<void(zvkCreateGraphicsPipelineArgs&)> mutate;
    // Cases give the status as a plain number, which pins the value behind the name in the log
    // line, such as -98 for zvkERROR_INVALID_ARGS.
    zvkStatus status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"record code", [](auto& a) { a.code = 1400; }, -97, {"[zvkERROR_VERSION_MISMATCH]"}},
      {"six shaders", [](auto& a) { a.shaderCount = 6; }, -98,
       {"[zvkERROR_INVALID_ARGS] <zvkCreateGraphicsPipeline()> シェーダが多すぎる"}},
      {"seventeen attachments", [](auto& a) { a.attachmentCount = 17; }, -98,
       {"[zvkERROR_INVALID_ARGS] <zvkCreateGraphicsPipeline()> アタッチメントが多すぎる"}},
      {"nine set layouts", [](auto& a) { a.layout.setLayoutCount = 9; }, -98,
       {"[zvkERROR_INVALID_ARGS] <zvkCreateGraphicsPipeline()/zvkCreateComputePipeline()> デスクリプタセットが多すぎる"}},
      {"nine ranges", [](auto& a) { a.layout.pushConstantRangeCount = 9; }, -98,
       {"[zvkERROR_INVALID_ARGS] <zvkCreateGraphicsPipeline()/zvkCreateComputePipeline()> pushConstantRange が多すぎる"}},
      {"two ranges", [](auto& a) { a.layout.pushConstantRangeCount = 2; }, -98,
       {"PushConstantsは 1 つだけ（将来修正するかも）", "[zvkERROR_INVALID_ARGS]"}},
      {"range at offset 16",
       [](auto& a) {
         // A single range passes the count check, so the nonzero offset is what gets this record
         // refused.
         a.layout.pushConstantRangeCount = 1;
         a.layout.pushConstantRanges[0] = {1, 16, 16};
       },
       -98, {"PushConstantsのoffsetは必ず 0 に設定（将来修正するかも）", "[zvkERROR_INVALID_ARGS]"}},
      {"rasterizer discard", [](auto& a) { a.rasterizerDiscardEnable = 1; }, -95,
       {"[DX11] Rasterizer Discard is not supported.",
        "[zvkERROR_NOTSUPPORTED] <zvkCreateGraphicsPipeline()> create failed."}},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps one mutation from leaking into the next, and a fresh log
    // below keeps the counts per case.
    zvkCreateGraphicsPipelineArgs args = graphics();
    c.mutate(args);
    CapturedLog log;
    zvkPipelineData* pipeline = nullptr;
    EXPECT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &pipeline), c.status) << c.what;
    EXPECT_EQ(pipeline, nullptr) << c.what;
    for (const std::string& line : c.lines) EXPECT_EQ(log.count(zuLOG_ERROR, line), 1) << c.what << ": " << line;
  }
  CapturedLog log;
  zvkCreateGraphicsPipelineArgs args = graphics();
  zvkPipelineData* pipeline = nullptr;
  EXPECT_EQ(zvkCreateGraphicsPipeline(nullptr, &args, &pipeline), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateGraphicsPipeline() InvalidData"), 1);
  // The output slot must be null on entry. This invented address only makes it non-null and points
  // at no pipeline.
  auto* filled = reinterpret_cast<zvkPipelineData*>(uintptr_t(0x70));
  EXPECT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkDestroyPipeline(nullptr), zvkERROR_INVALID_ARGS);
  // A live handle of another kind, here a texture, must be refused as well as null.
  EXPECT_EQ(zvkDestroyPipeline(reinterpret_cast<zvkPipelineData*>(zvkGetSwapchainTexture(instance_))),
            zvkERROR_INVALID_ARGS);
  // Eight set layouts and sixteen attachments are accepted.
  args.layout.setLayoutCount = 8;
  args.attachmentCount = 16;
  ASSERT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &pipeline), zvkSUCCESS);
  // A D3D11 blend description has eight targets, so index 7 is the last one that sixteen
  // attachments can reach.
  EXPECT_EQ(pipeline->dx11.blendState()->desc().renderTarget[7].renderTargetWriteMask, 0xF);
  EXPECT_EQ(zvkDestroyPipeline(pipeline), zvkSUCCESS);
}

TEST_F(ZvkPipelineTest, StatesFollowTheRecord) {
  struct Case {
    float bias;
    int32_t expected;
  };
  // The float bias is cut towards zero: -2.7 gives -2, where rounding down would give -3, and 2.7
  // gives 2, where rounding to nearest would give 3.
  for (Case c : {Case{2.7f, 2}, Case{-2.7f, -2}}) {
    zvkCreateGraphicsPipelineArgs args = graphics();
    args.depthBiasConstantFactor = c.bias;
    args.topology = zvkPrimitiveTopology::PATCH_LIST;
    args.patchControlPoints = 3;
    args.cullMode = zvkCullMode::NONE;
    args.attachments[0].blendEnable = 1;
    zvkPipelineData* pipeline = nullptr;
    ASSERT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &pipeline), zvkSUCCESS);
    const gpu::RasterizerDesc& r = pipeline->dx11.rasterizerState()->desc();
    EXPECT_EQ(r.depthBias, c.expected);
    EXPECT_EQ(r.cullMode, gpu::CullMode::NONE);
    EXPECT_TRUE(r.scissorEnable);
    EXPECT_TRUE(r.frontCounterClockwise);
    const gpu::BlendDesc1& b = pipeline->dx11.blendState()->desc();
    EXPECT_TRUE(b.renderTarget[0].blendEnable);
    EXPECT_EQ(b.renderTarget[0].srcBlend, gpu::Blend::SRC_ALPHA);
    EXPECT_EQ(b.renderTarget[0].destBlend, gpu::Blend::INV_SRC_ALPHA);
    // The record has one attachment, so targets from index 1 on must not be written.
    EXPECT_EQ(b.renderTarget[1].renderTargetWriteMask, 0);
    EXPECT_NE(pipeline->dx11.inputLayout(), nullptr);
    EXPECT_EQ(pipeline->dx11.findVertexBinding(0)->stride, 24u);
    EXPECT_EQ(pipeline->dx11.findVertexBinding(1), nullptr);
    {
      gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
      gpu::DeviceLock lock(device);
      gpu::DeviceContext& ctx = *device.immediateContext();
      // Starting from a cleared context means that whatever is found below was set by this bind.
      ctx.clearState();
      pipeline->dx11.bind(ctx, 0);
      // D3D11 numbers patch lists from 33 for one control point, so three points give 33 + 2 = 35.
      EXPECT_EQ(ctx.state().topology, static_cast<gpu::PrimitiveTopology>(35));
      EXPECT_EQ(ctx.state().inputLayout, pipeline->dx11.inputLayout());
      ctx.clearState();
    }
    zvkDestroyPipeline(pipeline);
  }
}

// A layout with push-constant ranges but no register: the buffers are made and written, never bound.
TEST_F(ZvkPipelineTest, PushConstantsWithoutASlotAreNeverBound) {
  zvkCreateGraphicsPipelineArgs args = graphics();
  args.vertexAttributeCount = 0;
  args.layout.pushConstantRangeCount = 1;
  // The stage mask selects buffers by bit position: 0x01 is bit 0, the vertex stage, and 0x10 is
  // bit 4, the pixel stage. Those are the indices asked for below.
  args.layout.pushConstantRanges[0] = {0x01 | 0x10, 0, 64};
  args.layout.pushConstantSlot = 0xFFFFFFFFu;
  zvkPipelineData* pipeline = nullptr;
  ASSERT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &pipeline), zvkSUCCESS);
  ASSERT_NE(pipeline->dx11.pushConstantBuffer(0), nullptr);
  ASSERT_NE(pipeline->dx11.pushConstantBuffer(4), nullptr);
  gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
  {
    gpu::DeviceLock lock(device);
    gpu::DeviceContext& ctx = *device.immediateContext();
    ctx.clearState();
    pipeline->dx11.bind(ctx, 0);
    // Shows that the bind took effect; without it, the empty constant buffer slots below would
    // prove nothing.
    EXPECT_EQ(ctx.state().stages[4].shader, ps_->shader);
    for (const auto& stage : ctx.state().stages)
      for (const gpu::Buffer* bound : stage.constantBuffers) EXPECT_EQ(bound, nullptr);
    ctx.clearState();
  }
  EXPECT_EQ(zvkDestroyPipeline(pipeline), zvkSUCCESS);
}

TEST_F(ZvkPipelineTest, PushConstantsAndComputeBinding) {
  zvkCreateGraphicsPipelineArgs args = graphics();
  args.vertexAttributeCount = 0;   // no input layout
  args.layout.pushConstantRangeCount = 1;
  args.layout.pushConstantRanges[0] = {0x01 | 0x10, 0, 64};
  args.layout.pushConstantSlot = 13;
  zvkPipelineData* graphicsPipeline = nullptr;
  ASSERT_EQ(zvkCreateGraphicsPipeline(instance_, &args, &graphicsPipeline), zvkSUCCESS);
  EXPECT_EQ(graphicsPipeline->dx11.inputLayout(), nullptr);
  EXPECT_NE(graphicsPipeline->dx11.pushConstantBuffer(0), nullptr);
  EXPECT_NE(graphicsPipeline->dx11.pushConstantBuffer(4), nullptr);
  // Stage 5 is compute, whose bit is not in the range's mask, so it gets no buffer.
  EXPECT_EQ(graphicsPipeline->dx11.pushConstantBuffer(5), nullptr);

  zvkCreateComputePipelineArgs cargs;
  cargs.shader = cs_;
  zvkPipelineData* computePipeline = nullptr;
  ASSERT_EQ(zvkCreateComputePipeline(instance_, &cargs, &computePipeline), zvkSUCCESS);

  gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
  {
    gpu::DeviceLock lock(device);
    gpu::DeviceContext& ctx = *device.immediateContext();
    ctx.clearState();
    graphicsPipeline->dx11.bind(ctx, 0);
    EXPECT_EQ(ctx.state().stages[0].shader, vs_->shader);
    EXPECT_EQ(ctx.state().stages[4].shader, ps_->shader);
    EXPECT_EQ(ctx.state().stages[4].constantBuffers[13], graphicsPipeline->dx11.pushConstantBuffer(4));
    EXPECT_EQ(ctx.state().inputLayout, nullptr);
    const float values[4] = {1, 2, 3, 4};
    // Writes 16 bytes at byte offset 16 for the pixel stage alone, which lands in floats 4 to 7 of
    // its buffer.
    graphicsPipeline->dx11.writePushConstants(ctx, 0x10, 16, sizeof(values), values);
    // Binding a compute pipeline must also remove the graphics shaders left by the bind before it.
    computePipeline->dx11.bind(ctx, 0);
    EXPECT_EQ(ctx.state().stages[0].shader, nullptr);
    EXPECT_EQ(ctx.state().stages[4].shader, nullptr);
    EXPECT_EQ(ctx.state().stages[5].shader, cs_->shader);
    ctx.clearState();
  }
  // The pushed bytes reached the pixel stage's buffer at their offset.
  gpu::BufferDesc d;
  // A whole-resource copy in D3D11 needs equal sizes, so this width has to follow the pipeline's
  // buffer and not the 64-byte range.
  d.byteWidth = 128;
  d.usage = gpu::Usage::STAGING;
  d.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Ref<gpu::Buffer> staging;
  ASSERT_EQ(device.createBuffer(d, nullptr, staging.out()), gpu::kOk);
  instance_->dx11.copyResource(staging.get(), graphicsPipeline->dx11.pushConstantBuffer(4));
  gpu::MappedSubresource m;
  ASSERT_EQ(instance_->dx11.map(staging.get(), 0, gpu::Map::READ, &m), gpu::kOk);
  const float* f = static_cast<const float*>(m.data);
  // Float 3 ends at byte 15, just before the write, so its zero shows that the offset was
  // honoured.
  EXPECT_EQ(f[3], 0.0f);
  EXPECT_EQ(f[4], 1.0f);
  EXPECT_EQ(f[7], 4.0f);
  instance_->dx11.unmap(staging.get(), 0);

  // The zvk shaders may go before the pipelines made from them.
  zvkDestroyShader(vs_);
  // Cleared so that TearDown does not destroy the same shader again.
  vs_ = nullptr;
  EXPECT_EQ(zvkDestroyPipeline(graphicsPipeline), zvkSUCCESS);
  EXPECT_EQ(zvkDestroyPipeline(computePipeline), zvkSUCCESS);
  CapturedLog log;
  cargs.code = 1200;
  // The old pointer refers to a destroyed pipeline, so it is reset to give the call an empty
  // output slot and leave the wrong code as the reason for refusal.
  computePipeline = nullptr;
  EXPECT_EQ(zvkCreateComputePipeline(instance_, &cargs, &computePipeline), zvkERROR_VERSION_MISMATCH);
}

}  // namespace
