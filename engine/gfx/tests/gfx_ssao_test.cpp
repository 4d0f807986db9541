// The ambient occlusion and its depth-aware blur: the kernel's 64 vectors, the blur's weights and tap
// offsets, record 27 of the post-effect block; on the software GPU the target cleared to white once
// while off, the occlusion of the synthetic G-buffer against its evaluation here at the pixels where
// it does not hang on the last bits of the per-pixel turn, and the blur of an image across the
// scene's depth steps (both passes), pixels of no object and colour-only ones kept, the shadow image
// blurred after the occlusion's from its own source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// ---- Tables on the CPU ----------------------------------------------------------------------------------

long double hashOf(long double x) {
  const long double v = std::sin(x) * 43758.5469L;
  return v - std::floor(v);
}

TEST(SSAOKernel, SixtyFourVectorsFromTheHashOfACounterFrom1000InStepsOf3) {
  float kernel[zuSSAO::kKernelSize * 4];
  zuSSAO::buildKernel(kernel);
  // Three vectors written out (x, y, z, length factor).
  const struct {
    uint32_t i;
    float v[4];
  } spelled[] = {{0, {0.951957f, 0.290603f, -0.096576f, 0.340822f}},
                 {1, {0.406980f, -0.481178f, -0.776424f, 0.699102f}},
                 {63, {0.225202f, 0.500200f, 0.836113f, 0.345485f}}};
  for (const auto& row : spelled)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(kernel[row.i * 4 + k], row.v[k], 2e-6f) << row.i << " " << k;
  // Every vector against the hash in long double: a = H(s), b = H(s + 1), c = H(s + 2), s = 1000 + 3i.
  for (uint32_t i = 0; i < zuSSAO::kKernelSize; ++i) {
    SCOPED_TRACE(i);
    const long double s = 1000.0L + 3.0L * i;
    const long double a = hashOf(s), b = hashOf(s + 1), c = hashOf(s + 2);
    const long double z = 2 * b - 1, r = std::sqrt(1 - z * z), turn = 2 * std::numbers::pi_v<long double> * a;
    const float* k = kernel + i * 4;
    EXPECT_NEAR(k[0], float(r * std::cos(turn)), 1e-6f);
    EXPECT_NEAR(k[1], float(r * std::sin(turn)), 1e-6f);
    EXPECT_NEAR(k[2], float(z), 1e-6f);
    EXPECT_NEAR(k[3], float(c), 1e-6f);
    EXPECT_NEAR(k[0] * k[0] + k[1] * k[1] + k[2] * k[2], 1.0f, 1e-5f);   // unit vectors
    EXPECT_GE(k[3], 0.0f);
    EXPECT_LT(k[3], 1.0f);
  }
}

TEST(SSAOBlurTable, EightWeightsEachSideOfTheCentreSumToOneAtOffsetsKSquaredOver96) {
  const struct {
    int32_t k;
    float weight, offset;
  } rows[] = {{1, 0.067596f, 1.0f / 96}, {2, 0.121337f, 4.0f / 96},  {3, 0.118970f, 9.0f / 96},
              {4, 0.072358f, 16.0f / 96}, {5, 0.045063f, 25.0f / 96}, {6, 0.030127f, 36.0f / 96},
              {7, 0.020914f, 49.0f / 96}, {8, 0.006612f, 64.0f / 96}};
  double sum = zuSSAOBlur::kCentreWeight;
  EXPECT_FLOAT_EQ(zuSSAOBlur::kCentreWeight, 0.034047f);
  for (const auto& r : rows) {
    EXPECT_FLOAT_EQ(zuSSAOBlur::kWeights[r.k - 1], r.weight) << r.k;
    EXPECT_FLOAT_EQ(zuSSAOBlur::tapOffset(r.k), r.offset) << r.k;
    sum += 2.0 * zuSSAOBlur::kWeights[r.k - 1];
  }
  EXPECT_NEAR(sum, 1.0, 2e-6);
}

