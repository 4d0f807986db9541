#include "gpu_fixture.h"
#include "platform/gpu/swap_chain.h"
#include "platform/window/window.h"

namespace platform::gpu::testing {
namespace {

using SwapChainTest = GpuTest;

TEST_F(SwapChainTest, PresentsResizesAndListsModes) {
  auto window = window::Window::create({"swap chain test", 32, 24, false, true});
  ASSERT_NE(window, nullptr);
  SwapChainDesc desc;
  desc.bufferDesc.format = Format::B8G8R8A8_UNORM;
  desc.outputWindow = window.get();
  Ref<SwapChain> chain;
  ASSERT_EQ(device_->createSwapChain(desc, chain.out()), kOk);

  Ref<Texture> buffer;
  ASSERT_EQ(chain->getBuffer(0, buffer.out()), kOk);
  EXPECT_EQ(buffer->width(), 32u);   // zero sizes take the window's
  EXPECT_EQ(buffer->height(), 24u);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device_->createRenderTargetView(buffer.get(), nullptr, rtv.out()), kOk);
  const float green[4] = {0, 1, 0, 1};
  ctx_->clearRenderTargetView(rtv.get(), green);
  EXPECT_EQ(chain->present(0, 0), kOk);
  EXPECT_EQ(chain->presentCount(), 1u);
  std::vector<uint8_t> pixels = readBack(buffer.get());
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[1], 255);   // BGRA: green stays in the second byte

  // The buffer cannot be replaced while someone holds it.
  EXPECT_EQ(chain->resizeBuffers(1, 48, 40, Format::UNKNOWN, 0), kInvalidCall);
  rtv.reset();
  buffer.reset();
  window->resize(48, 40);
  ASSERT_EQ(chain->resizeBuffers(1, 48, 40, Format::UNKNOWN, 0), kOk);
  ASSERT_EQ(chain->getBuffer(0, buffer.out()), kOk);
  EXPECT_EQ(buffer->width(), 48u);
  EXPECT_EQ(buffer->height(), 40u);
  EXPECT_EQ(buffer->format(), Format::B8G8R8A8_UNORM);
  ASSERT_EQ(device_->createRenderTargetView(buffer.get(), nullptr, rtv.out()), kOk);
  ctx_->clearRenderTargetView(rtv.get(), green);
  EXPECT_EQ(chain->present(1, 0), kOk);

  Ref<Output> output;
  ASSERT_EQ(chain->getContainingOutput(output.out()), kOk);
  uint32_t count = 0;
  ASSERT_EQ(output->getDisplayModeList(Format::B8G8R8A8_UNORM, 0, &count, nullptr), kOk);
  ASSERT_GT(count, 0u);
  std::vector<ModeDesc> modes(count);
  ASSERT_EQ(output->getDisplayModeList(Format::B8G8R8A8_UNORM, 0, &count, modes.data()), kOk);
  for (size_t i = 1; i < modes.size(); ++i) EXPECT_LE(modes[i - 1].width, modes[i].width);
  ModeDesc closest;
  EXPECT_EQ(output->findClosestMatchingMode(modes.back(), &closest, nullptr), kOk);
  EXPECT_EQ(closest.width, modes.back().width);
}

TEST_F(SwapChainTest, RefusesMissingWindowAndUnshownFormats) {
  SwapChainDesc desc;
  desc.bufferDesc.format = Format::R8G8B8A8_UNORM;
  Ref<SwapChain> chain;
  EXPECT_EQ(device_->createSwapChain(desc, chain.out()), kInvalidArg);
  auto window = window::Window::create({"refused", 8, 8, true, false});
  ASSERT_NE(window, nullptr);
  desc.outputWindow = window.get();
  desc.bufferDesc.format = Format::BC1_UNORM;
  EXPECT_EQ(device_->createSwapChain(desc, chain.out()), kInvalidArg);
}

}  // namespace
}  // namespace platform::gpu::testing
