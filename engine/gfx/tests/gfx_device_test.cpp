/*
 * Runs zuDevice against a live zvk instance and checks what initialise builds, what present
 * submits and frees, what terminate gives back, and how a resize reaches render buffers, callbacks
 * and the back-buffer record. Tests on GfxDeviceTest use a 64 x 64 device without a swap chain;
 * the fixture near the end opens a window so that the swap chain itself can change size.
 * resizeSwapchain takes the render size first and the swap-chain size second, so passing 64, 64
 * last changes the render size alone.
 */
#include <memory>

#include "engine/gfx/tests/gfx_fixture.h"
#include "platform/window/window.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::liveTotals;
using gfx::testing::texture2D;

TEST_F(GfxDeviceTest, InitialiseMakesTheBackBufferRecord) {
  EXPECT_NE(device_->getZvkInstance(), nullptr);
  EXPECT_FALSE(device_->adapterDescription().empty());
  EXPECT_EQ(device_->caps().backBufferWidth, 64);
  EXPECT_EQ(device_->backBufferCount(), 1u);
  ASSERT_NE(device_->context(), nullptr);
  zuTexture* color = device_->getBackBufferTexture();
  ASSERT_NE(color, nullptr);
  // The colour texture is a reference to the instance's swap-chain texture, so both must name the
  // same zvk object.
  EXPECT_TRUE(color->isRef());
  EXPECT_EQ(color->getZvkTexture(), zvkGetSwapchainTexture(device_->getZvkInstance()));
  zuRenderTargetGroup* group = device_->getBackBufferRenderTargetGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->colorAttachment(0), color);
  ASSERT_NE(group->depthAttachment(), nullptr);
  EXPECT_EQ(group->depthAttachment()->getFormat(), zvkFormat::D24_UNORM_S8_UINT);
  EXPECT_EQ(group->depthAttachment()->getWidth(), 64u);
  ASSERT_NE(device_->getBackBufferRenderPass(), nullptr);
  EXPECT_NE(device_->getBackBufferRenderPass()->getZvkRenderPass(), nullptr);
  EXPECT_EQ(device_->getBackBufferFramebuffer()->renderPass(), device_->getBackBufferRenderPass());
  EXPECT_NE(device_->getBackBufferContext(), nullptr);
  EXPECT_EQ(device_->getMaxTextureSize("any"), 4096u);

  // Nothing passes the device in: the default-constructed pointer must already lead to services
  // that answer for the running device.
  zuStonPtr<zuDeviceServices> services;
  ASSERT_TRUE(services);
  EXPECT_EQ(services.get()->getBackBufferContext(), device_->getBackBufferContext());
  EXPECT_STREQ(services.get()->getAdapterDescription(), device_->adapterDescription().c_str());
  EXPECT_EQ(services.get()->setFullscreenState(true), 0);  // no swap chain
}

TEST_F(GfxDeviceTest, PresentSubmitsCollectsAndPresentsOnlyWhenAsked) {
  zvkInstanceData* instance = device_->getZvkInstance();
  zuContext* context = device_->getBackBufferContext();
  // Presents are counted from here, because the index need not start at zero.
  const uint32_t presents = zvkGetPresentIndex(instance);
  // With skip true the work is still submitted and the garbage collected; just the second turn,
  // with false, may move the present index.
  for (bool skip : {true, false}) {
    context->beginCommand(nullptr, 0);
    context->endCommand();
    zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 4), nullptr);
    // Dropping the last reference does not free the texture at once: it waits in the collector
    // until present empties it.
    texture.reset();
    EXPECT_FALSE(device_->collector()->isEmpty());
    device_->present(skip);
    EXPECT_FALSE(context->work(context->currentIndex()).pendingSubmit) << skip;
    EXPECT_TRUE(device_->collector()->isEmpty()) << skip;
  }
  EXPECT_EQ(zvkGetPresentIndex(instance), presents + 1);
}

