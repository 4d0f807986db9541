// The reflections' mip blur (its kernels and pushed blocks, and its passes over a chain on the
// software GPU: the levels it blurs, the brightest channel limited to 5, level 0 and those past the
// kernels kept) and the subsurface blur through its
// task (its two passes write white into the work target and the diffuse light).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/context.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/ssrblur.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

TEST(SSRBlurKernels, EachLevelTakesAWiderKernelThatSumsToOne) {
  // Level i takes kernel i - 1: the centre weight falls from 0.857 to 0.109.
  const float centres[4] = {0.857365012f, 0.476588994f, 0.251450986f, 0.108604997f};
  for (uint32_t k = 0; k < zuSSRBlur::kKernelCount; ++k) {
    SCOPED_TRACE(k);
    const float* w = zuSSRBlur::kKernels[k];
    EXPECT_FLOAT_EQ(w[0], centres[k]);
    // The centre takes w_0, each side tap w_j / 2: the taps sum to w_0 + the other weights.
    EXPECT_NEAR(std::accumulate(w, w + zuSSRBlur::kTaps, 0.0), 1.0, 2e-6);
    EXPECT_EQ(zuSSRBlur::params(k + 1, false, 640, 360, 1024, 512).kernel, k);
  }
  EXPECT_GT(zuSSRBlur::kKernels[3][7], zuSSRBlur::kKernels[3][0]);   // the widest nearly flat, rising
  // The chain's levels: 1 to at most 4.
  const uint32_t lasts[][2] = {{1, 0}, {2, 1}, {5, 4}, {9, 4}};
  for (const auto& l : lasts) EXPECT_EQ(zuSSRBlur::lastLevel(l[0]), l[1]) << l[0];
  // Level 2 of a 640 x 360 chain in 1024 x 512: step 0.5 x 4 / 640 in x (then in y over 360), the
  // limit the level's used part less a quarter of a level-0 step.
  const zuSSRBlur::Params x = zuSSRBlur::params(2, false, 640, 360, 1024, 512);
  EXPECT_FLOAT_EQ(x.step[0], 2.0f / 640.0f);
  EXPECT_EQ(x.step[1], 0.0f);
  EXPECT_FLOAT_EQ(x.limit[0], 160.0f / 256.0f - 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(x.limit[1], 90.0f / 128.0f - 1.0f / 360.0f);
  const zuSSRBlur::Params y = zuSSRBlur::params(2, true, 640, 360, 1024, 512);
  EXPECT_EQ(y.step[0], 0.0f);
  EXPECT_FLOAT_EQ(y.step[1], 2.0f / 360.0f);
  EXPECT_EQ(y.limit[0], x.limit[0]);
}

class SSRBlurPassTest : public HolderDeviceTest {
protected:
  static constexpr uint32_t kW = 64, kH = 64;   // the chain: 32 x 32 at level 0
  void SetUp() override {
    HolderDeviceTest::SetUp();
    makeHolder(kW, kH);
  }
};

// Each level one colour (some channels above 5), so every tap of a level reads it whatever texel a
// half-texel step lands on.
TEST_F(SSRBlurPassTest, EachLevelAboveZeroKeepsItsColourWithTheBrightestChannelLimitedToFive) {
  zuRenderBuffer* chain = holder_.renderTarget(zuSSRBlur::kChain);
  ASSERT_NE(chain, nullptr);
  zuTexture* texture = chain->attachment(0);
  const uint32_t levels = texture->getMipLevels();
  ASSERT_GE(levels, 3u);
  const auto colourOf = [](uint32_t level) {
    return std::array<float, 3>{level == 2 ? 40.0f : 0.5f + float(level), 10.0f * float(level % 2), 0.25f};
  };
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t n = std::max(texture->getWidth() >> level, 1u);
    const std::array<float, 3> c = colourOf(level);
    recordAndWait(device_, [&](zuContext* context) {
      context->clearTexture(texture, zvkClearValue{{c[0], c[1], c[2], 0.5f}}, {level, 1, 0, 1});
    });
    (void)n;
  }
  recordAndWait(device_, [&](zuContext* context) { writeScreenSizes(context, holder_, kW, kH); });
  zuSSRBlur task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  recordAndWait(device_, [&](zuContext* context) { task.render(device_, context, nullptr); });
  EXPECT_EQ(task.lastPassCount(), 2 * zuSSRBlur::lastLevel(levels));
  for (uint32_t level = 0; level < levels; ++level) {
    SCOPED_TRACE(level);
    const uint32_t n = std::max(texture->getWidth() >> level, 1u);
    std::vector<uint16_t> raw(size_t(n) * n * 4);
    const zvkTextureSubresource sub{level, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{n, n, 1};
    ASSERT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, uint32_t(raw.size() * 2), raw.data()),
              zvkSUCCESS);
    std::vector<float> got(raw.size());
    zuHalfToFloatArray(raw.data(), got.data(), raw.size());
    std::array<float, 4> want{colourOf(level)[0], colourOf(level)[1], colourOf(level)[2], 0.5f};
    if (level >= 1 && level <= zuSSRBlur::lastLevel(levels)) {
      const float top = std::max({5.0f, want[0], want[1], want[2]});
      for (int c = 0; c < 3; ++c) want[c] *= 5.0f / top;
      want[3] = 1.0f;
    }
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_NEAR(got[i], want[i % 4], 2e-3f * std::max(1.0f, want[i % 4])) << "texel " << (i / 4) % n << ", "
                                                                            << (i / 4) / n << " channel " << i % 4;
    }
  }
  // Both images show all their levels again.
  EXPECT_EQ(texture->range().mipCount, levels);
  task.terminate();
}

