// The colour modifiers, noise, denoise and the line blurs on the software GPU over the synthetic
// G-buffer: each pixel of a float target against the value computed here from the source texels,
// the modifier's block and, where the program reads it, the mask of the pixel's draw record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/colormodifier_eval.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/foundation/random.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/context.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/device.h"
#include "zu/gfx/directionalblurmodifier.h"
#include "zu/gfx/luminanceranges.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kW = 160, kH = 90;
const uint32_t kRW = zuReserveSize(kW), kRH = zuReserveSize(kH);
constexpr zvkFormat F32 = zvkFormat::R32G32B32A32_FLOAT;
constexpr uint32_t kColorCorrectBit = 0x4, kGradeBit = 0x40, kGrainBit = 0x100, kShadowBit = 0x200,
                   kToneCurveBit = 0x2000;

using Texel = std::function<void(uint32_t x, uint32_t y, float out[4])>;


// Channel values around 0 and 1, a few beyond; alpha distinct per pixel.
const float kValues[] = {0.0f, 1.0f, 0.45f, 0.8f, 0.12f, 1.3f, -0.1f, 0.66f, 0.3f, 0.95f, 0.05f, 0.55f, 0.2f};
constexpr uint32_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);
void cycling(uint32_t x, uint32_t y, float out[4]) {
  out[0] = kValues[(x + y) % kValueCount];
  out[1] = kValues[(x + 2 * y + 5) % kValueCount];
  out[2] = kValues[(3 * x + y + 2) % kValueCount];
  out[3] = 0.9f - 0.004f * float(x) + 0.002f * float(y);
}
// Smooth over the reserve-size texture (so a linear read between texels is near the function).
void smooth(uint32_t x, uint32_t y, float out[4]) {
  const float u = float(x) / float(kW), v = float(y) / float(kH);
  out[0] = 1.2f * u * u - 0.1f;
  out[1] = 0.9f * v * v + 0.05f;
  out[2] = 1.1f * u * v;
  out[3] = 0.5f + 0.3f * u;
}

class ModifierPixelsTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
    records_ = scene_.drawParameterBuffer(device_);
    ASSERT_NE(records_, nullptr);
  }
  void TearDown() override {
    scene_.release();
    source_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The source at the reserved size, every texel from `texel`.
  void makeSource(const Texel& texel) {
    texel_ = texel;
    texels_.assign(size_t(kRW) * kRH * 4, 0.0f);
    for (uint32_t y = 0; y < kRH; ++y)
      for (uint32_t x = 0; x < kRW; ++x) texel(x, y, &texels_[(y * kRW + x) * 4]);
    source_ = zuGrab<zuTexture>(new zuTexture);
    source_->create2DWithData(device_, F32, kRW, kRH, texels_.data(), "source");
  }
  uint32_t maskAt(uint32_t x, uint32_t y) const { return scene_.drawRecords()[scene_.pixel(x, y).drawIndex].param0[2]; }
  std::unique_ptr<zuRenderBuffer> target() {
    auto buffer = std::make_unique<zuRenderBuffer>();
    zvkFormat format = F32;
    buffer->create(device_, 1, kW, kH, kW, kH, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0,
                   false);
    return buffer;
  }
  // Renders the task from the source into a fresh target after the scene is written; the target's
  // texels.
  std::vector<float> render(zuToolkitTask* task) {
    auto dst = target();
    task->setSrc(source_.get());
    recordAndWait(device_, [&](zuContext* context) {
      scene_.upload(context, &holder_);
      task->render(device_, context, dst->framebuffer());
    });
    return readFloatTexels(dst->attachment(0), kW, kH);
  }
  // Every pixel (inside `border` pixels of the edge) against `want(x, y, out)`, within `tolerance`.
  template <class Want>
  void expectPixels(const std::vector<float>& got, Want want, uint32_t border = 0, float tolerance = 1e-3f) {
    for (uint32_t y = border; y < kH - border; ++y)
      for (uint32_t x = border; x < kW - border; ++x) {
        float w[4];
        want(x, y, w);
        for (int i = 0; i < 4; ++i)
          ASSERT_NEAR(got[(y * kW + x) * 4 + i], w[i], tolerance) << "pixel " << x << ", " << y << " channel " << i;
      }
  }
  const float* texelAt(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, int32_t(kRW) - 1);
    y = std::clamp(y, 0, int32_t(kRH) - 1);
    return &texels_[(size_t(y) * kRW + size_t(x)) * 4];
  }
  // The source read through a linear filter with clamped edges at a coordinate of the texture.
  void linear(float u, float v, float out[4]) const { bilinear(texels_, kRW, kRH, u, v, out); }
  static void bilinear(const std::vector<float>& texels, uint32_t w, uint32_t h, float u, float v, float out[4]) {
    const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float ax = fx - x0, ay = fy - y0;
    auto at = [&](float x, float y, int c) {
      const int32_t ix = std::clamp(int32_t(x), 0, int32_t(w) - 1), iy = std::clamp(int32_t(y), 0, int32_t(h) - 1);
      return texels[(size_t(iy) * w + size_t(ix)) * 4 + size_t(c)];
    };
    for (int c = 0; c < 4; ++c)
      out[c] = lerp(lerp(at(x0, y0, c), at(x0 + 1, y0, c), ax), lerp(at(x0, y0 + 1, c), at(x0 + 1, y0 + 1, c), ax), ay);
  }
  // The full-screen triangle's coordinates at a pixel centre: xy inside the used part, zw the screen.
  static void coordinates(uint32_t x, uint32_t y, float uv[4]) {
    uv[2] = (float(x) + 0.5f) / float(kW);
    uv[3] = (float(y) + 0.5f) / float(kH);
    uv[0] = uv[2] * float(kW) / float(kRW);
    uv[1] = uv[3] * float(kH) / float(kRH);
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuBuffer* records_ = nullptr;   // the scene's
  zuGrab<zuTexture> source_;
  Texel texel_;
  std::vector<float> texels_;
};

