// The bloom chain's programs on the software GPU, each on a small float input against the value
// computed here from its definition at every pixel (within 1e-3): the bright pass over the synthetic
// G-buffer's objects, both downsample passes, a level's Gaussian inside a larger attachment, the
// composite at the used-part and whole-texture coordinates, a white glare streak pair, the lens flare
// and the light shaft's march.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/lightshaft.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

constexpr zvkFormat F32 = zvkFormat::R32G32B32A32_FLOAT;

// An image on the CPU, RGBA floats, with the GPU's linear sampling under clamp addressing.
struct Image {
  uint32_t w = 0, h = 0;
  std::vector<float> texels;
  Image() = default;
  Image(uint32_t width, uint32_t height) : w(width), h(height), texels(size_t(width) * height * 4, 0.0f) {}
  float* at(uint32_t x, uint32_t y) { return &texels[(size_t(y) * w + x) * 4]; }
  const float* at(uint32_t x, uint32_t y) const { return &texels[(size_t(y) * w + x) * 4]; }
  void sample(float u, float v, float out[4]) const {
    const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const auto clampX = [&](float i) { return uint32_t(std::clamp(int32_t(i), 0, int32_t(w) - 1)); };
    const auto clampY = [&](float i) { return uint32_t(std::clamp(int32_t(i), 0, int32_t(h) - 1)); };
    const float* a = at(clampX(fx0), clampY(fy0));
    const float* b = at(clampX(fx0 + 1), clampY(fy0));
    const float* c = at(clampX(fx0), clampY(fy0 + 1));
    const float* d = at(clampX(fx0 + 1), clampY(fy0 + 1));
    for (int i = 0; i < 4; ++i) out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
  }
};

// A smooth pattern with colour in every channel, bright enough to bloom in places.
Image pattern(uint32_t w, uint32_t h, float scale = 1.0f) {
  Image image(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float* t = image.at(x, y);
      const float fx = float(x), fy = float(y);
      t[0] = scale * (1.0f + 0.8f * std::sin(fx * 0.35f) * std::cos(fy * 0.5f));
      t[1] = scale * (0.6f + 0.5f * std::cos(fx * 0.21f + fy * 0.13f));
      t[2] = scale * (0.3f + 0.02f * fx + 0.03f * fy);
      t[3] = 0.5f + 0.01f * fx;
    }
  return image;
}

class BloomPixelsTest : public GfxDeviceTest {
protected:
  static constexpr uint32_t kW = 160, kH = 90;
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kW, kH, 1.0f, 0.5f, 64, 64, 16));
  }
  void TearDown() override {
    textures_.clear();
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* upload(const Image& image) {
    auto texture = zuGrab<zuTexture>(new zuTexture);
    texture->create2DWithData(device_, F32, image.w, image.h, image.texels.data(), "pattern");
    textures_.push_back(texture);
    return texture.get();
  }
  // A float render buffer: the viewport w x h inside an attachment of rw x rh.
  std::unique_ptr<zuRenderBuffer> target(uint32_t w, uint32_t h, uint32_t rw = 0, uint32_t rh = 0) {
    auto buffer = std::make_unique<zuRenderBuffer>();
    zvkFormat format = F32;
    buffer->create(device_, 1, w, h, rw ? rw : w, rh ? rh : h, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED,
                   1.0f, nullptr, 0, false);
    return buffer;
  }
  // The frame block's screen sizes (screen w x h, reserve rw x rh) and the post-effect block.
  void writeBlocks(zuContext* context, uint32_t w, uint32_t h, uint32_t rw, uint32_t rh) {
    std::vector<uint8_t> frame = scene_.frameBlock();
    const float sizes[8] = {float(w), float(h), 1.0f / float(w), 1.0f / float(h),
                            float(rw), float(rh), 1.0f / float(rw), 1.0f / float(rh)};
    std::memcpy(frame.data() + 384, sizes, sizeof sizes);
    context->updateBuffer(holder_.getConstantBuffer(0), 0, uint32_t(frame.size()), frame.data());
    context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block_, &block_);
  }
  template <class Body>
  void run(uint32_t w, uint32_t h, uint32_t rw, uint32_t rh, Body body) {
    recordAndWait(device_, [&](zuContext* context) {
      writeBlocks(context, w, h, rw, rh);
      body(context);
    });
  }
  static void expectNear(const std::vector<float>& got, const Image& want, const char* what, float tolerance = 1e-3f) {
    ASSERT_EQ(got.size(), want.texels.size());
    int failures = 0;
    for (size_t i = 0; i < got.size() && failures < 8; ++i)
      if (!(std::fabs(got[i] - want.texels[i]) <= tolerance * std::max(1.0f, std::fabs(want.texels[i])))) {
        ADD_FAILURE() << what << ": pixel " << (i / 4) % want.w << ", " << (i / 4) / want.w << " channel " << i % 4
                      << " got " << got[i] << " want " << want.texels[i];
        ++failures;
      }
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  SyntheticGBuffer scene_{kW, kH};
  zuPostEffectPS block_{};
  std::vector<zuGrab<zuTexture>> textures_;
};

