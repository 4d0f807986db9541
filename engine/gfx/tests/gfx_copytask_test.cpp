// The post-effect task base and the copy task on the software GPU: the lifecycle through the releaser,
// the full-screen pipeline and its G-buffer bindings, the recorded draw, the seven copy modes against
// values computed here, one pipeline set per target-format signature, and copying into a render pass
// the caller has open.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "two_samplers_ps.spv.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// Side of the targets and source textures in texels. The holder's own G-buffer is created larger,
// so code that fills one of its textures asks that texture for its size.
constexpr uint32_t kSize = 8;
constexpr zvkFormat F32 = zvkFormat::R32G32B32A32_FLOAT;

class CopyTaskTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, 64, 64, 1.0f, 0.5f, 64, 64, 16));
  }
  // The holder and the states only queue their device objects, so collect() has to run after both
  // releases and while the device still exists.
  void TearDown() override {
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // Makes a buffer with one colour attachment, so a single format is passed by address. With a
  // depth texture the render pass gets another format signature, which the pipeline-set test uses.
  std::unique_ptr<zuRenderBuffer> target(zvkFormat format, zuTexture* depth = nullptr) {
    auto buffer = std::make_unique<zuRenderBuffer>();
    buffer->create(device_, 1, kSize, kSize, kSize, kSize, &format, depth, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f,
                   nullptr, 0, false);
    return buffer;
  }
  // Records `body` with the frame's screen sizes (kSize, no reserve) in holder buffer 0, and runs it.
  template <class Body>
  void run(Body body) {
    // Returns after the recording has finished, so the lambda may capture by reference and a
    // read-back right after run() sees the drawn result.
    recordAndWait(device_, [&](zuContext* context) {
      // Written before the body because the full-screen vertex stage reads holder buffer 0.
      writeScreenSizes(context, holder_, kSize, kSize);
      body(context);
    });
  }
  std::vector<float> readFloats(zuTexture* texture) { return readFloatTexels(texture, kSize, kSize); }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
};

// A task that notes the order of its destroy step and destructor.
class NotingTask final : public zuToolkitTask {
public:
  // The log is borrowed and written by the destructor, so it must outlive the collect() that
  // destroys the task.
  explicit NotingTask(std::vector<const char*>* log) : log_(log) {}
  ~NotingTask() override { log_->push_back("destructor"); }
  bool initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) override { return true; }
  void render(zuDevice*, zuContext*, zuFramebuffer*) override {}
  void terminate() override { log_->push_back("terminate"); }

private:
  std::vector<const char*>* log_;
};

TEST_F(CopyTaskTest, AReleasedTaskIsTerminatedAndThenDestroyedOnlyWhenTheCollectorRuns) {
  std::vector<const char*> log;
  {
    // Owned through the base type, as the releaser sees it: terminate and the destructor must both
    // reach the derived class by virtual call.
    zuDeviceObjectOwner<zuToolkitTask> owner(new NotingTask(&log));
    EXPECT_EQ(owner->kind(), uint32_t(zuDeviceObject::KIND_OTHER));
  }
  EXPECT_TRUE(log.empty());   // queued, not destroyed
  collect();
  // terminate has to come first. Called while the object is still whole it reaches the override,
  // which a call from the base class destructor would not.
  EXPECT_EQ(log, (std::vector<const char*>{"terminate", "destructor"}));
}

