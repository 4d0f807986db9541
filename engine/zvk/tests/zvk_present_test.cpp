#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/swap_chain.h"
#include "platform/gpu/texture.h"
#include "platform/window/window.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "zvk_placed_vs.spv.h"
#include "zvk_textured_ps.spv.h"

namespace {

using zvk::testing::bufferArgs;
using zvk::testing::textureArgs;
using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

constexpr uint32_t kPresentVertexBit = 1u << 0, kPresentPixelBit = 1u << 4;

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

// The 2x2 picture of the frame, top row first, as R, G, B, A.
const uint8_t kTexels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
const uint8_t kClear[4] = {51, 102, 153, 255};

// A known frame: a cleared target with the 2x2 picture drawn as a quad over the middle half
// (normalised device coordinates -0.5 to 0.5), through the whole command-buffer road.
class QuadFrame {
 public:
  explicit QuadFrame(zvkInstanceData* instance) : instance_(instance) {
    zvkCreateTextureArgs pictureArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 2, 2);
    pictureArgs.data = kTexels;
    pictureArgs.dataSize = sizeof(kTexels);
    picture_ = zvk::createUniqueTexture(instance, &pictureArgs);
    zvkCreateSamplerArgs samplerArgs{zvkCREATE_SAMPLER_ARGS_CODE,
                                     {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE,
                                      zvkCompareOp::NEVER}};
    zvkCreateSampler(instance, &samplerArgs, &sampler_);
    const float placement[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    cbuffer_ = buffer(sizeof(placement), zvkBufferUsage::CONSTANT_BIT, placement);
    const float vertices[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    vbuffer_ = buffer(sizeof(vertices), zvkBufferUsage::VERTEX_BIT, vertices);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ibuffer_ = buffer(sizeof(indices), zvkBufferUsage::INDEX_BIT, indices);

    zvkDescriptorItem items[2];
    items[0].binding = 0;
    items[0].stages = kPresentVertexBit;
    items[0].buffer = cbuffer_;
    items[1].binding = 0;
    items[1].stages = kPresentPixelBit;
    items[1].texture = picture_.get();
    items[1].sampler = sampler_;
    zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
    zvkCreateDescriptorSet(instance, &setArgs, &set_);

    vs_ = zvk::testing::makeShader(instance_, zvkShaderStage::VERTEX, zvk_placed_vs);
    ps_ = zvk::testing::makeShader(instance_, zvkShaderStage::PIXEL, zvk_textured_ps);
    zvkCreateGraphicsPipelineArgs pipelineArgs = zvk::testing::quadPipelineArgs(vs_, ps_);
    zvkCreateGraphicsPipeline(instance, &pipelineArgs, &pipeline_);

    zvkCreateCommandBufferArgs cbArgs{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    zvkCreateCommandBuffer(instance, &cbArgs, &commands_);
  }

  ~QuadFrame() {
    if (commands_) zvkDestroyCommandBuffer(commands_);
    zvkDestroyPipeline(pipeline_);
    zvkDestroyShader(vs_);
    zvkDestroyShader(ps_);
    zvkDestroyDescriptorSet(set_);
    zvkDestroySampler(sampler_);
    for (zvkBufferData* b : buffers_) zvkDestroyBuffer(b);
  }

  bool ready() const { return picture_ && sampler_ && set_ && vs_ && ps_ && pipeline_ && commands_; }

  // Records and submits the frame into the instance's current back buffer.
  void render() {
    zvkTextureData* back = zvkGetSwapchainTexture(instance_);
    ASSERT_NE(back, nullptr);
    const zvkTextureDesc* d = zvkGetTextureDesc(back);
    uint32_t w = d->extent.width, h = d->extent.height;
    zvkCreateRenderPassArgs passArgs;
    passArgs.colorAttachmentCount = 1;
    passArgs.colorAttachments[0].texture = back;
    passArgs.colorAttachments[0].loadOp = 1;
    zvkRenderPassData* pass = nullptr;
    ASSERT_EQ(zvkCreateRenderPass(instance_, &passArgs, &pass), zvkSUCCESS);
    zvkClearValue clear{};
    for (int c = 0; c < 4; ++c) clear.color[c] = kClear[c] / 255.0f;
    zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, w, h}, 1, &clear, 0};
    const zvkViewport viewport{0, 0, w, h, 0.0f, 1.0f};
    const zvkRect2D scissor{0, 0, w, h};
    zvkCmdDrawIndexedArgs draw{zvkCMD_DRAW_INDEXED_ARGS_CODE, 6, 1, 0, 0, 0};
    zvkBeginCommandBufferArgs beginArgs{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    zvkCommandBufferData* cb = commands_;
    ASSERT_EQ(zvkBeginCommandBuffer(cb, &beginArgs), zvkSUCCESS);
    EXPECT_EQ(zvkCmdBeginRenderPass(cb, pass, &beginPass), zvkSUCCESS);
    EXPECT_EQ(zvkCmdSetViewport(cb, &viewport), zvkSUCCESS);
    EXPECT_EQ(zvkCmdSetScissor(cb, &scissor), zvkSUCCESS);
    EXPECT_EQ(zvkCmdBindPipeline(cb, pipeline_), zvkSUCCESS);
    EXPECT_EQ(zvkCmdBindDescriptorSets(cb, 0, 1, &set_, 0, nullptr), zvkSUCCESS);
    EXPECT_EQ(zvkCmdBindVertexBuffer(cb, 0, vbuffer_, 0), zvkSUCCESS);
    EXPECT_EQ(zvkCmdBindIndexBuffer(cb, ibuffer_, 0, 0), zvkSUCCESS);
    EXPECT_EQ(zvkCmdDrawIndexed(cb, &draw), zvkSUCCESS);
    EXPECT_EQ(zvkCmdEndRenderPass(cb), zvkSUCCESS);
    EXPECT_EQ(zvkEndCommandBuffer(cb), zvkSUCCESS);
    zvkSubmitCommandBufferArgs submit{};
    submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    EXPECT_EQ(zvkSubmitCommandBuffer(cb, &submit), zvkSUCCESS);
    zvkDestroyRenderPass(pass);
  }

  // The frame computed for a w x h target: R, G, B, A rows, top row first. Sizes are multiples of
  // 4, so no pixel centre lies on the quad's edge.
  static std::vector<uint8_t> expected(uint32_t w, uint32_t h) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        float nx = (x + 0.5f) / w * 2 - 1, ny = 1 - (y + 0.5f) / h * 2;
        const uint8_t* c = kClear;
        if (std::fabs(nx) < 0.5f && std::fabs(ny) < 0.5f) c = kTexels[(ny > 0 ? 0 : 2) + (nx < 0 ? 0 : 1)];
        std::memcpy(&out[(size_t(y) * w + x) * 4], c, 4);
      }
    }
    return out;
  }

 private:
  zvkBufferData* buffer(uint32_t size, uint32_t usage, const void* data) {
    zvkCreateBufferArgs args = bufferArgs(size, 1, usage, zvkBufferMemory::GPU, data);
    zvkBufferData* b = nullptr;
    EXPECT_EQ(zvkCreateBuffer(instance_, &args, &b), zvkSUCCESS);
    if (b) buffers_.push_back(b);
    return b;
  }

  zvkInstanceData* instance_;
  zvk::UniqueTexture picture_;
  zvkSamplerData* sampler_ = nullptr;
  zvkBufferData *cbuffer_ = nullptr, *vbuffer_ = nullptr, *ibuffer_ = nullptr;
  std::vector<zvkBufferData*> buffers_;
  zvkDescriptorSetData* set_ = nullptr;
  zvkShaderData *vs_ = nullptr, *ps_ = nullptr;
  zvkPipelineData* pipeline_ = nullptr;
  zvkCommandBufferData* commands_ = nullptr;
};

