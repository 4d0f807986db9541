// Tone mapping, gamma and the vignette on the software GPU over the synthetic G-buffer: each pixel of
// a float target against the value computed here from the source texel, the post-effect block's
// record and, where the effect reads it, the mask of the draw record the G-buffer's draw index selects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/gamma.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/toolkitsizes.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/vignette.h"

namespace gfx::testing {
namespace {

// The synthetic G-buffer's screen, inside its reserve-size targets.
constexpr uint32_t kW = 160, kH = 90;
const uint32_t kRW = zuReserveSize(kW), kRH = zuReserveSize(kH);
constexpr zvkFormat F32 = zvkFormat::R32G32B32A32_FLOAT;
constexpr uint32_t kToneMapBit = 0x10, kVignetteBit = 0x4000;

// Source channels: around 1 and 0, negative, tiny, and large values; alpha distinct per pixel.
const float kValues[] = {1.0f, 0.0f, -0.25f, 0.0000004f, 0.7f, 3.0f, 2.5f, -0.0000002f, 0.02f, 0.3f, 1.9f};
constexpr uint32_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);
void sourceAt(uint32_t x, uint32_t y, float out[4]) {
  out[0] = kValues[(x + y) % kValueCount];
  out[1] = kValues[(x + 2 * y + 1) % kValueCount];
  out[2] = kValues[(3 * x + y + 2) % kValueCount];
  out[3] = 0.1f + 0.05f * float(x) - 0.02f * float(y);
}

// The rows' scene: the synthetic G-buffer (its draw indices select draw records whose masks have
// each effect's bit on some objects and not on others), and a float source over its screen.
class DisplayStepsTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
    records_ = scene_.drawParameterBuffer(device_);
    ASSERT_NE(records_, nullptr);
    // The source at the reserved size, as the pass's images are: the screen its top-left corner.
    std::vector<float> texels(size_t(kRW) * kRH * 4);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) sourceAt(x, y, &texels[(y * kRW + x) * 4]);
    source_ = zuGrab<zuTexture>(new zuTexture);
    source_->create2DWithData(device_, F32, kRW, kRH, texels.data(), "source");
    std::memset(&block_, 0, sizeof block_);
  }
  void TearDown() override {
    scene_.release();
    source_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  uint32_t maskAt(uint32_t x, uint32_t y) const { return scene_.drawRecords()[scene_.pixel(x, y).drawIndex].param0[2]; }
  std::unique_ptr<zuRenderBuffer> target() {
    auto buffer = std::make_unique<zuRenderBuffer>();
    zvkFormat format = F32;
    buffer->create(device_, 1, kW, kH, kW, kH, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0,
                   false);
    return buffer;
  }
  // Records `body` after the scene (G-buffer and frame block) and the post-effect block are written,
  // and runs it.
  template <class Body>
  void run(Body body) {
    recordAndWait(device_, [&](zuContext* context) {
      scene_.upload(context, &holder_);
      context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block_, &block_);
      body(context);
    });
  }
  std::vector<float> readFloats(zuTexture* texture) { return readFloatTexels(texture, kW, kH); }
  // Every pixel against `want(x, y, source, out)`, within 1e-3.
  template <class Want>
  void expectEveryPixel(zuTexture* result, Want want) {
    const std::vector<float> got = readFloats(result);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float c[4], w[4];
        sourceAt(x, y, c);
        want(x, y, c, w);
        for (int i = 0; i < 4; ++i)
          ASSERT_NEAR(got[(y * kW + x) * 4 + i], w[i], 1e-3f)
              << "pixel " << x << ", " << y << " channel " << i << " source " << c[i];
      }
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuBuffer* records_ = nullptr;   // the scene's
  zuGrab<zuTexture> source_;
  zuPostEffectPS block_;
};

