// The distance and height fog: the CPU evaluation the pass uses, the hue rotation the HSL layer
// applies, the two halves of the block the setters write, and both layers on the software GPU over
// the synthetic G-buffer (the floor a ramp of distances and heights) against the same maths in C++.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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
#include "zu/gfx/fog.h"
#include "zu/gfx/huerotation.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- The CPU evaluation ------------------------------------------------------------------------------

struct FogColorRow {
  const char* what;
  float start, end, power, heightStart, heightEnd, heightPower, blend;
  float distance;
  float opacity;
};

TEST(FogColor, TheNormalLayersOpacityFollowsDistanceAndHeightAndStaysFiniteAtTheGuardedEnds) {
  const FogColorRow rows[] = {
      {"defaults, below the start", 500, 1000, 1, 999, 999, 1, 0.5f, 100, 0.0f},
      {"defaults, half way", 500, 1000, 1, 999, 999, 1, 0.5f, 1000, 0.25f},
      {"defaults, at start + end", 500, 1000, 1, 999, 999, 1, 0.5f, 1500, 0.5f},
      {"defaults, beyond", 500, 1000, 1, 999, 999, 1, 0.5f, 9000, 0.5f},
      {"power 2 at a quarter", 0, 8, 2, 999, 999, 1, 1.0f, 2, 0.0625f},
      // Height 0 between a negative height start and the end: h = 2 / 4, factor (1 - 0.5)^2.
      {"height start -2, end 2, power 2", 0, 10, 1, -2, 2, 2, 1.0f, 10, 0.25f},
      {"height start above 0 keeps the full factor", 0, 10, 1, 3, 5, 1, 1.0f, 10, 1.0f},
      {"height start far below: no fog", 0, 10, 1, -10, -9, 1, 1.0f, 10, 0.0f},
      // The guarded ends: an end of 0 steps from none to full at the start, equal heights make a plane.
      {"end 0 at the start", 5, 0, 1, 999, 999, 1, 0.5f, 5, 0.0f},
      {"end 0 past the start", 5, 0, 1, 999, 999, 1, 0.5f, 5.001f, 0.5f},
      {"end 0 before the start", 5, 0, 1, 999, 999, 1, 0.5f, 4, 0.0f},
      {"height start = end = 0", 0, 10, 1, 0, 0, 1, 1.0f, 10, 1.0f},
      {"height start = end below 0", 0, 10, 1, -1, -1, 1, 1.0f, 10, 0.0f},
      {"everything 0 at distance 0", 0, 0, 1, 0, 0, 1, 1.0f, 0, 0.0f},
  };
  for (const FogColorRow& row : rows) {
    SCOPED_TRACE(row.what);
    zuFog fog;
    fog.setParameters(row.start, row.end, row.power, row.heightStart, row.heightEnd, row.heightPower, 0.0f, row.blend);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    fog.setColor(colour, 3.0f);
    float out[4] = {kNaN, kNaN, kNaN, kNaN};
    fog.computeFogColor(row.distance, out);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[1], 0.4f);
    EXPECT_FLOAT_EQ(out[2], 0.6f);
    ASSERT_TRUE(std::isfinite(out[3]));
    EXPECT_NEAR(out[3], row.opacity, 1e-6f);
  }
}

