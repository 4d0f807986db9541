#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/image_save.h"
#include "zu/gfw/debugdrawer.h"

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
    return backBuffer();
  }
  // The back buffer's R, G, B bytes (low byte first); presents it.
  std::vector<uint32_t> backBuffer() {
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

// The overlays against a reference picture (each channel within 8, at most 0.5 % of the pixels off):
// grid, world-axes gizmo, camera target and the host's queued 3-D shapes. QEL_UPDATE_GOLDEN=1 (run
// from engine/, where the engine's tests run) rewrites the reference and fails.
TEST_F(RendererDebug, OverlayFrameMatchesItsReference) {
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  s->enableRenderGrid = s->showAxisGizmo = s->showCameraTarget = 1;
#ifndef TOV_RODUVA
  zvk::IDebugDrawer* drawer = renderer_->getDebugDrawer();
  ASSERT_NE(drawer, nullptr);
  zu::sg::zuMatrix box = zu::sg::zuMatrix::identity();
  box.at(3, 1) = 1.0f;
  drawer->drawBox(box, false, 0xFF00FFFFu, 0);
  drawer->drawSphere({-2, 1, 0}, 1.0f, false, 0xFFFF00FFu, 0);
  drawer->drawLineSegment({2, 0, 0}, {2, 3, 0}, false, 0xFF0080FFu, 0);
#endif
  renderer_->beginFrame();
  renderer_->draw3D(camera_.get(), nullptr, nullptr);
  renderer_->endFrame();
#ifndef TOV_RODUVA
  renderer_->flushDrawQueue3D();
#else
  renderer_->getDrawQueue()->flush();
#endif
  renderer_->getDrawQueue()->waitAll();
  renderer_->beginFrame();
  renderer_->setDrawQueueToScreen();
  renderer_->copyToBackBuffer();
  renderer_->endFrame();
  std::vector<uint32_t> rgb = backBuffer();
  std::vector<uint32_t> picture(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) picture[i] = rgb[i] | 0xFF000000u;
#ifndef TOV_RODUVA
  const std::string path = "framework/tests/data/debug_overlays.png";
#else
  const std::string path = "framework/tests/data/debug_overlays_roduva.png";
#endif
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::gpu::savePngRgba8(path.c_str(), kWidth, kHeight, reinterpret_cast<const uint8_t*>(picture.data()), kWidth * 4));
    FAIL() << "reference written: " << path;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> reference(PNG_IMAGE_SIZE(image) / 4);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, reference.data(), 0, nullptr));
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  size_t off = 0;
  for (size_t i = 0; i < picture.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (std::abs(int((picture[i] >> (8 * k)) & 0xFF) - int((reference[i] >> (8 * k)) & 0xFF)) > 8) {
        ++off;
        break;
      }
  EXPECT_LE(off, picture.size() / 200);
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