TEST(SSAORecord, RadiusAndPowerAreKeptAboveAThousandthAndTheRangeIsThreeRadii) {
  const struct {
    float radius, power;
    float x, y, z;
  } rows[] = {{1.0f, 1.0f, 1.0f, 1.0f, 3.0f},   {0.0f, 0.0f, 0.001f, 0.001f, 0.003f},
              {-2.0f, 0.001f, 0.001f, 0.001f, 0.003f}, {2.5f, 4.0f, 2.5f, 4.0f, 7.5f},
              {0.002f, 0.5f, 0.002f, 0.5f, 0.006f}};
  zuSSAO task;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.radius);
    std::vector<uint8_t> block(3072, 0xCD);
    const float settings[8] = {r.radius, r.power, 1.0f, 15.0f, 0.3f, 0.1f, 7.0f, 8.0f};
    task.writeGlobalValues(block.data(), settings);
    const zuPostEffectRecord record = zuPostEffectPS::read(block.data(), zuSSAO::kRecord);
    EXPECT_FLOAT_EQ(record.param1[0], r.x);
    EXPECT_FLOAT_EQ(record.param1[1], r.y);
    EXPECT_FLOAT_EQ(record.param1[2], r.z);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(record.param0[k], settings[2 + k]);   // values 2-5
    // Nothing else of the block: param1.w, param2 and the other records untouched.
    const size_t at = 1296;
    for (size_t b = 0; b < block.size(); ++b)
      if (b < at || b >= at + 28) {
        ASSERT_EQ(block[b], 0xCD) << b;
      }
  }
}

// ---- On the software GPU --------------------------------------------------------------------------------

std::vector<float> readOneChannel(zuTexture* texture, uint32_t width, uint32_t height) {
  std::vector<float> out(size_t(width) * height);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(out.size() * 4), out.data()),
            zvkSUCCESS);
  return out;
}

class SSAOTaskTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 64, 64, 16));
    scene_.uploadAndWait(device_, &holder_);
  }
  void TearDown() override {
    ssao_.terminate();
    blur_.terminate();
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* target(int32_t index) { return holder_.renderTarget(index)->attachment(0); }
  std::vector<float> read(int32_t index) { return readOneChannel(target(index), scene_.width(), scene_.height()); }
  // The W x H corner of a one-channel target set to `value(x, y)` (the rest 0).
  template <class Value>
  void fill(int32_t index, Value value) {
    zuTexture* t = target(index);
    std::vector<float> texels(size_t(t->getWidth()) * t->getHeight(), 0.0f);
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) texels[size_t(y) * t->getWidth() + x] = value(x, y);
    recordAndWait(device_, [&](zuContext* context) { context->updateTexture(t, nullptr, texels.data()); });
  }
  void writeRecord(float radius, float power) {
    std::vector<uint8_t> block(3072, 0);
    const float settings[8] = {radius, power, 1.0f, 15.0f, 0.3f, 0.1f, 1.0f, 1.0f};
    ssao_.writeGlobalValues(block.data(), settings);
    recordAndWait(device_, [&](zuContext* context) {
      context->updateBuffer(holder_.getConstantBuffer(3), 0, uint32_t(block.size()), block.data());
    });
  }
  void renderSSAO() {
    recordAndWait(device_, [&](zuContext* context) { ssao_.render(device_, context, nullptr); });
  }
  void renderBlur(int32_t index) {
    blur_.setSource(target(index));
    recordAndWait(device_, [&](zuContext* context) {
      blur_.render(device_, context, holder_.renderTarget(index)->framebuffer());
    });
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuSSAO ssao_;
  zuSSAOBlur blur_;
};

TEST_F(SSAOTaskTest, OffTheTargetIsClearedToWhiteOnceAndOnAgainRearmsTheClear) {
  ASSERT_TRUE(ssao_.initialize(device_, &states_, &holder_));
  ASSERT_NE(ssao_.pipeline(), nullptr);
  writeRecord(1.0f, 1.0f);
  const auto all = [&](float v) {
    const std::vector<float> t = read(6);
    return std::all_of(t.begin(), t.end(), [v](float x) { return x == v; });
  };
  fill(6, [](uint32_t, uint32_t) { return 0.25f; });
  EXPECT_TRUE(ssao_.needsClear());
  renderSSAO();   // off: white
  EXPECT_TRUE(all(1.0f));
  EXPECT_FALSE(ssao_.needsClear());
  fill(6, [](uint32_t, uint32_t) { return 0.25f; });
  renderSSAO();   // still off: nothing recorded
  EXPECT_TRUE(all(0.25f));
  ssao_.setEnabled(true);
  renderSSAO();   // on: drawn, and the clear armed again
  EXPECT_TRUE(ssao_.needsClear());
  EXPECT_FALSE(all(0.25f));
  ssao_.setEnabled(false);
  fill(6, [](uint32_t, uint32_t) { return 0.25f; });
  renderSSAO();
  EXPECT_TRUE(all(1.0f));
}