TEST(FogColor, TheSettersWriteTheHalfOfTheCurrentLayerAndTheEvaluationReadsTheNormalOne) {
  zuFog fog;
  EXPECT_FALSE(fog.hslMode());
  // The defaults of both halves.
  for (int32_t layer : {zuFog::kNormal, zuFog::kHSL}) {
    const zuConstantBufferColorFog& half = fog.half(layer);
    EXPECT_EQ(std::vector<float>(half.param0_g, half.param0_g + 4), (std::vector<float>{500, 1000, 1, 0.5f}));
    EXPECT_EQ(std::vector<float>(half.param1_g, half.param1_g + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(half.param2_g, half.param2_g + 4), (std::vector<float>{999, 999, 1, 0}));
    EXPECT_EQ(std::vector<float>(half.color_g, half.color_g + 4), (std::vector<float>{1, 1, 1, 1}));
  }
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  fog.setHSLMode(true);
  fog.setParameters(0, 10, 2, -1, 1, 3, 0.25f, 0.75f);
  fog.setColor(red, 2.0f);
  fog.setHSL(90.0f, 0.5f, -0.1f);
  const zuConstantBufferColorFog& hsl = fog.half(zuFog::kHSL);
  const zuConstantBufferColorFog& normal = fog.half(zuFog::kNormal);
  EXPECT_EQ(std::vector<float>(hsl.param0_g, hsl.param0_g + 4), (std::vector<float>{0, 10, 2, 0.75f}));
  EXPECT_EQ(std::vector<float>(hsl.param1_g, hsl.param1_g + 4), (std::vector<float>{90, 0.5f, -0.1f, 0.25f}));
  EXPECT_EQ(std::vector<float>(hsl.param2_g, hsl.param2_g + 4), (std::vector<float>{-1, 1, 3, 0}));
  EXPECT_EQ(std::vector<float>(hsl.color_g, hsl.color_g + 4), (std::vector<float>{1, 0, 0, 2}));
  float rotation[16];
  zu::gfx::hueRotationMatrix(90.0f, rotation);
  EXPECT_EQ(std::vector<float>(hsl.huematrix_g, hsl.huematrix_g + 16), std::vector<float>(rotation, rotation + 16));
  // The normal half is as it was, and the evaluation reads it alone.
  EXPECT_EQ(std::vector<float>(normal.param0_g, normal.param0_g + 4), (std::vector<float>{500, 1000, 1, 0.5f}));
  EXPECT_EQ(std::vector<float>(normal.color_g, normal.color_g + 4), (std::vector<float>{1, 1, 1, 1}));
  float out[4];
  fog.computeFogColor(1000.0f, out);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 1, 0.25f}));
  EXPECT_TRUE(fog.hslMode());
}

// ---- The hue rotation ----------------------------------------------------------------------------------

struct HueRow {
  float degrees;
  bool identity;           // exactly
  float row0[3];           // the first row's x, y, z (when not the identity)
};

