// Depth of field: the sprite grid counted in whole cells, the block the camera's values fill, and the
// three passes on the software GPU over the synthetic G-buffer (its left and right spheres take part):
// the focus pass and the resolve against their maths in C++, the sprites landing only on objects that
// take part.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {
namespace {

// ---- The sprite grid ----------------------------------------------------------------------------------

struct GridRow {
  uint32_t width, height, quality;
  uint32_t columns, rows;
};

TEST(DofSprites, TheGridIsCountedInWholeCellsAtLeastTwoASideAndTheDrawCoversItExactly) {
  const GridRow rows[] = {
      {1280, 720, 0, 1280, 720},  // one sprite per pixel: 921,600 sprites
      {1280, 720, 1, 640, 360},
      {1280, 720, 2, 426, 240},   // 1280 / 3 is 426.67: the 426 columns the vertex stage walks
      {1280, 720, 3, 320, 180},   // the low-quality mode: one in sixteen
      {2, 2, 0, 2, 2},
      {2, 2, 1, 2, 2},            // one cell a side would space the centres over zero steps
      {2, 2, 2, 2, 2},
      {2, 2, 3, 2, 2},
      {2, 1, 0, 2, 2},
      {641, 361, 1, 320, 180},
  };
  for (const GridRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height) + " at " + std::to_string(row.quality));
    zuDof dof;
    dof.setSize(row.width, row.height);
    dof.setParameters(row.quality, 0.5f, 0.125f, 0.5f, 0.04f);
    EXPECT_EQ(dof.spriteColumns(), row.columns);
    EXPECT_EQ(dof.spriteRows(), row.rows);
    EXPECT_EQ(dof.spriteVertexCount(), 6u * row.columns * row.rows);
    EXPECT_EQ(dof.block().dofSpriteCountX, float(row.columns));
    EXPECT_EQ(dof.block().dofSpriteCountY, float(row.rows));
    // The order of the setters does not matter.
    zuDof other;
    other.setParameters(row.quality, 0.5f, 0.125f, 0.5f, 0.04f);
    other.setSize(row.width, row.height);
    EXPECT_EQ(other.spriteVertexCount(), dof.spriteVertexCount());
  }
  // One sprite per pixel at 1280 x 720: 5,529,600 vertices, and the focus pass's weight factor 500.
  zuDof full;
  full.setSize(1280, 720);
  EXPECT_EQ(full.spriteVertexCount(), 5529600u);
  EXPECT_NEAR(full.block().dofSpriteCountX * full.block().dofSpriteCountY * zuDof::kFocusWeightPerSprite, 500.0f, 0.01f);
  full.setSize(640, 360);
  EXPECT_NEAR(full.block().dofSpriteCountX * full.block().dofSpriteCountY * zuDof::kFocusWeightPerSprite, 125.0f, 0.01f);
}

TEST(DofSprites, TheBlockStartsAtItsDefaultsAndTakesTheCamerasFourValues) {
  zuDof dof;
  const zuConstantBufferDof& b = dof.block();
  EXPECT_EQ(std::vector<float>({b.dofFocusPos, b.dofFocusRange, b.dofFadeWidth, b.dofCocSize, b.dofSpriteCountX,
                                b.dofSpriteCountY}),
            (std::vector<float>{0.5f, 0.125f, 0.5f, 0.04f, 1280.0f, 720.0f}));
  EXPECT_EQ(dof.quality(), 0u);
  dof.setSize(320, 180);
  dof.setParameters(1, 7.0f, 2.0f, -1.0f, 0.1f);
  EXPECT_EQ(std::vector<float>({b.dofFocusPos, b.dofFocusRange, b.dofFadeWidth, b.dofCocSize, b.dofSpriteCountX,
                                b.dofSpriteCountY}),
            (std::vector<float>{7.0f, 2.0f, -1.0f, 0.1f, 160.0f, 90.0f}));
  EXPECT_EQ(dof.quality(), 1u);
}

// ---- On the software GPU -------------------------------------------------------------------------------

constexpr uint32_t kW = 160, kH = 90;
const uint32_t kRW = zuReserveSize(kW), kRH = zuReserveSize(kH);
constexpr uint32_t kDofBit = 0x8;
const char* const kBokehName = "ws://bokehshapes/bokehshape00.dds";

void sourceAt(uint32_t x, uint32_t y, float out[4]) {
  out[0] = 0.1f + 0.8f * float(x) / float(kW);
  out[1] = 0.3f + 0.5f * float(y) / float(kH);
  out[2] = 0.6f;
  out[3] = 0.25f;
}

