#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/image_save.h"
#include "zu/gfw/debugdrawer.h"

#include "zu/amf/scenegraphpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/device.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/zvk/zvk.h"

namespace {


// A renderer with its render module, looking down at the ground from above at an angle.
class RendererDebug : public ::testing::Test {
protected:
  void SetUp() override { make(); }
  void make(uint32_t width = 64, uint32_t height = 48) {
    if (renderer_) renderer_->terminate();
    renderer_.reset();
    width_ = width;
    height_ = height;
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = int32_t(width);
    args.renderHeight = int32_t(height);
    args.withResourceManagers = 1;
    args.param0 = 1024;   // the pass's shadow map, cube face and reflection scale, as the runtime gives them
    args.param1 = 32;
    args.param2 = 0.5f;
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
    std::vector<uint32_t> out(width_ * height_);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{width_, height_, 1};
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
  // One frame of overlays as the runtime draws it: the pass and the 3-D overlays, the host's 3-D shapes
  // flushed into the output, the output over the back buffer, then (in the engine's build) the
  // host's 2-D shapes over that. Opaque R, G, B bytes, low byte first.
  std::vector<uint32_t> overlayFrame(const void* extraBounds = nullptr) {
    renderer_->beginFrame();
    renderer_->draw3D(camera_.get(), nullptr, extraBounds);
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
#ifndef TOV_RODUVA
    renderer_->flushDrawQueue2D(0);
    renderer_->getDrawQueue()->waitAll();
#endif
    std::vector<uint32_t> picture = backBuffer();
    for (uint32_t& v : picture) v |= 0xFF000000u;
    return picture;
  }
  // The picture against the reference of that name under framework/tests/data (each channel within 8,
  // at most 0.5 % of the pixels off). QEL_UPDATE_GOLDEN=1 (run from engine/, where the engine's tests
  // run) rewrites the reference and fails.
  void expectReference(const std::vector<uint32_t>& picture, const std::string& name) {
    const std::string path = "framework/tests/data/" + name;
    if (std::getenv("QEL_UPDATE_GOLDEN")) {
      ASSERT_TRUE(platform::gpu::savePngRgba8(path.c_str(), width_, height_,
                                              reinterpret_cast<const uint8_t*>(picture.data()), width_ * 4));
      FAIL() << "reference written: " << path;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> reference(PNG_IMAGE_SIZE(image) / 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, reference.data(), 0, nullptr));
    ASSERT_EQ(image.width, width_);
    ASSERT_EQ(image.height, height_);
    size_t off = 0;
    for (size_t i = 0; i < picture.size(); ++i)
      for (int k = 0; k < 3; ++k)
        if (std::abs(int((picture[i] >> (8 * k)) & 0xFF) - int((reference[i] >> (8 * k)) & 0xFF)) > 8) {
          ++off;
          break;
        }
    EXPECT_LE(off, picture.size() / 200) << path;
  }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zu::gfw::zuCameraPiece> camera_;
  uint32_t width_ = 64, height_ = 48;
};

// The grid switch puts white lines over the output; the axes gizmo its red, green and blue; all
// switches off draw nothing over the output.
TEST_F(RendererDebug, OverlaysFollowTheirSwitches) {
  ASSERT_NE(renderer_->debugRenderer(), nullptr);
  const std::vector<uint32_t> plain = frame();
  EXPECT_EQ(count(plain, 0xFFFFFF), 0u);
  renderer_->getSettings()->enableRenderGrid = 1;
  const std::vector<uint32_t> grid = frame();
  EXPECT_GT(count(grid, 0xFFFFFF), size_t(width_));
  renderer_->getSettings()->enableRenderGrid = 0;
  renderer_->getSettings()->showAxisGizmo = 1;
  const std::vector<uint32_t> axes = frame();
  EXPECT_EQ(count(axes, 0xFFFFFF), 0u);
  EXPECT_GT(count(axes, 0x0000FF) + count(axes, 0x00FF00) + count(axes, 0xFF0000), 0u);
  EXPECT_TRUE(renderer_->debugRenderer()->lines().empty());   // the frame's shapes are gone after it
  renderer_->getSettings()->showAxisGizmo = 0;
  EXPECT_EQ(frame(), plain);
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
#ifndef TOV_RODUVA
  expectReference(overlayFrame(), "debug_overlays.png");
#else
  expectReference(overlayFrame(), "debug_overlays_roduva.png");
#endif
}

// Light gizmos from the light manager's lists, the main light's direction, the rim lights' ring and
// scene bounds with two entries, against their reference: a game point light with its reach and a
// hemisphere light with its direction at one place, a plain point light, a spot, an area, an IES and a
// projective spot light.
TEST_F(RendererDebug, LightGizmoFrameMatchesItsReference) {
  make(128, 96);
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  s->showLights = s->showSceneBounds = 1;
  ::zuPBRRenderingPass* pass = renderer_->getGraphicsManager()->renderingPass();
  ASSERT_NE(pass, nullptr);
  zuLightManager& lights = *pass->getLightManager();
  constexpr uint32_t kAll = ~0u;
  const float yellow[4] = {1, 1, 0, 1}, red[4] = {1, 0, 0, 1}, cyan[4] = {0, 1, 1, 1}, green[4] = {0, 1, 0, 1},
              white[4] = {1, 1, 1, 1};
  const float pointAt[4] = {-3, 1, 0, 1}, axis[4] = {0.6f, 0, 0.8f, 0}, redAt[4] = {-3, 1, 3, 1};
  lights.addGamePointLight(pointAt, 1.5f, 0.5f, yellow, 1, false, kAll);
  lights.addHemiSphereLight(pointAt, axis, yellow, 1, false, 5, 1, kAll);
  lights.addPointLight(redAt, red, 1, false, 5, kAll);
  const float spotAt[4] = {0, 3, 0, 1}, down[4] = {0, -1, 0, 0};
  lights.addSpotLight(spotAt, down, 0.8f, cyan, 1, false, 5, false, kAll);
  const float areaRows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 1, 0, 1}, areaSize[2] = {2, 1};
  lights.addAreaLight(areaRows, areaSize, green, 1, false, 0, kAll);
  const float projectiveRows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, -3, 1};
  lights.addProjectiveSpotLight(projectiveRows, 50, white, nullptr, 1, false, 5, kAll);
  const float iesRows[16] = {6, 0, 0, 0, 0, 0, 6, 0, 0, -6, 0, 0, -2, 0.05f, -3, 1};   // lying on the ground
  lights.addIESLight(iesRows, yellow, nullptr, 1, false, 5, kAll);
  const float rim[4] = {1.0f, 0.3f, 1.0f, 0.5f};
  const bool rimSwitches[8] = {true, false, false, true, false, false, true, false};
  pass->setRimLight(rim, 1.5f, 5.0f, 0.0f, 30.0f);
  pass->setRimLightSwitches(rimSwitches);
  const float mainLight[3] = {0.3f, -1.0f, 0.2f}, mainColour[3] = {1.0f, 0.6f, 0.2f};
  pass->setLightDirection(mainLight);
  pass->setLightColor(mainColour, 1.0f);
  zu::amf::zuSceneBounds bounds{{-5, 0, -5, 1}, {5, 2, 5, 1}, {}};
  bounds.children.push_back({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 0, 0, 1}, {-0.5f, 0, -0.5f, 1}, {0.5f, 1, 0.5f, 1}});
  bounds.children.push_back({{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 0, -3, 1}, {-0.5f, 0, -0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}});