// Pixels (4 bytes each) further than `tolerance` from the reference in any channel; `order` maps
// each byte of `got` to the reference's R, G, B, A index.
int wrongPixels(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const int order[4],
                int tolerance = 2) {
  if (got.size() != want.size()) return -1;
  int wrong = 0;
  for (size_t i = 0; i < got.size(); i += 4) {
    bool bad = false;
    for (int c = 0; c < 4; ++c) bad |= std::abs(int(got[i + c]) - int(want[i + order[c]])) > tolerance;
    wrong += bad;
  }
  return wrong;
}

constexpr int kRgba[4] = {0, 1, 2, 3};
constexpr int kBgra[4] = {2, 1, 0, 3};

// The lines of the fullscreen step at debug level since the last take().
class StepLog {
 public:
  StepLog() : saved_(zuGetLogSink()), threshold_(zuLogLevelThreshold()) {
    zuLogSetLevelThreshold(zuLOG_DEBUG);
    zuSetLogSink(zuLogSink([this](int level, const char* text) {
      std::string line(text);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      bool step = line.find("FullscreenStep") != std::string::npos || line.rfind("monitor aspect", 0) == 0 ||
                  line.rfind("require width", 0) == 0 || line.find("InstanceDX11::presentSwapchain>") != std::string::npos;
      std::lock_guard<std::mutex> lock(mutex_);
      if (step && level == zuLOG_DEBUG) lines_.push_back(line);
    }));
  }
  ~StepLog() {
    zuSetLogSink(saved_);
    zuLogSetLevelThreshold(threshold_);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
  }