// ---- Colour correction -----------------------------------------------------------------------------------

TEST_F(ModifierPixelsTest, ColourCorrectionBlendsItsThreeRangesThenTheMasterOnTheFlaggedPixels) {
  makeSource(cycling);
  zuColorCorrector corrector;
  ASSERT_TRUE(corrector.initialize(device_, &states_, &holder_));
  corrector.setDrawParameter(records_);
  corrector.setColorCorrectLimits(0.3f, 0.7f);
  corrector.setColorCorrectRange(0, 40.0f, 0.3f, 0.02f);
  corrector.setColorCorrectRange(1, -70.0f, -0.4f, 0.0f);
  corrector.setColorCorrectRange(2, 150.0f, 0.1f, -0.05f);
  corrector.setColorCorrectRange(3, 12.0f, 0.2f, 0.01f);
  const std::vector<float> got = render(&corrector);
  EXPECT_FALSE(corrector.values().dirty());   // uploaded
  const zuConstantBufferColorCorrect& b = corrector.values().block();
  int flagged = 0;
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4];
    cycling(x, y, c);
    if (!(maskAt(x, y) & kColorCorrectBit)) {
      std::copy(c, c + 4, w);
      return;
    }
    ++flagged;
    const auto weights = zu::gfx::zuRangeWeights((c[0] + c[1] + c[2]) / 3.0f, b.ratio[0], b.ratio[1]);
    float lo[4], mid[4], hi[4], r[4];
    correctColor(c, b, 0, lo);
    correctColor(c, b, 1, mid);
    correctColor(c, b, 2, hi);
    for (int i = 0; i < 4; ++i) r[i] = lerp(lerp(lo[i], mid[i], weights.toMiddle), hi[i], weights.toHigh);
    correctColor(r, b, 3, w);
  });
  EXPECT_GT(flagged, 100);
  corrector.terminate();
}

