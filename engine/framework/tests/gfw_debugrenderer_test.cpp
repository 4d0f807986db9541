#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../foundation/tests/captured_log.h"
#include "../../foundation/tests/returning_assertions.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/device.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::gfw::zuDebugRenderer;
using zu::gfw::zuDebugRenderingPass;
using zu::gfw::zuDebugStageContext;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<float> floats(const float* p, size_t n) { return std::vector<float>(p, p + n); }

// Each helper adds the records its shape stands for.
TEST(DebugRenderer, RecordsOfEachShape) {
  zuDebugRenderer r;
  const float a[4] = {1, 2, 3, 1}, b[4] = {4, 5, 6, 1};
  r.addLineSegment(a, b, 0xFF0000FFu);
  const float pairs[2][2][4] = {{{0, 0, 0, 1}, {1, 0, 0, 1}}, {{0, 1, 0, 1}, {0, 2, 0, 1}}};
  r.addLineSegments(pairs, 2, 0xFFFFFFFFu);
  float placed[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  r.addWireBox(placed, 0xFF00FF00u);
  r.addScreenRectangle(-1, -0.5f, 1, 0.5f, 0xFFFF0000u);
  ASSERT_EQ(r.lines().size(), 8u);
  EXPECT_EQ(r.lines()[0].kind, 3u);
  EXPECT_EQ(floats(r.lines()[0].a, 4), floats(a, 4));
  EXPECT_EQ(floats(r.lines()[0].b, 4), floats(b, 4));
  EXPECT_EQ(r.lines()[0].colour, 0xFF0000FFu);
  EXPECT_EQ(floats(r.lines()[2].b, 4), (std::vector<float>{0, 2, 0, 1}));
  EXPECT_EQ(r.lines()[3].kind, 0u);
  EXPECT_EQ(floats(r.lines()[3].a, 16), floats(placed, 16));
  // The rectangle: bottom, left, top, right edges in clip space at z = 0, w = 1.
  const float edges[4][4] = {{-1, -0.5f, 1, -0.5f}, {-1, -0.5f, -1, 0.5f}, {-1, 0.5f, 1, 0.5f}, {1, -0.5f, 1, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    const zu::gfw::zuDebugLineRecord& e = r.lines()[4 + i];
    EXPECT_EQ(e.kind, 4u);
    EXPECT_EQ(floats(e.a, 4), (std::vector<float>{edges[i][0], edges[i][1], 0, 1})) << i;
    EXPECT_EQ(floats(e.b, 4), (std::vector<float>{edges[i][2], edges[i][3], 0, 1})) << i;
  }
  r.addSphere(placed, 1u);
  r.addBox(placed, 2u);
  r.addRoundBox(placed, 3u);
  ASSERT_EQ(r.spheres().size(), 1u);
  EXPECT_EQ(r.spheres()[0].kind, 1u);
  EXPECT_EQ(floats(r.spheres()[0].rows, 16), floats(placed, 16));
  ASSERT_EQ(r.boxes().size(), 2u);
  EXPECT_EQ(floats(r.boxes()[0].shape, 3), (std::vector<float>{1, 0, 0}));   // flat-faced
  EXPECT_EQ(floats(r.boxes()[1].shape, 3), (std::vector<float>{7, 1, 0}));   // a rounded sphere
  EXPECT_EQ(r.boxes()[1].colour, 3u);
}

// Drawers are called newest first, all to upload, then all to draw; without a framebuffer the pass
// names what is missing and calls none; a pass left with drawers asserts.
TEST(DebugRenderingPass, CallsItsDrawersToUploadThenToDraw) {
  std::vector<std::string> calls;
  struct Drawer {
    std::vector<std::string>* calls;
    const char* name;
  };
  auto callback = [](void* owner, const zuDebugStageContext& stage) {
    auto* d = static_cast<Drawer*>(owner);
    d->calls->push_back(std::string(d->name) + " " + std::to_string(stage.stage));
  };
  Drawer first{&calls, "first"}, second{&calls, "second"};
  zu::gfw::zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = settings.renderWidth = 8;
  settings.height = settings.renderHeight = 8;
  ASSERT_TRUE(manager.initialize(settings));
  zuDevice* device = manager.device();
  {
    zuDebugRenderingPass pass;
    pass.addDrawer(&first, callback);
    pass.addDrawer(&second, callback);
    CapturedLog log;
    manager.beginFrame();
    pass.render(device);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> frameBuffer_"), 1);
    EXPECT_TRUE(calls.empty());
    pass.setFrameBuffer(device->getBackBufferFramebuffer());
    pass.render(device);
    manager.endFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"second 0", "first 0", "second 7", "first 7"}));
    pass.removeDrawer(&second);
    EXPECT_EQ(pass.drawerCount(), 1u);
    ReturningAssertions assertions;
    {
      zuDebugRenderingPass left;
      left.addDrawer(&first, callback);
    }
    EXPECT_EQ(assertions.failures, std::vector<std::string>{"!activeList_"});
    pass.removeDrawer(&first);
  }
  manager.terminate();
}

