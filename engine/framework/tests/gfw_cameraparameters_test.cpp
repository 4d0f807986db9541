/*
 * Checks the camera parameter block on its own, with no camera, node or renderer around it. The
 * tests read the defaults of a fresh block, compare member addresses where neighbouring floats are
 * used as one vector, drive the tone-curve count through its setter and getter, and watch string
 * reference counts across the block's destruction. Each test builds its own block, so no state
 * passes between them and their order is free.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zu/gfw/cameraparameters.h"

namespace {

using zu::gfw::zuCameraParameters;

// Copies n floats into a vector, so that EXPECT_EQ compares elements rather than addresses and
// prints both lists on failure. The pointer must have at least n floats behind it.
std::vector<float> values(const float* v, int n) { return std::vector<float>(v, v + n); }

TEST(CameraParameters, ANewBlockHoldsEveryDefault) {
  const auto p = std::make_unique<zuCameraParameters>();
  // Both sides are doubles, so that floats, integers and bools fit one table. A value such as
  // 0.333 needs its f suffix: the field holds the float nearest to it, and widening that float
  // gives a different double than the literal 0.333. Values like 2.5 or 0.125 are exact in both
  // types and need none.
  struct Row {
    const char* field;
    double actual, expected;
  };
  const Row scalars[] = {
      {"lightIntensity", p->lightIntensity, 3},
      {"shadowMapNum", double(p->shadowMapNum), 2},
      {"shadowFilterMode", double(p->shadowFilterMode), 2},
      {"enablePointLightShadowMap", double(p->enablePointLightShadowMap), 0},
      {"enableTexturedLightShadowMap", double(p->enableTexturedLightShadowMap), 1},
      {"enableSpecular", double(p->enableSpecular), 1},
      {"enableIBL", double(p->enableIBL), 1},
      {"enableSky", double(p->enableSky), 1},
      {"enableFXAA", double(p->enableFXAA), 1},
      {"enableSSRefrection", double(p->enableSSRefrection), 0},
      {"exposure", p->exposure, 2.5},
      {"bloomScale", p->bloomScale, 0.25},
      {"lensFlareThreshold", p->lensFlareThreshold, 100},
      {"glareBlightScale", p->glareBlightScale, 1},
      {"ssaoBlurLimit", p->ssaoBlurLimit, 0.125},
      {"colorCorrectLowLimit", p->colorCorrectLowLimit, 0.333f},
      {"colorGradeMiddleLimit", p->colorGradeMiddleLimit, 0.666f},
      {"vignetteAlpha", p->vignetteAlpha, 0.8f},
      {"radialBlurOuterScale", p->radialBlurOuterScale, 32},
      {"directionalBlurUvScaleY", p->directionalBlurUvScaleY, 1},
      {"brightMax", p->brightMax, 4000},
      {"sssWidth", p->sssWidth, 0.00125f},
      {"dofCocSize", p->dofCocSize, 0.04f},
      {"heightFogEnd", p->heightFogEnd, 999},
      {"fogBlendRatio", p->fogBlendRatio, 0.25},
      {"hslFogEnd", p->hslFogEnd, 200},
      {"hslFogBlendRatio", p->hslFogBlendRatio, 1},
      {"vlHeightFogStart", p->vlHeightFogStart, 2},
      {"vlFogLimit", p->vlFogLimit, 250},
      {"vlFogRatio", p->vlFogRatio, 0.5},
      {"enableDenoise", double(p->enableDenoise), 1},
      {"denoiseLimit", p->denoiseLimit, 0.01f},
      {"noiseBlendRatio", p->noiseBlendRatio, 0.05f},
      {"motionBlurShutterAngle", double(p->motionBlurShutterAngle), 180},
      {"motionBlurSampleCount", double(p->motionBlurSampleCount), 15},
      {"motionBlurQuality", double(p->motionBlurQuality), 2},
      {"cameraNearClip", p->cameraNearClip, 0.01f},
      {"cameraFarClip", p->cameraFarClip, 1000},
      {"projectiveSpotLightIntesnsityScale", p->projectiveSpotLightIntesnsityScale, 1},
      {"shadowBlurWidth", p->shadowBlurWidth, 0.003f},
      {"shadowBiasScale", p->shadowBiasScale, 0.001f},
      {"rimLightIntensity", p->rimLightIntensity, 0},
      {"rimLightRingAngle", p->rimLightRingAngle, 90},
      {"lightShaftEnd", p->lightShaftEnd, 16},
      {"lightShaftDistance", p->lightShaftDistance, 10},
      {"iblTextureIndex", double(p->iblTextureIndex), -1},
      {"enableGamma", double(p->enableGamma), 1},
      {"toneCurveChanged", double(p->toneCurveChanged), 0},
      {"lodSelect", double(p->lodSelect), 0},
      {"shadowLodOffset", p->shadowLodOffset, -3},
      {"presetApplied", double(p->presetApplied), 0},
  };
  // The comparison is exact, with no tolerance; the streamed field name tells which row failed.
  for (const Row& row : scalars) EXPECT_EQ(row.actual, row.expected) << row.field;

  struct ArrayRow {
    const char* field;
    std::vector<float> actual, expected;
  };
  // A tone-curve channel stores its points as x, y pairs, eight floats for four points. The
  // default is the straight line from (0, 0) to (1, 1), and the two unused points are zero.
  const ArrayRow arrays[] = {
      {"lightDirection", values(p->lightDirection, 3), {7.5f, -5, -5}},
      {"lightColor", values(p->lightColor, 3), {1, 1, 0.75f}},
      {"lensFlareColor0", values(p->lensFlareColor0, 3), {0.25f, 1, 0.7f}},
      {"lensFlareColor3", values(p->lensFlareColor3, 3), {0.7f, 0.5f, 1}},
      {"lensFlareColor7", values(p->lensFlareColor7, 3), {1, 0.6f, 0.3f}},
      {"hue", values(p->hue, 4), {0, 0, 0, 0}},
      {"gradeWhitepoint", values(p->gradeWhitepoint, 4), {1, 1, 1, 1}},
      {"gradeGamma", values(p->gradeGamma, 4), {1, 1, 1, 1}},
      {"fogColor", values(p->fogColor, 3), {1, 1, 1}},
      {"vlFogDir[2]", values(p->vlFogDir[2], 3), {-1, 0, -1}},
      {"vlFogFrequency", values(p->vlFogFrequency, 3), {0.01f, 0.0071f, 0.08f}},
      {"vlFogShadowEffect", values(p->vlFogShadowEffect, 3), {0.3f, 0.5f, 1}},
      {"softShadowParams", values(p->softShadowParams, 3), {0, 10, 0.25f}},
      {"rimLightColor", values(p->rimLightColor, 3), {1, 1, 1}},
      {"toneCurve[0].points", values(p->toneCurve[0].points, 8), {0, 0, 1, 1, 0, 0, 0, 0}},
      {"toneCurve[2].points", values(p->toneCurve[2].points, 8), {0, 0, 1, 1, 0, 0, 0, 0}},
  };
  for (const ArrayRow& row : arrays) EXPECT_EQ(row.actual, row.expected) << row.field;
  for (bool on : p->rimLightSwitchs) EXPECT_TRUE(on);
  // The count of 2 matches the two points of the default line; the remaining stored pairs are not
  // part of the curve.
  for (const auto& channel : p->toneCurve) EXPECT_EQ(channel.count, 2);
  EXPECT_TRUE(p->presetName.isNull());
  EXPECT_TRUE(p->directionalBlurMaskTexture.isNull());
}

// The runs that the renderer hands over as one vector lie next to each other.
TEST(CameraParameters, VectorRunsAreContiguous) {
  zuCameraParameters p;
  // The intensity directly follows the three colour floats, so colour and intensity can be read as
  // four floats from rimLightColor. A member inserted between them would break that.
  EXPECT_EQ(&p.rimLightIntensity, p.rimLightColor + 3);
  EXPECT_EQ(&p.lightShaftDensity, &p.lightShaftEnd + 1);
  EXPECT_EQ(&p.lightShaftDistance, &p.lightShaftEnd + 3);
  // A distance of 3 leaves room for exactly two floats between these members, which makes a run of
  // four.
  EXPECT_EQ(&p.directionalBlurUvScaleY, &p.directionalBlurUvOffsetX + 3);
}

// The setter clamps the count to 0..4 and raises toneCurveChanged when the stored count differs
// afterwards. Writing 2 over 2 raises nothing; writing 5 over 2 stores 4 and raises it.
TEST(CameraParameters, ToneCurveCountsStayWithinTheFourStoredPoints) {
  struct Row {
    int64_t written;
    int32_t stored;
    bool raises;
  };
  // The low 32 bits of 1 << 40 are zero, so a stored 4 shows that the clamp works on the 64-bit
  // value before it is narrowed. Narrowing first would store 0.
  const Row rows[] = {{2, 2, false}, {3, 3, true}, {4, 4, true}, {5, 4, true}, {int64_t(1) << 40, 4, true},
                      {0, 0, true},  {-7, 0, true}, {-1, 0, false}};
  for (const Row& row : rows) {
    zuCameraParameters p;
    // The row that writes -1 starts from 0 instead of 2: the clamped value equals the stored one,
    // so the flag stays down although the argument was out of range.
    p.toneCurve[1].count = row.written == -1 ? 0 : 2;
    p.setToneCurveCount(1, row.written);
    EXPECT_EQ(p.toneCurve[1].count, row.stored) << row.written;
    EXPECT_EQ(p.toneCurveChanged, row.raises) << row.written;
    // Writing channel 1 must leave its neighbour at the default.
    EXPECT_EQ(p.toneCurve[0].count, 2);
  }
  zuCameraParameters p;
  // There are three channels, 0 to 2. An index on either side of that range is ignored and does
  // not raise the flag.
  p.setToneCurveCount(3, 1);
  p.setToneCurveCount(-1, 1);
  EXPECT_FALSE(p.toneCurveChanged);
  p.toneCurve[2].count = 9;  // written field by field, as a preset or a debug tool may
  // The getter clamps as well, because a direct write to the field bypasses the setter: 9 reads as
  // 4 and -9 as 0. An index without a channel reads as 0 points.
  EXPECT_EQ(p.toneCurveCount(2), 4);
  p.toneCurve[2].count = -9;
  EXPECT_EQ(p.toneCurveCount(2), 0);
  EXPECT_EQ(p.toneCurveCount(5), 0);
}

TEST(CameraParameters, DestroyingTheBlockReleasesItsNames) {
  zuInternedString preset("evening");
  zuInternedString mask("mask_streak");
  {
    zuCameraParameters p;
    p.presetName = preset;
    p.directionalBlurMaskTexture = mask;
    // One reference belongs to the local handle and one to the copy in the block. The inner scope
    // ends the block's life, after which the local handle must be the sole holder again.
    EXPECT_EQ(preset.referenceCount(), 2);
    EXPECT_EQ(mask.referenceCount(), 2);
  }
  EXPECT_EQ(preset.referenceCount(), 1);
  EXPECT_EQ(mask.referenceCount(), 1);
}

}  // namespace
