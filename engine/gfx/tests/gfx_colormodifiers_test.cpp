// The colour modifiers' values on the CPU: the correctors' block, the luminance ranges' weights, the
// grade's guarded divisors, the tone curve's tables and its numbered values, the line blurs' blocks,
// and the stack's chain with every kind on, effective or not.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/colormodifier_eval.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/marker_trace.h"
#include "zu/foundation/random.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/context.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/directionalblurmodifier.h"
#include "zu/gfx/huerotation.h"
#include "zu/gfx/luminanceranges.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {
namespace {

using zu::gfx::zuRangeWeights;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool isIdentityMatrix(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

// ---- Colour-correction block (the hue rotation itself: the fog's rows) --------------------------------------

TEST(ColorCorrectBlock, AHueRecomputesItsRangeOnlyWhenItChangesAndNaNNeverCountsAsAChange) {
  zuColorCorrectBlock block;
  EXPECT_TRUE(block.dirty());   // the defaults are still to be uploaded
  for (int range = 0; range < 4; ++range) EXPECT_TRUE(isIdentityMatrix(block.block().huematrix[range]));
  EXPECT_FLOAT_EQ(block.block().ratio[0], 0.33f);
  EXPECT_FLOAT_EQ(block.block().ratio[1], 0.66f);
  block.setDirty(false);
  block.setHue(2, 0.0f);   // the stored angle
  EXPECT_FALSE(block.dirty());
  block.setHue(2, 90.0f);
  EXPECT_TRUE(block.dirty());
  float want[16];
  zu::gfx::hueRotationMatrix(90.0f, want);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block.block().huematrix[2][i], want[i]);
  EXPECT_TRUE(isIdentityMatrix(block.block().huematrix[1]));
  block.setDirty(false);
  block.setHue(2, 90.0f);
  block.setHue(2, kNaN);
  block.setSaturation(2, 0.0f);
  block.setLowLimit(0.33f);
  EXPECT_FALSE(block.dirty());
  EXPECT_EQ(block.hue(2), 90.0f);
  block.setBrightness(3, 0.25f);
  EXPECT_TRUE(block.dirty());
  EXPECT_EQ(block.block().param[3][1], 0.25f);
}

TEST(ColorCorrectBlock, TheShadowCorrectorIsActiveOnlyWhileAValueIsSet) {
  const struct {
    float hue, saturation, brightness;
    bool active;
  } cases[] = {{0, 0, 0, false}, {kNaN, kNaN, kNaN, false}, {15, 0, 0, true}, {0, -0.5f, 0, true}, {0, 0, 0.1f, true}};
  for (const auto& c : cases) {
    zuShadowColorCorrector corrector;
    corrector.setHue(c.hue);
    corrector.setSaturation(c.saturation);
    corrector.setBrightness(c.brightness);
    EXPECT_EQ(corrector.isActive(), c.active) << c.hue << " " << c.saturation << " " << c.brightness;
    EXPECT_EQ(corrector.isEnabled(), c.active);
  }
}

// ---- Range weights ------------------------------------------------------------------------------------

TEST(LuminanceRanges, TheWeightsRiseAcrossTheLimits) {
  const struct {
    float mean, low, middle, toMiddle, toHigh;
  } cases[] = {
      {0.0f, 0.33f, 0.66f, 0.0f, 0.0f},    {0.165f, 0.33f, 0.66f, 0.5f, 0.0f}, {0.33f, 0.33f, 0.66f, 1.0f, 0.0f},
      {0.5f, 0.33f, 0.66f, 1.0f, 0.0f},    {0.83f, 0.33f, 0.66f, 1.0f, 0.5f},  {1.5f, 0.33f, 0.66f, 1.0f, 1.0f},
      {1.0005f, 0.33f, 1.0f, 1.0f, 0.5f},  // a middle limit of 1 divides by 0.001
      {0.25f, 0.5f, 0.25f, 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    const auto w = zuRangeWeights(c.mean, c.low, c.middle);
    EXPECT_NEAR(w.toMiddle, c.toMiddle, 1e-5f) << c.mean;
    EXPECT_NEAR(w.toHigh, c.toHigh, 1e-4f) << c.mean;
  }
}

// ---- Grade --------------------------------------------------------------------------------------------

TEST(ColorGrade, DefaultsLeaveAColourAsItIs) {
  zuColorGrade grade;
  const zuConstantBufferColorGrade& b = grade.block();
  for (int range = 0; range < 4; ++range) {
    EXPECT_EQ(b.param0[range][0], 1.0f);
    EXPECT_EQ(b.param0[range][1], 0.0f);
    EXPECT_EQ(b.param0[range][2], 0.0f);
    EXPECT_EQ(b.param0[range][3], 1.0f);
    EXPECT_EQ(b.param1[range][0], 0.0f);
    EXPECT_EQ(b.param1[range][1], 1.0f);
    for (const float v : {0.0f, 0.25f, 1.0f, 3.5f, -0.5f}) EXPECT_FLOAT_EQ(gradeChannel(v, b.param0[range], b.param1[range]), v);
  }
  EXPECT_FLOAT_EQ(b.param1[3][2], 0.33f);
  EXPECT_FLOAT_EQ(b.param1[3][3], 0.66f);
  grade.setGradeLimits(0.2f, 0.7f);
  grade.setGradeRange(1, 0.9f, 0.1f, 0.05f, 1.2f, -0.02f, 2.2f);
  EXPECT_EQ(b.param1[3][2], 0.2f);
  EXPECT_EQ(b.param1[3][3], 0.7f);
  EXPECT_EQ(b.param0[1][0], 0.9f);
  EXPECT_EQ(b.param0[1][1], 0.1f);
  EXPECT_EQ(b.param0[1][2], 0.05f);
  EXPECT_EQ(b.param0[1][3], 1.2f);
  EXPECT_EQ(b.param1[1][0], -0.02f);
  EXPECT_EQ(b.param1[1][1], 2.2f);
}

// White point, 1 - black point and gamma stay at least 1e-4 from 0 with their sign, so no value
// divides by zero.
TEST(ColorGrade, TheDivisorsStayAwayFromZeroWithTheirSign) {
  const struct {
    float whitepoint, blackpoint, gamma;
    float storedWhite, storedOneMinusBlack, storedGamma;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, 1e-4f, 1e-4f, 1e-4f},
      {-0.0f, 1.0f, -0.0f, -1e-4f, 1e-4f, -1e-4f},
      {-1e-6f, 1.00001f, 5e-5f, -1e-4f, -1e-4f, 1e-4f},
      {kNaN, kNaN, kNaN, 1e-4f, 1e-4f, 1e-4f},
      {0.5f, 0.25f, 2.2f, 0.5f, 0.75f, 2.2f},   // left as they are
      {-2.0f, 3.0f, -1.5f, -2.0f, -2.0f, -1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.whitepoint) + " " + std::to_string(c.blackpoint) + " " + std::to_string(c.gamma));
    zuColorGrade grade;
    grade.setRange(2, c.whitepoint, c.blackpoint, 0.1f, 1.5f, 0.05f, c.gamma);
    const float* p0 = grade.block().param0[2];
    const float* p1 = grade.block().param1[2];
    EXPECT_NEAR(p0[0], c.storedWhite, 1e-9f);
    EXPECT_NEAR(1.0f - p0[1], c.storedOneMinusBlack, 1e-7f);
    EXPECT_NEAR(p1[1], c.storedGamma, 1e-9f);
    EXPECT_NE(p0[0], 0.0f);
    EXPECT_NE(1.0f - p0[1], 0.0f);
    EXPECT_NE(p1[1], 0.0f);
    EXPECT_FALSE(std::isnan(p0[0]) || std::isnan(p0[1]) || std::isnan(p1[1]));
    // Nothing divides by zero: with a positive gamma no channel of a colour in 0-2 grades to an
    // undefined value (beside a tiny divisor it may grow without bound).
    if (p1[1] > 0.0f) {
      for (const float v : {0.0f, 0.5f, 1.0f, 2.0f}) EXPECT_FALSE(std::isnan(gradeChannel(v, p0, p1))) << v;
    }
  }
}