 private:
  zuLogSink saved_;
  int threshold_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

bool offscreenDriver() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && std::string(driver) == "offscreen";
}

class ZvkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::window::acquireVideo()); }
  void TearDown() override {
    if (instance_) zvkDestroyInstance(instance_);
    window_.reset();
    platform::window::releaseVideo();
  }

  void open(uint32_t width, uint32_t height, zvkFormat format = static_cast<zvkFormat>(-2), bool fullscreen = false,
            bool borderless = false, uint8_t vsync = 1) {
    platform::window::WindowDesc wd;
    wd.title = "zvk present";
    wd.width = width;
    wd.height = height;
    wd.borderless = borderless;
    window_ = platform::window::Window::create(wd);
    ASSERT_NE(window_, nullptr);
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(uint16_t(width), uint16_t(height));
    args.format = format;
    args.window = window_.get();
    args.vsync = vsync;
    args.fullscreen = fullscreen ? 1 : 0;
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
  }

  gpu::SwapChain* chain() { return zvkGetNativeSwapchainDX11(instance_); }

  // What an application does on a size message: the buffers follow the window's client size.
  void followWindow() {
    uint32_t w = 0, h = 0;
    window_->size(w, h);
    ASSERT_EQ(zvkResizeSwapchain(instance_, w, h), zvkSUCCESS);
  }

  // Buffer 0 of the swap chain in its own byte order, read back through a staging copy.
  std::vector<uint8_t> swapChainTexels() {
    gpu::Device* device = zvkGetNativeDeviceDX11(instance_);
    gpu::Ref<gpu::Texture> buffer;
    EXPECT_EQ(chain()->getBuffer(0, buffer.out()), gpu::kOk);
    if (!buffer) return {};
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
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < desc.height; ++y) {
      const uint8_t* row = static_cast<uint8_t*>(m.data) + size_t(m.rowPitch) * y;
      out.insert(out.end(), row, row + size_t(desc.width) * 4);
    }
    device->immediateContext()->unmap(staging.get(), 0);
    return out;
  }

  // What reached the window, R, G, B, A; checks its size.
  std::vector<uint8_t> windowPixels(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(chain()->readPresentedImage(&rgba, &w, &h), gpu::kOk);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return rgba;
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

  // Presents and returns the fullscreen-step lines it wrote.
  Lines present(StepLog& log) {
    EXPECT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
    return log.take();
  }

  std::unique_ptr<platform::window::Window> window_;
  zvkInstanceData* instance_ = nullptr;
};

// The frame rendered through a command buffer reaches the window; after the window and the swap
// chain are resized once, the new frame fills the new size.
TEST_F(ZvkWindowTest, RenderedFrameReachesTheWindowBeforeAndAfterAResize) {
  ASSERT_NO_FATAL_FAILURE(open(48, 32));
  QuadFrame frame(instance_);
  ASSERT_TRUE(frame.ready());

  ASSERT_NO_FATAL_FAILURE(frame.render());
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  EXPECT_EQ(zvkGetPresentIndex(instance_), 1u);
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 0);   // windowed: the step starts idle
  EXPECT_EQ(wrongPixels(windowPixels(48, 32), QuadFrame::expected(48, 32), kRgba), 0);
  EXPECT_EQ(wrongPixels(swapChainTexels(), QuadFrame::expected(48, 32), kBgra), 0);

  window_->resize(64, 40);
  ASSERT_EQ(zvkResizeSwapchain(instance_, 64, 40), zvkSUCCESS);
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(zvkGetTextureDesc(back)->extent.width, 64u);
  EXPECT_EQ(zvkGetTextureDesc(back)->extent.height, 40u);
  ASSERT_NO_FATAL_FAILURE(frame.render());
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  EXPECT_EQ(zvkGetPresentIndex(instance_), 2u);
  EXPECT_EQ(wrongPixels(windowPixels(64, 40), QuadFrame::expected(64, 40), kRgba), 0);
  zvkDeviceCaps caps{};
  caps.code = zvkDEVICE_CAPS_CODE;
  ASSERT_EQ(zvkGetDeviceCaps(instance_, &caps), zvkSUCCESS);
  EXPECT_EQ(caps.surfaceWidth, 64);
  EXPECT_EQ(caps.backBufferWidth, 64);
  EXPECT_EQ(caps.backBufferHeight, 40);
}