// Each task's checks name the members they need: a render before initialise or without a source
// (tone mapping with the cube-map switch set too), and a second initialise.
TEST_F(DisplayStepsTest, TheChecksNameTheMembersEachTaskNeeds) {
  zuToneMap toneMap;
  zuGamma gamma;
  zuVignette vignette;
  struct Row {
    zuToolkitTask* task;
    const char* initialised;
    const char* rendered;
  };
  toneMap.setForCubeMap(true);
  for (const Row& row : {Row{&toneMap, "!tonemapPipeline_ && !tonemapForCubeMapPipeline_",
                             "tonemapPipeline_ && tonemapForCubeMapPipeline_ && src_"},
                         Row{&gamma, "!pipeline_", "pipeline_ && src_"},
                         Row{&vignette, "!pipeline_", "pipeline_ && src_"}}) {
    SCOPED_TRACE(row.rendered);
    auto dst = target();
    ReturningAssertions assertions;
    row.task->setSrc(source_.get());
    run([&](zuContext* context) { row.task->render(device_, context, dst->framebuffer()); });   // no pipeline
    EXPECT_TRUE(row.task->initialize(device_, &states_, &holder_));
    row.task->setSrc(nullptr);
    run([&](zuContext* context) { row.task->render(device_, context, dst->framebuffer()); });   // no source
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{row.rendered, row.rendered}));
    row.task->initialize(device_, &states_, &holder_);
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{row.rendered, row.rendered, row.initialised}));
    row.task->terminate();
  }
}

// ---- Tone mapping ------------------------------------------------------------------------------------

float toneMapped(float c, float k) { return 1.0f - std::exp(-k * c); }
float clamp01(float c) { return std::fmin(std::fmax(c, 0.0f), 1.0f); }

