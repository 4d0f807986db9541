#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/singleton.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfw/renderer.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::gfw::zuDebugDrawer;
using zu::sg::zuMatrix;

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

std::string colourText(const zvkColor& c) {
  return fmt("(%d %d %d %d)", int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f),
             int(c.a * 255 + 0.5f));
}

std::string vec(const zuVector& v) { return fmt("%g,%g,%g,%g", v.x, v.y, v.z, v.w); }

std::string matrixText(const zuMatrix& m) {
  std::string s;
  for (int i = 0; i < 16; ++i) s += fmt(i ? ",%g" : "%g", m.m[i]);
  return s;
}

std::string vertices(const zvk::DrawQueue::Vertex* v, int32_t count) {
  std::string s;
  for (int32_t i = 0; i < count; ++i) s += fmt(" %g,%g,%g", v[i].x, v[i].y, v[i].z);
  return s + " " + colourText(v[0].color);
}

// What the queue issued, one line per call, in order.
class Recorder final : public zu::gfw::zuDebugDrawTarget {
public:
  std::vector<std::string> calls;
  // The calls that draw something (state set-up left out).
  std::vector<std::string> shapes() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("set", 0) != 0) out.push_back(c);
    return out;
  }
  void setBlendFunc(zvk::DrawQueue::BlendFunc f) override { calls.push_back(fmt("setBlendFunc %d", int(f))); }
  void setAlphaScale(float s) override { calls.push_back(fmt("setAlphaScale %g", s)); }
  void setColorCorrect(const zuVector& r, const zuVector& g, const zuVector& b) override {
    calls.push_back("setColorCorrect " + vec(r) + " " + vec(g) + " " + vec(b));
  }
  void setDepthState(zvk::DrawQueue::DepthState s) override { calls.push_back(fmt("setDepthState %d", int(s))); }
  void setCullMode(zvkCullMode m) override { calls.push_back(fmt("setCullMode %d", int(m))); }
  void drawLineSegment(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& c) override {
    calls.push_back("line " + vec(a) + " " + vec(b) + (arrow ? " arrow " : " ") + colourText(c));
  }
  void drawSpatialAxes(const zuMatrix& m) override { calls.push_back("axes " + matrixText(m)); }
  void drawBox(const zuMatrix& m, const zvkColor& c, bool solid) override {
    calls.push_back("box " + matrixText(m) + (solid ? " solid " : " ") + colourText(c));
  }
  void drawSphere(const zuVector& p, float r, const zvkColor& c, bool solid) override {
    calls.push_back("sphere " + vec(p) + fmt(" r%g", r) + (solid ? " solid " : " ") + colourText(c));
  }
  void drawCapsule(const zuVector& a, const zuVector& b, float r, const zvkColor& c, bool solid) override {
    calls.push_back("capsule " + vec(a) + " " + vec(b) + fmt(" r%g", r) + (solid ? " solid " : " ") + colourText(c));
  }
  void drawTextLabel3D(const zuVector& p, const char* text, float size, const zvkColor& c) override {
    calls.push_back("label3D " + vec(p) + " " + text + fmt(" %g ", size) + colourText(c));
  }
  void drawTriStrip(const zvk::DrawQueue::Vertex* v, int32_t n) override { calls.push_back("tristrip" + vertices(v, n)); }
  void drawLineStrip(const zvk::DrawQueue::Vertex* v, int32_t n) override { calls.push_back("linestrip" + vertices(v, n)); }
  void drawTextLabel(const zuVector& p, const char* text, float size, const zvkColor& c) override {
    calls.push_back("label " + vec(p) + " " + text + fmt(" %g ", size) + colourText(c));
  }
};

zuMatrix translation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

// One frame of the renderer: the 3-D pass, then the 2-D pass with the ageing; what each drew.
struct Frame {
  std::vector<std::string> shapes3D, shapes2D;
};
Frame frame(zuDebugDrawer& drawer, int32_t elapsed) {
  Recorder r3, r2;
  drawer.draw3D(r3);
  drawer.draw2D(r2, elapsed);
  return {r3.shapes(), r2.shapes()};
}