TEST_F(CopyTaskTest, InitialisingTakesThePostEffectRenderPassWithoutTouchingDoubleBufferZerosIndex) {
  zuDoubleBuffer* post = holder_.getDoubleBuffer(0);
  ASSERT_NE(post, nullptr);
  // Set to 1 and not left at 0, so that an initialise which swaps or resets the index shows up in
  // the check below.
  post->current_ = 1;   // in the middle of the post-effect chain
  zuCopyTask task;
  EXPECT_TRUE(task.initialize(device_, &states_, &holder_));
  EXPECT_EQ(post->current_, 1u);
  // The pass is that of buffer 0 even while the current index is 1, so the lookup does not depend
  // on where the chain stands.
  EXPECT_EQ(zuToolkitTask::postEffectRenderPass(&holder_), post->buffers_[0]->currentRenderPass());
  // The ping-pong format's set and the back buffer's (the same signature when their formats agree).
  const bool same = post->buffers_[0]->currentRenderPass()->getFormatHash() ==
                    device_->getBackBufferRenderPass()->getFormatHash();
  EXPECT_EQ(task.pipelineSetCount(), same ? 1u : 2u);
  task.terminate();
  // terminate drops the sets, so a task needs a new initialise before it has these pipelines
  // again.
  EXPECT_EQ(task.pipelineSetCount(), 0u);
}

TEST_F(CopyTaskTest, TheFullScreenSetUpAndTheGBufferSlotsTheShaderDeclares) {
  struct Row {
    int32_t pixelShader;
    std::vector<uint32_t> gbufferSlots;
  };
  // copy declares the source only; copy_with_writemask the object IDs (slot 3) besides.
  for (const Row& row : {Row{76, {}}, Row{92, {3}}}) {
    SCOPED_TRACE(row.pixelShader);
    zuShader* ps = holder_.getPixelShader(row.pixelShader);
    ASSERT_NE(ps, nullptr);
    zuPipelineCreateInfo info;
    zuRenderPass* pass = zuToolkitTask::postEffectRenderPass(&holder_);
    // Only fills the create info; no pipeline is made here, so each field can be checked by
    // itself.
    zuToolkitTask::setupFullScreenPipeline(info, pass, &states_, ps, &holder_);
    EXPECT_EQ(info.renderPass, pass);
    EXPECT_EQ(info.blendState, states_.getBlendState(0, false));
    EXPECT_EQ(info.depthStencilState, states_.getDepthStencilState(false, false, false));
    EXPECT_EQ(info.stencilReference, 0);
    EXPECT_EQ(info.rasterizerState, states_.getRasterizerState(0));
    EXPECT_EQ(info.primitiveTopology, 4);
    EXPECT_EQ(info.shaders[zuSTAGE_VERTEX], holder_.getVertexShader(1));
    EXPECT_EQ(info.shaders[zuSTAGE_PIXEL], ps);
    // No vertex format means no vertex buffer: the vertex stage has to make the corners by itself.
    EXPECT_EQ(info.vertexFormat, nullptr);
    ASSERT_EQ(info.getVertexConstantBufferCount(), 1u);
    EXPECT_EQ(info.getVertexConstantBufferSlot(0), 0u);
    // The same buffer into which run() writes the screen sizes.
    EXPECT_EQ(info.getVertexConstantBuffer(0), holder_.getConstantBuffer(0));
    EXPECT_FALSE(info.isVertexConstantBufferDynamic(0));
    ASSERT_EQ(info.getSamplerCount(zuSTAGE_PIXEL), 4u);
    // Indices into the state set's samplers, one for each slot from 0 to 3. Slots 0 and 3 share
    // sampler 3.
    const int32_t samplers[4] = {3, 5, 6, 3};
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(info.getSamplerBinding(zuSTAGE_PIXEL, i).slot, i);
      EXPECT_EQ(info.getSamplerBinding(zuSTAGE_PIXEL, i).sampler, states_.getSampler(samplers[i]));
    }
    // Only slots the pixel shader declares are bound: none for shader 76, one for shader 92.
    ASSERT_EQ(info.getPixelTextureCount(), row.gbufferSlots.size());
    for (uint32_t i = 0; i < info.getPixelTextureCount(); ++i) {
      const uint32_t slot = info.getPixelTextureSlot(i);
      EXPECT_EQ(slot, row.gbufferSlots[i]);
      // The texture slot is also the attachment index in render target 0, so slot 3 must give
      // attachment 3. Reordering the G-buffer attachments would break this pairing.
      EXPECT_EQ(info.getPixelTexture(i), holder_.renderTarget(0)->attachment(slot));
      EXPECT_EQ(info.getPixelTextureTag(i), 0);   // read with Load: no sampler paired
    }
  }
}