float blurAmount(const zuConstantBufferDof& b, float z) {
  return std::min(std::max(std::fabs(b.dofFocusPos - z) - b.dofFocusRange, 0.0f) / std::max(b.dofFadeWidth, 0.0001f),
                  1.0f);
}

class DofTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // A white bokeh shape: each sprite adds its colour times its blur, with that weight.
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    bokeh_ = zuGrab<zuTexture>(new zuTexture);
    bokeh_->create2DWithData(device_, zvkFormat::R8G8B8A8_UNORM, 4, 4, white.data(), "white bokeh");
    loader_ = std::make_unique<NamedTextures>(bokeh_.get(), std::set<std::string>{kBokehName});
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
    records_ = scene_.drawParameterBuffer(device_);
    source_ = floatSource(device_, kW, kH, kRW, kRH, sourceAt);
  }
  void TearDown() override {
    scene_.release();
    source_ = nullptr;
    bokeh_ = nullptr;
    holder_.release();
    states_.release();
    loader_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  // A float target at the reserved size drawn over the screen's part, as the pass's targets are (the
  // resolve reads its source there).
  std::unique_ptr<zuRenderBuffer> target() { return floatTarget(device_, kW, kH, kRW, kRH); }
  bool flagged(uint32_t x, uint32_t y) const {
    return (scene_.drawRecords()[scene_.pixel(x, y).drawIndex].param0[2] & kDofBit) != 0;
  }
  float viewDistance(uint32_t x, uint32_t y) const {
    const SyntheticCamera& c = scene_.camera();
    return c.nearZ + scene_.pixel(x, y).depth * (c.farZ - c.nearZ);
  }
  // Renders the task; answers the work target's and the result's texels.
  void render(zuDof& dof, std::vector<float>& work, std::vector<float>& result) {
    auto workTarget = target(), dst = target();
    dof.setSrc(source_.get());
    dof.setWork(workTarget.get());
    dof.setDrawParameter(records_);
    dof.setSize(kW, kH);
    recordAndWait(device_, [&](zuContext* context) {
      scene_.upload(context, &holder_);
      dof.render(device_, context, dst->framebuffer());
    });
    work = readFloatTexels(workTarget->attachment(0), kW, kH);
    result = readFloatTexels(dst->attachment(0), kW, kH);
  }

  SyntheticGBuffer scene_;
  zuGrab<zuTexture> bokeh_;
  std::unique_ptr<NamedTextures> loader_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuBuffer* records_ = nullptr;
  zuGrab<zuTexture> source_;
};

TEST_F(DofTest, TheChecksNameTheMembersTheDepthOfFieldNeeds) {
  zuDof dof;
  ReturningAssertions assertions;
  auto dst = target();
  const char* rendered = "src_ && work_ && drawParameter_";
  recordAndWait(device_, [&](zuContext* context) { dof.render(device_, context, dst->framebuffer()); });
  EXPECT_TRUE(dof.initialize(device_, &states_, &holder_));
  EXPECT_FALSE(dof.initialize(device_, &states_, &holder_));
  EXPECT_EQ(assertions.failures,
            (std::vector<std::string>{rendered, "!focusPipeline_ && !spritePipeline_ && !dofPipeline_"}));
  dof.terminate();
  EXPECT_EQ(dof.focusPipeline(), nullptr);
  EXPECT_EQ(dof.spritePipeline(), nullptr);
  EXPECT_EQ(dof.dofPipeline(), nullptr);
  EXPECT_EQ(dof.work(), nullptr);
}

