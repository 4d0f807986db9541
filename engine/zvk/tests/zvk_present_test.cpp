#include <gtest/gtest.h>

#include "../src/zvk_internal.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/swap_chain.h"
#include "platform/gpu/texture.h"
#include "platform/window/window.h"
#include "zvk_fixture.h"

namespace {

using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

TEST_F(ZvkTest, PresentWithoutAWindowFlushesAndRefuses) {
  uint32_t before = zvkGetPresentIndex(instance_);
  EXPECT_EQ(zvkPresentSwapchain(instance_), zvkERROR_INVALID_OP);
  EXPECT_EQ(zvkPresentSwapchain(instance_), zvkERROR_INVALID_OP);
  EXPECT_EQ(zvkGetPresentIndex(instance_), before + 2);
  EXPECT_EQ(zvkGetPresentIndex(nullptr), ~0u);
  CapturedLog log;
  EXPECT_EQ(zvkPresentSwapchain(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkResizeSwapchain(nullptr, 4, 4), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 2);
  // The same size keeps the back buffer; another size has no swap chain to follow it.
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  EXPECT_EQ(zvkResizeSwapchain(instance_, 64, 64), zvkSUCCESS);
  EXPECT_EQ(zvkGetSwapchainTexture(instance_), back);
  EXPECT_EQ(zvkResizeSwapchain(instance_, 32, 32), zvkERROR_INVALID_OP);
  EXPECT_EQ(zvkGetSwapchainTexture(instance_), back);
}

class ZvkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::window::acquireVideo());
    platform::window::WindowDesc wd;
    wd.title = "zvk present";
    wd.width = 32;
    wd.height = 16;
    window_ = platform::window::Window::create(wd);
    ASSERT_NE(window_, nullptr);
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(32, 16);
    args.window = window_.get();
    args.vsync = 1;
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
  }
  void TearDown() override {
    if (instance_) zvkDestroyInstance(instance_);
    window_.reset();
    platform::window::releaseVideo();
  }

  // Buffer 0 of the swap chain, read back through a staging copy.
  std::vector<uint8_t> swapChainTexels() {
    gpu::Device* device = zvkGetNativeDeviceDX11(instance_);
    gpu::Ref<gpu::Texture> buffer;
    EXPECT_EQ(zvkGetNativeSwapchainDX11(instance_)->getBuffer(0, buffer.out()), gpu::kOk);
    gpu::Texture2DDesc desc = buffer->desc2D();
    desc.usage = gpu::Usage::STAGING;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Ref<gpu::Texture> staging;
    EXPECT_EQ(device->createTexture2D(desc, nullptr, staging.out()), gpu::kOk);
    gpu::DeviceLock lock(*device);
    device->immediateContext()->copyResource(staging.get(), buffer.get());
    gpu::MappedSubresource m;
    EXPECT_EQ(device->immediateContext()->map(staging.get(), 0, gpu::Map::READ, 0, &m), gpu::kOk);
    std::vector<uint8_t> out(static_cast<uint8_t*>(m.data),
                             static_cast<uint8_t*>(m.data) + size_t(m.rowPitch) * desc.height);
    device->immediateContext()->unmap(staging.get(), 0);
    return out;
  }

  void fillBackBuffer(uint8_t b, uint8_t g, uint8_t r) {
    zvkTextureData* back = zvkGetSwapchainTexture(instance_);
    const zvkTextureDesc* d = zvkGetTextureDesc(back);
    std::vector<uint8_t> texels(size_t(d->extent.width) * d->extent.height * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
      texels[i] = b;
      texels[i + 1] = g;
      texels[i + 2] = r;
      texels[i + 3] = 255;
    }
    zvkTextureSubresource sub{0, 0, 1};
    zvkOffset3D offset{0, 0, 0};
    zvkExtent3D extent{d->extent.width, d->extent.height, 1};
    ASSERT_EQ(zvkUpdateTexture(back, &sub, &offset, &extent, uint32_t(texels.size()), texels.data()), zvkSUCCESS);
  }

  std::unique_ptr<platform::window::Window> window_;
  zvkInstanceData* instance_ = nullptr;
};

TEST_F(ZvkWindowTest, PresentCopiesTheBackBufferIntoTheSwapChain) {
  fillBackBuffer(10, 20, 30);
  EXPECT_EQ(instance_->dx11.fullscreenStep(), -1);
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  EXPECT_EQ(zvkGetPresentIndex(instance_), 1u);
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 0);   // windowed: the step starts idle
  std::vector<uint8_t> texels = swapChainTexels();
  ASSERT_EQ(texels.size(), 32u * 16 * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    ASSERT_EQ(texels[i], 10) << i;
    ASSERT_EQ(texels[i + 1], 20) << i;
    ASSERT_EQ(texels[i + 2], 30) << i;
  }
}

TEST_F(ZvkWindowTest, ResizeRemakesTheBackBufferOnce) {
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  EXPECT_EQ(zvkResizeSwapchain(instance_, 32, 16), zvkSUCCESS);
  EXPECT_EQ(zvkGetSwapchainTexture(instance_), back);
  zvkMemoryUtilizationStatus before{};
  before.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  zvkGetMemoryUtilizationStatus(instance_, &before);

  window_->resize(40, 24);
  ASSERT_EQ(zvkResizeSwapchain(instance_, 40, 24), zvkSUCCESS);
  zvkTextureData* resized = zvkGetSwapchainTexture(instance_);
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(zvkGetTextureDesc(resized)->extent.width, 40u);
  EXPECT_EQ(zvkGetTextureDesc(resized)->extent.height, 24u);
  zvkMemoryUtilizationStatus after{};
  after.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  zvkGetMemoryUtilizationStatus(instance_, &after);
  EXPECT_EQ(after.textures.count, before.textures.count);
  EXPECT_EQ(after.textures.bytes, before.textures.bytes + (40 * 24 - 32 * 16) * 4);

  fillBackBuffer(1, 2, 3);
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  std::vector<uint8_t> texels = swapChainTexels();
  ASSERT_EQ(texels.size(), 40u * 24 * 4);
  EXPECT_EQ(texels[0], 1);
  EXPECT_EQ(texels[texels.size() - 2], 3);
  zvkDeviceCaps caps{};
  caps.code = zvkDEVICE_CAPS_CODE;
  ASSERT_EQ(zvkGetDeviceCaps(instance_, &caps), zvkSUCCESS);
  EXPECT_EQ(caps.backBufferWidth, 40);
}

}  // namespace
