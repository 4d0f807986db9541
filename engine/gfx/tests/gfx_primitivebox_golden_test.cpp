// Boxes in the deferred pass's own frame at 320 x 180 on the software GPU: three boxes over the
// baker's lit set at roundness 0, 0.5 and 1, drawn into the G-buffer (lit by the deferred lights) or
// forward (lit by the environment), with the pass's sky box showing the environment behind them; and
// what a box writes into the G-buffer at a pixel it covers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../foundation/tests/captured_log.h"
#include "../../zvk/tests/golden_image.h"
#include "gfx_fixture.h"
#include "lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/toolkitresourceholder.h"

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