// With no sprite large enough to draw, the work target holds the focus pass alone: each pixel of an
// object that takes part weighted by its focus weight times the grid's sprite count times the weight
// per sprite (0.01 where it is nearly all blur), every other pixel the source with weight 1; the
// resolve gives back the source's colour with alpha 1.
TEST_F(DofTest, TheFocusPassWeightsTheSharpPixelsAndTheResolveDividesByTheWeight) {
  zuDof dof;
  ASSERT_TRUE(dof.initialize(device_, &states_, &holder_));
  struct Row {
    const char* what;
    uint32_t quality;
    float focus, range, fade;
  };
  const Row rows[] = {
      {"focus between the spheres", 0, 4.0f, 0.1f, 0.4f},
      {"a wide band, quality 1", 1, 4.2f, 0.3f, 1.0f},
      {"no fade width: all or nothing", 2, 3.9f, 0.2f, 0.0f},
      {"far focus: all blur", 0, 15.0f, 0.1f, 0.5f},
  };
  int sharp = 0, blurred = 0;   // pixels of objects that take part, over the table
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dof.setParameters(row.quality, row.focus, row.range, row.fade, 0.0f);
    std::vector<float> work, result;
    render(dof, work, result);
    const zuConstantBufferDof& b = dof.block();
    const float perSharpPixel = b.dofSpriteCountX * b.dofSpriteCountY * zuDof::kFocusWeightPerSprite;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float c[4];
        sourceAt(x, y, c);
        float weight = 1.0f;
        if (flagged(x, y)) {
          const float f = 1.0f - blurAmount(b, viewDistance(x, y));
          weight = f > 0.01f ? f * perSharpPixel : 0.01f;
          ++(f > 0.01f ? sharp : blurred);
        }
        const float* w = &work[(y * kW + x) * 4];
        const float* r = &result[(y * kW + x) * 4];
        for (int i = 0; i < 3; ++i) {
          ASSERT_NEAR(w[i], c[i] * weight, 1e-3f * std::max(1.0f, weight)) << x << ", " << y << " channel " << i;
          ASSERT_NEAR(r[i], c[i], 1e-3f) << x << ", " << y << " channel " << i;
        }
        ASSERT_NEAR(w[3], weight, 1e-3f * std::max(1.0f, weight)) << x << ", " << y;
        ASSERT_NEAR(r[3], 1.0f, 1e-3f) << x << ", " << y;
      }
  }
  EXPECT_GT(sharp, 200);
  EXPECT_GT(blurred, 200);
  dof.terminate();
}

// With sprites: they land only on pixels of objects that take part (every other pixel keeps the
// focus pass's value), some of those gather weight beyond their own, and the resolve is the work
// target over its weight at every pixel.
TEST_F(DofTest, SpritesAddOnlyOverObjectsThatTakePartAndTheResolveDividesWhatTheyGathered) {
  zuDof dof;
  ASSERT_TRUE(dof.initialize(device_, &states_, &holder_));
  for (uint32_t quality : {0u, 1u, 3u}) {
    SCOPED_TRACE(quality);
    dof.setParameters(quality, 3.9f, 0.05f, 0.3f, 0.08f);
    std::vector<float> work, result;
    render(dof, work, result);
    const zuConstantBufferDof& b = dof.block();
    const float perSharpPixel = b.dofSpriteCountX * b.dofSpriteCountY * zuDof::kFocusWeightPerSprite;
    int gathered = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float c[4];
        sourceAt(x, y, c);
        const float* w = &work[(y * kW + x) * 4];
        const float* r = &result[(y * kW + x) * 4];
        if (!flagged(x, y)) {
          for (int i = 0; i < 3; ++i) ASSERT_NEAR(w[i], c[i], 1e-4f) << x << ", " << y;
          ASSERT_NEAR(w[3], 1.0f, 1e-4f) << x << ", " << y;
        } else {
          const float f = 1.0f - blurAmount(b, viewDistance(x, y));
          const float own = f > 0.01f ? f * perSharpPixel : 0.01f;
          ASSERT_GE(w[3], own - 1e-3f * std::max(1.0f, own)) << x << ", " << y;
          if (w[3] > own + 0.05f) ++gathered;
        }
        ASSERT_GT(w[3], 0.0f);
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(r[i], w[i] / w[3], 1e-3f) << x << ", " << y << " channel " << i;
      }
    EXPECT_GT(gathered, 100);
  }
  dof.terminate();
}

// The pass hands the camera's values to its depth-of-field task, initialising it first.
TEST_F(DofTest, ThePassForwardsTheCamerasValuesToItsTask) {
  zuPBRRenderingPass pass;
  ASSERT_TRUE(pass.initialize({device_, 256, 16, 0.5f, 64, 32}));
  pass.setDepthOfField(2, 3.0f, 0.25f, 1.5f, 0.06f);
  auto* dof = dynamic_cast<zuDof*>(pass.task(zuPBRRenderingPass::kDofTask));
  ASSERT_NE(dof, nullptr);
  EXPECT_TRUE(dof->initialized());
  EXPECT_EQ(dof->quality(), 2u);
  EXPECT_EQ(dof->block().dofFocusPos, 3.0f);
  EXPECT_EQ(dof->block().dofFocusRange, 0.25f);
  EXPECT_EQ(dof->block().dofFadeWidth, 1.5f);
  EXPECT_EQ(dof->block().dofCocSize, 0.06f);
  pass.terminate();
}

}  // namespace
}  // namespace gfx::testing