#ifndef TOV_RODUVA
  expectReference(overlayFrame(&bounds), "debug_lights.png");
#else
  expectReference(overlayFrame(&bounds), "debug_lights_roduva.png");
#endif
}

// What the shape renderer holds when its pass begins to draw: the frame's boxes, before the flush
// empties the lists. Registered last, it is called first at every stage.
struct QueuedBoxes {
  std::vector<zu::gfw::zuDebugBoxInstance> boxes;
  bool seen = false;
  static void callback(void* owner, const zu::gfw::zuDebugStageContext& stage) {
    auto* self = static_cast<QueuedBoxes*>(owner);
    if (stage.stage != 0 || self->seen) return;
    self->seen = true;
    self->boxes = self->renderer->boxes();
  }
  zu::gfw::zuDebugRenderer* renderer = nullptr;
};

// Row vector times a row-major 4 x 4 matrix.
void transformPoint(const float in[4], const float* m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
}

// With the sun's shadows on, the cascades the pass keeps while its shadow switch B is on are drawn
// as one box each in the cascade's colour, spanning the cascade's clip volume: every corner of the
// box, taken through the kept view-projection, lands on a corner of x, y in -1..1 and depth 0..1.
// With the switch off the pass keeps none and no box is queued.
TEST_F(RendererDebug, ShadowCascadesAreDrawnWhileThePassKeepsThem) {
  ASSERT_NE(renderer_->debugRenderer(), nullptr);
  ASSERT_NE(renderer_->debugRenderingPass(), nullptr);
  ::zuPBRRenderingPass* pass = renderer_->getGraphicsManager()->renderingPass();
  ASSERT_NE(pass, nullptr);
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  const float lo[4] = {-6, -0.05f, -6, 1}, hi[4] = {6, 2, 6, 1};
  std::copy(lo, lo + 4, s->sceneBoundsMin);
  std::copy(hi, hi + 4, s->sceneBoundsMax);
  zu::gfw::zuRenderFrameParams params;
  params.camera = camera_.get();
  const float sun[3] = {0.8f, -0.45f, 0.3f};
  constexpr uint32_t kColours[4] = {0x80FFFFFFu, 0x800000FFu, 0x8000FF00u, 0x80FF0000u};
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "switch B on" : "switch B off");
    QueuedBoxes queued;
    queued.renderer = renderer_->debugRenderer();
    renderer_->debugRenderingPass()->addDrawer(&queued, &QueuedBoxes::callback);
    renderer_->prepareFrame(params);   // the default camera block: four cascades
    pass->setLightDirection(sun);
    pass->setShadowSwitchB(keep ? 1 : 0);
    frame();
    renderer_->debugRenderingPass()->removeDrawer(&queued);
    ASSERT_TRUE(queued.seen);
    if (!keep) {
      EXPECT_EQ(pass->shadowSplitCount(), 0u);
      EXPECT_TRUE(queued.boxes.empty());
      continue;
    }
    ASSERT_EQ(pass->shadowSplitCount(), 4u);
    ASSERT_EQ(queued.boxes.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const zu::gfw::zuDebugBoxInstance& box = queued.boxes[k];
      EXPECT_EQ(box.colour, kColours[k]);
      const float* cascade = pass->shadowCascade(k);
      for (int corner = 0; corner < 8; ++corner) {
        // The box's own corners are at -0.5 and 0.5.
        const float unit[4] = {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f, 1.0f};
        float world[4], clip[4];
        transformPoint(unit, box.rows, world);
        transformPoint(world, cascade, clip);
        ASSERT_GT(std::abs(clip[3]), 1e-6f);
        EXPECT_NEAR(clip[0] / clip[3], 2.0f * unit[0], 1e-3f);
        EXPECT_NEAR(clip[1] / clip[3], 2.0f * unit[1], 1e-3f);
        EXPECT_NEAR(clip[2] / clip[3], corner & 4 ? 1.0f : 0.0f, 1e-3f);
      }
    }
  }
}