TEST_F(GfxDeviceTest, TerminateReturnsTheMemoryCountersToTheirBaseline) {
  zvkInstanceData* instance = device_->getZvkInstance();
  // Taken after initialise, so the baseline includes what the device itself holds.
  const auto baseline = liveTotals(instance);
  {
    zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(32, 32), nullptr);
    zuGrab<zuConstantBuffer> constants = device_->createConstantBuffer(64, nullptr, nullptr);
    zuGrab<zuVertexBuffer> vertices(device_->createVertexBuffer(16, 4, 0, nullptr));
    zuRenderBuffer buffer;
    const zvkFormat formats[1] = {zvkFormat::R8G8B8A8_UNORM};
    buffer.create(device_, 1, 16, 16, 16, 16, formats, nullptr, 0, 1, 1, 0, 0, 0, 0, 1.0f, nullptr, 0, false);
    EXPECT_GT(liveTotals(instance).second, baseline.second);
  }
  // Leaving the scope above releases the objects, but the totals drop back only once a present has
  // emptied the collector.
  device_->present(true);
  EXPECT_EQ(liveTotals(instance), baseline);
  device_->terminate();
  EXPECT_EQ(device_->collector(), nullptr);
  EXPECT_EQ(device_->backBufferCount(), 0u);

  // What is left is what a bare instance of the same size holds.
  zvkCreateInstanceArgs args{};
  args.code = zvkCREATE_INSTANCE_ARGS_CODE;
  args.format = static_cast<zvkFormat>(-2);
  args.width = args.height = 64;
  zvkInstanceData* bare = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &bare), zvkSUCCESS);
  EXPECT_EQ(liveTotals(instance), liveTotals(bare));
  zvkDestroyInstance(bare);
}

TEST_F(GfxDeviceTest, ConstantBufferUpdatesAreWholeAndPadded) {
  struct Case {
    uint32_t bufferSize, offset, size;
    zvkStatus status;
    int lines;
  } cases[] = {
      {64, 0, 52, zvkSUCCESS, 0},    // rounded to 64, from a zero-padded copy
      {64, 0, 64, zvkSUCCESS, 0},
      {128, 64, 52, zvkERROR_INVALID_OP, 1},  // issued after the line; zvk refuses a partial update
  };
  // The text must match the logged line exactly. The third case breaks both halves of the
  // condition: its offset is 64, and its 52 bytes, even rounded to 64, fall short of the 128-byte
  // stride.
  const std::string line =
      "<DEBUG_ASSERT> 0 == dstOffset && desc->stride == dataSize && \"CONSTANTバッファは部分更新不可\"";
  for (const Case& c : cases) {
    CapturedLog log;
    zuGrab<zuConstantBuffer> buffer = device_->createConstantBuffer(c.bufferSize, nullptr, nullptr);
    // The source holds exactly c.size bytes, so the 12 bytes that pad 52 to 64 cannot be read from
    // it.
    std::vector<uint8_t> data(c.size, 0x5A);
    EXPECT_EQ(device_->updateBuffer(buffer.get(), c.offset, c.size, data.data()), c.status) << c.size;
    EXPECT_EQ(log.count(zuLOG_ERROR, line), c.lines) << c.bufferSize << " " << c.offset;
  }
  // A size of zero gives a null result, not an empty buffer.
  EXPECT_EQ(device_->createConstantBuffer(0, nullptr, nullptr), nullptr);
}