// The occlusion of one pixel as the program computes it, for a turn `theta`; `margin` receives how
// near the pixel's decisions came to flipping (in the units of each: depth, texels, the border).
struct Occlusion {
  float ao;
  float margin;
};
Occlusion evaluate(const SyntheticGBuffer& scene, uint32_t x, uint32_t y, float theta, float radius, float power,
                   const float* kernel) {
  const SyntheticSurface s = scene.surface(x, y);
  const float big = 1e9f;
  if ((s.flags & 0x2) || !(s.flags & 0x14)) return {1.0f, big};
  const SyntheticCamera& c = scene.camera();
  float N[3];
  for (int k = 0; k < 3; ++k) N[k] = s.N[0] * c.view[0 * 4 + k] + s.N[1] * c.view[1 * 4 + k] + s.N[2] * c.view[2 * 4 + k];
  const float nl = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
  for (float& n : N) n /= nl;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float W = float(scene.width()), H = float(scene.height());
  uint32_t open = 0, valid = 0;
  float margin = big;
  for (uint32_t i = 0; i < zuSSAO::kKernelSize; ++i) {
    const float* k = kernel + i * 4;
    const float t3[3] = {k[0] * cs + k[1] * sn, k[1] * cs + k[0] * sn, k[2]};
    const float facing = N[0] * t3[0] + N[1] * t3[1] + N[2] * t3[2];
    margin = std::min(margin, std::fabs(facing) * 10.0f);
    if (facing < 0.0f) continue;
    float S[3];
    for (int j = 0; j < 3; ++j) S[j] = s.viewPos[j] + t3[j] * radius * k[3];
    const float* p = c.projection;
    const float px = S[0] * p[0] + S[1] * p[4] + S[2] * p[8] + p[12];
    const float py = S[0] * p[1] + S[1] * p[5] + S[2] * p[9] + p[13];
    const float pw = S[0] * p[3] + S[1] * p[7] + S[2] * p[11] + p[15];
    const float tx = 0.5f * px / pw + 0.5f, ty = 0.5f * py / pw + 0.5f;
    margin = std::min({margin, std::fabs(tx - 0.00001f) * W, std::fabs(tx - 0.99999f) * W,
                       std::fabs(ty - 0.00001f) * H, std::fabs(ty - 0.99999f) * H});
    if (tx < 0.00001f || tx > 0.99999f || ty < 0.00001f || ty > 0.99999f) continue;
    const float fx = tx * W, fy = (1.0f - ty) * H;
    margin = std::min({margin, std::fabs(fx - std::round(fx)), std::fabs(fy - std::round(fy))});
    const uint32_t ix = std::min(uint32_t(fx), scene.width() - 1), iy = std::min(uint32_t(fy), scene.height() - 1);
    const float Z = -(c.nearZ + scene.pixel(ix, iy).depth * (c.farZ - c.nearZ));
    const float D = Z - S[2];
    margin = std::min({margin, std::fabs(D - 3.0f * radius) * 100.0f, std::fabs(D) * 100.0f});
    if (D <= 3.0f * radius) {
      ++valid;
      if (D <= 0.0f) ++open;
    }
  }
  if (!valid) return {1.0f, margin};
  return {std::min(std::pow(float(open) / float(valid), power), 1.0f), margin};
}

// The per-pixel turn as the program forms it in floats from the pixel centre's screen position, the
// argument brought within [-pi, pi] by whole turns before the sine.
float turnAt(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const float u = (float(x) + 0.5f) * (1.0f / float(width)), v = (float(y) + 0.5f) * (1.0f / float(height));
  const float seed = u * 12.9898f + v * 78.233f + 5000.0f;
  const float k = std::nearbyint(seed * 0.159154937f);
  const float r = ((seed - k * 6.28125f) - k * 0.00193548203f) - k * -1.74845553e-07f;
  const float h = std::sin(r) * 43758.5469f;
  return 2.0f * float(std::numbers::pi) * (h - std::floor(h));
}