TEST_F(CopyTaskTest, TheDrawIsOneTriangleOfThreeVerticesInsideTheTargetsRenderPass) {
  zuCopyTask task;
  task.initialize(device_, &states_, &holder_);
  auto dst = target(F32);
  zuGrab<zuTexture> source(new zuTexture);
  const std::vector<float> texels(kSize * kSize * 4, 0.5f);
  source->create2DWithData(device_, F32, kSize, kSize, texels.data(), "source");
  task.setSrc(source.get());
  std::vector<zvk::CommandKind> kinds;
  zvk::CmdDraw draw{};
  run([&](zuContext* context) {
    // The command stream already holds what run() recorded, so the test notes its length and looks
    // only at what render appends.
    const size_t before = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    task.render(device_, context, dst->framebuffer());
    const auto& commands = context->getCurrentCommandBuffer()->dx11.stream.commands();
    for (size_t i = before; i < commands.size(); ++i) {
      kinds.push_back(zvk::kindOf(commands[i]));
      // std::get throws on another alternative, so the draw is taken only after its kind is known.
      if (kinds.back() == zvk::CommandKind::Draw) draw = std::get<zvk::CmdDraw>(commands[i]);
    }
  });
  // Scissor and viewport come before the pass opens, and the pass holds nothing but the draw. The
  // list is exact, so a command added to render has to be added here too.
  EXPECT_EQ(kinds, (std::vector<zvk::CommandKind>{zvk::CommandKind::SetScissor, zvk::CommandKind::SetViewport,
                                                  zvk::CommandKind::BeginRenderPass, zvk::CommandKind::Draw,
                                                  zvk::CommandKind::EndRenderPass}));
  EXPECT_EQ(draw.vertexCount, 3u);
  EXPECT_EQ(draw.firstVertex, 0u);
  task.terminate();
}