TEST_F(DisplayStepsTest, ToneMappingMapsTheFlaggedPixelsAndClampsTheOthers) {
  zuToneMap task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setSrc(source_.get());
  task.setDrawParameter(records_);
  for (const float k : {0.5f, 1.7f, 0.0f}) {
    SCOPED_TRACE(k);
    block_.pe_g[zuPostEffectPS::kToneMap].param0[0] = k;
    block_.pe_g[zuPostEffectPS::kToneMap].param0[1] = 2.2f;   // the display gamma beside it, unread here
    auto dst = target();
    run([&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
    expectEveryPixel(dst->attachment(0), [&](uint32_t x, uint32_t y, const float* c, float* w) {
      const bool mapped = (maskAt(x, y) & kToneMapBit) != 0;
      for (int i = 0; i < 3; ++i) w[i] = mapped ? toneMapped(c[i], k) : clamp01(c[i]);
      w[3] = c[3];
    });
    // The values the curve is known by, at flagged pixels: 1 -> 0.3935 at k = 0.5, 0 -> 0, k = 0
    // black, a negative colour negative; and an unflagged 3.0 clamped to 1.
    const std::vector<float> got = readFloats(dst->attachment(0));
    int seen = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float c[4];
        sourceAt(x, y, c);
        const float r = got[(y * kW + x) * 4];
        float want = std::numeric_limits<float>::quiet_NaN();
        if (!(maskAt(x, y) & kToneMapBit)) {
          if (c[0] == 3.0f) want = 1.0f;
        } else if (k == 0.0f || c[0] == 0.0f) {
          want = 0.0f;
        } else if (c[0] == 1.0f && k == 0.5f) {
          want = 0.3935f;
        } else if (c[0] < -0.1f) {
          EXPECT_LT(r, -0.1f) << x << ", " << y;
          ++seen;
        }
        if (std::isnan(want)) continue;
        EXPECT_NEAR(r, want, 1e-3f) << x << ", " << y;
        ++seen;
      }
    EXPECT_GT(seen, 4);
  }
  task.terminate();
}

TEST_F(DisplayStepsTest, ToneMappingOfACubeFaceClampsEveryPixelWithoutTheDrawRecords) {
  zuToneMap task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  // The cube-map pipeline declares no draw records (slot 15) and takes none.
  const zuPipelineCreateInfo* cube = task.tonemapForCubeMapPipeline()->createInfo();
  const zuPipelineCreateInfo* normal = task.tonemapPipeline()->createInfo();
  auto hasSlot = [](const zuPipelineCreateInfo* info, uint32_t slot) {
    for (uint32_t i = 0; i < info->getPixelTextureCount(); ++i)
      if (info->getPixelTextureSlot(i) == slot) return true;
    return false;
  };
  EXPECT_FALSE(hasSlot(cube, 15));
  EXPECT_FALSE(hasSlot(cube, 3));
  EXPECT_TRUE(hasSlot(normal, 15));
  EXPECT_TRUE(hasSlot(normal, 3));
  task.setSrc(source_.get());
  task.setForCubeMap(true);
  ASSERT_EQ(task.drawParameter(), nullptr);
  // The clamp is the cube face's record, as the pass writes it during a capture; the tone map's own
  // record is zero then.
  block_.pe_g[zuPostEffectPS::kToneMap].param0[0] = 0.0f;
  for (const float m : {4.0f, 1.5f}) {
    SCOPED_TRACE(m);
    block_.pe_g[zuPostEffectPS::kCubeFaceToneMap].param0[0] = m;
    auto dst = target();
    run([&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
    expectEveryPixel(dst->attachment(0), [&](uint32_t, uint32_t, const float* c, float* w) {
      for (int i = 0; i < 3; ++i) w[i] = std::fmin(std::fmax(c[i], 0.001f), m);
      w[3] = c[3];
    });
  }
  task.terminate();
}

// ---- Gamma -------------------------------------------------------------------------------------------

TEST_F(DisplayStepsTest, GammaEncodesEveryChannelWithItsSignAndTheFloor) {
  zuGamma task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setSrc(source_.get());
  for (const float g : {2.2f, 1.0f}) {
    SCOPED_TRACE(g);
    block_.pe_g[zuPostEffectPS::kGamma].param0[0] = 0.5f;   // the tone-map constant, unread here
    block_.pe_g[zuPostEffectPS::kGamma].param0[1] = g;
    auto dst = target();
    run([&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
    expectEveryPixel(dst->attachment(0), [&](uint32_t, uint32_t, const float* c, float* w) {
      for (int i = 0; i < 3; ++i) w[i] = (c[i] < 0.0f ? -1.0f : 1.0f) * std::pow(std::fmax(std::fabs(c[i]), 0.00001f), 1.0f / g);
      w[3] = c[3];
    });
    // At g = 1 the floor and the sign show below the 1e-3 of the pixel rows: zero and magnitudes
    // under 0.00001 come out as 0.00001 with their sign (+ for zero).
    const std::vector<float> got = readFloats(dst->attachment(0));
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        float c[4];
        sourceAt(x, y, c);
        for (int i = 0; i < 3; ++i) {
          if (std::fabs(c[i]) >= 0.00001f) continue;
          const float want = (c[i] < 0.0f ? -1.0f : 1.0f) * std::pow(0.00001f, 1.0f / g);
          EXPECT_NEAR(got[(y * kW + x) * 4 + i], want, std::fabs(want) * 0.01f) << x << ", " << y << " source " << c[i];
        }
      }
  }
  task.terminate();
}

// ---- Vignette ----------------------------------------------------------------------------------------

// The factor at pixel (x, y) from the record the vignette wrote.
float vignetteFactor(uint32_t x, uint32_t y, const zuPostEffectRecord& record) {
  const float u = (float(x) + 0.5f) / kW - 0.5f, v = (float(y) + 0.5f) / kH - 0.5f;
  const float r = 2.0f * std::sqrt(u * u + v * v);
  const float* p = record.param0;
  return std::pow(clamp01((r - p[0]) * p[1]), p[2]) * p[3];
}

TEST_F(DisplayStepsTest, TheVignetteDarkensTheFlaggedPixelsTowardsTheCorners) {
  zuVignette vignette;
  ASSERT_TRUE(vignette.initialize(device_, &states_, &holder_));
  EXPECT_EQ(vignette.getType(), zuMODIFIER_VIGNETTE);
  vignette.setDrawParameter(records_);
  struct Row {
    float start, end, power, alpha;
  };
  for (const Row& row : {Row{0.2f, 1.2f, 2.0f, 0.8f}, Row{0.5f, 1.414f, 1.0f, 1.0f}, Row{0.0f, 1.0f, 0.5f, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << row.start << " " << row.end << " " << row.power << " " << row.alpha);
    vignette.setParameters(row.start, row.end, row.power, row.alpha);
    EXPECT_FLOAT_EQ(vignette.invRange(), 1.0f / (row.end - row.start));
    std::memset(&block_, 0, sizeof block_);
    vignette.writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
    const zuPostEffectRecord& record = block_.pe_g[zuPostEffectPS::kVignette];
    EXPECT_EQ(std::vector<float>(record.param0, record.param0 + 4),
              (std::vector<float>{row.start, vignette.invRange(), row.power, row.alpha}));
    auto dst = target();
    run([&](zuContext* context) { vignette.apply(device_, context, source_.get(), dst->framebuffer()); });
    expectEveryPixel(dst->attachment(0), [&](uint32_t x, uint32_t y, const float* c, float* w) {
      const float f = (maskAt(x, y) & kVignetteBit) ? vignetteFactor(x, y, record) : 0.0f;
      for (int i = 0; i < 3; ++i) w[i] = c[i] * (1.0f - f);
      w[3] = c[3];
    });
    // The centre (r near 0, inside start) keeps its colour; a flagged corner pixel (r near 1.414)
    // is darkened unless alpha is 0.
    EXPECT_FLOAT_EQ(vignetteFactor(kW / 2, kH / 2, record), 0.0f);
    EXPECT_EQ(vignetteFactor(kW - 1, kH - 1, record) > 0.5f * row.alpha, row.alpha > 0.0f);
  }
  vignette.terminate();
}

TEST_F(DisplayStepsTest, AVignetteWhoseEndEqualsItsStartHasAFiniteFactorAndASharpEdge) {
  zuVignette vignette;
  ASSERT_TRUE(vignette.initialize(device_, &states_, &holder_));
  vignette.setDrawParameter(records_);
  vignette.setParameters(0.6f, 0.6f, 1.0f, 0.75f);
  EXPECT_TRUE(std::isfinite(vignette.invRange()));
  EXPECT_FLOAT_EQ(vignette.invRange(), 1.0f / zuVignette::kMinRange);
  vignette.writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
  const zuPostEffectRecord& record = block_.pe_g[zuPostEffectPS::kVignette];
  EXPECT_TRUE(std::isfinite(record.param0[1]));
  auto dst = target();
  run([&](zuContext* context) { vignette.apply(device_, context, source_.get(), dst->framebuffer()); });
  // Every pixel a number: inside start unchanged, from the range's end on the whole factor alpha,
  // and inside the range of 0.0001 (where the shader's r and this one may fall on either side) between.
  const std::vector<float> got = readFloats(dst->attachment(0));
  int inside = 0, beyond = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      float c[4];
      sourceAt(x, y, c);
      const float u = (float(x) + 0.5f) / kW - 0.5f, v = (float(y) + 0.5f) / kH - 0.5f;
      const float r = 2.0f * std::sqrt(u * u + v * v);
      const bool flagged = (maskAt(x, y) & kVignetteBit) != 0;
      for (int i = 0; i < 4; ++i) {
        const float g = got[(y * kW + x) * 4 + i];
        ASSERT_TRUE(std::isfinite(g)) << x << ", " << y;
        if (i == 3 || !flagged || r < 0.6f) {
          ASSERT_NEAR(g, c[i], 1e-3f) << x << ", " << y << " channel " << i;
          inside += i == 0 && flagged;
        } else if (r > 0.6f + 2.0f * zuVignette::kMinRange) {
          ASSERT_NEAR(g, c[i] * 0.25f, 1e-3f) << x << ", " << y << " channel " << i;
          beyond += i == 0;
        } else {
          ASSERT_LE(std::fabs(g), std::fabs(c[i]) + 1e-3f) << x << ", " << y << " channel " << i;
        }
      }
    }
  EXPECT_GT(inside, 10);
  EXPECT_GT(beyond, 10);
  vignette.terminate();
}

// The real vignette in the stack: off, the stack answers its input; on, one pass into the entry the
// flip chose, and the renderer's setter reaches the parameters.
TEST_F(DisplayStepsTest, TheStackRunsTheVignetteOnlyWhileItIsOn) {
  zuModifierStack stack;
  stack.initialize(device_, &states_, &holder_);
  zuStaticModifier* modifier = stack.addModifier(device_, zuMODIFIER_VIGNETTE);
  auto* vignette = dynamic_cast<zuVignette*>(modifier);
  ASSERT_NE(vignette, nullptr);
  EXPECT_TRUE(vignette->isEnabled());
  EXPECT_TRUE(vignette->isEffective());
  modifier->setVignette(0.3f, 1.1f, 1.5f, 0.9f);
  EXPECT_EQ(vignette->start(), 0.3f);
  EXPECT_EQ(vignette->end(), 1.1f);
  EXPECT_EQ(vignette->power(), 1.5f);
  EXPECT_EQ(vignette->alpha(), 0.9f);
  stack.drawParameter_ = records_;
  zuDoubleBuffer* buffer = holder_.getDoubleBuffer(0);

  modifier->setEnabled(false);
  stack.writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
  EXPECT_EQ(block_.pe_g[zuPostEffectPS::kVignette].param0[3], 0.0f);   // off: the record stays as it was
  buffer->current_ = 0;
  zuTexture* result = nullptr;
  run([&](zuContext* context) { result = stack.render(device_, context, source_.get()); });
  EXPECT_EQ(result, source_.get());
  EXPECT_EQ(buffer->current_, 0u);

  modifier->setEnabled(true);
  stack.writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
  EXPECT_EQ(block_.pe_g[zuPostEffectPS::kVignette].param0[3], 0.9f);
  run([&](zuContext* context) { result = stack.render(device_, context, source_.get()); });
  EXPECT_EQ(result, buffer->buffers_[1]->attachment(0));
  EXPECT_EQ(vignette->drawParameter(), records_);
  stack.releaseAll();
}

// The renderer's eight kinds in its order, the vignette and FXAA their own modifiers: the chain gives
// what the two give applied by hand through the same two entries (the vignette into entry 1, FXAA
// from there into entry 0), and with the vignette off what FXAA alone gives.
TEST_F(DisplayStepsTest, InTheRenderersOrderTheVignetteRunsBeforeFXAA) {
  zuModifierStack stack;
  stack.initialize(device_, &states_, &holder_);
  zuStaticModifier* vignette = nullptr;
  for (int32_t type : {zuMODIFIER_RADIALBLUR, zuMODIFIER_DIRECTIONALBLUR, zuMODIFIER_GRADE, zuMODIFIER_COLORCORRECT,
                       zuMODIFIER_TONECURVE, zuMODIFIER_VIGNETTE, zuMODIFIER_FXAA, zuMODIFIER_NOISE}) {
    zuStaticModifier* modifier = stack.addModifier(device_, type);
    ASSERT_NE(modifier, nullptr);
    if (type == zuMODIFIER_VIGNETTE) vignette = modifier;
    // The other kinds switched off (the tone curve is off once its table is found the identity).
    if (type != zuMODIFIER_VIGNETTE && type != zuMODIFIER_FXAA) modifier->setEnabled(false);
    if (auto* curve = dynamic_cast<zuToneCurve*>(modifier)) curve->rebuildLut();
  }
  vignette->setVignette(0.2f, 1.2f, 2.0f, 0.8f);
  vignette->writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
  stack.drawParameter_ = records_;
  zuDoubleBuffer* buffer = holder_.getDoubleBuffer(0);
  auto halves = [&](uint32_t entry) {
    std::vector<uint16_t> out(size_t(kW) * kH * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kW, kH, 1};
    EXPECT_EQ(zvkReadTexture(buffer->buffers_[entry]->attachment(0)->getZvkTexture(), &sub, &offset, &extent,
                             uint32_t(out.size() * 2), out.data()),
              zvkSUCCESS);
    return out;
  };
  zuVignette byHandVignette;
  zuFXAA byHandFXAA;
  ASSERT_TRUE(byHandVignette.initialize(device_, &states_, &holder_));
  ASSERT_TRUE(byHandFXAA.initialize(device_, &states_, &holder_));
  byHandVignette.setParameters(0.2f, 1.2f, 2.0f, 0.8f);
  byHandVignette.setDrawParameter(records_);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    vignette->setEnabled(on);
    buffer->current_ = 0;
    zuTexture* result = nullptr;
    run([&](zuContext* context) { result = stack.render(device_, context, source_.get()); });
    EXPECT_EQ(result, buffer->buffers_[on ? 0 : 1]->attachment(0));
    const std::vector<uint16_t> chained = halves(on ? 0 : 1);
    run([&](zuContext* context) {
      zuTexture* fxaaSource = source_.get();
      if (on) {
        byHandVignette.apply(device_, context, source_.get(), buffer->buffers_[1]->framebuffer());
        fxaaSource = buffer->buffers_[1]->attachment(0);
      }
      byHandFXAA.apply(device_, context, fxaaSource, buffer->buffers_[on ? 0 : 1]->framebuffer());
    });
    EXPECT_EQ(chained, halves(on ? 0 : 1));
  }
  // The vignette changed the image: the chain with it differs from the chain without it.
  vignette->setEnabled(true);
  buffer->current_ = 0;
  run([&](zuContext* context) { stack.render(device_, context, source_.get()); });
  const std::vector<uint16_t> with = halves(0);
  vignette->setEnabled(false);
  run([&](zuContext* context) { stack.render(device_, context, source_.get()); });
  EXPECT_NE(with, halves(1));
  byHandVignette.terminate();
  byHandFXAA.terminate();
  stack.releaseAll();
}

}  // namespace
}  // namespace gfx::testing