// The turn the program takes agrees with the one here to the sine's last bits (a few units in the
// last place move the hash by about 0.01 and the turn by a few hundredths of a radian): each pixel is
// checked against the evaluation over turns within 0.03 of its own, and where all of them give one
// value (away from every decision's edge) against that value alone.
TEST_F(SSAOTaskTest, TheOcclusionOfTheSyntheticGBufferIsItsEvaluationNearThePixelsTurn) {
  ASSERT_TRUE(ssao_.initialize(device_, &states_, &holder_));
  float kernel[zuSSAO::kKernelSize * 4];
  zuSSAO::buildKernel(kernel);
  constexpr int kSteps = 30;             // each side
  constexpr float kWindow = 0.03f;       // radians
  const struct {
    float radius, power;
  } settings[] = {{0.5f, 1.0f}, {0.3f, 2.0f}};
  for (const auto& set : settings) {
    SCOPED_TRACE(set.radius);
    writeRecord(set.radius, set.power);
    ssao_.setEnabled(true);
    renderSSAO();
    const std::vector<float> got = read(6);
    uint32_t lit = 0, invariant = 0, invariantOccluded = 0, occluded = 0, unreachable = 0;
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        const float g = got[size_t(y) * scene_.width() + x];
        const SyntheticSurface s = scene_.surface(x, y);
        if ((s.flags & 0x2) || !(s.flags & 0x14)) {   // no object, or colour-only: open
          EXPECT_EQ(g, 1.0f) << x << ", " << y;
          continue;
        }
        ++lit;
        float lo = 2.0f, hi = -1.0f, margin = 1e9f;
        bool reached = false;
        const float theta = turnAt(x, y, scene_.width(), scene_.height());
        for (int t = -kSteps; t <= kSteps; ++t) {
          const Occlusion e = evaluate(scene_, x, y, theta + kWindow * float(t) / kSteps, set.radius, set.power, kernel);
          lo = std::min(lo, e.ao), hi = std::max(hi, e.ao), margin = std::min(margin, e.margin);
          reached = reached || std::fabs(e.ao - g) <= 1e-3f;
        }
        occluded += g < 0.999f;
        if (lo == hi) {
          ++invariant;
          invariantOccluded += lo < 0.999f;
          if (std::fabs(g - lo) > 1e-3f) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << g << " against " << lo;
        } else if (!reached && ++unreachable <= 10) {
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << g << " no turn near gives (" << lo << " to " << hi << ")";
        }
      }
    EXPECT_EQ(unreachable, 0u);
    EXPECT_GT(invariant, lit / 4);
    EXPECT_GT(invariantOccluded, lit / 10) << "too few occluded pixels compared exactly";
    EXPECT_GT(occluded, lit / 10) << "too few occluded pixels";
  }
}

// ---- The blur ---------------------------------------------------------------------------------------------

// Both passes of the blur over `image` (W x H, row-major) as the programs compute them: the x pass
// into `work`, the y pass from it. `unsteady` marks the results whose taps came near a texel border.
struct BlurResult {
  std::vector<float> work, out;
  std::vector<bool> unsteady;
  std::vector<bool> acrossStep;   // a tap of either pass kept the centre's value
};
BlurResult evaluateBlur(const SyntheticGBuffer& scene, const std::vector<float>& image, float width, float limit,
                        uint32_t reserveW, uint32_t reserveH) {
  const uint32_t W = scene.width(), H = scene.height();
  const SyntheticCamera& c = scene.camera();
  const float p = std::tan(c.fovY * 0.5f), T = (1.0f / (c.farZ - c.nearZ)) * limit;
  const float used[2] = {float(W) / float(reserveW), float(H) / float(reserveH)};
  const float last[2] = {(float(W) - 1.0f) / float(reserveW), (float(H) - 1.0f) / float(reserveH)};
  BlurResult r{image, image, std::vector<bool>(size_t(W) * H, false), std::vector<bool>(size_t(W) * H, false)};
  std::vector<bool> unsteadyX(size_t(W) * H, false);
  const auto run = [&](const std::vector<float>& in, std::vector<float>& out, int axis,
                       const std::vector<bool>& inUnsteady, std::vector<bool>& outUnsteady) {
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const size_t at = size_t(y) * W + x;
        const SyntheticPixel& px = scene.pixel(x, y);
        const float cv = in[at];
        out[at] = cv;
        outUnsteady[at] = inUnsteady[at];
        if (px.drawIndex == 0 || scene.drawRecords()[px.drawIndex].param0[0] == 5) continue;
        const float z = c.nearZ + px.depth * (c.farZ - c.nearZ);
        const float R = width / (p * z);
        float sum = zuSSAOBlur::kCentreWeight * cv;
        for (int k = 1; k <= 8; ++k)
          for (int side = -1; side <= 1; side += 2) {
            float s[2] = {(float(x) + 0.5f) / float(W), (float(y) + 0.5f) / float(H)};
            s[axis] += float(side) * zuSSAOBlur::tapOffset(k) * R;
            float texel[2];
            uint32_t i[2];
            for (int a = 0; a < 2; ++a) {
              const float coord = std::min(s[a] * used[a], last[a]);
              texel[a] = std::max(coord, 0.0f) * float(a ? reserveH : reserveW);
              i[a] = uint32_t(texel[a]);
              if (std::fabs(texel[a] - std::round(texel[a])) < 0.01f && coord < last[a] && coord > 0.0f)
                outUnsteady[at] = true;
            }
            i[0] = std::min(i[0], W - 1), i[1] = std::min(i[1], H - 1);
            const size_t tap = size_t(i[1]) * W + i[0];
            float value = in[tap];
            const float step = std::fabs(scene.pixel(i[0], i[1]).depth - px.depth);
            if (std::fabs(step - T) < 1e-5f) outUnsteady[at] = true;
            if (step >= T) {
              value = cv;
              r.acrossStep[at] = true;
            } else if (inUnsteady[tap]) outUnsteady[at] = true;
            sum += zuSSAOBlur::kWeights[k - 1] * value;
          }
        out[at] = sum;
      }
  };
  run(image, r.work, 0, std::vector<bool>(size_t(W) * H, false), unsteadyX);
  run(r.work, r.out, 1, unsteadyX, r.unsteady);
  return r;
}