// Every 3-D kind goes to its list and is recorded with its colour converted (red in the lowest byte):
// solid shapes first, then wire shapes, lines and axes, then labels, each list newest first, in the
// depth-tested opaque state. Axes ignore the colour the caller had in mind.
TEST(DebugDrawer, RecordsTheSceneListsIntoTheDrawQueue) {
  zuDebugDrawer drawer;
  drawer.drawLineSegment({1, 2, 3}, {4, 5, 6}, true, 0xFF0000FFu, 0);
  drawer.drawSpatialAxes(translation(7, 8, 9), 0);
  drawer.drawBox(translation(1, 0, 0), true, 0x8000FF00u, 0);
  drawer.drawBox(translation(2, 0, 0), false, 0xFFFF0000u, 0);
  drawer.drawSphere({0, 1, 0}, 0.5f, true, 0xFFFFFFFFu, 0);
  drawer.drawSphere({0, 2, 0}, 0.25f, false, 0xFF00FFFFu, 0);
  drawer.drawCapsule({0, 0, 0}, {0, 3, 0}, 0.1f, false, 0xFF808080u, 0);
  drawer.drawTextLabel3D({1, 1, 1}, "here", 2.0f, 0xFF00FF00u, 0);
  EXPECT_EQ(drawer.pending(0), 2u);
  EXPECT_EQ(drawer.pending(1), 5u);
  EXPECT_EQ(drawer.pending(2), 1u);

  Recorder r;
  drawer.draw3D(r);
  const std::string id = "1,0,0,0,0,1,0,0,0,0,1,0,";
  const std::vector<std::string> expected = {
      "setBlendFunc 0",
      "setAlphaScale 1",
      "setColorCorrect 1,0,0,0 0,1,0,0 0,0,1,0",
      "setDepthState 3",
      "setCullMode 0",
      "sphere 0,1,0,1 r0.5 solid (255 255 255 255)",
      "box " + id + "1,0,0,1 solid (0 255 0 128)",
      "capsule 0,0,0,1 0,3,0,1 r0.1 (128 128 128 255)",
      "sphere 0,2,0,1 r0.25 (255 255 0 255)",
      "box " + id + "2,0,0,1 (0 0 255 255)",
      "axes " + id + "7,8,9,1",
      "line 1,2,3,1 4,5,6,1 arrow (255 0 0 255)",
      "label3D 1,1,1,1 here 2 (0 255 0 255)",
  };
  EXPECT_EQ(r.calls, expected);
}

// The screen lists: filled rectangles as one four-vertex strip, outlined ones as a closed line strip
// of five points, labels at (x, y, 0, 1); no depth.
TEST(DebugDrawer, RecordsTheScreenListsIntoTheDrawQueue) {
  zuDebugDrawer drawer;
  const float a[2] = {10, 20}, b[2] = {30, 40};
  drawer.drawRectangle(a, b, false, 0xFF0000FFu, 0);
  drawer.drawRectangle(a, b, true, 0xFF00FF00u, 0);
  drawer.drawTextLabel(a, "FPS 60", 1.5f, 0xFFFFFFFFu, 0);
  Recorder r;
  drawer.draw2D(r, 0);
  ASSERT_GE(r.calls.size(), 4u);
  EXPECT_EQ(r.calls[3], "setDepthState 0");
  const std::vector<std::string> expected = {
      "tristrip 10,20,0 30,20,0 10,40,0 30,40,0 (0 255 0 255)",
      "linestrip 10,20,0 30,20,0 30,40,0 10,40,0 10,20,0 (255 0 0 255)",
      "label 10,20,0,1 FPS 60 1.5 (255 255 255 255)",
  };
  EXPECT_EQ(r.shapes(), expected);
  for (int list = 0; list < zuDebugDrawer::kListCount; ++list) EXPECT_EQ(drawer.pending(list), 0u) << list;
}

// Lifetimes in ticks: how many frames (3-D and 2-D pass each) draw a shape, at a given frame time.
TEST(DebugDrawer, LifetimesCountFramesByTheirElapsedTicks) {
  struct Row {
    int32_t lifetime, elapsed, framesDrawn;
  };
  const Row rows[] = {
      {0, 1000, 1},      // one frame
      {-5, 1000, 1},     // as 0
      {0, 0, 1},         // one frame even while paused
      {500, 200, 3},     // 500 -> 300 -> 100 -> gone
      {600, 200, 3},     // gone when the elapsed time reaches what is left
      {60000, 1000, 60}, // one second of frame time
  };
  for (const Row& row : rows) {
    zuDebugDrawer drawer;
    drawer.drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, row.lifetime);
    const float p[2] = {0, 0};
    drawer.drawTextLabel(p, "t", 1, 0xFFFFFFFFu, row.lifetime);
    int drawn3D = 0, drawn2D = 0;
    for (int i = 0; i < 100; ++i) {
      const Frame f = frame(drawer, row.elapsed);
      drawn3D += int(f.shapes3D.size());
      drawn2D += int(f.shapes2D.size());
    }
    EXPECT_EQ(drawn3D, row.framesDrawn) << row.lifetime << " / " << row.elapsed;
    EXPECT_EQ(drawn2D, row.framesDrawn) << row.lifetime << " / " << row.elapsed;
  }
  // Paused, a timed shape stays while one-frame shapes still go each frame.
  zuDebugDrawer drawer;
  drawer.drawBox(translation(0, 0, 0), false, 0xFFFFFFFFu, 60000);
  for (int i = 0; i < 10; ++i) {
    drawer.drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 0);
    EXPECT_EQ(frame(drawer, 0).shapes3D.size(), 2u);
  }
  EXPECT_EQ(frame(drawer, 0).shapes3D.size(), 1u);
}