TEST_F(ModifierPixelsTest, TheShadowCorrectionShowsWhereTheShadowMaskMarksShadow) {
  makeSource(cycling);
  // The screen-space shadow mask: lit on the left, in shadow on the right, beyond 0-1 at the ends.
  zuTexture* mask = holder_.renderTarget(zuShadowColorCorrector::kShadowMaskTarget)->attachment(0);
  ASSERT_NE(mask, nullptr);
  const uint32_t mw = mask->getWidth(), mh = mask->getHeight();
  std::vector<float> shadow(size_t(mw) * mh);
  auto maskValue = [](uint32_t x) { return 1.2f - 1.4f * float(x) / float(kW); };
  for (uint32_t y = 0; y < mh; ++y)
    for (uint32_t x = 0; x < mw; ++x) shadow[size_t(y) * mw + x] = maskValue(x);
  recordAndWait(device_, [&](zuContext* context) { context->updateTexture(mask, nullptr, shadow.data()); });
  zuShadowColorCorrector corrector;
  ASSERT_TRUE(corrector.initialize(device_, &states_, &holder_));
  corrector.setHue(-50.0f);
  corrector.setSaturation(0.5f);
  corrector.setBrightness(0.1f);
  corrector.setDrawParameter(records_);
  const std::vector<float> got = render(&corrector);
  const zuConstantBufferColorCorrect& b = corrector.values().block();
  int shaded = 0;
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4];
    cycling(x, y, c);
    if (!(maskAt(x, y) & kShadowBit)) {
      std::copy(c, c + 3, w);
      w[3] = 1.0f;
      return;
    }
    float h[4];
    correctColor(c, b, 0, h);
    const float s = clamp01(maskValue(x));
    shaded += s < 1.0f;
    for (int i = 0; i < 4; ++i) w[i] = lerp(h[i], c[i], s);
  });
  EXPECT_GT(shaded, 50);
  corrector.terminate();
}

// ---- Grade -----------------------------------------------------------------------------------------------

TEST_F(ModifierPixelsTest, TheGradeBlendsItsThreeRangesThenTheMasterOnTheFlaggedPixels) {
  makeSource(cycling);
  zuColorGrade grade;
  ASSERT_TRUE(grade.initialize(device_, &states_, &holder_));
  grade.setDrawParameter(records_);
  grade.setGradeLimits(0.25f, 0.6f);
  grade.setGradeRange(0, 0.9f, 0.05f, 0.02f, 1.1f, 0.0f, 1.4f);
  grade.setGradeRange(1, 1.1f, -0.05f, 0.0f, 0.9f, 0.03f, 0.8f);
  grade.setGradeRange(2, 1.3f, 0.1f, -0.05f, 1.2f, -0.02f, 2.2f);
  grade.setGradeRange(3, 1.0f, 0.0f, 0.01f, 1.05f, 0.0f, 1.1f);
  const std::vector<float> got = render(&grade);
  const zuConstantBufferColorGrade& b = grade.block();
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4];
    cycling(x, y, c);
    if (!(maskAt(x, y) & kGradeBit)) {
      std::copy(c, c + 3, w);
      w[3] = 1.0f;
      return;
    }
    const auto weights = zu::gfx::zuRangeWeights((c[0] + c[1] + c[2]) / 3.0f, b.param1[3][2], b.param1[3][3]);
    float r[3];
    for (int i = 0; i < 3; ++i)
      r[i] = lerp(lerp(gradeChannel(c[i], b.param0[0], b.param1[0]), gradeChannel(c[i], b.param0[1], b.param1[1]),
                       weights.toMiddle),
                  gradeChannel(c[i], b.param0[2], b.param1[2]), weights.toHigh);
    for (int i = 0; i < 3; ++i) w[i] = gradeChannel(r[i], b.param0[3], b.param1[3]);
    w[3] = c[3];
  });
  grade.terminate();
}