// ---- Tone curve ----------------------------------------------------------------------------------------

// The Lagrange polynomial through the points at x, in double, as a reader of the rule writes it.
double lagrange(const std::vector<std::pair<double, double>>& points, double x) {
  double sum = 0.0;
  for (size_t k = 0; k < points.size(); ++k) {
    double term = points[k].second;
    for (size_t j = 0; j < points.size(); ++j)
      if (j != k) term *= (x - points[j].first) / (points[k].first - points[j].first);
    sum += term;
  }
  return sum;
}

zuToneCurve::Curve curveOf(int32_t count, std::vector<std::pair<float, float>> points) {
  zuToneCurve::Curve curve = {};
  for (size_t k = 0; k < points.size() && k < 4; ++k) {
    curve.points[2 * k] = points[k].first;
    curve.points[2 * k + 1] = points[k].second;
  }
  curve.count = count;
  return curve;
}

TEST(ToneCurve, EachChannelIsTheLagrangePolynomialThroughItsPointsCutBelowZero) {
  const struct {
    const char* name;
    int32_t count;
    std::vector<std::pair<float, float>> points;
    std::vector<std::pair<double, double>> used;   // the points the polynomial goes through
  } cases[] = {
      {"two points: a line", 2, {{0, 100}, {1024, 900}}, {{0, 100}, {1024, 900}}},
      {"three points, out of order", 3, {{1024, 1024}, {0, 0}, {400, 600}}, {{0, 0}, {400, 600}, {1024, 1024}}},
      {"four points: an S curve", 4, {{0, 0}, {300, 200}, {700, 850}, {1024, 1024}},
       {{0, 0}, {300, 200}, {700, 850}, {1024, 1024}}},
      {"a repeated x: the first one wins", 4, {{0, 0}, {512, 700}, {512, 100}, {1024, 1024}},
       {{0, 0}, {512, 700}, {1024, 1024}}},
      {"one point: a constant", 1, {{300, 512}}, {{300, 512}}},
      {"an overshoot above 1 is kept", 3, {{0, 0}, {512, 1200}, {1024, 1024}}, {{0, 0}, {512, 1200}, {1024, 1024}}},
      {"a dip below 0 is cut", 3, {{0, 0}, {300, -400}, {1024, 1024}}, {{0, 0}, {300, -400}, {1024, 1024}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float out[zuToneCurve::kLutSize];
    zuToneCurve::evaluate(curveOf(c.count, c.points), out);
    bool above = false, cut = false;
    for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i) {
      const double raw = lagrange(c.used, double(i)) * zuToneCurve::kStep;
      const double want = raw > 0.0 ? raw : 0.0;
      ASSERT_NEAR(out[i], want, 1e-5 * std::max(1.0, std::fabs(want))) << i;
      above |= out[i] > 1.0f;
      cut |= raw < 0.0 && out[i] == 0.0f;
    }
    EXPECT_TRUE(above || std::string(c.name).find("overshoot") == std::string::npos);
    EXPECT_TRUE(cut || std::string(c.name).find("dip") == std::string::npos);
  }
}

// A count outside 0-4 is taken within 0-4 wherever it is used: 0 and below give a black channel, 5
// and above the four points (never a fifth read past them).
TEST(ToneCurve, CountsAreTakenWithinZeroToFourAtEveryUse) {
  const std::vector<std::pair<float, float>> four = {{0, 0}, {256, 400}, {768, 600}, {1024, 1024}};
  float asFour[zuToneCurve::kLutSize];
  zuToneCurve::evaluate(curveOf(4, four), asFour);
  const struct {
    int32_t count;
    bool black;
  } cases[] = {{0, true}, {-3, true}, {5, false}, {1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(zuToneCurve::usedCount(c.count), c.black ? 0 : 4);
    float out[zuToneCurve::kLutSize];
    zuToneCurve::evaluate(curveOf(c.count, four), out);
    for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i) ASSERT_EQ(out[i], c.black ? 0.0f : asFour[i]) << i;
    // The same through the modifier's numbered values and its rebuild.
    zuToneCurve modifier;
    for (int channel = 0; channel < 3; ++channel) {
      modifier.setCurveValue(channel, float(c.count), 1.0f);
      for (int k = 0; k < 4; ++k) {
        modifier.setCurveValue(3 + 8 * channel + 2 * k, four[size_t(k)].first, 1.0f);
        modifier.setCurveValue(3 + 8 * channel + 2 * k + 1, four[size_t(k)].second, 1.0f);
      }
    }
    modifier.rebuildLut();
    EXPECT_EQ(modifier.curve(1).count, c.count);   // stored as given
    for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i)
      for (int channel = 0; channel < 3; ++channel)
        ASSERT_EQ(modifier.lut()[4 * i + channel], c.black ? 0.0f : asFour[i]) << i;
    EXPECT_FALSE(modifier.identity());
  }
}