// Each mode against the value computed here at every pixel; the source is an affine ramp with a
// distinct float texel per pixel; the object mask has an object on the pixels with x + y odd.
TEST_F(CopyTaskTest, TheSevenModesAndTheirChannelsAsComputed) {
  zuCopyTask task;
  task.initialize(device_, &states_, &holder_);
  std::vector<float> texels(kSize * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      float* t = &texels[(y * kSize + x) * 4];
      // Pixel (3, 5) gets 0.375, 0.625, 0.5 and 0.34375. The texels all differ, so a copy that is
      // shifted or flipped cannot pass.
      t[0] = float(x) / 8.0f, t[1] = float(y) / 8.0f, t[2] = float(x + y) / 16.0f, t[3] = 0.25f + float(x) / 32.0f;
    }
  zuGrab<zuTexture> source(new zuTexture);
  source->create2DWithData(device_, F32, kSize, kSize, texels.data(), "source");
  zuTexture* ids = holder_.renderTarget(0)->attachment(3);
  ASSERT_NE(ids, nullptr);
  std::vector<uint32_t> idTexels(size_t(ids->getWidth()) * ids->getHeight());
  // Loops over the texture's own size, since updateTexture with a null region takes the whole
  // level. Object pixels get differing ids (7 + x), so the mask has to test for non-zero and not
  // for one value.
  for (uint32_t y = 0; y < ids->getHeight(); ++y)
    for (uint32_t x = 0; x < ids->getWidth(); ++x) idTexels[y * ids->getWidth() + x] = (x + y) % 2 ? 7u + x : 0u;
  // The nines enter no expected value, so a mode that used them would miss. The -1 lets the third
  // channel go below zero, which the float target keeps.
  const zuCopyTask::ChannelParams params{{0.1f, 0.2f, 0.3f, 0.4f}, {2.0f, 0.5f, -1.0f, 3.0f}, {9, 9, 9, 9}};
  task.setChannelParams(params);
  task.setSrc(source.get());
  for (int32_t mode = 0; mode < zuCopyTask::kModeCount; ++mode) {
    SCOPED_TRACE(mode);
    // A fresh target for each mode, so no texel of the mode before can stand in for one that was
    // not written.
    auto dst = target(F32);
    task.setMode(mode);
    run([&](zuContext* context) {
      // Uploaded in the same recording, ahead of the render that may read it.
      context->updateTexture(ids, nullptr, idTexels.data());
      task.render(device_, context, dst->framebuffer());
    });
    const std::vector<float> got = readFloats(dst->attachment(0));
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float* t = &texels[(y * kSize + x) * 4];
        float want[4];
        for (int c = 0; c < 4; ++c) {
          // Modes 2 and 5 put each channel through scale and bias; the others start from the plain
          // source texel.
          const bool channels = mode == 2 || mode == 5;
          want[c] = channels ? t[c] * params.scale[c] + params.bias[c] : t[c];
        }
        // Comes after the channel formula, so mode 5 keeps its scaled colour and only its alpha is
        // replaced by 1. Modes 3 and 4 give the source colour with alpha 1.
        if (mode == 3 || mode == 4 || mode == 5) want[3] = 1.0f;
        // Mode 6 leaves the colour alone and writes the object mask to alpha: pixel (3, 4) has an
        // id and gives 1, pixel (3, 5) has none and gives 0.
        if (mode == 6) want[3] = (x + y) % 2 ? 1.0f : 0.0f;
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(got[(y * kSize + x) * 4 + c], want[c], 1e-3f) << "pixel " << x << ", " << y << " channel " << c;
      }
  }
  task.terminate();
}

TEST_F(CopyTaskTest, OneSetPerFormatSignatureAndIntoARenderPassTheCallerHasOpen) {
  zuCopyTask task;
  task.initialize(device_, &states_, &holder_);
  // One or two sets, depending on whether the post-effect and back-buffer signatures agree, so the
  // later counts are relative.
  const size_t initial = task.pipelineSetCount();
  auto a = target(F32), b = target(F32), c = target(zvkFormat::R8G8B8A8_UNORM);
  zuGrab<zuTexture> depth =
      device_->createTexture2D(texture2D(kSize, kSize, zvkFormat::D32_FLOAT, zuBindFlags::DEPTH_STENCIL), nullptr);
  auto d = target(F32, depth.get());
  // Two targets of equal formats share one set; colour plus depth is another signature.
  zuCopyTask::PipelineSet* first = task.getPipelines(device_, a->framebuffer()->renderPass());
  EXPECT_EQ(task.getPipelines(device_, b->framebuffer()->renderPass()), first);
  const size_t afterF32 = task.pipelineSetCount();
  // At most one more: initialise may already have made a set with this signature, and then none is
  // added.
  EXPECT_LE(afterF32, initial + 1);
  EXPECT_NE(task.getPipelines(device_, c->framebuffer()->renderPass()), first);
  EXPECT_NE(task.getPipelines(device_, d->framebuffer()->renderPass()), first);
  // The 8-bit target and the one with depth each add a set. This holds as long as initialise has
  // not already made a set for either signature.
  EXPECT_EQ(task.pipelineSetCount(), afterF32 + 2);

  // Without its own pass the draw lands in the caller's, with no viewport change of its own.
  std::vector<float> texels(kSize * kSize * 4, 0.75f);
  zuGrab<zuTexture> source(new zuTexture);
  source->create2DWithData(device_, F32, kSize, kSize, texels.data(), "source");
  task.setSrc(source.get());
  // From here on render records only its draw. The caller has to set viewport and scissor, open
  // the pass and close it.
  task.setBeginPass(false);
  std::vector<zvk::CommandKind> kinds;
  run([&](zuContext* context) {
    zuSetViewportAndScissor(&states_, context, 0, 0, kSize, kSize, 0.0f, 1.0f);
    context->beginRenderPass(b->framebuffer()->renderPass(), 0, nullptr, false);
    // Taken after the caller's own viewport, scissor and pass commands, so that only what render
    // adds is compared.
    const size_t before = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    // The framebuffer is the one whose pass is open, so the pipelines fit that pass by format.
    task.render(device_, context, b->framebuffer());
    const auto& commands = context->getCurrentCommandBuffer()->dx11.stream.commands();
    for (size_t i = before; i < commands.size(); ++i) kinds.push_back(zvk::kindOf(commands[i]));
    context->endRenderPass();
  });
  EXPECT_EQ(kinds, std::vector<zvk::CommandKind>{zvk::CommandKind::Draw});
  for (float v : readFloats(b->attachment(0))) ASSERT_NEAR(v, 0.75f, 1e-3f);
  task.terminate();
}