// A white point at zero and a black point at one (1 - black point, the other divisor of the levels,
// at zero) grade by the smallest divisors the block keeps (1e-4 with their sign): every flagged pixel
// is the finite grade of those, some 1e16 times its colour, where divisions by zero would have made
// the program's arithmetic of infinities give zeros or undefined values.
TEST_F(ModifierPixelsTest, TheGradeWithItsLevelsDivisorsAtZeroGradesByTheSmallestDivisors) {
  makeSource(cycling);
  zuColorGrade grade;
  ASSERT_TRUE(grade.initialize(device_, &states_, &holder_));
  grade.setDrawParameter(records_);
  for (int range = 0; range < 4; ++range) grade.setRange(range, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  const std::vector<float> got = render(&grade);
  const zuConstantBufferColorGrade& b = grade.block();
  size_t flagged = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      float c[4], w[4];
      cycling(x, y, c);
      const float* g = &got[(size_t(y) * kW + x) * 4];
      if (!(maskAt(x, y) & kGradeBit)) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(g[i], c[i]) << "pixel " << x << ", " << y;
        continue;
      }
      ++flagged;
      const auto weights = zu::gfx::zuRangeWeights((c[0] + c[1] + c[2]) / 3.0f, b.param1[3][2], b.param1[3][3]);
      for (int i = 0; i < 3; ++i) {
        const float r = lerp(lerp(gradeChannel(c[i], b.param0[0], b.param1[0]), gradeChannel(c[i], b.param0[1], b.param1[1]),
                                  weights.toMiddle),
                             gradeChannel(c[i], b.param0[2], b.param1[2]), weights.toHigh);
        w[i] = gradeChannel(r, b.param0[3], b.param1[3]);
        ASSERT_TRUE(std::isfinite(w[i])) << "the block's divisors, pixel " << x << ", " << y;
        ASSERT_TRUE(std::isfinite(g[i])) << "pixel " << x << ", " << y << " channel " << i;
        ASSERT_NEAR(g[i], w[i], 1e-3f * std::fabs(w[i]) + 1e-3f) << "pixel " << x << ", " << y << " channel " << i;
      }
    }
  EXPECT_GT(flagged, 1000u);
  grade.terminate();
}

// ---- Tone curve and colour profile ----------------------------------------------------------------------

// The table read as the programs read it: linearly, at (value, 0.5) of the 1024-texel row.
float lookUp(const float* lut, float value, int channel) {
  const float x = value * float(zuToneCurve::kLutSize) - 0.5f;
  const float x0 = std::floor(x);
  const auto at = [&](float i) {
    return lut[4 * std::clamp(int32_t(i), 0, zuToneCurve::kLutSize - 1) + channel];
  };
  return lerp(at(x0), at(x0 + 1.0f), x - x0);
}

TEST_F(ModifierPixelsTest, TheToneCurveRemapsEachChannelOfTheFlaggedPixelsThroughItsTable) {
  makeSource(smooth);
  zuToneCurve curve;
  ASSERT_TRUE(curve.initialize(device_, &states_, &holder_));
  curve.setDrawParameter(records_);
  // Red an S curve, green a lift, blue a parabola through three points.
  const float points[3][4][2] = {{{0, 0}, {0.3f, 0.2f}, {0.7f, 0.85f}, {1, 1}},
                                 {{0, 0.1f}, {1, 0.9f}, {0, 0}, {0, 0}},
                                 {{0, 0}, {0.5f, 0.7f}, {1, 1}, {0, 0}}};
  const int32_t counts[3] = {4, 2, 3};
  for (int channel = 0; channel < 3; ++channel) {
    curve.setPointCount(channel, counts[channel]);
    for (int k = 0; k < counts[channel]; ++k) curve.setPoint(channel, k, points[channel][k][0], points[channel][k][1]);
  }
  ASSERT_TRUE(curve.isEnabled());
  const std::vector<float> got = render(&curve);
  EXPECT_FALSE(curve.uploadPending());
  EXPECT_FALSE(curve.identity());
  int flagged = 0;
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4];
    smooth(x, y, c);
    const bool on = (maskAt(x, y) & kToneCurveBit) != 0;
    flagged += on;
    for (int i = 0; i < 3; ++i) w[i] = on ? lookUp(curve.lut(), clamp01(c[i]), i) : clamp01(c[i]);
    w[3] = 1.0f;
  });
  EXPECT_GT(flagged, 100);
  curve.terminate();
}

