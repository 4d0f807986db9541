// The bloom chain's numbers (the Gaussian's bilinear pairs, the downsample's blocks and taps, the
// sixteen-point weights, the glare's pass blocks per type, the lens flare's ghost scales) and what
// each task records: the bindings refreshed only after an input changed, the glare's compose inputs
// only after its rebuild flag, and the checks naming the members a render needs.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/blur16.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/lightshaft.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// ---- The bloom blur's Gaussian ------------------------------------------------------------------------

// Per step: e = trunc(3 / step) within the 64-entry table, and the pairs N = e + 1.
TEST(BloomBlurKernel, EachStepGivesItsPairsWhoseTapsAreTheNormalisedGaussian) {
  const struct {
    float step;
    int32_t e;
  } rows[] = {{0.42f, 7}, {0.25f, 12}, {0.15f, 20}, {0.10f, 30}, {0.047f, 63}, {0.04f, 63}, {0.01f, 63}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.step);
    float weights[zuBloomBlur::kMaxTaps], offsets[zuBloomBlur::kMaxTaps];
    const int32_t n = zuBloomBlur::kernel(row.step, weights, offsets);
    ASSERT_EQ(n, row.e + 1);
    // The Gaussian's own taps, normalised.
    std::vector<double> taps(size_t(2 * row.e + 2), 0.0);
    double total = 0.0;
    for (int32_t t = 0; t <= 2 * row.e; ++t) total += taps[t] = std::exp(-std::pow((t - row.e) * double(row.step), 2));
    for (double& w : taps) w /= total;
    double sum = 0.0, mean = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      // A pair's bilinear read between pixels 2i - e and 2i - e + 1 gives each its own tap back.
      const double fraction = offsets[i] - double(2 * i - row.e);
      EXPECT_NEAR(weights[i] * (1.0 - fraction), taps[2 * i], 1e-6) << "pair " << i;
      EXPECT_NEAR(weights[i] * fraction, taps[2 * i + 1], 1e-6) << "pair " << i;
      sum += weights[i];
      mean += weights[i] * offsets[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(mean, 0.0, 1e-4);   // centred on the pixel
    // The last pair holds the last tap alone, at +e pixels.
    EXPECT_FLOAT_EQ(offsets[n - 1], float(row.e));
    EXPECT_NEAR(weights[n - 1], taps[2 * row.e], 1e-7);
  }
}

// The block of a level: the pair count, the viewport-to-texture scale and clamp, and the pairs as
// texture offsets along x and y.
TEST(BloomBlurKernel, TheBlockHoldsThePairsOverTheViewportAndTheClampOfTheDestination) {
  const zuBloomBlur::Block block = zuBloomBlur::block(0.25f, 40, 23, 64, 32);
  float weights[zuBloomBlur::kMaxTaps], offsets[zuBloomBlur::kMaxTaps];
  ASSERT_EQ(zuBloomBlur::kernel(0.25f, weights, offsets), 13);
  EXPECT_EQ(block.tapCount[0], 13u);
  EXPECT_FLOAT_EQ(block.screenParam[0], 40.0f / 64.0f);
  EXPECT_FLOAT_EQ(block.screenParam[1], 23.0f / 32.0f);
  EXPECT_FLOAT_EQ(block.screenParam[2], 39.0f / 64.0f);
  EXPECT_FLOAT_EQ(block.screenParam[3], 22.0f / 32.0f);
  for (int32_t i = 0; i < 13; ++i) {
    EXPECT_FLOAT_EQ(block.weightAndOffset[i][0], offsets[i] / 40.0f);
    EXPECT_FLOAT_EQ(block.weightAndOffset[i][1], weights[i]);
    EXPECT_FLOAT_EQ(block.weightAndOffset[i][2], offsets[i] / 23.0f);
    EXPECT_FLOAT_EQ(block.weightAndOffset[i][3], weights[i]);
  }
  for (int32_t i = 13; i < zuBloomBlur::kMaxTaps; ++i) EXPECT_EQ(block.weightAndOffset[i][1], 0.0f);
  // Under 3 / 64 the pairs fill the table and no more.
  EXPECT_EQ(zuBloomBlur::block(0.02f, 40, 23, 64, 32).tapCount[0], 64u);
}