TEST(HueRotation, ZeroAndNotANumberGiveTheIdentityAndOtherAnglesTurnTheHueAboutGrey) {
  const HueRow rows[] = {
      {0.0f, true, {}},
      {kNaN, true, {}},
      {90.0f, false, {0.213f - 0.213f, 0.715f - 0.715f, 0.072f + 0.928f}},
      {180.0f, false, {0.213f - 0.787f, 0.715f + 0.715f, 0.072f + 0.072f}},
      {360.0f, false, {1.0f, 0.0f, 0.0f}},
  };
  for (const HueRow& row : rows) {
    SCOPED_TRACE(row.degrees);
    float m[16];
    std::fill(m, m + 16, kInf);
    zu::gfx::hueRotationMatrix(row.degrees, m);
    if (row.identity) {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
      continue;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], row.row0[k], 1e-5f) << k;
    // A grey stays grey: every row sums to 1; the fourth column is 0 and the fourth row (0, 0, 0, 1).
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(m[r * 4] + m[r * 4 + 1] + m[r * 4 + 2], 1.0f, 1e-5f) << r;
      EXPECT_EQ(m[r * 4 + 3], 0.0f);
    }
    EXPECT_EQ(std::vector<float>(m + 12, m + 16), (std::vector<float>{0, 0, 0, 1}));
  }
  // A full turn comes back close to, but not exactly, the identity.
  float full[16];
  zu::gfx::hueRotationMatrix(360.0f, full);
  EXPECT_NE(std::vector<float>(full, full + 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// ---- On the software GPU -------------------------------------------------------------------------------

constexpr uint32_t kW = 160, kH = 90;
const uint32_t kRW = zuReserveSize(kW), kRH = zuReserveSize(kH);
constexpr uint32_t kFogBit = 0x20;

// The source: smooth colours over the screen with some channels above 1; alpha not 1, as the fog
// writes 1.
void sourceAt(uint32_t x, uint32_t y, float out[4]) {
  out[0] = 0.1f + 1.4f * float(x) / float(kW);
  out[1] = 0.2f + 0.6f * float(y) / float(kH);
  out[2] = 0.9f - 0.5f * float(x + y) / float(kW + kH);
  out[3] = 0.5f;
}

// The scene's records with the fog bit on every draw but the right sphere, the colour-only panel
// among them (its coverage is the sky ratio alone).
std::vector<SyntheticDrawRecord> fogRecords(const SyntheticGBuffer& scene) {
  std::vector<SyntheticDrawRecord> records = scene.drawRecords();
  for (uint32_t i = 1; i < records.size(); ++i) {
    if (i == SyntheticGBuffer::kSphereRight) records[i].param0[2] &= ~kFogBit;
    else records[i].param0[2] |= kFogBit;
  }
  return records;
}

struct Layer {
  float start, end, power, heightStart, heightEnd, heightPower, skyRatio, blend;
  float colour[4], intensity;       // normal layer
  float hue, saturation, brightness;  // HSL layer
};

// What either program makes of a pixel.
void fogged(const SyntheticGBuffer& scene, const std::vector<SyntheticDrawRecord>& records, const Layer& l, bool hsl,
            uint32_t x, uint32_t y, float out[4]) {
  float c[4];
  sourceAt(x, y, c);
  const uint32_t index = scene.pixel(x, y).drawIndex;
  const SyntheticDrawRecord& record = records[index];
  out[3] = 1.0f;
  std::copy(c, c + 3, out);
  if (!(record.param0[2] & kFogBit)) return;
  const SyntheticSurface s = scene.surface(x, y);
  const float* eye = scene.camera().eye;
  const float dx = s.world[0] - eye[0], dy = s.world[1] - eye[1], dz = s.world[2] - eye[2];
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  float w = (index > 0 && record.param0[0] != 5) ? 1.0f : 0.0f;
  w = std::min(w + l.skyRatio, 1.0f);
  const float fd = w * std::pow(std::min(std::max(dist - l.start, 0.0f) / std::max(l.end, 1e-4f), 1.0f), l.power);
  const float band = std::max(std::fabs(l.heightStart - l.heightEnd), 1e-4f);
  const float fh = w * std::pow(1.0f - std::min(std::fabs(s.world[1] - l.heightStart) / band, 1.0f), l.heightPower);
  float target[3];
  if (!hsl) {
    for (int i = 0; i < 3; ++i) target[i] = l.colour[i] * l.intensity;
  } else {
    float m[16];
    zu::gfx::hueRotationMatrix(l.hue, m);
    for (int r = 0; r < 3; ++r) target[r] = m[r * 4] * c[0] + m[r * 4 + 1] * c[1] + m[r * 4 + 2] * c[2] + m[r * 4 + 3] * c[3];
    const float shift = std::max({c[0], c[1], c[2]}) - std::max({target[0], target[1], target[2]});
    for (float& t : target) t += shift;
    const float luminance = 0.299f * target[0] + 0.587f * target[1] + 0.114f * target[2];
    for (float& t : target) t += (t - luminance) * l.saturation;
    for (float& t : target) t += l.brightness;
  }
  const float k = (fd * l.blend) * (fh * l.blend);
  for (int i = 0; i < 3; ++i) out[i] = c[i] + k * (target[i] - c[i]);
}

class FogTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
    records_ = fogRecords(scene_);
    std::vector<SyntheticDrawRecord> all(SyntheticGBuffer::kRecordCapacity, SyntheticDrawRecord{});
    std::copy(records_.begin(), records_.end(), all.begin());
    const zuBufferInitData init{all.data()};
    recordBuffer_ = zuGrab<zuBuffer>(device_->createBuffer(
        {zvkBUFFER_DESC_CODE, uint32_t(sizeof(SyntheticDrawRecord)), uint32_t(all.size()), zvkBufferUsage::STRUCTURED_BIT,
         zvkBufferMemory::GPU},
        &init, "fog drawParam_g"));
    source_ = floatSource(device_, kW, kH, kRW, kRH, sourceAt);
  }
  void TearDown() override {
    scene_.release();
    recordBuffer_ = nullptr;
    source_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  std::unique_ptr<zuRenderBuffer> target() { return floatTarget(device_, kW, kH); }
  void setLayer(zuFog& fog, const Layer& l, bool hsl) {
    fog.setHSLMode(hsl);
    fog.setParameters(l.start, l.end, l.power, l.heightStart, l.heightEnd, l.heightPower, l.skyRatio, l.blend);
    if (hsl) fog.setHSL(l.hue, l.saturation, l.brightness);
    else fog.setColor(l.colour, l.intensity);
  }
  // Draws the layer and compares every pixel with the evaluation; answers how many pixels it fogged
  // by more than 0.01.
  int expectLayer(zuFog& fog, const Layer& l, bool hsl) {
    setLayer(fog, l, hsl);
    fog.setHSLMode(hsl);
    fog.setSrc(source_.get());
    fog.setDrawParameter(recordBuffer_.get());
    auto dst = target();
    recordAndWait(device_, [&](zuContext* context) {
      scene_.upload(context, &holder_);
      fog.render(device_, context, dst->framebuffer());
    });
    const std::vector<float> got = readFloatTexels(dst->attachment(0), kW, kH);
    int changed = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float want[4], c[4];
        fogged(scene_, records_, l, hsl, x, y, want);
        sourceAt(x, y, c);
        for (int i = 0; i < 4; ++i) {
          EXPECT_NEAR(got[(y * kW + x) * 4 + i], want[i], 1e-3f)
              << "pixel " << x << ", " << y << " channel " << i << " draw " << scene_.pixel(x, y).drawIndex;
          if (::testing::Test::HasFailure()) return changed;
        }
        if (std::fabs(want[0] - c[0]) > 0.01f || std::fabs(want[2] - c[2]) > 0.01f) ++changed;
      }
    return changed;
  }

  SyntheticGBuffer scene_;
  std::vector<SyntheticDrawRecord> records_;
  zuGrab<zuBuffer> recordBuffer_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuGrab<zuTexture> source_;
};