TEST_F(ModifierPixelsTest, TheColourProfileRemapsEveryPixelThroughTheTableHandedIn) {
  makeSource(smooth);
  zuToneCurve profile(true);
  ASSERT_TRUE(profile.initialize(device_, &states_, &holder_));
  std::vector<float> table(4 * zuToneCurve::kLutSize);
  for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i) {
    const float v = float(i) * zuToneCurve::kStep;
    table[4 * i] = std::sqrt(v);
    table[4 * i + 1] = v * v;
    table[4 * i + 2] = 1.0f - v;
    table[4 * i + 3] = 0.5f;
  }
  EXPECT_FALSE(profile.setLut(table.data()));
  const std::vector<float> got = render(&profile);
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4];
    smooth(x, y, c);
    for (int i = 0; i < 3; ++i) w[i] = lookUp(table.data(), clamp01(c[i]), i);
    w[3] = 1.0f;
  });
  profile.terminate();
}

// ---- Noise ------------------------------------------------------------------------------------------------

float latticeHash(float x, float y) {
  const float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5469f;
  return h - std::floor(h);
}
float valueNoise(float qx, float qy) {
  const float ix = std::floor(qx), iy = std::floor(qy);
  const float fx = qx - ix, fy = qy - iy;
  const float wx = fx * fx * (3.0f - 2.0f * fx), wy = fy * fy * (3.0f - 2.0f * fy);
  return lerp(lerp(latticeHash(ix, iy), latticeHash(ix + 1, iy), wx),
              lerp(latticeHash(ix, iy + 1), latticeHash(ix + 1, iy + 1), wx), wy);
}

// With a seeded generator the grain is known: the two numbers the render draws, then the noise of the
// rule at each flagged pixel. The scale keeps the lattice to the first cells, where the hash's sine
// is computed alike here and on the GPU.
TEST_F(ModifierPixelsTest, FilmGrainWithAFixedSeedIsTheNoiseOfTheRule) {
  makeSource(smooth);
  zuNoise noise;
  ASSERT_TRUE(noise.initialize(device_, &states_, &holder_));
  noise.setDrawParameter(records_);
  const float blend = 0.2f, scale = 0.004f, lift = 0.1f;
  noise.setNoise(blend, scale, lift);
  zuRandom::global().seed(2024);
  zuRandom expected;
  expected.seed(2024);
  const float r1 = expected.nextFloat(0.0f, 1.0f), r2 = expected.nextFloat(0.0f, 1.0f);
  const std::vector<float> got = render(&noise);
  EXPECT_EQ(noise.block().param1_g[1], r1);
  EXPECT_EQ(noise.block().param1_g[2], r2);
  const float a = std::max(1.0f - lift, 0.0f);
  int flagged = 0;
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float c[4], uv[4];
    smooth(x, y, c);
    w[3] = 1.0f;
    if (!(maskAt(x, y) & kGrainBit)) {
      std::copy(c, c + 3, w);
      return;
    }
    ++flagged;
    coordinates(x, y, uv);
    const float px = (uv[0] + r1) * scale, py = (uv[1] + r2) * scale;
    const float sizes[3][2] = {{float(kW), float(kH)}, {kW + scale, kH + scale}, {kW - scale, kH - scale}};
    for (int i = 0; i < 3; ++i) {
      const float n = valueNoise(px * sizes[i][0], py * sizes[i][1]);
      w[i] = lerp(c[i], clamp01(std::fabs(n) * a + lift), blend);
    }
  });
  EXPECT_GT(flagged, 100);
  // The next render draws new numbers.
  render(&noise);
  EXPECT_NE(noise.block().param1_g[1], r1);
  noise.terminate();
}

// ---- Denoise ------------------------------------------------------------------------------------------------

// A smooth ramp with single bright pixels (fireflies), a bright pair, a step and a bright column.
void fireflies(uint32_t x, uint32_t y, float out[4]) {
  const float base = 0.2f + 0.3f * float(x) / float(kW) + 0.1f * float(y) / float(kH);
  out[0] = out[1] = out[2] = base;
  out[3] = 1.0f;
  const bool firefly = (x == 20 && y == 20) || (x == 77 && y == 41) || (x == 130 && y == 70);
  const bool pair = (y == 60 && (x == 40 || x == 41));
  if (firefly) out[0] = base + 3.0f, out[3] = 0.25f;
  if (pair) out[1] = base + 2.0f;
  if (x >= 100) out[2] = base + 0.5f;   // a step
  if (x == 60) out[0] = out[1] = out[2] = base + 1.0f;   // a bright column
  if (x == 150 && y == 10) out[1] = base + 0.05f;   // a bump under the limit
}