// A window larger than the buffer shows the frame stretched over it, as the swap chain's
// stretched scaling says: every window pixel comes from the buffer pixel under it.
TEST_F(ZvkWindowTest, SmallerBufferIsStretchedOverTheWindow) {
  ASSERT_NO_FATAL_FAILURE(open(32, 16));
  window_->resize(64, 32);
  fillBackBuffer(10, 20, 30);
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  std::vector<uint8_t> shown = windowPixels(64, 32);
  std::vector<uint8_t> flat(64 * 32 * 4);
  for (size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 30;
    flat[i + 1] = 20;
    flat[i + 2] = 10;
    flat[i + 3] = 255;
  }
  EXPECT_EQ(wrongPixels(shown, flat, kRgba), 0);
}

TEST_F(ZvkWindowTest, ResizeRemakesTheBackBufferOnce) {
  ASSERT_NO_FATAL_FAILURE(open(32, 16));
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  EXPECT_EQ(zvkResizeSwapchain(instance_, 32, 16), zvkSUCCESS);
  EXPECT_EQ(zvkGetSwapchainTexture(instance_), back);
  zvkMemoryUtilizationStatus before{};
  before.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  zvkGetMemoryUtilizationStatus(instance_, &before);

  window_->resize(40, 24);
  ASSERT_EQ(zvkResizeSwapchain(instance_, 40, 24), zvkSUCCESS);
  zvkMemoryUtilizationStatus after{};
  after.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  zvkGetMemoryUtilizationStatus(instance_, &after);
  EXPECT_EQ(after.textures.count, before.textures.count);
  EXPECT_EQ(after.textures.bytes, before.textures.bytes + (40 * 24 - 32 * 16) * 4);
  // Zero sizes take the window's client size.
  window_->resize(48, 28);
  ASSERT_EQ(zvkResizeSwapchain(instance_, 0, 0), zvkSUCCESS);
  EXPECT_EQ(zvkGetTextureDesc(zvkGetSwapchainTexture(instance_))->extent.width, 48u);
  EXPECT_EQ(zvkGetTextureDesc(zvkGetSwapchainTexture(instance_))->extent.height, 28u);
}

// A resize the swap chain refuses (here: someone still holds buffer 0) leaves the instance
// without a back buffer: present then shows the last frame again, and a later resize recovers.
TEST_F(ZvkWindowTest, FailedResizeLeavesNoBackBufferUntilTheNextResize) {
  ASSERT_NO_FATAL_FAILURE(open(32, 16));
  fillBackBuffer(0, 0, 200);
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  {
    gpu::Ref<gpu::Texture> held;
    ASSERT_EQ(chain()->getBuffer(0, held.out()), gpu::kOk);
    EXPECT_EQ(zvkResizeSwapchain(instance_, 48, 24), zvkERROR_INTERNAL);
  }
  EXPECT_EQ(zvkGetSwapchainTexture(instance_), nullptr);
  zvkDeviceCaps caps{};
  caps.code = zvkDEVICE_CAPS_CODE;
  ASSERT_EQ(zvkGetDeviceCaps(instance_, &caps), zvkSUCCESS);
  EXPECT_EQ(caps.backBufferWidth, 0);
  EXPECT_EQ(caps.backBufferHeight, 0);
  EXPECT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  EXPECT_EQ(zvkGetPresentIndex(instance_), 2u);
  std::vector<uint8_t> shown = windowPixels(32, 16);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], 200);
  EXPECT_EQ(shown[2], 0);

  window_->resize(48, 24);
  ASSERT_EQ(zvkResizeSwapchain(instance_, 48, 24), zvkSUCCESS);
  ASSERT_NE(zvkGetSwapchainTexture(instance_), nullptr);
  fillBackBuffer(0, 100, 0);
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  shown = windowPixels(48, 24);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[1], 100);
}