// ---- The downsample ----------------------------------------------------------------------------------

TEST(DownsampleBloom, TheBlocksOfBothPassesAndTheLowPath) {
  // A 100 x 60 source (its texture) into a 50 x 30 viewport of a 64 x 32 attachment.
  const auto x = zuDownsampleBloom::xPassParams(100, 60, 50, 30, 64, 32);
  const float wantX[8] = {0.01f, 1.0f / 60.0f, 2.0f, 2.0f, 50.0f / 64.0f, 30.0f / 32.0f,
                          (50.0f - 0.5f) / 64.0f, (30.0f - 0.5f) / 32.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(x.p[i], wantX[i]) << "p" << i;
  const auto y = zuDownsampleBloom::yPassParams(x, 50, 30, 64, 32);
  const float wantY[8] = {0.02f, 1.0f / 30.0f, 2.0f, 2.0f, 50.0f / 64.0f, 30.0f / 32.0f, 49.0f / 64.0f, 29.0f / 32.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(y.p[i], wantY[i]) << "p" << i;
  for (int i = 8; i < 12; ++i) EXPECT_EQ(x.p[i], 0.0f);
  const auto low = zuDownsampleBloom::lowParams(80, 40);
  EXPECT_FLOAT_EQ(low.p[0], 1.0f / 80.0f);
  EXPECT_FLOAT_EQ(low.p[1], 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(low.p[2], 1.0f - 1.0f / 80.0f);
  EXPECT_FLOAT_EQ(low.p[3], 1.0f - 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(low.p[4], 0.85f);
}

// n = ceil(4 x ratio) - 1 taps spaced evenly strictly inside +-2 destination pixels, weighed by the
// Keys cubic (a = -0.75): 1 at 0, 0 at 1 and 2, and its shifted copies sum to 1 everywhere.
TEST(DownsampleBloom, TheTapsSitEvenlyInsideTheCubicsSupport) {
  const struct {
    float ratio;
    int32_t taps;
  } rows[] = {{1.0f, 3}, {2.0f, 7}, {2.5f, 9}, {1.9f, 7}, {4.0f, 15}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ratio);
    ASSERT_EQ(zuDownsampleBloom::tapCount(row.ratio), row.taps);
    const float spacing = 4.0f / float(row.taps + 1);
    for (int32_t j = 0; j < row.taps; ++j) {
      const float t = zuDownsampleBloom::tapPosition(j, row.taps);
      EXPECT_NEAR(t, -2.0f + spacing * float(j + 1), 1e-6f);
      EXPECT_NEAR(t, -zuDownsampleBloom::tapPosition(row.taps - 1 - j, row.taps), 1e-6f);   // symmetric
    }
  }
  // At a ratio of 2 the taps are one source texel apart.
  EXPECT_FLOAT_EQ(zuDownsampleBloom::tapPosition(0, 7) * 2.0f, -3.0f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(-2.0f), 0.0f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(0.5f), 0.59375f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(1.5f), -0.09375f);
  EXPECT_FLOAT_EQ(zuDownsampleBloom::keysCubic(2.5f), 0.0f);
  for (const float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.8f})
    EXPECT_NEAR(zuDownsampleBloom::keysCubic(x + 1) + zuDownsampleBloom::keysCubic(x) +
                    zuDownsampleBloom::keysCubic(x - 1) + zuDownsampleBloom::keysCubic(x - 2),
                1.0f, 1e-6f);
}

// ---- Sixteen-point blur, glare and lens flare numbers -----------------------------------------------------

TEST(Blur16Weights, TheCentreAndTwiceTheSidesSumToOne) {
  float sum = zuBlur16::kWeights[0];
  for (int k = 1; k < 8; ++k) {
    EXPECT_LT(zuBlur16::kWeights[k], zuBlur16::kWeights[k - 1]);
    sum += 2.0f * zuBlur16::kWeights[k];
  }
  EXPECT_NEAR(sum, 1.0f, 2e-6f);
}

// Which streaks each type draws, and types outside 0-7 none.
TEST(GlareTypes, EachTypeHasItsStreaksAndSchemeAndOthersNone) {
  using G = zuGlare;
  const struct {
    int32_t type, count;
    std::vector<G::Direction> directions;
    G::Scheme scheme;
    bool threePass;
  } rows[] = {
      {0, 0, {}, G::WHITE, false},
      {1, 4, {G::DIAGONAL0, G::DIAGONAL1, G::DIAGONAL2, G::DIAGONAL3}, G::CHROMATIC, true},
      {2, 2, {G::RIGHT, G::LEFT}, G::BLUE, false},
      {3, 2, {G::RIGHT, G::LEFT}, G::WHITE, false},
      {4, 2, {G::DOWN, G::UP}, G::WHITE, false},
      {5, 2, {G::RIGHT, G::LEFT}, G::CHROMATIC, false},
      {6, 2, {G::DOWN, G::UP}, G::CHROMATIC, false},
      {7, 4, {G::RIGHT, G::LEFT, G::DOWN, G::UP}, G::CHROMATIC, false},
      {8, 0, {}, G::WHITE, false},
      {-1, 0, {}, G::WHITE, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const G::Streaks s = G::streaksOf(row.type);
    ASSERT_EQ(s.count, row.count);
    for (int32_t i = 0; i < s.count; ++i) EXPECT_EQ(s.directions[i], row.directions[i]);
    if (s.count == 0) continue;
    EXPECT_EQ(s.scheme, row.scheme);
    EXPECT_EQ(s.threePass, row.threePass);
  }
}

// Chosen coefficients of each scheme's passes: base x tint x attenuation^(tap x 4^pass), alpha the
// base's 0.25 faded alike; the stride grows four times a pass; the step by direction and aspect.
TEST(GlareTypes, ThePassBlocksOfEachSchemeAtChosenTaps) {
  using G = zuGlare;
  const float bs = 1.5f, gs = 0.8f, a = 16.0f / 9.0f;
  const struct {
    G::Direction direction;
    G::Scheme scheme;
    bool threePass;
    int32_t pass, tap;
    float rgb[3];   // base x tint, before the fade
    float fade;
  } rows[] = {
      // White: A (0.95, 0.95, 0.9, 0.95), B (0.95, 0.9, 0.99, 0.99), C 1.
      {G::RIGHT, G::WHITE, false, 0, 0, {0.75f * 0.95f, 0.75f * 0.95f, 0.75f * 0.95f}, 1.0f},
      {G::LEFT, G::WHITE, false, 1, 2, {0.75f * 0.9f, 0.75f * 0.9f, 0.75f * 0.9f}, std::pow(0.96f, 8.0f)},
      {G::DOWN, G::WHITE, false, 2, 1, {0.75f * 0.9f, 0.75f * 0.9f, 0.75f * 0.9f}, std::pow(0.96f, 16.0f)},
      {G::UP, G::WHITE, false, 3, 3, {0.75f, 0.75f, 0.75f}, std::pow(0.96f, 192.0f)},
      // Blue.
      {G::RIGHT, G::BLUE, false, 0, 2, {0.75f * 0.1f, 0.75f * 0.2f, 0.75f * 0.9f}, std::pow(0.96f, 2.0f)},
      {G::LEFT, G::BLUE, false, 2, 3, {0.75f * 0.02f, 0.75f * 0.1f, 0.75f * 0.99f}, std::pow(0.96f, 48.0f)},
      // Chromatic, four passes.
      {G::RIGHT, G::CHROMATIC, false, 1, 1, {0.75f * 0.8f, 0.75f, 0.75f * 0.9f}, std::pow(0.96f, 4.0f)},
      {G::DOWN, G::CHROMATIC, false, 3, 0, {0.75f, 0.75f * 0.6f, 0.75f * 0.6f}, 1.0f},
      // Three passes: base 0.25 x bright scale, chromatic, 0.9^(tap x 4^pass).
      {G::DIAGONAL0, G::CHROMATIC, true, 0, 3, {0.375f * 0.9f, 0.375f, 0.375f * 0.9f}, std::pow(0.9f, 3.0f)},
      {G::DIAGONAL2, G::CHROMATIC, true, 1, 1, {0.375f, 0.375f * 0.6f, 0.375f * 0.5f}, std::pow(0.9f, 4.0f)},
      {G::DIAGONAL3, G::CHROMATIC, true, 2, 2, {0.375f * 0.6f, 0.375f * 0.6f, 0.375f}, std::pow(0.9f, 32.0f)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "direction " << row.direction << " pass " << row.pass << " tap " << row.tap);
    const G::PassBlock b = G::passBlock(row.direction, row.scheme, row.threePass, row.pass, bs, gs, a);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.colorCoeff[row.tap][c], row.rgb[c] * row.fade, 1e-6f) << c;
    EXPECT_NEAR(b.colorCoeff[row.tap][3], 0.25f * row.fade, 1e-6f);
    EXPECT_FLOAT_EQ(b.stride, gs * std::pow(4.0f, float(row.pass)));
    EXPECT_EQ(b.texcoordSwitch, row.pass == 0 ? 1.0f : 0.0f);
  }
  const struct {
    G::Direction direction;
    float x, y;
  } steps[] = {{G::RIGHT, 1, 0}, {G::LEFT, -1, 0}, {G::DOWN, 0, a}, {G::UP, 0, -a},
               {G::DIAGONAL0, 1, a}, {G::DIAGONAL1, -1, a}, {G::DIAGONAL2, 1, -a}, {G::DIAGONAL3, -1, -a}};
  for (const auto& s : steps) {
    const G::PassBlock b = G::passBlock(s.direction, G::CHROMATIC, s.direction >= G::DIAGONAL0, 1, bs, gs, a);
    EXPECT_FLOAT_EQ(b.stepSize[0], s.x * 0.003515625f) << s.direction;
    EXPECT_FLOAT_EQ(b.stepSize[1], s.y * 0.003515625f) << s.direction;
  }
  // A bright scale of 0 leaves rgb black and alpha its faded quarter.
  const G::PassBlock dark = G::passBlock(G::RIGHT, G::WHITE, false, 1, 0.0f, gs, a);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(dark.colorCoeff[s][0], 0.0f);
    EXPECT_NEAR(dark.colorCoeff[s][3], 0.25f * std::pow(0.96f, float(s) * 4.0f), 1e-6f);
  }
}

TEST(LensFlareGhosts, TheScalesOfAnOffsetEitherSideOfOneHalf) {
  const struct {
    float offset;
    float scales[8];
  } rows[] = {
      {0.5f, {-10.5f, -5.5f, -2.0f, -1.1f, -0.85f, -0.75f, -0.65f, -0.6f}},
      {0.6f, {5.2f, 10.4f, -2.2f, -1.12f, -0.82f, -0.7f, -0.58f, -0.52f}},
      {0.0f, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f}},
      {1.0f, {2.0f, 4.0f, -3.0f, -1.2f, -0.7f, -0.5f, -0.3f, -0.2f}},
  };
  for (const auto& row : rows) {
    float got[8];
    zuLensFlare::ghostScales(row.offset, got);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], row.scales[i], 1e-5f) << "offset " << row.offset << " ghost " << i;
  }
  // Ghost 3's factor is 0.20000005, not 0.2.
  float got[8];
  zuLensFlare::ghostScales(1000.0f, got);
  EXPECT_NEAR(got[3], -1.0f - 200.00005f, 1e-3f);
}