// A G-buffer texture the shader reads through two samplers is one binding at its slot, and both of
// the pairs the code makes of it read it.
TEST_F(CopyTaskTest, AGBufferTextureReadThroughTwoSamplersIsReadByBoth) {
  const auto* code = reinterpret_cast<const uint8_t*>(two_samplers_ps);
  // The texture is listed once, with sampler 0, while both samplers are declared. The second
  // pairing exists only in the shader code.
  const std::vector<uint8_t> pack =
      shaderPack(std::vector<uint8_t>(code, code + sizeof(two_samplers_ps)),
                 {{"txGBuffer0_Texture", "Texture2D", 0, 0, true}},
                 {{"samPoint_Sampler", "SamplerState", 0}, {"samLinear_Sampler", "SamplerState", 1}});
  zuDeviceObjectOwner<zuShader> ps(device_->createPixelShader(pack.data(), uint32_t(pack.size()), false, "two"));
  ASSERT_TRUE(ps);
  zuTexture* albedo = holder_.renderTarget(0)->attachment(0);
  ASSERT_NE(albedo, nullptr);
  // One flat colour, so point and linear sampling agree at every position, even though this
  // texture is larger than the target. The word 0xCC996633 is stored as the bytes 33, 66, 99, CC,
  // in the order of the expected channels below.
  const std::vector<uint32_t> texels(size_t(albedo->getWidth()) * albedo->getHeight(), 0xCC996633u);
  auto dst = target(F32);
  zuPipelineCreateInfo info;
  zuToolkitTask::setupFullScreenPipeline(info, dst->framebuffer()->renderPass(), &states_, ps.get(), &holder_);
  ASSERT_EQ(info.getPixelTextureCount(), 1u);
  EXPECT_EQ(info.getPixelTextureSlot(0), 0u);
  EXPECT_EQ(info.getPixelTexture(0), albedo);
  zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
  ASSERT_TRUE(pipeline);
  run([&](zuContext* context) {
    context->updateTexture(albedo, nullptr, texels.data());
    // This pipeline belongs to no task, so the test itself does the steps around the draw: update,
    // viewport and scissor, pass, draw.
    pipeline->update(device_);
    zuSetViewportAndScissor(&states_, context, 0, 0, kSize, kSize, 0.0f, 1.0f);
    context->beginRenderPass(dst->framebuffer()->renderPass(), 0, nullptr, false);
    zuToolkitTask::drawFullScreen(context, pipeline.get());
    context->endRenderPass();
  });
  const float want[4] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0xCC / 255.0f};
  const std::vector<float> got = readFloats(dst->attachment(0));
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i % 4], 1e-3f) << "texel " << i / 4;
}

}  // namespace
}  // namespace gfx::testing