// The swap interval the window's surface gets follows the instance's vsync flag.
class ZvkVsyncTest : public ZvkWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(ZvkVsyncTest, PresentUsesTheSyncIntervalOfTheFlag) {
  ASSERT_NO_FATAL_FAILURE(open(16, 16, static_cast<zvkFormat>(-2), false, false, uint8_t(GetParam())));
  {
    // Start from the other interval, so that only the present can set the expected one.
    gpu::DeviceLock lock(*zvkGetNativeDeviceDX11(instance_));
    SDL_GL_SetSwapInterval(GetParam() ? 0 : 1);
  }
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  gpu::DeviceLock lock(*zvkGetNativeDeviceDX11(instance_));
  EXPECT_EQ(SDL_GL_GetSwapInterval(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Flags, ZvkVsyncTest, ::testing::Values(0, 1));

// The default format gives a B8G8R8A8 swap chain; whatever the format, red stays red on the
// window, and each buffer keeps its own byte order.
struct FormatCase {
  int32_t requested;
  zvkFormat backBuffer;
  gpu::Format chain;
  const int* order;   // byte order of the back buffer's and buffer 0's texels
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << "format " << c.requested; }

class ZvkWindowFormatTest : public ZvkWindowTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ZvkWindowFormatTest, PresentedPixelsKeepRedAndBlueInPlace) {
  const FormatCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(open(32, 24, static_cast<zvkFormat>(c.requested)));
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  EXPECT_EQ(zvkGetTextureDesc(back)->format, c.backBuffer);
  EXPECT_EQ(instance_->dx11.format(), c.backBuffer);
  gpu::SwapChainDesc desc;
  ASSERT_EQ(chain()->getDesc(&desc), gpu::kOk);
  EXPECT_EQ(desc.bufferDesc.format, c.chain);

  QuadFrame frame(instance_);
  ASSERT_TRUE(frame.ready());
  ASSERT_NO_FATAL_FAILURE(frame.render());
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  std::vector<uint8_t> want = QuadFrame::expected(32, 24);
  EXPECT_EQ(wrongPixels(windowPixels(32, 24), want, kRgba), 0);
  EXPECT_EQ(wrongPixels(swapChainTexels(), want, c.order), 0);
  std::vector<uint8_t> texels(32 * 24 * 4);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D origin{0, 0, 0};
  zvkExtent3D extent{32, 24, 1};
  ASSERT_EQ(zvkReadTexture(back, &sub, &origin, &extent, uint32_t(texels.size()), texels.data()), zvkSUCCESS);
  EXPECT_EQ(wrongPixels(texels, want, c.order), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZvkWindowFormatTest,
                         ::testing::Values(FormatCase{-2, zvkFormat::B8G8R8A8_UNORM, gpu::Format::B8G8R8A8_UNORM, kBgra},
                                           FormatCase{int32_t(zvkFormat::R8G8B8A8_UNORM), zvkFormat::R8G8B8A8_UNORM,
                                                      gpu::Format::R8G8B8A8_UNORM, kRgba}));

// The whole fullscreen road with the offscreen display's modes (largest 1024x768, so 4:3): idle
// while windowed, the mode search on the third present of one fullscreen size, the target
// resize and its repeat, fullscreen at the target, and back to idle when windowed again.
TEST_F(ZvkWindowTest, FullscreenStepWalksToTheTargetModeAndBack) {
  if (!offscreenDriver()) GTEST_SKIP() << "switches display modes; run under SDL's offscreen driver";
  ASSERT_NO_FATAL_FAILURE(open(700, 392));
  StepLog log;
  EXPECT_EQ(present(log), Lines{"(FullscreenStep)to IDLE"});
  EXPECT_EQ(present(log), Lines{});

  // Entering takes the listed mode nearest the buffer, and the window covers it.
  ASSERT_EQ(chain()->setFullscreenState(true, nullptr), gpu::kOk);
  EXPECT_TRUE(window_->isFullscreen());
  uint32_t w = 0, h = 0;
  window_->size(w, h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 360u);
  ASSERT_NO_FATAL_FAILURE(followWindow());

  const Lines idle{"FullscreenStep::IDLE"};
  EXPECT_EQ(present(log), idle);   // a new size: the countdown starts
  EXPECT_EQ(present(log), idle);
  EXPECT_EQ(present(log), idle);
  EXPECT_EQ(present(log), (Lines{"FullscreenStep::IDLE", "monitor aspect = 4:3", "require width = 700 / detect width = 800",
                                 "(FullscreenStep)IDLE to ADJUST"}));
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 1);

