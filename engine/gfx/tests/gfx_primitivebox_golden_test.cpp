// Boxes in the deferred pass's own frame at 320 x 180 on the software GPU: three boxes over the
// baker's lit set at roundness 0, 0.5 and 1, drawn into the G-buffer (lit by the deferred lights) or
// forward (lit by the environment), with the pass's sky box showing the environment behind them; the
// pixels a box covers at each roundness against the outline of the surface its rule makes; and what a
// box writes into the G-buffer at a pixel it covers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "qel_build_paths.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/sg/transformpiece.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kBoxGoldenWidth = LitSetFrameTest::kFrameWidth, kBoxGoldenHeight = LitSetFrameTest::kFrameHeight;

std::string reference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

class PrimitiveBoxFrameTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kBoxGoldenWidth, kBoxGoldenHeight);
  }
  // A box of the pass's device over its shared table, registered for drawing.
  std::unique_ptr<zuPrimitiveBox> addBox(bool forward, float roundness, const zu::sg::zuMatrix& placement,
                                         const float colour[4]) {
    zuPBRRenderingPass& pass = frame_->pass();
    auto box = std::make_unique<zuPrimitiveBox>();
    box->forward = forward;
    box->roundness = roundness;
    box->transform = placement;
    box->roughness = 0.4f;
    box->metallic = forward ? 0.5f : 0.0f;
    std::copy(colour, colour + 4, box->color);
    EXPECT_TRUE(box->initialize(device_, &pass.sharedResources(), zuPrimitiveBox::kBox));
    EXPECT_NE(box->mainPipeline(), nullptr);
    box->gather(&pass);
    return box;
  }
};

// Left to right: a cube, a box half way to a sphere and a sphere, each 1.4 wide, standing on the
// floor in front of the camera; the sky behind them.
TEST_F(PrimitiveBoxFrameTest, BoxesAtThreeRoundnessesInBothPathsWithTheSky) {
  struct Case {
    const char* file;
    bool forward;
  } cases[] = {{"lit_set_frame_boxes_gbuffer.png", false}, {"lit_set_frame_boxes_forward.png", true}};
  const float colours[3][4] = {{0.9f, 0.25f, 0.2f, 1.0f}, {0.25f, 0.8f, 0.3f, 1.0f}, {0.3f, 0.4f, 0.95f, 1.0f}};
  const float roundness[3] = {0.0f, 0.5f, 1.0f};
  zuPBRRenderingPass& pass = frame_->pass();
  pass.setSkyEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::unique_ptr<zuPrimitiveBox>> boxes;
    for (int i = 0; i < 3; ++i)
      boxes.push_back(
          addBox(c.forward, roundness[i], LitSetFrame::placement(0.4f, 1.4f, -2.2f + 2.2f * i, 0.7f, 1.0f), colours[i]));
    frame_->render();
    frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(frame_->backBuffer(kBoxGoldenWidth, kBoxGoldenHeight), kBoxGoldenWidth, kBoxGoldenHeight, reference(c.file), c.file);
    for (auto& box : boxes) box->remove(&pass);
  }
}

// The box's surface as its domain program makes it: a point of the unit cube's face moved towards the
// sphere of diameter 1, the cube weight (1 - roundness, at most 1) of the way back to the cube.
void roundedBoxPoint(const float cube[3], float cubeWeight, float out[3]) {
  const float length = std::sqrt(cube[0] * cube[0] + cube[1] * cube[1] + cube[2] * cube[2]);
  for (int k = 0; k < 3; ++k) {
    const float round = cube[k] / length;
    out[k] = round * 0.5f + (cube[k] - round * 0.5f) * cubeWeight;
  }
}

// The view and projection the pass hands its drawables, noted by a drawable of its own.
struct ViewProbe {
  zu::sg::zuMatrix view = zu::sg::zuMatrix::identity(), projection = zu::sg::zuMatrix::identity();
  static void stage(zuDrawContext* context, const zuDrawItem* item) {
    auto* probe = static_cast<ViewProbe*>(item->subject);
    if (context->drawMode == zuPHASE_COLLECTING) {
      probe->view = context->viewMatrix;
      probe->projection = context->projectionMatrix;
    }
  }
};