TEST_F(ModifierPixelsTest, DenoiseReplacesAFireflyByItsNeighboursAndKeepsEdges) {
  makeSource(fireflies);
  zuDenoise denoise;
  ASSERT_TRUE(denoise.initialize(device_, &states_, &holder_));
  denoise.setLimit(0.1f);
  const std::vector<float> got = render(&denoise);
  const auto brightness = [](const float* c) { return std::max({c[0], c[1], c[2]}); };
  int replaced = 0;
  expectPixels(
      got,
      [&](uint32_t x, uint32_t y, float* w) {
        const float* c = texelAt(int32_t(x), int32_t(y));
        bool firefly = true;
        float sum[4] = {};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            const float* n = texelAt(int32_t(x) + dx, int32_t(y) + dy);
            for (int i = 0; i < 4; ++i) sum[i] += n[i];
            firefly = firefly && brightness(c) - brightness(n) > 0.1f;
          }
        replaced += firefly;
        for (int i = 0; i < 4; ++i) w[i] = firefly ? sum[i] * 0.125f : c[i];
      },
      1);
  EXPECT_EQ(replaced, 3);   // the three fireflies; the pair, the step, the column and the bump stay
  EXPECT_NEAR(got[(20 * kW + 20) * 4], texelAt(20, 20)[0] - 3.0f, 0.02f);
  denoise.terminate();
}

// ---- Radial and directional blur ------------------------------------------------------------------------------

// The blur of the rule along a screen line: the taps for the length, each kept half a pixel inside the
// used part, averaged with the pixel.
template <class Read>
void lineBlur(const float uv[4], const float c0[4], float len, float dx, float dy, float d, Read read, float out[4]) {
  std::copy(c0, c0 + 4, out);
  if (len <= d / 16.0f) return;
  const float usedX = float(kW) / float(kRW), usedY = float(kH) / float(kRH);
  const float bx = -len * dx * usedX, by = -len * dy * usedY;
  const float limitX = usedX - 0.5f / float(kW), limitY = usedY - 0.5f / float(kH);
  int taps;
  float step;
  if (len <= 3 * d) taps = 2, step = 0.25f;
  else if (len <= 7 * d) taps = 4, step = 0.125f;
  else if (len <= 15 * d) taps = 8, step = 0.0625f;
  else taps = 16, step = 0.03125f;
  float sum[3] = {c0[0], c0[1], c0[2]};
  for (int i = 1; i <= taps; ++i)
    for (const float sign : {1.0f, -1.0f}) {
      float s[4];
      read(std::min(uv[0] + sign * float(i) * step * bx, limitX), std::min(uv[1] + sign * float(i) * step * by, limitY), s);
      for (int c = 0; c < 3; ++c) sum[c] += s[c];
    }
  for (int c = 0; c < 3; ++c) out[c] = sum[c] / float(2 * taps + 1);
  out[3] = c0[3];
}