TEST(ToneCurve, AnIdentityTableIsFoundAndMakesTheModifierReportItselfOff) {
  zuToneCurve curve;
  // Made: the table is the identity, but not yet known to be one (no rebuild has run).
  EXPECT_TRUE(zuToneCurve::isIdentity(curve.lut()));
  EXPECT_TRUE(curve.isEnabled());
  EXPECT_FALSE(curve.identity());
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> points;
    bool identity;
  } cases[] = {
      {"the default line", {{0, 0}, {1024, 1024}}, true},
      {"three points on the line", {{0, 0}, {512, 512}, {1024, 1024}}, true},
      {"a line short of 1023 by a tenth of a step", {{0, 0}, {1023, 1022.9f}}, true},
      {"a bend of two units", {{0, 0}, {512, 514}, {1024, 1024}}, false},
      {"a line to 1023 units", {{0, 0}, {1024, 1023}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int channel = 0; channel < 3; ++channel) {
      curve.setPointCount(channel, int32_t(c.points.size()));
      for (size_t k = 0; k < c.points.size(); ++k)
        curve.setPoint(channel, int(k), c.points[k].first / 1024.0f, c.points[k].second / 1024.0f);
    }
    // Any value set, even the stored one, makes it on until the next rebuild.
    EXPECT_TRUE(curve.rebuildPending());
    EXPECT_TRUE(curve.isEnabled());
    curve.rebuildLut();
    EXPECT_FALSE(curve.rebuildPending());
    EXPECT_TRUE(curve.uploadPending());
    EXPECT_EQ(curve.identity(), c.identity);
    EXPECT_EQ(curve.isEnabled(), !c.identity);
  }
  // A table handed in whole: one channel off the line is enough; alpha is not looked at.
  std::vector<float> table(4 * zuToneCurve::kLutSize);
  for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = float(i) * zuToneCurve::kStep;
    table[4 * i + 3] = 0.25f;
  }
  EXPECT_TRUE(curve.setLut(table.data()));
  EXPECT_FALSE(curve.isEnabled());
  table[4 * 700 + 2] += 0.001f;
  EXPECT_FALSE(curve.setLut(table.data()));
  EXPECT_TRUE(curve.isEnabled());
  EXPECT_FALSE(curve.setLut(nullptr));   // no table: zeros
  EXPECT_EQ(curve.lut()[4 * 1023], 0.0f);
  EXPECT_EQ(curve.lut()[4 * 1023 + 3], 0.0f);
}

