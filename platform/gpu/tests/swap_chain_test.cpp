#include <cstdlib>
#include <string>

#include "platform/gpu/tests/gpu_fixture.h"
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
  // The window's own surface followed the new size.
  std::vector<uint8_t> shown;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(chain->readPresentedImage(&shown, &w, &h), kOk);
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 40u);
  ASSERT_EQ(shown.size(), 48u * 40 * 4);
  int wrong = 0;
  for (size_t i = 0; i < shown.size(); i += 4) wrong += shown[i] != 0 || shown[i + 1] != 255 || shown[i + 2] != 0;
  EXPECT_EQ(wrong, 0);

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

bool offscreenDriver() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && std::string(driver) == "offscreen";
}

// The window shows R, G, B as they were rendered, whichever byte order buffer 0 keeps, and its
// picture is the right way up.
TEST_F(SwapChainTest, WindowShowsTheBufferUprightInEitherByteOrder) {
  for (Format format : {Format::B8G8R8A8_UNORM, Format::R8G8B8A8_UNORM}) {
    SCOPED_TRACE(int(format));
    auto window = window::Window::create({"byte order", 16, 8, true, false});
    ASSERT_NE(window, nullptr);
    SwapChainDesc desc;
    desc.bufferDesc.format = format;
    desc.outputWindow = window.get();
    Ref<SwapChain> chain;
    ASSERT_EQ(device_->createSwapChain(desc, chain.out()), kOk);
    Ref<Texture> buffer;
    ASSERT_EQ(chain->getBuffer(0, buffer.out()), kOk);
    Ref<RenderTargetView> rtv;
    ASSERT_EQ(device_->createRenderTargetView(buffer.get(), nullptr, rtv.out()), kOk);
    const float blue[4] = {0, 0, 1, 1};
    ctx_->clearRenderTargetView(rtv.get(), blue);
    // Red over the top half, uploaded in the buffer's own byte order.
    int redByte = format == Format::B8G8R8A8_UNORM ? 2 : 0;
    std::vector<uint8_t> red(16 * 4 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) {
      red[i + redByte] = 255;
      red[i + 3] = 255;
    }
    Box top{0, 0, 0, 16, 4, 1};
    ctx_->updateSubresource(buffer.get(), 0, &top, red.data(), 16 * 4, 0);
    ASSERT_EQ(chain->present(0, 0), kOk);
    std::vector<uint8_t> shown;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(chain->readPresentedImage(&shown, &w, &h), kOk);
    ASSERT_EQ(shown.size(), 16u * 8 * 4);
    EXPECT_EQ(shown[0], 255);                 // top left: red in the first byte
    EXPECT_EQ(shown[2], 0);
    EXPECT_EQ(shown[(7 * 16) * 4], 0);        // bottom left: blue
    EXPECT_EQ(shown[(7 * 16) * 4 + 2], 255);
    std::vector<uint8_t> stored = readBack(buffer.get());
    EXPECT_EQ(stored[redByte], 255);
    EXPECT_EQ(stored[2 - redByte], 0);
  }
}

// Under the offscreen driver the display lists a fixed set of modes, largest (its desktop) first.
TEST(WindowModes, OffscreenDisplayListsFixedModesLargestFirst) {
  if (!offscreenDriver()) GTEST_SKIP() << "the list is the display's own";
  ASSERT_TRUE(window::acquireVideo());
  std::vector<window::DisplayMode> modes = window::displayModes(0);
  ASSERT_EQ(modes.size(), 6u);
  EXPECT_EQ(modes.front().width, 1024u);
  EXPECT_EQ(modes.front().height, 768u);
  for (size_t i = 1; i < modes.size(); ++i)
    EXPECT_LE(uint64_t(modes[i].width) * modes[i].height, uint64_t(modes[i - 1].width) * modes[i - 1].height);
  for (const window::DisplayMode& m : modes) EXPECT_EQ(m.refreshRate, 60u);
  EXPECT_TRUE(window::displayModes(1).empty());
  window::releaseVideo();
}

// Fullscreen through the swap chain: the display takes the listed mode nearest the buffer, a
// target resize switches modes, and leaving gives the window its size back; the buffers stay as
// they were until the caller resizes them.
TEST_F(SwapChainTest, FullscreenStateMovesTheWindowBetweenModes) {
  if (!offscreenDriver()) GTEST_SKIP() << "switches display modes; run under SDL's offscreen driver";
  auto window = window::Window::create({"fullscreen", 620, 350, false, true});
  ASSERT_NE(window, nullptr);
  SwapChainDesc desc;
  desc.bufferDesc.format = Format::B8G8R8A8_UNORM;
  desc.outputWindow = window.get();
  Ref<SwapChain> chain;
  ASSERT_EQ(device_->createSwapChain(desc, chain.out()), kOk);
  auto windowSize = [&] {
    uint32_t w = 0, h = 0;
    window->size(w, h);
    return std::pair<uint32_t, uint32_t>(w, h);
  };
  bool fullscreen = true;
  Ref<Output> target;
  ASSERT_EQ(chain->getFullscreenState(&fullscreen, target.out()), kOk);
  EXPECT_FALSE(fullscreen);
  EXPECT_FALSE(target);

  ASSERT_EQ(chain->setFullscreenState(true, nullptr), kOk);
  EXPECT_TRUE(window->isFullscreen());
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(640, 360)));
  ASSERT_EQ(chain->getFullscreenState(&fullscreen, target.out()), kOk);
  EXPECT_TRUE(fullscreen);
  EXPECT_TRUE(target);
  ASSERT_EQ(chain->getDesc(&desc), kOk);
  EXPECT_FALSE(desc.windowed);
  EXPECT_EQ(desc.bufferDesc.width, 620u);

  ModeDesc mode;
  mode.width = 790;   // not listed: the nearest listed mode is taken
  mode.height = 590;
  ASSERT_EQ(chain->resizeTarget(mode), kOk);
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(800, 600)));
  // A size asked for while fullscreen is the one the window returns to.
  window->resize(500, 300);
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(800, 600)));
  ASSERT_EQ(chain->resizeBuffers(1, 0, 0, Format::UNKNOWN, 0), kOk);
  ASSERT_EQ(chain->present(0, 0), kOk);
  std::vector<uint8_t> shown;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(chain->readPresentedImage(&shown, &w, &h), kOk);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);

  ASSERT_EQ(chain->setFullscreenState(false, nullptr), kOk);
  EXPECT_FALSE(window->isFullscreen());
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(500, 300)));
  ASSERT_EQ(chain->setFullscreenState(false, nullptr), kOk);   // already windowed: nothing changes
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(500, 300)));
  // Windowed, a target resize sets the client size.
  mode.width = 320;
  mode.height = 200;
  ASSERT_EQ(chain->resizeTarget(mode), kOk);
  EXPECT_EQ(windowSize(), (std::pair<uint32_t, uint32_t>(320, 200)));
  mode.width = 0;
  EXPECT_EQ(chain->resizeTarget(mode), kInvalidArg);
}

}  // namespace
}  // namespace platform::gpu::testing