TEST_F(ModifierPixelsTest, TheRadialBlurGrowsAcrossItsRingAndLeavesTheCentre) {
  makeSource(smooth);
  zuRadialBlur blur;
  ASSERT_TRUE(blur.initialize(device_, &states_, &holder_));
  // Inner radius, outer radius, inner scale, outer scale: lengths from under a texel to 30 diagonals.
  const float params[4] = {0.1f, 0.45f, 8.0f, 400.0f};
  blur.setRadialBlur(params, kW, kH);
  blur.writeGlobalValues(nullptr);
  const zuPostEffectPushConstantPS& b = blur.block();
  const std::vector<float> got = render(&blur);
  int tapsSeen[4] = {};
  int inside = 0;
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float uv[4], c0[4];
    coordinates(x, y, uv);
    linear(uv[0], uv[1], c0);
    const float qx = uv[2] - 0.5f, qy = uv[3] - 0.5f, r = std::sqrt(qx * qx + qy * qy);
    if (r <= b.param0_g[0]) {
      ++inside;
      std::copy(c0, c0 + 4, w);
      return;
    }
    const float t = clamp01((r - b.param0_g[0]) * b.param1_g[0]);
    const float len = b.param0_g[1] + t * (b.param0_g[3] - b.param0_g[1]);
    const float d = b.param1_g[1];
    ++tapsSeen[len <= 3 * d ? 0 : len <= 7 * d ? 1 : len <= 15 * d ? 2 : 3];
    lineBlur(uv, c0, len, qx / r, qy / r, d, [&](float u, float v, float* s) { linear(u, v, s); }, w);
  });
  EXPECT_GT(inside, 100);
  for (int i = 0; i < 4; ++i) EXPECT_GT(tapsSeen[i], 20) << "tap table row " << i;
  blur.terminate();
}

TEST_F(ModifierPixelsTest, TheDirectionalBlurFollowsItsDirectionScaledByTheMask) {
  makeSource(smooth);
  // The mask: red rising from 0 on the left to 1 on the right (a ".txb" texture through the loader).
  constexpr uint32_t kMaskSize = 32;
  std::vector<float> maskTexels(size_t(kMaskSize) * kMaskSize * 4);
  for (uint32_t y = 0; y < kMaskSize; ++y)
    for (uint32_t x = 0; x < kMaskSize; ++x) {
      float* t = &maskTexels[(size_t(y) * kMaskSize + x) * 4];
      t[0] = (float(x) + 0.5f) / float(kMaskSize);
      t[1] = t[2] = 0.0f;
      t[3] = 1.0f;
    }
  zuGrab<zuTexture> mask(new zuTexture);
  mask->create2DWithData(device_, F32, kMaskSize, kMaskSize, maskTexels.data(), "mask");
  NamedTextures loader(mask.get(), {"streaks.txb"});
  zuDirectionalBlur blur;
  ASSERT_TRUE(blur.initialize(device_, &states_, &holder_));
  const float params[3] = {0.8f, -0.6f, 300.0f};
  const float uvOffsetScale[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  blur.setDirectionalBlur(params, uvOffsetScale, kW, kH);
  blur.setDirectionalBlurTexture("streaks");
  EXPECT_EQ(loader.asked, std::vector<std::string>{"streaks.txb"});
  EXPECT_EQ(blur.currentMask(), mask.get());
  ASSERT_TRUE(blur.isEffective());
  blur.writeGlobalValues(nullptr);
  const zuPostEffectPushConstantPS& b = blur.block();
  const std::vector<float> got = render(&blur);
  expectPixels(got, [&](uint32_t x, uint32_t y, float* w) {
    float uv[4], c0[4], m[4];
    coordinates(x, y, uv);
    linear(uv[0], uv[1], c0);
    bilinear(maskTexels, kMaskSize, kMaskSize, uv[2] * b.param1_g[2] + b.param1_g[0], uv[3] * b.param1_g[3] + b.param1_g[1], m);
    lineBlur(uv, c0, m[0] * b.param0_g[2], b.param0_g[0], b.param0_g[1], b.param2_g[1],
             [&](float u, float v, float* s) { linear(u, v, s); }, w);
  });
  // Without the mask the white default stands in: every pixel takes the full length.
  blur.setDirectionalBlurTexture("");
  EXPECT_EQ(blur.currentMask(), holder_.getDefaultTexture(zuDirectionalBlur::kWhiteTexture));
  const std::vector<float> full = render(&blur);
  expectPixels(full, [&](uint32_t x, uint32_t y, float* w) {
    float uv[4], c0[4];
    coordinates(x, y, uv);
    linear(uv[0], uv[1], c0);
    lineBlur(uv, c0, b.param0_g[2], b.param0_g[0], b.param0_g[1], b.param2_g[1],
             [&](float u, float v, float* s) { linear(u, v, s); }, w);
  });
  blur.terminate();
}

}  // namespace
}  // namespace gfx::testing