// The numbering: 0-2 the counts (truncated), then 3 + 8 channel + 2 point + coordinate times the scale;
// any other number only asks for a rebuild.
TEST(ToneCurve, EveryNumberedValueReadsBackWhereItsNumberSays) {
  zuToneCurve curve;
  for (int32_t type = 3; type <= 26; ++type) curve.setCurveValue(type, float(type), 2.0f);
  for (int channel = 0; channel < 3; ++channel)
    for (int point = 0; point < 4; ++point)
      for (int coordinate = 0; coordinate < 2; ++coordinate) {
        const int32_t type = 3 + 8 * channel + 2 * point + coordinate;
        EXPECT_EQ(curve.curve(channel).points[2 * point + coordinate], 2.0f * float(type)) << type;
      }
  const struct {
    float value;
    int32_t stored;
  } counts[] = {{3.9f, 3}, {2.0f, 2}, {-1.5f, -1}, {kNaN, 0}};
  for (const auto& c : counts) {
    curve.setCurveValue(1, c.value, 100.0f);   // the scale is not used for counts
    EXPECT_EQ(curve.curve(1).count, c.stored) << c.value;
  }
  curve.rebuildLut();
  const zuToneCurve::Curve before[3] = {curve.curve(0), curve.curve(1), curve.curve(2)};
  for (const int32_t other : {27, -1, 100}) {
    curve.setCurveValue(other, 5.0f, 1.0f);
    EXPECT_TRUE(curve.rebuildPending()) << other;
    curve.rebuildLut();
  }
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(curve.curve(channel).count, before[channel].count);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(curve.curve(channel).points[i], before[channel].points[i]);
  }
  // The renderer's hand-over: counts as they come, coordinates 0-1 times 1024.
  curve.setPointCount(2, 3);
  curve.setPoint(2, 1, 0.25f, 0.75f);
  EXPECT_EQ(curve.curve(2).count, 3);
  EXPECT_EQ(curve.curve(2).points[2], 256.0f);
  EXPECT_EQ(curve.curve(2).points[3], 768.0f);
}

// ---- Line blurs ----------------------------------------------------------------------------------------