// ---- Bright pass ------------------------------------------------------------------------------------

// Per object: its bloom scale in the draw record's fourth word, the source bit on some objects only.
TEST_F(BloomPixelsTest, TheBrightPassKeepsTheExcessOfTheBloomSourcesClampedAndBlacksTheRest) {
  std::vector<SyntheticDrawRecord> records = scene_.drawRecords();
  const float bloomScales[SyntheticGBuffer::kDrawCount] = {0.0f, 1.0f, 2.0f, 0.5f, 1.5f, 3.0f};
  for (uint32_t i = 1; i < SyntheticGBuffer::kDrawCount; ++i) {
    std::memcpy(&records[i].param0[3], &bloomScales[i], 4);
    if (i != SyntheticGBuffer::kSphereRight) records[i].param0[2] |= 0x1;   // all but one object
  }
  std::vector<uint8_t> all(32 * SyntheticGBuffer::kRecordCapacity, 0);
  std::memcpy(all.data(), records.data(), records.size() * 32);
  const zuBufferInitData init{all.data()};
  zuGrab<zuBuffer> buffer(device_->createBuffer(
      {zvkBUFFER_DESC_CODE, 32, SyntheticGBuffer::kRecordCapacity, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU},
      &init, "bloom records"));
  const Image source = pattern(kW, kH, 2.0f);
  zuDetectBrightPixels task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setSrc(upload(source));
  task.setDrawParameter(buffer.get());
  task.setThreshold(0.9f);
  task.setScale(1.7f);
  task.setMaxBrightness(3.0f);
  auto dst = target(kW, kH);
  run(kW, kH, kW, kH, [&](zuContext* context) {
    scene_.upload(context, &holder_);
    task.render(device_, context, dst->framebuffer());
  });
  Image want(kW, kH);
  int clamped = 0, black = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const SyntheticDrawRecord& r = records[scene_.pixel(x, y).drawIndex];
      float* w = want.at(x, y);
      w[3] = 1.0f;
      if (!(r.param0[2] & 0x1)) {
        ++black;
        continue;
      }
      float b;
      std::memcpy(&b, &r.param0[3], 4);
      for (int c = 0; c < 3; ++c) {
        w[c] = std::min(std::max(source.at(x, y)[c] * b - 0.9f, 0.0f) * 1.7f, 3.0f);
        clamped += w[c] == 3.0f;
      }
    }
  EXPECT_GT(clamped, 100);
  EXPECT_GT(black, 100);
  expectNear(readFloatTexels(dst->attachment(0), kW, kH), want, "bright pass");
  task.terminate();
}

// ---- Downsample ------------------------------------------------------------------------------------