// A scene shape queued after the frame's 3-D pass (another thread during the draw queue's flush) is
// drawn by the next frame's 3-D pass, not aged away unseen; screen shapes queued then are drawn by
// this frame's 2-D pass.
TEST(DebugDrawer, SceneShapesQueuedAfterTheScenePassGoToTheNextFrame) {
  zuDebugDrawer drawer;
  Recorder first;
  drawer.draw3D(first);
  drawer.drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 0);
  const float p[2] = {0, 0};
  drawer.drawTextLabel(p, "late", 1, 0xFFFFFFFFu, 0);
  Recorder screen;
  drawer.draw2D(screen, 1000);
  EXPECT_TRUE(first.shapes().empty());
  EXPECT_EQ(screen.shapes().size(), 1u);
  EXPECT_EQ(drawer.pending(1), 1u);
  const Frame next = frame(drawer, 1000);
  EXPECT_EQ(next.shapes3D.size(), 1u);
  EXPECT_EQ(drawer.pending(1), 0u);
  // Without a 3-D pass in a frame (no camera), nothing is held back: one-frame shapes still go.
  drawer.drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 0);
  Recorder only2D;
  drawer.draw2D(only2D, 1000);
  EXPECT_EQ(drawer.pending(1), 0u);
}

// Threads queue one-frame shapes while the render thread runs frames: every shape is drawn by exactly
// one 3-D pass and one 2-D pass, none is lost between the passes.
TEST(DebugDrawer, ShapesFromOtherThreadsAreEachDrawnOnce) {
  zuDebugDrawer drawer;
  constexpr int kThreads = 4, kEach = 2000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const float p[2] = {1, 2};
      for (int i = 0; i < kEach; ++i) {
        drawer.drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 0);
        drawer.drawTextLabel(p, "x", 1, 0xFFFFFFFFu, 0);
      }
      --running;
    });
  }
  size_t drawn3D = 0, drawn2D = 0;
  while (running > 0) {
    const Frame f = frame(drawer, 1000);
    drawn3D += f.shapes3D.size();
    drawn2D += f.shapes2D.size();
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    const Frame f = frame(drawer, 1000);
    drawn3D += f.shapes3D.size();
    drawn2D += f.shapes2D.size();
  }
  EXPECT_EQ(drawn3D, size_t(kThreads * kEach));
  EXPECT_EQ(drawn2D, size_t(kThreads * kEach));
}

// Labels are stored as Shift-JIS, cut at a character boundary to 51 bytes and a terminator.
TEST(DebugDrawer, LabelsAreShiftJisCutToTheirField) {
  std::string kana90;   // 30 x "あ": 90 bytes of UTF-8, 60 of Shift-JIS
  for (int i = 0; i < 30; ++i) kana90 += "\xE3\x81\x82";
  std::string sjis50;
  for (int i = 0; i < 25; ++i) sjis50 += "\x82\xA0";
  struct Row {
    std::string text, stored;
  };
  const Row rows[] = {
      {"\xE6\x97\xA5\xE6\x9C\xAC" "ABC", "\x93\xFA\x96\x7B" "ABC"},   // 日本ABC
      {"\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},                       // Shift-JIS already
      {kana90, sjis50},
      {std::string(60, 'a'), std::string(51, 'a')},
      {"", ""},
  };
  for (const Row& row : rows) {
    zuDebugDrawer drawer;
    const float p[2] = {0, 0};
    drawer.drawTextLabel(p, row.text.c_str(), 1, 0xFFFFFFFFu, 0);
    drawer.drawTextLabel3D({0, 0, 0}, row.text.c_str(), 1, 0xFFFFFFFFu, 0);
    const Frame f = frame(drawer, 0);
    ASSERT_EQ(f.shapes2D.size(), 1u);
    ASSERT_EQ(f.shapes3D.size(), 1u);
    EXPECT_EQ(f.shapes2D[0], "label 0,0,0,1 " + row.stored + " 1 (255 255 255 255)");
    EXPECT_EQ(f.shapes3D[0], "label3D 0,0,0,1 " + row.stored + " 1 (255 255 255 255)");
  }
}

// The boxes by matrix and by bounds and the actor marker queue the shapes they stand for.
TEST(DebugDrawer, BoxesByMatrixAndBoundsAndMarkers) {
  zuDebugDrawer drawer;
  zvk::IDebugDrawer& host = drawer;
  zuMatrix world = translation(1, 2, 3);
  world.at(0, 0) = 0.5f;
  host.drawMarker(world, 0xFF00FFFFu);
  host.drawBounds({-1, 0, 2}, {3, 2, 4}, 2.0f, 0xFFFF00FFu, 0);
  host.drawBox(translation(5, 5, 5), 0xFF0000FFu, 0);
  const Frame f = frame(drawer, 0);
  const std::vector<std::string> expected = {
      "box 1,0,0,0,0,1,0,0,0,0,1,0,5,5,5,1 (255 0 0 255)",
      "box 4,0,0,0,0,2,0,0,0,0,2,0,1,1,3,1 (255 0 255 255)",
      "axes 4,0,0,0,0,8,0,0,0,0,8,0,1,2,3,1",
      "sphere 1,2,3,1 r0.1 (255 255 0 255)",
  };
  EXPECT_EQ(f.shapes3D, expected);
}

// The queue is the registered debug drawer while it lives; a second one is refused by the slot.
// Requests beyond a block take a second one; pending requests are dropped at destruction without
// being drawn and without a leak report.
TEST(DebugDrawer, OneRegisteredQueueAndItsPool) {
  ReturningAssertions assertions;
  {
    auto drawer = std::make_unique<zuDebugDrawer>();
    EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), drawer.get());
    {
      zuDebugDrawer second;
      EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), drawer.get());
    }
    ASSERT_EQ(assertions.failures, std::vector<std::string>{"!mine || !pointer"});
    EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), drawer.get());
    for (int i = 0; i < 128; ++i) drawer->drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 60000);
    EXPECT_EQ(drawer->blockCount(), 1u);
    drawer->drawSphere({0, 0, 0}, 1, false, 0xFFFFFFFFu, 60000);
    EXPECT_EQ(drawer->blockCount(), 2u);
    EXPECT_EQ(drawer->pending(1), 129u);
  }
  EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), nullptr);
  EXPECT_EQ(assertions.failures.size(), 1u);
}