// ---- Recording ---------------------------------------------------------------------------------------

constexpr uint32_t kW = 64, kH = 32;

class BloomTasksTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
  }
  void TearDown() override {
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  std::unique_ptr<zuRenderBuffer> target(uint32_t w = kW, uint32_t h = kH) {
    auto buffer = std::make_unique<zuRenderBuffer>();
    zvkFormat format = zvkFormat::R32G32B32A32_FLOAT;
    buffer->create(device_, 1, w, h, w, h, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0,
                   false);
    return buffer;
  }
  template <class Body>
  void run(Body body) {
    recordAndWait(device_, [&](zuContext* context) {
      writeScreenSizes(context, holder_, kW, kH);
      body(context);
    });
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
};

// The composite refreshes its bindings in the first render and then only after an input changed.
TEST_F(BloomTasksTest, TheCompositeRebindsOnlyWhenAnInputChanges) {
  zuBloomComposite task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  auto a = target(), b = target(), dst = target();
  const float ones[4] = {1, 1, 1, 1}, weights[4] = {0.3f, 0.3f, 0.25f, 0.2f};
  task.setWeights(ones, weights, 1.0f);
  const auto frame = [&](zuTexture* first) {
    task.setInput(0, first);
    task.setInput(1, b->attachment(0));
    run([&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  };
  frame(a->attachment(0));
  EXPECT_EQ(task.binds(), 1u);
  frame(a->attachment(0));
  frame(a->attachment(0));
  EXPECT_EQ(task.binds(), 1u);   // the same inputs: no refresh
  frame(b->attachment(0));
  EXPECT_EQ(task.binds(), 2u);
  task.terminate();
}

// Blur16 refreshes both pipelines in its first render and after a new source or work buffer only;
// its records follow the blurred size.
TEST_F(BloomTasksTest, Blur16RebindsOnlyWhenItsSourcesChangeAndWritesItsStepFromTheSize) {
  zuBlur16 task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  auto source = target(), other = target(), work = target(), dst = target();
  const auto frame = [&](zuTexture* from, zuRenderBuffer* through) {
    task.setSource(from);
    task.setWork(through);
    run([&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  };
  frame(source->attachment(0), work.get());
  frame(source->attachment(0), work.get());
  EXPECT_EQ(task.binds(), 1u);
  frame(other->attachment(0), work.get());
  EXPECT_EQ(task.binds(), 2u);
  frame(other->attachment(0), dst.get());
  EXPECT_EQ(task.binds(), 3u);

  zuPostEffectPS block{};
  task.setHalfSize(80, 45);
  EXPECT_TRUE(task.weightsDirty());
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), false);
  EXPECT_FALSE(task.weightsDirty());
  for (int32_t record : {1, 2}) {
    EXPECT_FLOAT_EQ(block.pe_g[record].param0[0], 2.0f / 80.0f);
    EXPECT_FLOAT_EQ(block.pe_g[record].param0[1], 2.0f / 45.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(block.pe_g[record].param1[i], zuBlur16::kWeights[i]);
      EXPECT_EQ(block.pe_g[record].param2[i], zuBlur16::kWeights[4 + i]);
    }
  }
  // Clean weights are written again only when forced; the same size keeps them clean.
  block = {};
  task.setHalfSize(80, 45);
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), false);
  EXPECT_EQ(block.pe_g[1].param0[0], 0.0f);
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), true);
  EXPECT_FLOAT_EQ(block.pe_g[1].param0[0], 2.0f / 80.0f);
  task.terminate();
}