TEST_F(GfxDeviceTest, ResizeGrowsSharedTexturesOnceAndKeepsTheBackBuffer) {
  zuRenderBuffer a, b;
  const zvkFormat formats[1] = {zvkFormat::R8G8B8A8_UNORM};
  a.create(device_, 1, 32, 32, 32, 32, formats, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_SCALED, 0.5f, nullptr, 0, false);
  zuTexture* shared = a.attachment(0);
  // b wraps the texture that a created, so one resize reaches it through two render buffers, both
  // at half the render size.
  b.setup(device_, 32, 32, 1, &shared, nullptr, 0, 1, 0, 0, 0, zuSIZE_RULE_SCALED, 0.5f);
  zvkRenderPassData* backPass = device_->getBackBufferRenderPass()->getZvkRenderPass();
  zvkTextureData* backTexture = device_->getBackBufferTexture()->getZvkTexture();
  int calls = 0;
  // The callback receives the full render size, not the 100 x 50 that the scaled buffers work out
  // from it.
  device_->registerResizeCallback([&calls](zuDevice*, uint32_t w, uint32_t h) {
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    ++calls;
  });

  // 100 x 50 needs 128 x 64: the shared texture grows, the passes are rebuilt.
  device_->resizeSwapchain(200, 100, 64, 64);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(zvkGetTextureDesc(shared->getZvkTexture())->extent.width, 128u);
  EXPECT_EQ(shared->getWidth(), 128u);
  EXPECT_EQ(shared->getHeight(), 64u);
  // The viewport is the exact scaled size while the texture is rounded up, so drawing covers 100
  // of 128 columns, a scale of 0.78125.
  EXPECT_EQ(a.getViewportWidth(), 100u);
  EXPECT_EQ(b.getViewportHeight(), 50u);
  EXPECT_FLOAT_EQ(a.renderTargetGroup()->getViewportScaleX(), 100.0f / 128.0f);
  EXPECT_NE(a.currentRenderPass()->getZvkRenderPass(), nullptr);
  // The back buffer's pass wraps a borrowed texture and the swap-chain size is unchanged.
  EXPECT_EQ(device_->getBackBufferRenderPass()->getZvkRenderPass(), backPass);
  EXPECT_EQ(device_->getBackBufferTexture()->getZvkTexture(), backTexture);

  // The same render size grows nothing, so the texture keeps its contents; it still calls back.
  const uint32_t marker = 0x11223344;
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D one{1, 1, 1};
  // Written into the first texel as a witness: had the second resize made the texture anew, the
  // marker would be lost.
  ASSERT_EQ(zvkUpdateTexture(shared->getZvkTexture(), &sub, &origin, &one, 4, &marker), zvkSUCCESS);
  device_->resizeSwapchain(200, 100, 64, 64);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(gfx::testing::readTexels(shared->getZvkTexture(), 128, 64)[0], marker);
}

// Without a swap chain a new size cannot be followed: the failure is reported once, no retries,
// and the device keeps a back-buffer record of the old size.
TEST_F(GfxDeviceTest, AResizeCallbackRunsInOrderUntilItsHandleTakesItOff) {
  std::vector<int> calls;
  // Other callbacks may already be registered, so the counts below are relative to this one.
  const size_t before = device_->resizeCallbackCount();
  const uint64_t a = device_->registerResizeCallback([&calls](zuDevice*, uint32_t, uint32_t) { calls.push_back(1); });
  // Declared before the lambda, which captures it by reference and reads the handle when it runs,
  // after the assignment.
  uint64_t b = 0;
  // A callback that takes itself off while the callbacks run.
  b = device_->registerResizeCallback([&calls, &b, this](zuDevice*, uint32_t, uint32_t) {
    calls.push_back(2);
    device_->removeResizeCallback(b);
  });
  const uint64_t c = device_->registerResizeCallback([&calls](zuDevice*, uint32_t, uint32_t) { calls.push_back(3); });
  // Zero is never a valid handle here, which is why removing 0 further down can be a harmless
  // no-op.
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(device_->resizeCallbackCount(), before + 3);
  device_->resizeSwapchain(32, 32, 64, 64);
  // The second callback's removal during the walk must not make the walk skip the third.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  device_->removeResizeCallback(a);
  device_->removeResizeCallback(a);   // gone already: nothing
  device_->removeResizeCallback(0);
  device_->removeResizeCallback(c + 100);
  // a was removed by hand and b by itself, which leaves c.
  EXPECT_EQ(device_->resizeCallbackCount(), before + 1);
  calls.clear();
  device_->resizeSwapchain(48, 48, 64, 64);
  EXPECT_EQ(calls, (std::vector<int>{3}));
  // The lambda refers to the local vector, so it must be off the device before the test returns.
  device_->removeResizeCallback(c);
  EXPECT_EQ(device_->resizeCallbackCount(), before);
}