#ifndef TOV_RODUVA
// The host's debug shapes in 3-D (solid and wire boxes, spheres and capsules, a segment with an
// arrow, spatial axes, a label) and in 2-D (filled and outlined rectangles, a label) against their
// reference; the game's build has no debug-shape queue.
TEST_F(RendererDebug, HostShapeFrameMatchesItsReference) {
  make(128, 96);
  zvk::IDebugDrawer* drawer = renderer_->getDebugDrawer();
  ASSERT_NE(drawer, nullptr);
  zu::sg::zuMatrix box = zu::sg::zuMatrix::identity();
  box.at(3, 0) = -3;
  box.at(3, 1) = 1;
  drawer->drawBox(box, true, 0xFF2080FFu, 0);
  box.at(3, 0) = 3;
  drawer->drawBox(box, false, 0xFF00FFFFu, 0);
  drawer->drawSphere({0, 1, -2}, 1.0f, true, 0xFFFF4040u, 0);
  drawer->drawSphere({0, 1, 2}, 0.8f, false, 0xFFFFFF00u, 0);
  drawer->drawCapsule({-3, 0.5f, 3}, {-1, 0.5f, 4}, 0.4f, true, 0xFF40FF40u, 0);
  drawer->drawCapsule({1, 0.5f, -4}, {3, 0.5f, -3}, 0.4f, false, 0xFFFFFFFFu, 0);
  drawer->drawLineSegment({-4, 0, -4}, {-2, 2, -4}, true, 0xFF0080FFu, 0);
  zu::sg::zuMatrix axes = zu::sg::zuMatrix::identity();
  for (int i = 0; i < 3; ++i) axes.at(i, i) = 20;
  axes.at(3, 0) = 3;
  axes.at(3, 2) = 3;
  drawer->drawSpatialAxes(axes, 0);
  drawer->drawTextLabel3D({0, 3, 0}, "3D", 1.0f, 0xFFFFFFFFu, 0);
  const float corners[4][2] = {{4, 4}, {40, 24}, {44, 4}, {80, 24}}, label[2] = {88, 6};
  drawer->drawRectangle(corners[0], corners[1], true, 0xFF804000u, 0);
  drawer->drawRectangle(corners[2], corners[3], false, 0xFF00FFFFu, 0);
  drawer->drawTextLabel(label, "2D", 1.0f, 0xFFFFFFFFu, 0);
  expectReference(overlayFrame(), "debug_host_shapes.png");
}
#endif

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