// Each task's check names what its render needs; a size of zero stops Blur16's records.
TEST_F(BloomTasksTest, TheChecksNameWhatEachRenderNeeds) {
  ReturningAssertions assertions;
  auto dst = target();
  zuDetectBrightPixels bright;
  zuBloomBlur blur;
  zuBloomOverlay overlay;
  zuBlur16 blur16;
  zuLensFlare flare;
  zuLightShaft shaft;
  zuDownsampleBloom downsample;
  for (zuToolkitTask* task : std::vector<zuToolkitTask*>{&bright, &blur, &overlay, &blur16, &flare, &shaft, &downsample})
    ASSERT_TRUE(task->initialize(device_, &states_, &holder_));
  run([&](zuContext* context) {
    for (zuToolkitTask* task : std::vector<zuToolkitTask*>{&bright, &blur, &overlay, &blur16, &shaft, &downsample})
      task->render(device_, context, dst->framebuffer());
    flare.setSource(nullptr);
    flare.render(device_, context, dst->framebuffer());
    downsample.setLowQuality(true);
    downsample.render(device_, context, dst->framebuffer());
  });
  zuPostEffectPS block{};
  blur16.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), true);
  EXPECT_EQ(block.pe_g[1].param0[0], 0.0f);
  EXPECT_EQ(assertions.failures,
            (std::vector<std::string>{"pipeline_ && src_ && drawParameter_", "src_ && work_",
                                      "overlay_ && overlayPipeline_ && drawParameter_", "src_ && work_",
                                      "pipeline_ && src_", "src_ && tmp_ && renderPass", "src_ && pipeline_",
                                      "lowPipeline_ && src_ && inWidth_ && inHeight_ && outWidth_ && outHeight_",
                                      "screenWidth_ > 0 && screenHeight_ > 0"}));
  for (zuToolkitTask* task :
       std::vector<zuToolkitTask*>{&bright, &blur, &overlay, &blur16, &flare, &shaft, &downsample})
    task->terminate();
}