// On the GPU: world segments through the frame's view-projection and clip-space rectangles are
// drawn into the framebuffer; a list larger than its buffer gets a larger one; a frame without
// shapes draws nothing.
TEST(DebugRenderer, DrawsItsLinesIntoTheFramebuffer) {
  constexpr uint32_t kSize = 32;
  zu::gfw::zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = settings.renderWidth = kSize;
  settings.height = settings.renderHeight = kSize;
  ASSERT_TRUE(manager.initialize(settings));
  zuDevice* device = manager.device();
  if (!device->caps().caps[2]) GTEST_SKIP() << "no geometry stage";
  zu::gfw::zuConstantBufferEvryFrame frame{};
  std::copy(kIdentity, kIdentity + 16, frame.viewProjection);
  const zuBufferInitData init{&frame};
  zuGrab<zuConstantBuffer> constants = device->createConstantBuffer(sizeof(frame), &init, "test frame");
  zuDebugRenderingPass pass;
  zuDebugRenderer renderer;
  ASSERT_TRUE(renderer.initialize(device, constants.get(), device->getBackBufferRenderPass()));
  renderer.registerOn(pass);
  pass.setFrameBuffer(device->getBackBufferFramebuffer());

  zvkTextureData* back = zvkGetSwapchainTexture(device->getZvkInstance());
  const zvkFormat format = zvkGetTextureDesc(back)->format;
  const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
  auto draw = [&] {
    manager.beginFrame();
    zvkClearValue black{};
    const zvkTextureSubresourceRange all{0, 1, 0, 1};
    device->getBackBufferContext()->clearTexture(device->getBackBufferTexture(), black, all);
    if (zuTexture* depth = device->getBackBufferRenderTargetGroup()->depthAttachment()) {
      zvkClearValue far{};
      far.depthStencil.depth = 1.0f;
      device->getBackBufferContext()->clearTexture(depth, far, all);
    }
    pass.render(device);
    manager.endFrame();
    std::vector<uint32_t> texels(kSize * kSize);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kSize, kSize, 1};
    EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
    for (uint32_t& t : texels) {
      if (bgra) t = (t & 0xFF00FF00u) | ((t & 0xFF) << 16) | ((t >> 16) & 0xFF);
      t &= 0xFFFFFFu;
    }
    return texels;
  };
  auto column = [&](const std::vector<uint32_t>& t, uint32_t x, uint32_t colour) {
    uint32_t n = 0;
    for (uint32_t y = 0; y < kSize; ++y) n += t[y * kSize + x] == colour;
    return n;
  };
  auto row = [&](const std::vector<uint32_t>& t, uint32_t y, uint32_t colour) {
    uint32_t n = 0;
    for (uint32_t x = 0; x < kSize; ++x) n += t[y * kSize + x] == colour;
    return n;
  };

  // A red vertical world segment at x = 0 and a green clip-space rectangle at ±0.5.
  const float a[4] = {0.03f, -0.75f, 0.5f, 1}, b[4] = {0.03f, 0.75f, 0.5f, 1};
  renderer.addLineSegment(a, b, 0xFF0000FFu);
  renderer.addScreenRectangle(-0.53f, -0.53f, 0.53f, 0.53f, 0xFF00FF00u);
  std::vector<uint32_t> t = draw();
  EXPECT_EQ(renderer.lastDrawCount(), 2u);   // hidden and visible parts
  EXPECT_GE(column(t, 16, 0x0000FFu), 20u);
  EXPECT_GE(column(t, 7, 0x00FF00u) + column(t, 8, 0x00FF00u), 14u);
  EXPECT_GE(row(t, 7, 0x00FF00u) + row(t, 8, 0x00FF00u), 14u);
  EXPECT_TRUE(renderer.lines().empty());

  // Nothing queued: nothing drawn.
  t = draw();
  EXPECT_EQ(renderer.lastDrawCount(), 0u);
  EXPECT_EQ(column(t, 16, 0x0000FFu), 0u);

  for (int i = 0; i < 65; ++i) renderer.addLineSegment(a, b, 0xFF0000FFu);
  t = draw();
  EXPECT_GE(renderer.lineBufferCapacity(), 65u);
  EXPECT_GE(column(t, 16, 0x0000FFu), 20u);

  renderer.unregisterFrom(pass);
  renderer.terminate();
  constants = nullptr;
  manager.terminate();
}

}  // namespace