TEST_F(GfxDeviceTest, AFailedSwapChainResizeKeepsTheOldSize) {
  // Records the failed assertion in a list and lets execution continue, so the state after the
  // failure can be checked.
  ReturningAssertions assertions;
  CapturedLog log;
  // The render size stays at 64 x 64; the new swap-chain size is what fails, as this device has no
  // swap chain.
  device_->resizeSwapchain(64, 64, 32, 32);
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"false"}));
  // The first text is logged for the attempt and the second on completion, so a failed resize
  // leaves just the first.
  EXPECT_EQ(log.startingWith("zvkResizeSwapcahin(").size(), 1u);
  EXPECT_TRUE(log.startingWith("zvkResizeSwapchian()").empty());
  ASSERT_NE(device_->getBackBufferTexture(), nullptr);
  EXPECT_EQ(device_->getBackBufferTexture()->getWidth(), 64u);
  EXPECT_EQ(device_->caps().backBufferWidth, 64);
  EXPECT_EQ(device_->backBufferCount(), 1u);
}

class GfxWindowDeviceTest : public ::testing::Test {
protected:
  // Video must be acquired before a window is created, and TearDown releases it last.
  void SetUp() override { ASSERT_TRUE(platform::window::acquireVideo()); }
  void TearDown() override {
    // TearDown also runs when an ASSERT ends the test early, so the device may still be null. It
    // goes before the window it was initialised with.
    if (device_) {
      device_->terminate();
      delete device_;
    }
    window_.reset();
    platform::window::releaseVideo();
  }
  std::unique_ptr<platform::window::Window> window_;
  zuDevice* device_ = nullptr;
};

TEST_F(GfxWindowDeviceTest, ANewSwapChainSizeRemakesTheBackBufferRecord) {
  platform::window::WindowDesc wd;
  wd.title = "gfx device";
  wd.width = 64;
  wd.height = 48;
  window_ = platform::window::Window::create(wd);
  ASSERT_NE(window_, nullptr);
  // Stored in the fixture before initialise is asserted, so TearDown frees the device even if that
  // fails.
  device_ = new zuDevice;
  zuDeviceSettings settings;
  settings.window = window_.get();
  settings.width = 64;
  settings.height = 48;
  ASSERT_TRUE(device_->initialise(settings));
  const uint32_t presents = zvkGetPresentIndex(device_->getZvkInstance());
  device_->present(false);
  EXPECT_EQ(zvkGetPresentIndex(device_->getZvkInstance()), presents + 1);

  // Capturing starts after the first present, so the counts below cover the resize and what
  // follows it.
  CapturedLog log;
  // Kept for comparing addresses only; after the resize the old context must not be used.
  zuContext* oldContext = device_->getBackBufferContext();
  device_->resizeSwapchain(96, 80, 96, 80);
  EXPECT_EQ(device_->caps().backBufferWidth, 96);
  EXPECT_EQ(device_->caps().backBufferHeight, 80);
  ASSERT_NE(device_->getBackBufferTexture(), nullptr);
  EXPECT_EQ(device_->getBackBufferTexture()->getWidth(), 96u);
  EXPECT_EQ(device_->getBackBufferRenderTargetGroup()->depthAttachment()->getHeight(), 80u);
  EXPECT_NE(device_->getBackBufferContext(), oldContext);
  EXPECT_EQ(device_->backBufferCount(), 1u);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "zvkResizeSwapcahin(96, 80) 0"), 1);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "zvkResizeSwapchian() 0 is completed!"), 1);
  // Objects of the old back-buffer record may still wait in the collector after the resize; this
  // present must clear them.
  device_->present(false);
  EXPECT_TRUE(device_->collector()->isEmpty());
}

}  // namespace