// ---- Glare ----------------------------------------------------------------------------------------------

class GlareTest : public BloomTasksTest {
protected:
  void SetUp() override {
    BloomTasksTest::SetUp();
    ASSERT_TRUE(glare_.initialize(device_, &states_, &holder_));
    std::vector<float> texels(size_t(kW) * kH * 4, 0.0f);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float* t = &texels[(y * kW + x) * 4];
        if (x == kW / 2 && y == kH / 2) t[0] = 8.0f, t[1] = 6.0f, t[2] = 4.0f;
        t[3] = 1.0f;
      }
    source_ = zuGrab<zuTexture>(new zuTexture);
    source_->create2DWithData(device_, zvkFormat::R32G32B32A32_FLOAT, kW, kH, texels.data(), "glare source");
    glare_.setSource(source_.get());
    glare_.setScreenSize(kW, kH);
  }
  void TearDown() override {
    glare_.terminate();
    source_ = nullptr;
    BloomTasksTest::TearDown();
  }
  void fill(zuRenderBuffer* buffer, float r, float g, float b, float a) {
    zvkClearValue value{};
    value.color[0] = r, value.color[1] = g, value.color[2] = b, value.color[3] = a;
    run([&](zuContext* context) {
      context->clearRenderTarget(buffer->renderTargetGroup(), 0, value, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    });
  }
  // The type as the pass sets it: a new type raises the rebuild flag.
  void setType(int32_t type) {
    if (glare_.type != type) glare_.rebuild.exchange(1);
    glare_.type = type;
  }
  std::vector<float> render(zuRenderBuffer* dst) {
    run([&](zuContext* context) { glare_.render(device_, context, dst->framebuffer()); });
    zuTexture* texture = dst->attachment(0);
    return texture->getFormat() == zvkFormat::R32G32B32A32_FLOAT ? readFloatTexels(texture, 256, 256)
                                                                  : readHalfTexels(texture, 256, 256);
  }

  zuGlare glare_;
  zuGrab<zuTexture> source_;
};