// Which pixels of a width x height frame have their centre inside the outline of the box placed by
// `placement` (row vectors) under `viewProjection`: the surface is convex, so its outline is the hull
// of its points, sampled 48 x 48 on each face.
std::vector<bool> outlinePixels(const zu::sg::zuMatrix& placement, float cubeWeight,
                                const zu::sg::zuMatrix& viewProjection, uint32_t width, uint32_t height) {
  struct P {
    double x, y;
  };
  std::vector<P> points;
  constexpr int kSteps = 48;
  for (int axis = 0; axis < 3; ++axis)
    for (const float side : {-0.5f, 0.5f})
      for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
          float cube[3];
          cube[axis] = side;
          cube[(axis + 1) % 3] = -0.5f + float(i) / kSteps;
          cube[(axis + 2) % 3] = -0.5f + float(j) / kSteps;
          float local[3];
          roundedBoxPoint(cube, cubeWeight, local);
          double world[4], clip[4];
          for (int c = 0; c < 4; ++c)
            world[c] = local[0] * placement.at(0, c) + local[1] * placement.at(1, c) + local[2] * placement.at(2, c) +
                       placement.at(3, c);
          for (int c = 0; c < 4; ++c)
            clip[c] = world[0] * viewProjection.at(0, c) + world[1] * viewProjection.at(1, c) +
                      world[2] * viewProjection.at(2, c) + world[3] * viewProjection.at(3, c);
          points.push_back({(clip[0] / clip[3] * 0.5 + 0.5) * width, (0.5 - clip[1] / clip[3] * 0.5) * height});
        }
  std::sort(points.begin(), points.end(), [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const P& o, const P& a, const P& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  std::vector<P> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  std::vector<bool> inside(size_t(width) * height, false);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const P centre{x + 0.5, y + 0.5};
      bool in = true;
      for (size_t i = 0; i < hull.size() && in; ++i) in = cross(hull[i], hull[(i + 1) % hull.size()], centre) >= 0;
      inside[size_t(y) * width + x] = in;
    }
  return inside;
}

// The box drawn at each roundness covers the pixels inside the outline of the surface of its rule, a
// cube at 0, a sphere of diameter 1 at 1 (the G-buffer's draw records say which pixels it covers):
// the shapes of neighbouring roundnesses differ by more than the drawn one from its own.
TEST_F(PrimitiveBoxFrameTest, TheDrawnBoxCoversTheOutlineOfItsRoundedSurface) {
  zuPBRRenderingPass& pass = frame_->pass();
  ViewProbe probe;
  pass.addDrawItem(&probe, &ViewProbe::stage);
  const zu::sg::zuMatrix placement = LitSetFrame::placement(0.4f, 2.0f, 0.0f, 1.5f, 1.0f);
  const float colour[4] = {0.9f, 0.9f, 0.9f, 1.0f};
  const uint32_t w = kBoxGoldenWidth, h = kBoxGoldenHeight;
  for (const float roundness : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(roundness);
    auto box = addBox(false, roundness, placement, colour);
    frame_->render();
    zuToolkitResourceHolder* holder = pass.toolkitResources();
    const uint32_t tw = holder->getDefaultTexture(17)->getWidth(), th = holder->getDefaultTexture(17)->getHeight();
    const std::vector<uint32_t> records = readTexels(holder->getDefaultTexture(17)->getZvkTexture(), tw, th);
    const zu::sg::zuMatrix viewProjection = zu::sg::zuMatrixMultiply(probe.view, probe.projection);
    const std::vector<bool> expected =
        outlinePixels(placement, box->param().boxParam0[0], viewProjection, w, h);
    size_t both = 0, either = 0, drawn = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool isBox = records[size_t(y) * tw + x] == box->drawIndex();
        const bool in = expected[size_t(y) * w + x];
        drawn += isBox;
        both += isBox && in;
        either += isBox || in;
      }
    EXPECT_GT(drawn, 2000u);
    EXPECT_GE(double(both) / double(either), 0.97) << drawn << " drawn";
    box->remove(&pass);
  }
  pass.removeDrawItem(&probe);
}

