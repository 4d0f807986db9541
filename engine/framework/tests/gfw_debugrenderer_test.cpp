#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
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
  zuConstantBufferEvryFrame frame{};
  std::copy(kIdentity, kIdentity + 16, frame.viewProjection_g);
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
  auto draw = [&](float sceneDepth = 1.0f) {
    manager.beginFrame();
    zvkClearValue black{};
    const zvkTextureSubresourceRange all{0, 1, 0, 1};
    device->getBackBufferContext()->clearTexture(device->getBackBufferTexture(), black, all);
    if (zuTexture* depth = device->getBackBufferRenderTargetGroup()->depthAttachment()) {
      zvkClearValue far{};
      far.depthStencil.depth = sceneDepth;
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

  // A segment that passes behind the scene (a wall at depth 0.5): the part in front at full strength,
  // the part behind faint (alpha x 0.05 over black).
  const float front[4] = {-0.75f, 0.03f, 0.25f, 1}, behind[4] = {0.75f, 0.03f, 0.75f, 1};
  renderer.addLineSegment(front, behind, 0xFF0000FFu);
  t = draw(0.5f);
  const uint32_t line = row(t, 16, 0x0000FFu) ? 16 : 15;
  EXPECT_GE(row(t, line, 0x0000FFu), 10u);   // the left half, in front
  uint32_t faint = 0;
  for (uint32_t x = 18; x < 30; ++x) {
    const uint32_t v = t[line * kSize + x];
    faint += (v & 0xFFFF00u) == 0 && (v & 0xFF) >= 10 && (v & 0xFF) <= 16;   // 255 x 0.05 = 12.75
  }
  EXPECT_GE(faint, 10u);

  // Solid boxes (flat and rounded) and a sphere's outline: three lists, each drawn for the hidden and
  // the visible parts. Faces turned straight towards the eye keep their full colour.
  auto placed = [](float x, float y, float z, float scale) {
    std::vector<float> m(kIdentity, kIdentity + 16);
    m[0] = m[5] = m[10] = scale;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
  };
  frame.eye_g[2] = -1;   // looking along +z, as clip space does
  frame.eye_g[3] = frame.lookAt_g[3] = 1;
  manager.beginFrame();
  device->getBackBufferContext()->updateBuffer(constants.get(), 0, sizeof(frame), &frame);
  manager.endFrame();
  renderer.addBox(placed(-0.5f, 0.5f, 0.5f, 0.6f).data(), 0xFF0000FFu);
  renderer.addRoundBox(placed(0.5f, 0.5f, 0.5f, 0.6f).data(), 0xFF00FF00u);
  renderer.addSphere(placed(0, -0.5f, 0.5f, 0.8f).data(), 0xFFFF0000u);
  t = draw();
  EXPECT_EQ(renderer.lastDrawCount(), 4u);   // boxes and spheres, hidden and visible
  EXPECT_TRUE(renderer.boxes().empty());
  EXPECT_TRUE(renderer.spheres().empty());
  // The flat box fills its square (x and y from -0.8 to -0.2 of the left half, in rows 20 to 28
  // counted from the top); the rounded one is a disc: its centre green, the square's corner not.
  // The rounded box is shaded as a ball: bright where it faces the eye, darker towards its rim.
  auto greenish = [](uint32_t v) { return (v & 0xFF00FFu) == 0 && ((v >> 8) & 0xFF) >= 0x40; };
  uint32_t red = 0, green = 0, blue = 0;
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const uint32_t v = t[y * kSize + x];
      red += v == 0x0000FFu;
      green += greenish(v);
      blue += (v & 0xFFFF) == 0 && (v >> 16) > 0x40;
    }
  EXPECT_GE(red, 80u);    // about 10 x 10 pixels
  EXPECT_LE(red, 110u);
  EXPECT_GE(green, 50u);  // a disc of radius 5: about 78
  EXPECT_LT(green, red);
  EXPECT_GE(blue, 20u);   // the outline of the sphere's faces, at half strength
  const bool yUp = t[6 * kSize + 8] == 0x0000FFu;   // which way rows run
  const uint32_t top = yUp ? 8 : 24, bottom = yUp ? 24 : 8;
  EXPECT_EQ(t[top * kSize + 8], 0x0000FFu);
  EXPECT_GE((t[top * kSize + 24] >> 8) & 0xFF, 0xE0u);
  EXPECT_FALSE(greenish(t[(top - 4) * kSize + 20]));   // outside the disc, inside its square
  EXPECT_EQ(t[bottom * kSize + 16] & 0xFFFFu, 0u);
  EXPECT_EQ(t[top * kSize + 16], 0u);

  renderer.unregisterFrom(pass);
  renderer.terminate();
  constants = nullptr;
  manager.terminate();
}

}  // namespace