// Type 0 clears the destination to opaque black; a type above 7 (or below 0) leaves it as it was.
TEST_F(GlareTest, TypeZeroClearsTheDestinationAndTypesOutsideTheTableLeaveIt) {
  zuRenderBuffer* final = holder_.renderTarget(zuGlare::kFinalTarget);
  for (const int32_t type : {0, 8, 12, -1}) {
    SCOPED_TRACE(type);
    fill(final, 0.25f, 0.5f, 0.75f, 0.5f);
    setType(type);
    const std::vector<float> got = render(final);
    const float want[4] = {type == 0 ? 0.0f : 0.25f, type == 0 ? 0.0f : 0.5f, type == 0 ? 0.0f : 0.75f,
                           type == 0 ? 1.0f : 0.5f};
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i % 4]) << "texel " << i / 4;
  }
}

// The compose inputs are bound at the first render and again only after the rebuild flag: from type 7
// to type 3 buffers 2 and 3 stop contributing; the same type again binds nothing.
TEST_F(GlareTest, TheComposeRebindsOnlyAfterItsDirtyFlag) {
  auto dst = target(256, 256);
  setType(7);
  render(dst.get());
  EXPECT_EQ(glare_.composeBinds(), 1u);
  render(dst.get());
  EXPECT_EQ(glare_.composeBinds(), 1u);
  // Buffers 2 and 3 (down and up) filled with a colour no streak makes: type 3 must not show it.
  setType(3);
  fill(holder_.renderTarget(zuGlare::kFirstBufferTarget + 2), 50.0f, 50.0f, 50.0f, 50.0f);
  fill(holder_.renderTarget(zuGlare::kFirstBufferTarget + 3), 50.0f, 50.0f, 50.0f, 50.0f);
  std::vector<float> got = render(dst.get());
  EXPECT_EQ(glare_.composeBinds(), 2u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_LT(got[i], 50.0f) << "texel " << i / 4;
  // Without the flag the compose keeps its inputs: buffers 2 and 3 stay out even when they change.
  glare_.type = 7;
  got = render(dst.get());
  EXPECT_EQ(glare_.composeBinds(), 2u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_LT(got[i], 50.0f) << "texel " << i / 4;
}

}  // namespace
}  // namespace gfx::testing