// The test image: stripes in x and y that a blur visibly smooths.
float pattern(uint32_t x, uint32_t y) { return 0.5f + 0.25f * std::sin(float(x) * 0.9f) + 0.2f * std::cos(float(y) * 1.3f); }

TEST_F(SSAOTaskTest, TheBlurAcrossTheSceneDepthStepsMatchesItsEvaluationAndEachImageIsBlurredFromItsOwnSource) {
  ASSERT_TRUE(blur_.initialize(device_, &states_, &holder_));
  EXPECT_EQ(blur_.source(), target(6));   // the occlusion's image until told otherwise
  EXPECT_FALSE(blur_.dirty());
  blur_.setDrawParameter(scene_.drawParameterBuffer(device_));
  EXPECT_TRUE(blur_.dirty());
  const uint32_t W = scene_.width(), H = scene_.height();
  const uint32_t reserveW = target(8)->getWidth(), reserveH = target(8)->getHeight();
  const auto other = [](uint32_t x, uint32_t y) { return 0.3f + 0.3f * std::cos(float(x + 2 * y) * 0.7f); };
  fill(6, pattern);
  fill(7, other);
  std::vector<float> first(size_t(W) * H), second(first.size());
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) first[size_t(y) * W + x] = pattern(x, y), second[size_t(y) * W + x] = other(x, y);

  // The occlusion's image with the camera's default width and limit, then the shadow's with others.
  const struct {
    int32_t index;
    const std::vector<float>* image;
    float width, limit;
  } runs[] = {{6, &first, 0.1f, 0.125f}, {7, &second, 0.05f, 0.3f}};
  std::vector<float> blurredFirst;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.index);
    blur_.setBlurWidth(run.width);
    blur_.setBlurLimit(run.limit);
    renderBlur(run.index);
    EXPECT_FALSE(blur_.dirty());
    const float* block = blur_.pushBlock();
    const float expected[12] = {float(W) / reserveW, float(H) / reserveH, float(W - 1) / reserveW, float(H - 1) / reserveH,
                                0, 0, 0, run.width, 0, 0, 0, run.limit};
    for (int i = 0; i < 12; ++i)
      if (i % 4 == 3 || i < 4) {
        EXPECT_FLOAT_EQ(block[i], expected[i]) << i;
      }
    const BlurResult e = evaluateBlur(scene_, *run.image, run.width, run.limit, reserveW, reserveH);
    const std::vector<float> got = read(run.index);
    uint32_t compared = 0, across = 0, kept = 0, smoothed = 0, off = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const size_t at = size_t(y) * W + x;
        const uint32_t draw = scene_.pixel(x, y).drawIndex;
        if (draw == SyntheticGBuffer::kBackground || draw == SyntheticGBuffer::kColourOnly) {
          EXPECT_EQ(got[at], (*run.image)[at]) << x << ", " << y;   // kept as it was
          ++kept;
          continue;
        }
        if (e.unsteady[at]) continue;
        ++compared;
        across += e.acrossStep[at];
        smoothed += std::fabs(e.out[at] - (*run.image)[at]) > 0.01f;
        if (std::fabs(got[at] - e.out[at]) > 1e-3f && ++off <= 10)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << got[at] << " against " << e.out[at];
      }
    EXPECT_EQ(off, 0u);
    EXPECT_GT(kept, 0u);
    EXPECT_GT(compared, (W * H - kept) / 2);
    EXPECT_GT(across, 100u) << "too few pixels with taps across a depth step";
    EXPECT_GT(smoothed, compared / 4);
    if (run.index == 6) blurredFirst = got;
  }
  // The shadow's run left the occlusion's result as it was.
  EXPECT_EQ(read(6), blurredFirst);
}

}  // namespace
}  // namespace gfx::testing