  const Lines resizeTarget{"FullscreenStep::ADJUST",
                           "<InstanceDX11::presentSwapchain>resize target 640x360 to 800x600"};
  EXPECT_EQ(present(log), resizeTarget);
  window_->size(w, h);
  EXPECT_EQ(w, 800u);   // the display switched and the window followed
  EXPECT_EQ(h, 600u);
  // While the buffers keep the old size the target resize comes again on the tenth present.
  for (int i = 1; i < 10; ++i) EXPECT_EQ(present(log), Lines{"FullscreenStep::ADJUST"}) << i;
  EXPECT_EQ(present(log), resizeTarget);

  ASSERT_NO_FATAL_FAILURE(followWindow());
  QuadFrame frame(instance_);
  ASSERT_TRUE(frame.ready());
  ASSERT_NO_FATAL_FAILURE(frame.render());
  EXPECT_EQ(present(log), (Lines{"FullscreenStep::ADJUST", "<<InstanceDX11::presentSwapchain>target is 800x600(4:3)",
                                 "(FullscreenStep)ADJUST to FULLSCREEN"}));
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 2);
  EXPECT_EQ(wrongPixels(windowPixels(800, 600), QuadFrame::expected(800, 600), kRgba), 0);
  EXPECT_EQ(present(log), Lines{});

  ASSERT_EQ(chain()->setFullscreenState(false, nullptr), gpu::kOk);
  EXPECT_FALSE(window_->isFullscreen());
  window_->size(w, h);
  EXPECT_EQ(w, 700u);
  EXPECT_EQ(h, 392u);
  ASSERT_NO_FATAL_FAILURE(followWindow());
  EXPECT_EQ(present(log), Lines{"(FullscreenStep)to IDLE"});
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 0);
  ASSERT_NO_FATAL_FAILURE(frame.render());
  ASSERT_EQ(zvkPresentSwapchain(instance_), zvkSUCCESS);
  EXPECT_EQ(wrongPixels(windowPixels(700, 392), QuadFrame::expected(700, 392), kRgba), 0);
}

// The mode the search settles on: the first listed mode of the display's aspect that is at least
// as wide as the last framed windowed size, else the widest of that aspect; a borderless window
// leaves no windowed size behind.
struct SearchCase {
  uint32_t width, height;
  bool borderless;
  const char* line;
};

std::ostream& operator<<(std::ostream& os, const SearchCase& c) {
  return os << c.width << "x" << c.height << (c.borderless ? " borderless" : " framed");
}

class ZvkFullscreenSearchTest : public ZvkWindowTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ZvkFullscreenSearchTest, PicksTheModeForTheWindowedWidth) {
  if (!offscreenDriver()) GTEST_SKIP() << "switches display modes; run under SDL's offscreen driver";
  const SearchCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(open(c.width, c.height, static_cast<zvkFormat>(-2), false, c.borderless));
  StepLog log;
  present(log);
  ASSERT_EQ(chain()->setFullscreenState(true, nullptr), gpu::kOk);
  ASSERT_NO_FATAL_FAILURE(followWindow());
  for (int i = 0; i < 3; ++i) present(log);
  Lines lines = present(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], c.line);
}

INSTANTIATE_TEST_SUITE_P(Widths, ZvkFullscreenSearchTest,
                         ::testing::Values(SearchCase{700, 392, false, "require width = 700 / detect width = 800"},
                                           SearchCase{600, 400, false, "require width = 600 / detect width = 640"},
                                           SearchCase{1200, 600, false, "require width = 1200 / detect width = 1024"},
                                           SearchCase{700, 392, true, "require width = 0 / detect width = 640"}));

// Made fullscreen, the step waits for a windowed present before it starts.
TEST_F(ZvkWindowTest, StartingFullscreenKeepsTheStepInactiveUntilWindowed) {
  if (!offscreenDriver()) GTEST_SKIP() << "switches display modes; run under SDL's offscreen driver";
  ASSERT_NO_FATAL_FAILURE(open(640, 480, static_cast<zvkFormat>(-2), true));
  EXPECT_TRUE(window_->isFullscreen());
  gpu::SwapChainDesc desc;
  ASSERT_EQ(chain()->getDesc(&desc), gpu::kOk);
  EXPECT_FALSE(desc.windowed);
  StepLog log;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(present(log), Lines{});
  EXPECT_EQ(instance_->dx11.fullscreenStep(), -1);
  ASSERT_EQ(chain()->setFullscreenState(false, nullptr), gpu::kOk);
  EXPECT_EQ(present(log), Lines{"(FullscreenStep)to IDLE"});
  EXPECT_EQ(instance_->dx11.fullscreenStep(), 0);
}

}  // namespace