float luma(const float* c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// One pass as the programs define it: n taps t_j destination pixels apart from the centre, `pixel`
// the texture size of a destination pixel; Keys over (1 + luma) weights, normalised; alpha 1.
Image downsamplePass(const Image& source, uint32_t vw, uint32_t vh, const zuDownsampleBloom::Params& p, bool alongX,
                     float pixel) {
  Image out(vw, vh);
  const float ratio = alongX ? p.p[2] : p.p[3];
  const int32_t n = zuDownsampleBloom::tapCount(ratio);
  for (uint32_t y = 0; y < vh; ++y)
    for (uint32_t x = 0; x < vw; ++x) {
      const float cu = (float(x) + 0.5f) / float(vw) * p.p[4], cv = (float(y) + 0.5f) / float(vh) * p.p[5];
      float sum[3] = {}, total = 0.0f;
      for (int32_t j = 0; j < n; ++j) {
        const float t = zuDownsampleBloom::tapPosition(j, n);
        float u = cu, v = cv;
        (alongX ? u : v) += t * pixel;
        u = std::min(u, p.p[6]), v = std::min(v, p.p[7]);
        float c[4];
        source.sample(u, v, c);
        const float w = zuDownsampleBloom::keysCubic(t) / (1.0f + luma(c));
        for (int i = 0; i < 3; ++i) sum[i] += c[i] * w;
        total += w;
      }
      float* o = out.at(x, y);
      for (int i = 0; i < 3; ++i) o[i] = sum[i] / total;
      o[3] = 1.0f;
    }
  return out;
}

// Both passes from a 64 x 36 source into 32 x 18 (a ratio of 2: seven taps), and from 50 x 30 into
// 20 x 12 (2.5 along both: nine taps); the last row and column clamped.
TEST_F(BloomPixelsTest, TheDownsampleFiltersEachAxisWithTheKeysCubicOverLuma) {
  const struct {
    uint32_t sw, sh, dw, dh;
  } rows[] = {{64, 36, 32, 18}, {50, 30, 20, 12}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.sw << " x " << row.sh << " into " << row.dw << " x " << row.dh);
    const Image source = pattern(row.sw, row.sh);
    zuDownsampleBloom task;
    ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
    auto tmp = target(row.dw, row.dh), dst = target(row.dw, row.dh);
    task.setSrc(upload(source));
    task.setTemporary(tmp.get());
    run(kW, kH, kW, kH, [&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
    const auto px = zuDownsampleBloom::xPassParams(row.sw, row.sh, row.dw, row.dh, row.dw, row.dh);
    const Image x = downsamplePass(source, row.dw, row.dh, px, true, px.p[2] * px.p[0]);
    expectNear(readFloatTexels(tmp->attachment(0), row.dw, row.dh), x, "x pass");
    const auto py = zuDownsampleBloom::yPassParams(px, row.dw, row.dh, row.dw, row.dh);
    const Image y = downsamplePass(x, row.dw, row.dh, py, false, py.p[1]);
    expectNear(readFloatTexels(dst->attachment(0), row.dw, row.dh), y, "y pass");
    task.terminate();
  }
}

// The low path: five linear taps (0.5 at the centre, 0.125 at the diagonal neighbours one texel
// away, dropped past the last texel), over (1 + luma), normalised, times 0.85.
TEST_F(BloomPixelsTest, TheLowDownsampleTakesFiveTapsScaledBy085) {
  // No pixel centre of the destination falls exactly on 1 - 1 / size, where the offset is dropped.
  const uint32_t sw = 60, sh = 40, dw = 32, dh = 18;
  const Image source = pattern(sw, sh);
  zuDownsampleBloom task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setLowQuality(true);
  task.setSizes(sw, sh, dw, dh);
  task.setSrc(upload(source));
  auto dst = target(dw, dh);
  // The full-screen triangle's used-part coordinate is the screen over the reserve: 1 here.
  run(dw, dh, dw, dh, [&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  Image want(dw, dh);
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      const float u = (float(x) + 0.5f) / float(dw), v = (float(y) + 0.5f) / float(dh);
      const float tu = u > 1.0f - 1.0f / sw ? 0.0f : 1.0f / sw, tv = v > 1.0f - 1.0f / sh ? 0.0f : 1.0f / sh;
      const float taps[5][3] = {{0, 0, 0.5f}, {-1, -1, 0.125f}, {1, -1, 0.125f}, {-1, 1, 0.125f}, {1, 1, 0.125f}};
      float sum[3] = {}, total = 0;
      for (const auto& t : taps) {
        float c[4];
        source.sample(u + t[0] * tu, v + t[1] * tv, c);
        const float w = t[2] / (1.0f + luma(c));
        for (int i = 0; i < 3; ++i) sum[i] += c[i] * w;
        total += w;
      }
      float* o = want.at(x, y);
      for (int i = 0; i < 3; ++i) o[i] = sum[i] / total * 0.85f;
      o[3] = 1.0f;
    }
  expectNear(readFloatTexels(dst->attachment(0), dw, dh), want, "low path");
  task.terminate();
}

// ---- Bloom blur ---------------------------------------------------------------------------------------

// A level of 24 x 12 inside a 32 x 16 attachment, blurred in place with step 0.42 and 0.25: each
// pass the pairs' bilinear reads, the position clamped to the viewport's last texel.
TEST_F(BloomPixelsTest, TheBloomBlurIsTheGaussianOfItsPairsInsideTheViewport) {
  const uint32_t vw = 24, vh = 12, aw = 32, ah = 16;
  for (const float step : {0.42f, 0.25f}) {
    SCOPED_TRACE(step);
    Image source = pattern(aw, ah, 1.5f);
    auto level = target(vw, vh, aw, ah), work = target(vw, vh, aw, ah);
    zuTexture* initial = upload(source);
    zuBloomBlur task;
    ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
    task.setLevel(1);
    task.setSource(level->attachment(0));
    task.setWork(work.get());
    task.setStep(step);
    run(kW, kH, kW, kH, [&](zuContext* context) {
      context->copyTexture(level->attachment(0), initial);
      task.render(device_, context, level->framebuffer());
    });
    const zuBloomBlur::Block b = zuBloomBlur::block(step, vw, vh, aw, ah);
    const auto pass = [&](const Image& in, bool alongX) {
      Image out(aw, ah);
      for (uint32_t y = 0; y < vh; ++y)
        for (uint32_t x = 0; x < vw; ++x) {
          float sum[3] = {};
          for (uint32_t i = 0; i < b.tapCount[0]; ++i) {
            float u = (float(x) + 0.5f) / float(vw), v = (float(y) + 0.5f) / float(vh);
            (alongX ? u : v) += b.weightAndOffset[i][alongX ? 0 : 2];
            u = std::min(u * b.screenParam[0], b.screenParam[2]);
            v = std::min(v * b.screenParam[1], b.screenParam[3]);
            float c[4];
            in.sample(u, v, c);
            for (int k = 0; k < 3; ++k) sum[k] += c[k] * b.weightAndOffset[i][1];
          }
          float* o = out.at(x, y);
          for (int k = 0; k < 3; ++k) o[k] = sum[k];
          o[3] = 1.0f;
        }
      return out;
    };
    const Image horizontal = pass(source, true);
    const Image both = pass(horizontal, false);
    // The viewport of each result (outside it the targets keep what they held).
    const auto viewport = [&](const Image& image) {
      Image out(vw, vh);
      for (uint32_t y = 0; y < vh; ++y)
        for (uint32_t x = 0; x < vw; ++x) std::copy(image.at(x, y), image.at(x, y) + 4, out.at(x, y));
      return out;
    };
    expectNear(readFloatTexels(work->attachment(0), vw, vh), viewport(horizontal), "horizontal");
    expectNear(readFloatTexels(level->attachment(0), vw, vh), viewport(both), "vertical");
    task.terminate();
  }
}

// ---- Composite ---------------------------------------------------------------------------------------------

// Four inputs of different sizes, each read at the used-part coordinate (k = 1) or the whole-texture
// coordinate (k = 0), weighed and summed; alpha the scalar. The screen is 24 x 12 of a 32 x 16
// reserve, so the two coordinates differ.
TEST_F(BloomPixelsTest, TheCompositeSumsItsWeightedInputsAtTheirCoordinates) {
  const uint32_t vw = 24, vh = 12, aw = 32, ah = 16;
  const Image inputs[4] = {pattern(32, 16), pattern(16, 8, 0.5f), pattern(40, 20, 2.0f), pattern(8, 4, 3.0f)};
  zuBloomComposite task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  for (int i = 0; i < 4; ++i) task.setInput(i, upload(inputs[i]));
  const float where[4] = {1, 0, 1, 0}, weights[4] = {0.3f, 1.2f, 0.25f, 0.2f};
  task.setWeights(where, weights, 0.3333f);
  auto dst = target(vw, vh, aw, ah);
  run(vw, vh, aw, ah, [&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  Image want(vw, vh);
  for (uint32_t y = 0; y < vh; ++y)
    for (uint32_t x = 0; x < vw; ++x) {
      const float su = (float(x) + 0.5f) / float(vw), sv = (float(y) + 0.5f) / float(vh);
      const float uu = su * float(vw) / float(aw), uv = sv * float(vh) / float(ah);
      float* o = want.at(x, y);
      for (int i = 0; i < 4; ++i) {
        float c[4];
        inputs[i].sample(su + where[i] * (uu - su), sv + where[i] * (uv - sv), c);
        for (int k = 0; k < 3; ++k) o[k] += c[k] * weights[i];
      }
      o[3] = 0.3333f;
    }
  expectNear(readFloatTexels(dst->attachment(0), vw, vh), want, "composite");
  task.terminate();
}

// ---- Glare -----------------------------------------------------------------------------------------------

// A float as a half-float target stores it: the software rasteriser keeps the top ten bits of the
// mantissa (rounding toward zero).
float toHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits &= ~0x1FFFu;
  float kept;
  std::memcpy(&kept, &bits, 4);
  return zuHalfToFloat(zuFloatToHalf(kept));
}

// One streak pass over the 256 x 256 buffers: four taps along stepSize x stride, the first pass
// reading the source at the used part of its reserve; each result stored in half floats.
Image streakPass(const Image& in, const zuGlare::PassBlock& b, float scaleU, float scaleV) {
  Image out(256, 256);
  const float ou = b.stepSize[0] * b.stride, ov = b.stepSize[1] * b.stride;
  const bool first = b.texcoordSwitch != 0.0f;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      float* o = out.at(x, y);
      for (int k = 0; k < 4; ++k) {
        const float u = std::clamp((float(x) + 0.5f) / 256.0f + k * ou, 0.0f, 1.0f) * (first ? scaleU : 1.0f);
        const float v = std::clamp((float(y) + 0.5f) / 256.0f + k * ov, 0.0f, 1.0f) * (first ? scaleV : 1.0f);
        float c[4];
        in.sample(u, v, c);
        for (int i = 0; i < 4; ++i) o[i] += c[i] * b.colorCoeff[k][i];
      }
      for (int i = 0; i < 4; ++i) o[i] = toHalf(o[i]);
    }
  return out;
}

// Type 3: a white streak to the right and one to the left, four passes each, composed by the
// per-channel maximum. The source is a 20 x 10 image with two bright spots in a 32 x 16 reserve.
TEST_F(BloomPixelsTest, AWhiteGlareIsTheMaximumOfItsTwoFourPassStreaks) {
  const uint32_t sw = 20, sh = 10, rw = 32, rh = 16;
  // Two soft bright spots (smooth, so the streaks' many reads between texels stay close to exact).
  Image source(rw, rh);
  for (uint32_t y = 0; y < rh; ++y)
    for (uint32_t x = 0; x < rw; ++x) {
      float* t = source.at(x, y);
      for (const auto& spot : {std::array<float, 2>{6, 4}, std::array<float, 2>{14, 7}}) {
        const float d2 = (float(x) - spot[0]) * (float(x) - spot[0]) + (float(y) - spot[1]) * (float(y) - spot[1]);
        const float g = std::exp(-d2 / 8.0f);
        t[0] += 3.0f * g, t[1] += 2.0f * g, t[2] += 1.0f * g;
      }
      t[3] = 1.0f;
    }
  zuGlare task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.type = 3;
  task.scale = 1.3f;
  task.brightScale = 0.9f;
  task.setSource(upload(source));
  task.setScreenSize(sw * 8, sh * 8);   // the screen the eighth-size level comes from
  auto dst = target(256, 256);
  run(sw, sh, rw, rh, [&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  const float aspect = float(sw) / float(sh);
  Image composed(256, 256);
  for (const zuGlare::Direction direction : {zuGlare::RIGHT, zuGlare::LEFT}) {
    Image image = source;
    for (int32_t p = 0; p < 4; ++p)
      image = streakPass(image, zuGlare::passBlock(direction, zuGlare::WHITE, false, p, 0.9f, 1.3f, aspect),
                         float(sw) / float(rw), float(sh) / float(rh));
    for (size_t i = 0; i < image.texels.size(); ++i) composed.texels[i] = std::max(composed.texels[i], image.texels[i]);
  }
  // Buffers 2 and 3 are the holder's black texture, opaque: (0, 0, 0, 1) joins the maximum.
  for (size_t i = 0; i < composed.texels.size(); ++i)
    composed.texels[i] = std::max(composed.texels[i], i % 4 == 3 ? 1.0f : 0.0f);
  expectNear(readFloatTexels(dst->attachment(0), 256, 256), composed, "glare");
  float brightest = 0.0f;
  for (size_t i = 0; i < composed.texels.size(); i += 4) brightest = std::max(brightest, composed.texels[i]);
  EXPECT_GT(brightest, 0.05f);
  task.terminate();
}

// ---- Lens flare -----------------------------------------------------------------------------------------------

// The halo and the eight ghosts of a 40 x 20 half image in a 64 x 32 reserve, at offset 0.6 (ghosts 0
// and 1 on the other branch) with a halo of 0.3.
TEST_F(BloomPixelsTest, TheLensFlareIsTheHaloPlusTheTintedGhostsSaturated) {
  const uint32_t w = 40, h = 20, rw = 64, rh = 32;
  const Image source = pattern(rw, rh, 0.6f);
  const float halo = 0.3f, offset = 0.6f, toU = float(w) / float(rw), toV = float(h) / float(rh);
  block_.pe_g[zuPostEffectPS::kLensFlare].param0[0] = halo;
  block_.pe_g[zuPostEffectPS::kLensFlare].param0[1] = offset;
  block_.pe_g[zuPostEffectPS::kLensFlare].param0[2] = toU;
  block_.pe_g[zuPostEffectPS::kLensFlare].param0[3] = toV;
  float colours[8][3];
  for (int i = 0; i < 8; ++i) colours[i][0] = 0.1f * i, colours[i][1] = 0.8f - 0.05f * i, colours[i][2] = 0.3f;
  zuLensFlare task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setSource(upload(source));
  task.setOffset(offset);
  task.setGhostColors(colours);
  auto dst = target(w, h);
  run(w, h, w, h, [&](zuContext* context) { task.render(device_, context, dst->framebuffer()); });
  float scales[8];
  zuLensFlare::ghostScales(offset, scales);
  const auto sampleChannel = [&](float u, float v, int channel) {
    float c[4];
    source.sample(u * toU, v * toV, c);
    return c[channel];
  };
  const auto weight = [](float u, float v) {
    return std::pow(1.0f - std::min(std::hypot(0.5f - u, 0.5f - v), 1.0f), 10.0f);
  };
  Image want(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float su = (float(x) + 0.5f) / float(w), sv = (float(y) + 0.5f) / float(h);
      const float fu = 1.0f - su, fv = 1.0f - sv;
      const float len = std::hypot(0.5f - fu, 0.5f - fv);
      const float hu = (0.5f - fu) / len * halo, hv = (0.5f - fv) / len * halo;
      const float pu = fu + hu, pv = fv + hv, hw = weight(pu, pv);
      float out[3] = {hw * sampleChannel(fu + 0.99f * hu, fv + 0.99f * hv, 0), hw * sampleChannel(pu, pv, 1),
                      hw * sampleChannel(fu + 1.01f * hu, fv + 1.01f * hv, 2)};
      const float du = 0.01f * (0.5f - fu), dv = 0.01f * (0.5f - fv);
      for (int i = 0; i < 8; ++i) {
        const float qu = (su - 0.5f) * scales[i] + 0.5f, qv = (sv - 0.5f) * scales[i] + 0.5f, gw = weight(qu, qv);
        out[0] += gw * sampleChannel(qu, qv, 0) * colours[i][0];
        out[1] += gw * sampleChannel(qu - du, qv - dv, 1) * colours[i][1];
        out[2] += gw * sampleChannel(qu + du, qv + dv, 2) * colours[i][2];
      }
      float* o = want.at(x, y);
      for (int k = 0; k < 3; ++k) o[k] = std::clamp(out[k], 0.0f, 1.0f);
      o[3] = 1.0f;
    }
  expectNear(readFloatTexels(dst->attachment(0), w, h), want, "lens flare");
  task.terminate();
}

// ---- Light shaft ----------------------------------------------------------------------------------------------

// Over the synthetic G-buffer's depth with the light's maps out of reach (every point lit): each
// pixel's march from start to min(distance, end), nearer pixels left as they are.
TEST_F(BloomPixelsTest, TheLightShaftAddsTheMarchedLightAndLeavesNearPixels) {
  // The source at the reserve size of the G-buffer's screen, as the pass's images are.
  const Image source = pattern(zuReserveSize(kW), zuReserveSize(kH), 0.5f);
  zuLightShaft task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  const float start = 4.0f, end = 14.0f, density = 2.0f, intensity = 1.5f, distance = 3.0f, alpha = 0.8f;
  task.setParameters(start, end, density, intensity, distance, alpha);
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block_));
  task.setSrc(upload(source));
  // The shadow block: one cascade whose projection puts every point past the map's edge.
  float shadow[102] = {};   // the 408-byte block
  float* light = shadow + 16;   // lightViewProjection_g[0], transposed: row k holds coordinate k
  light[3] = 2.0f, light[7] = 2.0f, light[15] = 1.0f;
  std::memcpy(&shadow[100], "\1\0\0\0", 4);   // isSingleShadow_g
  auto dst = target(kW, kH);
  run(kW, kH, kW, kH, [&](zuContext* context) {
    scene_.upload(context, &holder_);
    context->updateBuffer(holder_.getConstantBuffer(1), 0, sizeof shadow, shadow);
    task.render(device_, context, dst->framebuffer());
  });
  // The eye, look-at point, light direction and colour as the frame block holds them.
  const std::vector<uint8_t> frame = scene_.frameBlock();
  float eye[4], lookAt[4], dir[4], colour[4];
  std::memcpy(eye, frame.data() + 320, 16);
  std::memcpy(lookAt, frame.data() + 336, 16);
  std::memcpy(dir, frame.data() + 352, 16);
  std::memcpy(colour, frame.data() + 368, 16);
  const float lp[3] = {lookAt[0] + distance * dir[0], 1.0f + distance * dir[1], lookAt[1] + distance * dir[2]};
  Image want(kW, kH);
  int near = 0, lit = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const SyntheticSurface s = scene_.surface(x, y);
      float d[3];
      for (int i = 0; i < 3; ++i) d[i] = s.world[i] - eye[i];
      const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      float* o = want.at(x, y);
      std::copy(source.at(x, y), source.at(x, y) + 4, o);
      if (dist < start) {
        ++near;
        continue;
      }
      const float step = (std::min(dist, end) - start) / 128.0f;
      float X[3];
      for (int i = 0; i < 3; ++i) X[i] = eye[i] + d[i] / dist * start;
      float sum = 0.0f;
      for (int i = 1; i < 128; ++i) {
        const float g = std::max(-(dir[0] * (X[0] - lp[0]) + dir[1] * (X[1] - lp[1]) + dir[2] * (X[2] - lp[2])), 0.001f);
        sum += float(i * i) * (density / 128.0f) * intensity / (g * g);
        for (int k = 0; k < 3; ++k) X[k] += d[k] / dist * step;
      }
      const float a = std::clamp(sum / 690880.0f * dist * dist * intensity, 0.0f, 1.0f);
      lit += a > 0.01f;
      for (int k = 0; k < 4; ++k) o[k] += colour[k] * a * alpha;
    }
  EXPECT_GT(near, 100);
  EXPECT_GT(lit, 1000);
  expectNear(readFloatTexels(dst->attachment(0), kW, kH), want, "light shaft");
  task.terminate();
}

}  // namespace
}  // namespace gfx::testing
