// The depth pyramid: the level sizes, and the Hi-Z builder's levels on the software GPU over an
// 8 x 8 depth image, each texel the farthest (or, for the nearest-keeping reducer, the nearest) of
// the level-0 texels it covers, saturated, exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/downsampledepth.h"
#include "zu/gfx/hizbuilder.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// Checks the depth pyramid in two steps: the size arithmetic and pushed block first, with no
// device, then the levels that are really drawn. The fixture uploads a known level 0 and fills the
// higher levels with a value no draw can produce, runs the builder or a single reducer, and reads
// levels back. The expected values come straight from the CPU copy of level 0, never from a level
// the GPU drew. Comparisons of levels are exact, which the depths in sixteenths allow.
TEST(HiZLevels, EachLevelHalvesBothSidesAndStopsAtOne) {
  // A side is halved with rounding down and held at 1: 7 gives 3, then 1, and 256 at level 9 gives
  // 1, not 0. Level 40 is beyond the 32 bits of the side, where a plain shift would be undefined.
  const struct {
    uint32_t width, height, level, wantWidth, wantHeight;
  } rows[] = {
      {512, 256, 0, 512, 256}, {512, 256, 1, 256, 128}, {512, 256, 4, 32, 16}, {512, 256, 8, 2, 1},
      {512, 256, 9, 1, 1},     {8, 8, 3, 1, 1},         {7, 5, 1, 3, 2},       {7, 5, 2, 1, 1},
      {1, 1, 40, 1, 1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(zuHiZBuilder::levelSize(r.width, r.level), r.wantWidth) << r.width << " " << r.level;
    EXPECT_EQ(zuHiZBuilder::levelSize(r.height, r.level), r.wantHeight) << r.height << " " << r.level;
  }
  // The pushed block: a quarter of the drawn level's texel and the bias.
  const zuDownsampleDepth::Params p = zuDownsampleDepth::params(256, 128, 0.5f);
  EXPECT_FLOAT_EQ(p.p[0], 0.25f / 256.0f);
  EXPECT_FLOAT_EQ(p.p[1], 0.25f / 128.0f);
  EXPECT_FLOAT_EQ(p.p[2], 0.5f);
  EXPECT_FLOAT_EQ(p.p[3], 0.0f);
}

class HiZBuilderTest : public HolderDeviceTest {
protected:
  // Four levels are the full chain of an 8 x 8 image: 8, 4, 2 and 1.
  static constexpr uint32_t kSize = 8, kLevels = 4;
  void SetUp() override {
    HolderDeviceTest::SetUp();
    makeHolder(16, 16);
  }
  void TearDown() override {
    // The render buffer and then the texture it was set up over are let go before the base
    // fixture's own teardown.
    pyramid_.release();
    texture_ = nullptr;
    HolderDeviceTest::TearDown();
  }
  // An R32_FLOAT pyramid of `levels` levels over kSize x kSize, level 0 `depth(x, y)`, every level
  // above it -1.
  template <class Depth>
  void makePyramid(uint32_t levels, Depth depth) {
    texture_ = device_->createTexture2D({kSize, kSize, levels, 1, zvkFormat::R32_FLOAT, zvkFormat::UNDEFINED, 1, 0,
                                         zuTextureUsage::DEFAULT,
                                         zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0, "pyramid"},
                                        nullptr);
    ASSERT_TRUE(texture_);
    zuTexture* colour = texture_.get();
    ASSERT_TRUE(pyramid_.setup(device_, kSize, kSize, 1, &colour, nullptr, 0, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f));
    std::vector<float> level0(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) level0[y * kSize + x] = depth(x, y);
    // The -1 lies outside the saturated range 0 to 1, so a level that was not drawn cannot equal
    // its expected values.
    for (uint32_t level = 0; level < levels; ++level) {
      const uint32_t n = zuHiZBuilder::levelSize(kSize, level);
      std::vector<float> texels = level == 0 ? level0 : std::vector<float>(n * n, -1.0f);
      const zvkTextureSubresource sub{level, 0, 1};
      const zvkOffset3D at{0, 0, 0};
      const zvkExtent3D extent{n, n, 1};
      ASSERT_EQ(zvkUpdateTexture(texture_->getZvkTexture(), &sub, &at, &extent, uint32_t(texels.size() * 4),
                                 texels.data()),
                zvkSUCCESS);
    }
    level0_ = level0;
  }
  std::vector<float> readLevel(uint32_t level) {
    const uint32_t n = zuHiZBuilder::levelSize(kSize, level);
    std::vector<float> out(n * n);
    const zvkTextureSubresource sub{level, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{n, n, 1};
    EXPECT_EQ(zvkReadTexture(texture_->getZvkTexture(), &sub, &at, &extent, uint32_t(out.size() * 4), out.data()),
              zvkSUCCESS);
    return out;
  }
  // Level `level` as the reduction of level 0 over each texel's 2^level square, saturated.
  std::vector<float> expected(uint32_t level, bool farthest) const {
    // Reducing level 0 directly equals reducing level by level, because a maximum or minimum may
    // be taken in stages and saturating keeps the order. At level 1, texel (2, 1) covers columns 4
    // to 5 and rows 2 to 3; the 1.25 at (5, 2) is its farthest and becomes 1.
    const uint32_t n = zuHiZBuilder::levelSize(kSize, level), side = 1u << level;
    std::vector<float> out(n * n);
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        float v = level0_[(y * side) * kSize + x * side];
        for (uint32_t j = 0; j < side; ++j)
          for (uint32_t i = 0; i < side; ++i) {
            const float d = level0_[(y * side + j) * kSize + x * side + i];
            v = farthest ? std::max(v, d) : std::min(v, d);
          }
        out[y * n + x] = std::clamp(v, 0.0f, 1.0f);
      }
    return out;
  }
  void build(zuHiZBuilder& builder) {
    recordAndWait(device_, [&](zuContext* context) { builder.render(device_, context, nullptr); });
  }

  zuGrab<zuTexture> texture_;
  zuRenderBuffer pyramid_;
  std::vector<float> level0_;
};

// Distinct depths in sixteenths, one above 1 and one below 0 (which the levels saturate).
float depthPattern(uint32_t x, uint32_t y) {
  if (x == 5 && y == 2) return 1.25f;
  if (x == 1 && y == 6) return -0.5f;
  // Inside a 2 x 2 block the four values differ, so a reducer that misses a texel can show: the
  // first block holds 0, 5, 3 and 8 sixteenths, farthest 0.5 and nearest 0.
  return float((x * 5 + y * 3) % 17) / 16.0f;
}

TEST_F(HiZBuilderTest, EachLevelTakesTheFarthestOfTheFourBelowItLevelOneFirst) {
  makePyramid(kLevels, depthPattern);
  zuHiZBuilder builder(&pyramid_);
  ASSERT_TRUE(builder.initialize(device_, &states_, &holder_));
  ASSERT_NE(builder.downSampler(), nullptr);
  EXPECT_EQ(builder.downSampler()->depthBias(), 0.0f);
  build(builder);
  EXPECT_EQ(builder.lastDrawCount(), kLevels - 1);
  EXPECT_EQ(readLevel(0), level0_);   // the source stays
  // Order matters here: level 2 drawn before level 1 would read the -1 fill instead of depths.
  for (uint32_t level = 1; level < kLevels; ++level) EXPECT_EQ(readLevel(level), expected(level, true)) << level;
  // The texture shows the last level read.
  EXPECT_EQ(texture_->range().baseMip, kLevels - 2);
  EXPECT_EQ(texture_->range().mipCount, 1u);
  builder.terminate();
}

TEST_F(HiZBuilderTest, TheNearestKeepingReducerTakesTheSmallestOfTheFour) {
  makePyramid(2, depthPattern);
  zuDownsampleDepth reducer(zuDownsampleDepth::Keep::NEAREST);
  ASSERT_TRUE(reducer.initialize(device_, &states_, &holder_));
  // The reducer runs without the builder, so the test itself narrows the view to level 0 while
  // level 1 is the target.
  texture_->setViewRange(0, 1, 0, 1);
  reducer.setSrc(texture_.get());
  zuRenderPass* level1 = pyramid_.getRenderPass(device_, zuSubresource{1, 0, 1});
  recordAndWait(device_, [&](zuContext* context) { reducer.render(device_, context, level1); });
  EXPECT_EQ(readLevel(1), expected(1, false));
  reducer.terminate();
}

TEST_F(HiZBuilderTest, APyramidOfOneLevelDrawsNothing) {
  makePyramid(1, depthPattern);
  zuHiZBuilder builder(&pyramid_);
  ASSERT_TRUE(builder.initialize(device_, &states_, &holder_));
  build(builder);
  // The only level is the source, so there is nothing to draw and it must come back unchanged.
  EXPECT_EQ(builder.lastDrawCount(), 0u);
  EXPECT_EQ(readLevel(0), level0_);
  builder.terminate();
}

}  // namespace
}  // namespace gfx::testing