TEST(RadialBlur, TheBlockHoldsTheRadiiTheScalesInUnitsOf1024AndTheTexelDiagonal) {
  zuRadialBlur blur;
  const float params[4] = {0.1f, 0.6f, 8.0f, 64.0f};   // inner radius, outer radius, inner scale, outer scale
  blur.setRadialBlur(params, 160, 90);
  blur.writeGlobalValues(nullptr);
  const zuPostEffectPushConstantPS& b = blur.block();
  const float diagonal = std::sqrt(1.0f / (160.0f * 160.0f) + 1.0f / (90.0f * 90.0f));
  const float want[12] = {0.1f, 8.0f / 1024, 0.6f, 64.0f / 1024, 1.0f / 0.5f, diagonal, 1.0f / diagonal, 0, 0, 0, 0, 0};
  const float* got = &b.param0_g[0];
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << i;
  // The texel diagonal follows only a change of size.
  blur.setParameters(0.1f, 8.0f, 0.6f, 64.0f, 160, 90);
  EXPECT_FLOAT_EQ(blur.texelDiagonal(), diagonal);
  blur.setParameters(0.1f, 8.0f, 0.6f, 64.0f, 320, 90);
  EXPECT_LT(blur.texelDiagonal(), diagonal);
}

// Equal radii (or a ring narrower than 1e-4) take a ring 1e-4 wide: the growth across it stays finite.
TEST(RadialBlur, EqualRadiiUseARingOfTheSmallestWidth) {
  const struct {
    float inner, outer, want;
  } cases[] = {{0.3f, 0.3f, 1.0e4f}, {0.3f, 0.30005f, 1.0e4f}, {0.2f, 0.7f, 2.0f}, {0.5f, kNaN, 1.0e4f}};
  for (const auto& c : cases) {
    zuRadialBlur blur;
    blur.setParameters(c.inner, 4.0f, c.outer, 32.0f, 64, 64);
    blur.writeGlobalValues(nullptr);
    EXPECT_TRUE(std::isfinite(blur.block().param1_g[0])) << c.inner << " " << c.outer;
    EXPECT_NEAR(blur.block().param1_g[0], c.want, c.want * 1e-3f) << c.inner << " " << c.outer;
  }
}

TEST(DirectionalBlur, WithoutADirectionOrWithATinyScaleItIsNotEffective) {
  const struct {
    float x, y, scale;
    bool effective;
    float dirX, dirY;
  } cases[] = {
      {0.005f, 0.009f, 10.0f, false, 0.0f, 0.0f},
      {3.0f, 4.0f, 0.05f, false, 0.6f, 0.8f},
      {3.0f, 4.0f, 10.0f, true, 0.6f, 0.8f},
      {0.0f, -0.02f, 0.1f, true, 0.0f, -1.0f},
  };
  const float uv[4] = {0.1f, 0.2f, 2.0f, 0.5f};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.scale));
    zuDirectionalBlur blur;
    EXPECT_FALSE(blur.isEffective());   // as made
    const float params[3] = {c.x, c.y, c.scale};
    blur.setDirectionalBlur(params, uv, 200, 100);
    EXPECT_EQ(blur.isEffective(), c.effective);
    blur.writeGlobalValues(nullptr);
    const zuPostEffectPushConstantPS& b = blur.block();
    const float diagonal = std::sqrt(1.0f / 40000.0f + 1.0f / 10000.0f);
    const float want[12] = {c.dirX, c.dirY, c.scale / 1024, 0, 0.1f, 0.2f, 2.0f, 0.5f, 0, diagonal, 1 / diagonal, 0};
    const float* got = &b.param0_g[0];
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << i;
  }
}

// ---- The stack with every kind on -----------------------------------------------------------------------