TEST_F(SSRBlurPassTest, TheSubsurfaceBlurWritesWhiteIntoTheWorkTargetAndBackIntoTheDiffuseLight) {
  zuRenderBuffer* lighting = holder_.renderTarget(zuSSS::kDiffuseTarget);
  ASSERT_NE(lighting, nullptr);
  zuDoubleBuffer* post = holder_.getDoubleBuffer(0);
  ASSERT_TRUE(post && post->buffers_[1]);
  zuRenderBuffer* work = post->buffers_[1].get();
  recordAndWait(device_, [&](zuContext* context) {
    context->clearTexture(lighting->attachment(0), zvkClearValue{{0.25f, 0.5f, 0.75f, 0.0f}}, {0, 1, 0, 1});
    context->clearTexture(lighting->attachment(1), zvkClearValue{{0.25f, 0.5f, 0.75f, 0.0f}}, {0, 1, 0, 1});
    context->clearTexture(work->attachment(0), zvkClearValue{{0.0f, 0.0f, 0.0f, 0.0f}}, {0, 1, 0, 1});
  });
  zuSSS task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  ASSERT_TRUE(task.xPipeline() && task.yPipeline());
  ASSERT_NE(task.diffuseTarget(), nullptr);
  EXPECT_EQ(task.diffuseTarget()->attachment(0), lighting->attachment(0));
  task.setWork(work);
  recordAndWait(device_, [&](zuContext* context) { task.render(device_, context, nullptr); });
  const uint32_t w = lighting->getViewportWidth(), h = lighting->getViewportHeight();
  const auto all = [](const std::vector<float>& texels, float r, float g, float b, float a) {
    for (size_t i = 0; i < texels.size(); i += 4)
      if (texels[i] != r || texels[i + 1] != g || texels[i + 2] != b || texels[i + 3] != a) return false;
    return true;
  };
  EXPECT_TRUE(all(readHalfTexels(lighting->attachment(0), w, h), 1, 1, 1, 1));
  EXPECT_TRUE(all(readHalfTexels(work->attachment(0), w, h), 1, 1, 1, 1));
  // The specular light beside it is not touched.
  EXPECT_TRUE(all(readHalfTexels(lighting->attachment(1), w, h), 0.25f, 0.5f, 0.75f, 0.0f));
  task.terminate();
  EXPECT_EQ(task.diffuseTarget(), nullptr);
}

}  // namespace
}  // namespace gfx::testing