TEST_F(FogTest, TheChecksNameTheMembersTheFogNeeds) {
  zuFog fog;
  ReturningAssertions assertions;
  auto dst = target();
  const char* rendered = "fogPipeline_ && fogCCPipeline_ && src_ && drawParameter_";
  fog.setSrc(source_.get());
  fog.setDrawParameter(recordBuffer_.get());
  recordAndWait(device_, [&](zuContext* context) { fog.render(device_, context, dst->framebuffer()); });
  EXPECT_TRUE(fog.initialize(device_, &states_, &holder_));
  fog.setDrawParameter(nullptr);
  recordAndWait(device_, [&](zuContext* context) { fog.render(device_, context, dst->framebuffer()); });
  EXPECT_FALSE(fog.initialize(device_, &states_, &holder_));
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{rendered, rendered, "!fogPipeline_ && !fogCCPipeline_"}));
  fog.terminate();
  EXPECT_EQ(fog.fogPipeline(), nullptr);
  EXPECT_EQ(fog.src(), nullptr);
}

// Each layer over the scene: the floor recedes from about 2.6 to 20 units and lies at height 0, the
// spheres rise to 1.5; the right sphere takes no fog, the colour-only panel only the sky ratio, the
// background (no draw record) none.
TEST_F(FogTest, BothLayersBlendByDistanceAndHeightAsTheirEvaluationOnEveryPixel) {
  zuFog fog;
  ASSERT_TRUE(fog.initialize(device_, &states_, &holder_));
  struct Row {
    const char* what;
    bool hsl;
    Layer layer;
    int minChanged;   // pixels the layer changes by more than 0.01 at least
  };
  const Row rows[] = {
      {"normal: ramp over the floor", false, {3, 8, 1.5f, 0, 1.5f, 2, 0.3f, 0.8f, {0.6f, 0.7f, 0.9f, 1}, 1.5f, 0, 0, 0}, 2000},
      {"normal: from the start, power 0.5", false, {2, 4, 0.5f, -1, 2, 1, 0, 1.0f, {1, 0.2f, 0.1f, 1}, 1.0f, 0, 0, 0}, 2000},
      {"HSL: hue 120, saturation up, darker", true, {3, 8, 1, 0, 1.5f, 1, 0.3f, 0.9f, {}, 0, 120, 0.5f, -0.1f}, 2000},
      {"HSL: hue -60, grey, brighter", true, {1, 10, 2, 0.5f, -2, 0.5f, 0, 1.0f, {}, 0, -60, -1.0f, 0.2f}, 2000},
      // The guarded range: an end of 0 or below is 1e-4 long, so the fog is full from the start on
      // (unguarded, a negative end would keep every pixel clear).
      {"normal: end 0", false, {4, 0, 1, 0, 1.5f, 1, 0.5f, 0.9f, {0.1f, 0.9f, 0.2f, 1}, 2.0f, 0, 0, 0}, 2000},
      {"normal: end -1", false, {4, -1, 1, 0, 1.5f, 1, 0.5f, 0.9f, {0.1f, 0.9f, 0.2f, 1}, 2.0f, 0, 0, 0}, 2000},
      {"HSL: end -1", true, {4, -1, 1, 0, 1.5f, 1, 0.2f, 1.0f, {}, 0, 200, 0, 0}, 2000},
      // Equal height start and end: a band 1e-4 high that no scene point lies in, so nothing fogged.
      {"normal: a flat band", false, {0, 5, 1, 0.3f, 0.3f, 1, 0, 1.0f, {1, 1, 1, 1}, 1.0f, 0, 0, 0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int changed = expectLayer(fog, row.layer, row.hsl);
    if (HasFailure()) break;
    EXPECT_GE(changed, row.minChanged);
    EXPECT_LT(changed, int(kW * kH));
  }
  fog.terminate();
}

// The camera's two fog layers reach the pass's fog task: layer 0 the normal half with its colour, 1
// the HSL half with its hue change (the rotation of its hue beside it); each layer's switch stays
// the pass's, and the HSL layer is left selected until the frame chooses.
TEST_F(FogTest, TheCamerasFogLayersLandInTheirHalvesOfThePasssFogTask) {
  NamedTextures noFiles(nullptr, {});   // bokeh and lens dirt: black stands in
  zuPBRRenderingPass pass;
  ASSERT_TRUE(pass.initialize({device_, 256, 16, 0.5f, 64, 32}));
  zu::gfw::zuFogLayerValues normal;
  normal.enabled = true;
  normal.start = 10, normal.end = 20, normal.power = 2, normal.heightStart = -1, normal.heightEnd = 4;
  normal.heightPower = 3, normal.skyRatio = 0.25f, normal.blendRatio = 0.75f;
  const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  std::copy(colour, colour + 4, normal.color);
  normal.intensity = 5;
  normal.hue = 45;   // not the normal layer's
  zu::gfw::zuFogLayerValues hsl;
  hsl.enabled = false;
  hsl.start = 1, hsl.end = 2, hsl.power = 3, hsl.heightStart = 4, hsl.heightEnd = 5, hsl.heightPower = 6;
  hsl.skyRatio = 0.5f, hsl.blendRatio = 0.125f, hsl.hue = 30, hsl.saturation = -0.5f, hsl.brightness = 0.25f;
  hsl.color[0] = 9;   // not the HSL layer's
  pass.setFogLayer(0, normal);
  pass.setFogLayer(1, hsl);
  auto* fog = dynamic_cast<zuFog*>(pass.getFogTask());
  ASSERT_NE(fog, nullptr);
  EXPECT_TRUE(fog->initialized());
  EXPECT_TRUE(fog->hslMode());
  const zuConstantBufferColorFog& n = fog->half(zuFog::kNormal);
  const zuConstantBufferColorFog& h = fog->half(zuFog::kHSL);
  EXPECT_EQ(std::vector<float>(n.param0_g, n.param0_g + 4), (std::vector<float>{10, 20, 2, 0.75f}));
  EXPECT_EQ(std::vector<float>(n.param1_g, n.param1_g + 4), (std::vector<float>{0, 0, 0, 0.25f}));
  EXPECT_EQ(std::vector<float>(n.param2_g, n.param2_g + 4), (std::vector<float>{-1, 4, 3, 0}));
  EXPECT_EQ(std::vector<float>(n.color_g, n.color_g + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 5}));
  EXPECT_EQ(std::vector<float>(h.param0_g, h.param0_g + 4), (std::vector<float>{1, 2, 3, 0.125f}));
  EXPECT_EQ(std::vector<float>(h.param1_g, h.param1_g + 4), (std::vector<float>{30, -0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(std::vector<float>(h.param2_g, h.param2_g + 4), (std::vector<float>{4, 5, 6, 0}));
  EXPECT_EQ(std::vector<float>(h.color_g, h.color_g + 4), (std::vector<float>{1, 1, 1, 1}));
  float rotation[16];
  zu::gfx::hueRotationMatrix(30.0f, rotation);
  EXPECT_EQ(std::vector<float>(h.huematrix_g, h.huematrix_g + 16), std::vector<float>(rotation, rotation + 16));
  pass.terminate();
}

}  // namespace
}  // namespace gfx::testing