class ColorModifierStackTest : public GfxDeviceTest {
protected:
  static constexpr uint32_t kW = 64, kH = 32;
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
    std::vector<float> texels(size_t(zuReserveSize(kW)) * zuReserveSize(kH) * 4, 0.5f);
    source_ = zuGrab<zuTexture>(new zuTexture);
    source_->create2DWithData(device_, zvkFormat::R32G32B32A32_FLOAT, zuReserveSize(kW), zuReserveSize(kH),
                              texels.data(), "source");
  }
  void TearDown() override {
    source_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  std::vector<std::string> renderStack(zuModifierStack& stack) {
    MarkerTrace trace;
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    stack.render(device_, context, source_.get());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    return trace.opened(context);
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuGrab<zuTexture> source_;
};

// Every kind switched on in the renderer's order: the stack draws those that would change the image.
// The directional blur without a direction and the tone curve with the identity table are skipped,
// though the directional blur still writes its block; each joins once it would change something.
TEST_F(ColorModifierStackTest, WithEveryKindOnTheStackDrawsTheEffectiveOnesInItsOrder) {
  zuModifierStack stack;
  stack.initialize(device_, &states_, &holder_);
  for (int32_t type : {zuMODIFIER_RADIALBLUR, zuMODIFIER_DIRECTIONALBLUR, zuMODIFIER_GRADE, zuMODIFIER_COLORCORRECT,
                       zuMODIFIER_TONECURVE, zuMODIFIER_VIGNETTE, zuMODIFIER_FXAA, zuMODIFIER_NOISE})
    ASSERT_NE(stack.addModifier(device_, type), nullptr);
  stack.drawParameter_ = holder_.getBuffer(0);
  auto* directional = static_cast<zuDirectionalBlur*>(stack.modifier(1));
  auto* curve = static_cast<zuToneCurve*>(stack.modifier(4));
  const float radial[4] = {0.1f, 0.5f, 4.0f, 32.0f};
  stack.modifier(0)->setRadialBlur(radial, kW, kH);
  const float none[3] = {0.0f, 0.0f, 10.0f}, uv[4] = {0, 0, 1, 1};
  directional->setDirectionalBlur(none, uv, kW, kH);
  curve->rebuildLut();   // the identity
  zuRandom::global().seed(7);
  uint8_t block[3072] = {};
  stack.writeGlobalValues(block);
  EXPECT_GT(directional->block().param2_g[1], 0.0f);   // written, though not effective
  const std::vector<std::string> everyKind = {"RadialBlur", "Grade", "ColorCorrect", "Vignette", "FXAA", "Noise"};
  const uint32_t index = holder_.getDoubleBuffer(0)->current_;
  EXPECT_EQ(renderStack(stack), everyKind);
  EXPECT_EQ(holder_.getDoubleBuffer(0)->current_, index);   // six flips

  // A direction and a curve value: both join; the curve found the identity again leaves after one run.
  const float across[3] = {1.0f, 0.0f, 10.0f};
  directional->setDirectionalBlur(across, uv, kW, kH);
  curve->setPointCount(0, 2);
  stack.writeGlobalValues(block);
  const std::vector<std::string> withBoth = {"RadialBlur", "DirectionalBlur", "Grade", "ColorCorrect", "ToneCurve",
                                             "Vignette", "FXAA", "Noise"};
  EXPECT_EQ(renderStack(stack), withBoth);
  std::vector<std::string> withDirectional = withBoth;
  withDirectional.erase(withDirectional.begin() + 4);
  EXPECT_EQ(renderStack(stack), withDirectional);
  stack.releaseAll();
}

// Each modifier's checks name the members it needs: a render before initialise, and a second
// initialise.
TEST_F(ColorModifierStackTest, TheChecksNameTheMembersEachModifierNeeds) {
  zuColorCorrector corrector;
  zuShadowColorCorrector shadow;
  zuColorGrade grade;
  zuToneCurve curve;
  zuNoise noise;
  zuDenoise denoise;
  zuRadialBlur radial;
  zuDirectionalBlur directional;
  struct Row {
    zuToolkitTask* task;
    const char* initialised;
    const char* rendered;
  };
  auto target = std::make_unique<zuRenderBuffer>();
  zvkFormat format = zvkFormat::R32G32B32A32_FLOAT;
  target->create(device_, 1, kW, kH, kW, kH, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0,
                 false);
  for (const Row& row : {Row{&corrector, "!pipeline_", "pipeline_ && src_ && drawParameter_"},
                         Row{&shadow, "!pipeline_", "pipeline_ && src_ && drawParameter_"},
                         Row{&grade, "!pipeline_", "pipeline_ && src_ && drawParameter_"},
                         Row{&curve, "!pipeline_ && !tone1DLutTexture_", "pipeline_ && src_"},
                         Row{&noise, "!pipeline_", "pipeline_ && src_"}, Row{&denoise, "!pipeline_", "pipeline_ && src_"},
                         Row{&radial, "!pipeline_", "pipeline_ && src_"},
                         Row{&directional, "!pipeline_", "pipeline_ && src_"}}) {
    SCOPED_TRACE(row.rendered);
    ReturningAssertions assertions;
    row.task->setSrc(source_.get());
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    row.task->render(device_, context, target->framebuffer());   // no pipeline
    context->endCommand();
    context->submit();
    EXPECT_TRUE(row.task->initialize(device_, &states_, &holder_));
    row.task->initialize(device_, &states_, &holder_);
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{row.rendered, row.initialised}));
    row.task->terminate();
  }
  target.reset();
}

}  // namespace
}  // namespace gfx::testing
