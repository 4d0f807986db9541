#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zu/gfw/camerapiece.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/device.h"
#include "zu/zvk/zvk.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

// A renderer with its render module, looking down at the ground from above at an angle.
class RendererDebug : public ::testing::Test {
protected:
  void SetUp() override { make(); }
  void make() {
    renderer_.reset();
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    args.withResourceManagers = 1;
    ASSERT_EQ(renderer_->initialize(args), 0);
    renderer_->enableRenderModule();
    camera_ = zu::gfw::zuCameraPiece::create();
    camera_->lookAt({0, 8, 8, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  }
  void TearDown() override {
    if (renderer_) renderer_->terminate();
    renderer_.reset();
    zuDevice::setCapsOverride(nullptr);
  }
  // One frame's output on the back buffer, as R, G, B bytes (low byte first).
  std::vector<uint32_t> frame(bool text = false) {
    renderer_->beginFrame();
    renderer_->draw3D(camera_.get(), nullptr, nullptr);
    renderer_->setDrawQueueToScreen();
    renderer_->copyToBackBuffer();
    renderer_->endFrame();
    if (text) {
      renderer_->beginFrame();
      renderer_->drawDebug2D(true);
      renderer_->endFrame();
    }
    zvkTextureData* back = zvkGetSwapchainTexture(renderer_->getZvkInstance());
    const zvkTextureDesc* desc = zvkGetTextureDesc(back);
    std::vector<uint32_t> out(kWidth * kHeight);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(out.size() * 4), out.data()), zvkSUCCESS);
    for (uint32_t& t : out) {
      if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB)
        t = (t & 0xFF00FF00u) | ((t >> 16) & 0xFF) | ((t & 0xFF) << 16);
      t &= 0xFFFFFFu;
    }
    renderer_->flip(true);
    return out;
  }
  static size_t count(const std::vector<uint32_t>& t, uint32_t colour) {
    size_t n = 0;
    for (uint32_t v : t) n += v == colour;
    return n;
  }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zu::gfw::zuCameraPiece> camera_;
};

// The grid switch puts white lines over the output; the axes gizmo its red, green and blue; all
// switches off draw nothing over the cleared output.
TEST_F(RendererDebug, OverlaysFollowTheirSwitches) {
  ASSERT_NE(renderer_->debugRenderer(), nullptr);
  EXPECT_EQ(count(frame(), 0xFFFFFF), 0u);
  renderer_->getSettings()->enableRenderGrid = 1;
  const std::vector<uint32_t> grid = frame();
  EXPECT_GT(count(grid, 0xFFFFFF), size_t(kWidth));
  renderer_->getSettings()->enableRenderGrid = 0;
  renderer_->getSettings()->showAxisGizmo = 1;
  const std::vector<uint32_t> axes = frame();
  EXPECT_EQ(count(axes, 0xFFFFFF), 0u);
  EXPECT_GT(count(axes, 0x0000FF) + count(axes, 0x00FF00) + count(axes, 0xFF0000), 0u);
  EXPECT_TRUE(renderer_->debugRenderer()->lines().empty());   // the frame's shapes are gone after it
}

// Without a geometry stage the shape renderer is never made and no overlay is drawn, while the debug
// text (its stage-free shaders) and the debug-shape queue still work.
TEST_F(RendererDebug, WithoutAGeometryStageOnlyTextIsDrawn) {
  renderer_->terminate();
  zuDevice::setCapsOverride([](zvkDeviceCaps& caps) { caps.caps[2] = 0; });
  make();
  EXPECT_EQ(renderer_->debugRenderer(), nullptr);
#ifndef TOV_RODUVA
  EXPECT_NE(renderer_->getDebugDrawer(), nullptr);
#endif
  renderer_->getSettings()->enableRenderGrid = 1;
  EXPECT_EQ(count(frame(), 0xFFFFFF), 0u);
  const uint32_t white = 0xFFFFFFFFu;
  renderer_->printDebugText(0, &white, "MW", false);
  EXPECT_GT(count(frame(true), 0xFFFFFF), 0u);
}

}  // namespace