// The cube maps the pass is given (the renderer's chosen image-based-light set) reach the sky box at
// once: a red-tinted pair turns the sky above the set red, and the built-in pair given back turns it
// back. (The pass once handed them to the light manager only: the deferred light changed, but the sky
// and the forward-lit objects kept the built-in environment.)
TEST_F(PrimitiveBoxFrameTest, TheSkyShowsTheCubeMapsThePassIsGiven) {
  zuPBRRenderingPass& pass = frame_->pass();
  pass.setSkyEnabled(true);
  const auto skyPixel = [&] {
    frame_->render();
    frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
    const std::vector<uint8_t> frame = frame_->backBuffer(kBoxGoldenWidth, kBoxGoldenHeight);
    const uint8_t* p = &frame[(size_t(4) * kBoxGoldenWidth + kBoxGoldenWidth / 2) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> builtIn = skyPixel();
  EXPECT_GT(builtIn[2], builtIn[0]);   // the built-in sky is blue above the horizon
  const float red[3] = {1.0f, 0.1f, 0.1f};
  SkyCubes cubes(device_, red);
  pass.setIBLTextures(cubes.radiance(), cubes.irradiance());
  const std::array<int, 3> given = skyPixel();
  EXPECT_GT(given[0], 2 * given[2]) << given[0] << " " << given[1] << " " << given[2];
  pass.setIBLTextures(nullptr, nullptr);
  EXPECT_EQ(skyPixel(), builtIn);
  cubes.release();
}

// A cube filling the middle of the view: RT0 carries its colour with the flags its alpha gives
// (5 above 0.5, else 4), RT3 its draw record, whose object id is 0xFFFFFFFF.
TEST_F(PrimitiveBoxFrameTest, TheGBufferHoldsTheBoxsColourFlagsAndRecord) {
  zuPBRRenderingPass& pass = frame_->pass();
  for (float alpha : {0.6f, 0.4f}) {
    SCOPED_TRACE(alpha);
    const float colour[4] = {1.0f, 0.5f, 0.0f, alpha};
    auto box = addBox(false, 0.0f, LitSetFrame::placement(0.0f, 2.0f, 0.0f, 1.0f, 5.0f), colour);
    frame_->render();
    zuToolkitResourceHolder* holder = pass.toolkitResources();
    const uint32_t w = holder->getDefaultTexture(14)->getWidth(), h = holder->getDefaultTexture(14)->getHeight();
    const size_t centre = size_t(kBoxGoldenHeight / 2) * w + kBoxGoldenWidth / 2;
    const uint32_t rt0 = readTexels(holder->getDefaultTexture(14)->getZvkTexture(), w, h)[centre];
    const uint32_t record = readTexels(holder->getDefaultTexture(17)->getZvkTexture(), w, h)[centre];
    EXPECT_EQ(rt0 & 0xFF, 255u);
    EXPECT_EQ((rt0 >> 8) & 0xFF, 128u);
    EXPECT_EQ((rt0 >> 16) & 0xFF, 0u);
    EXPECT_EQ(rt0 >> 24, alpha > 0.5f ? 5u : 4u);
    EXPECT_EQ(record, box->drawIndex());
    EXPECT_NE(record, 0u);
    EXPECT_EQ(pass.objectIdOfRecord(record), 0xFFFFFFFFu);
    box->remove(&pass);
  }
}

// Mode 2 builds no pipeline; a sky box without an environment cube logs its line and draws nothing.
TEST_F(PrimitiveBoxFrameTest, OnlyTheBoxAndSkyModesBuildPipelines) {
  zuPBRRenderingPass& pass = frame_->pass();
  zuPrimitiveBox other;
  EXPECT_TRUE(other.initialize(device_, &pass.sharedResources(), 2));
  EXPECT_EQ(other.mainPipeline(), nullptr);
  EXPECT_EQ(other.skyPipeline(), nullptr);
  for (uint32_t v = 0; v < zuPrimitiveBox::kShadowViews; ++v) EXPECT_EQ(other.shadowPipeline(v), nullptr);
  zuPrimitiveBox box;
  EXPECT_TRUE(box.initialize(device_, &pass.sharedResources(), zuPrimitiveBox::kBox));
  EXPECT_NE(box.mainPipeline(), nullptr);
  for (uint32_t v = 0; v < zuPrimitiveBox::kShadowViews; ++v) EXPECT_NE(box.shadowPipeline(v), nullptr);
  EXPECT_NE(pass.skyBox()->skyPipeline(), nullptr);
  zuPBRSharedResources noCube = pass.sharedResources();
  noCube.radianceCubeMap = nullptr;
  CapturedLog log;
  zuPrimitiveBox sky;
  EXPECT_TRUE(sky.initialize(device_, &noCube, zuPrimitiveBox::kSky));
  EXPECT_EQ(sky.skyPipeline(), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> skyPipeline_"), 1);
}

}  // namespace
}  // namespace gfx::testing