// The renderer makes its queue with the render module and hands it out; its 2-D flush draws the
// queued rectangles into the back buffer and ages them, so a one-frame rectangle shows once.
TEST(DebugDrawer, TheRenderersQueueDrawsIntoTheBackBuffer) {
  std::unique_ptr<zu::gfw::zuIRenderer> renderer(new zu::gfw::zuRenderer());
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 16;
  args.renderHeight = 8;
  ASSERT_EQ(renderer->initialize(args), 0);
  EXPECT_EQ(renderer->getDebugDrawer(), nullptr);
  renderer->enableRenderModule();   // only a renderer made with its resource managers builds the module
  EXPECT_EQ(renderer->getDebugDrawer(), nullptr);
  renderer->terminate();

  args.withResourceManagers = 1;
  args.param0 = 1024;   // the pass's shadow map, cube face and reflection scale, as the runtime gives them
  args.param1 = 32;
  args.param2 = 0.5f;
  renderer.reset();
  renderer.reset(new zu::gfw::zuRenderer());
  ASSERT_EQ(renderer->initialize(args), 0);
  renderer->enableRenderModule();
  zu::gfw::zuDebugDrawer* drawer = renderer->getDebugDrawer();
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), drawer);

  zvkTextureData* back = zvkGetSwapchainTexture(renderer->getZvkInstance());
  const zvkFormat format = zvkGetTextureDesc(back)->format;
  const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
  const uint32_t green = 0xFF00FF00u, blue = bgra ? 0xFF0000FFu : 0xFFFF0000u;
  auto texel = [&](int x, int y) {
    std::vector<uint32_t> texels(16 * 8);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{16, 8, 1};
    EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
    return texels[size_t(y) * 16 + size_t(x)] & 0xFFFFFFu;
  };
  auto drawFrame = [&] {
    renderer->beginFrame();
    renderer->clear(0, 0, 255, 255);
    renderer->endFrame();
    renderer->flushDrawQueue3D();
    renderer->beginFrame();   // the render module's output, cleared above, over the back buffer
    renderer->setDrawQueueToScreen();
    renderer->copyToBackBuffer();
    renderer->endFrame();
    renderer->flushDrawQueue2D(1000);
    renderer->getDrawQueue()->waitAll();
  };
  const float a[2] = {0, 0}, b[2] = {8, 8};
  drawer->drawRectangle(a, b, true, 0xFF00FF00u, 0);
  drawFrame();
  EXPECT_EQ(texel(2, 2), green & 0xFFFFFFu);
  EXPECT_EQ(texel(12, 2), blue & 0xFFFFFFu);
  drawFrame();
  EXPECT_EQ(texel(2, 2), blue & 0xFFFFFFu);

  renderer->flip(true);
  renderer->terminate();
  EXPECT_EQ(renderer->getDebugDrawer(), nullptr);
  EXPECT_EQ(zuStonPtr<zvk::IDebugDrawer>().get(), nullptr);
}

}  // namespace
