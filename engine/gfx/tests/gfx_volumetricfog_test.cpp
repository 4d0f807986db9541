// Volumetric fog: its 176-byte block from the task's values (the shadow effects clamped, the defaults
// after construction), and its program on the software GPU over the synthetic G-buffer's depth ramp
// (the floor's distances and heights, the spheres and the sky at the far distance), with a smooth
// noise written into the holder's 3-D noise texture and every point lit, against the march computed
// here at every pixel (within 1e-3).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/volumetricfog.h"

namespace gfx::testing {
namespace {

// The copy takes its length from the block, so the 44 floats here must stay equal to the block's
// 176 bytes; a larger block would write past the vector.
std::vector<float> floatsOf(const zuConstantBufferVolumetricFog& b) {
  std::vector<float> f(44);
  std::memcpy(f.data(), &b, sizeof b);
  return f;
}

// The block after construction and after a camera's values, word by word.
TEST(VolumetricFogBlock, TheElevenVectorsHoldTheValuesInTheirPlaces) {
  static_assert(offsetof(zuConstantBufferVolumetricFog, param4) == 64);
  static_assert(offsetof(zuConstantBufferVolumetricFog, dir) == 80);
  static_assert(offsetof(zuConstantBufferVolumetricFog, color) == 128);
  zuVolumetricFog fog;
  EXPECT_FALSE(fog.isEnabled());
  EXPECT_EQ(floatsOf(fog.block()),
            (std::vector<float>{500, 1000, 1, 999,   999, 1, 100, 0,   0.01f, 0.1f, 2.0f, 0,   1, 1, 1, 0,
                                0.5f, 0, 0, 0,       1, 0, 0, 1,       0, 0, 1, 1,        -1, 0, -1, 1,
                                1, 1, 1, 1,          1, 1, 1, 1,       1, 1, 1, 1}));
  zu::gfw::zuVolumetricFogValues v;
  v.start = 2, v.end = 30, v.power = 1.5f, v.heightStart = 4, v.heightEnd = 0.5f, v.heightPower = 2;
  v.limit = 40, v.ratio = 0.75f;
  // The expected block holds one minus the effect clamped to 0..1, in the w of param1, param2 and
  // param3: -0.5 clamps to 0 and gives 1, 2.0 clamps to 1 and gives 0.
  const float shadowEffects[3] = {-0.5f, 0.25f, 2.0f};   // kept 1, 0.75 and 0 in shadow
  for (int k = 0; k < 3; ++k) {
    // The twelve components all differ, from 0.25 up to 0.9375, so a swapped layer or channel
    // shows. They are exact in binary, which lets the comparison below use plain equality.
    for (int i = 0; i < 4; ++i) v.color[k][i] = 0.25f * float(k + 1) + 0.0625f * float(i);
    v.layers[k].direction[0] = float(k == 0), v.layers[k].direction[1] = float(k == 1), v.layers[k].direction[2] = 0;
    v.layers[k].speed = 3.0f + float(k), v.layers[k].frequency = 0.5f * float(k + 1);
    v.layers[k].density = 0.25f * float(k + 1), v.layers[k].shadowEffect = shadowEffects[k];
  }
  v.enabled = true;
  fog.setValues(v);
  EXPECT_TRUE(fog.isEnabled());
  // Each layer's density travels in the w of its direction, its frequency in param2 and its speed
  // in param3; the ratio stands alone in param4.
  EXPECT_EQ(floatsOf(fog.block()),
            (std::vector<float>{2, 30, 1.5f, 4,     0.5f, 2, 40, 1,     0.5f, 1.0f, 1.5f, 0.75f,   3, 4, 5, 0,
                                0.75f, 0, 0, 0,     1, 0, 0, 0.25f,     0, 1, 0, 0.5f,             0, 0, 0, 0.75f,
                                0.25f, 0.3125f, 0.375f, 0.4375f,  0.5f, 0.5625f, 0.625f, 0.6875f,
                                0.75f, 0.8125f, 0.875f, 0.9375f}));
}

// The holder's 3-D noise (64 x 64 x 64 bytes) replaced by a smooth pattern, with the linear sample of
// a wrapping sampler the program takes.
struct Noise {
  static constexpr int kSize = 64;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kSize) * kSize * kSize);
  Noise() {
    // One full turn over the 64 texels, so every axis holds whole periods (two along x, one along
    // y, two along z) and the pattern has no seam where the sampler wraps.
    const float w = 2.0f * float(M_PI) / float(kSize);
    for (int z = 0; z < kSize; ++z)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          // The value stays within 128 ± 110, that is 18 to 238, so the clamp does not flatten the
          // wave.
          const float v = 128.0f + 60.0f * std::sin(w * float(x) * 2.0f) + 50.0f * std::cos(w * float(y + 2 * z));
          bytes[(size_t(z) * kSize + y) * kSize + x] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
  }
  float at(int x, int y, int z) const {
    // The second modulo handles negative indices: -1 % 64 is -1 in C++, and adding 64 brings it to
    // texel 63.
    const auto wrap = [](int i) { return ((i % kSize) + kSize) % kSize; };
    return float(bytes[(size_t(wrap(z)) * kSize + wrap(y)) * kSize + wrap(x)]) / 255.0f;
  }
  float sample(const float p[3]) const {
    float f[3];
    int i[3];
    for (int k = 0; k < 3; ++k) {
      // Texel centres lie at (i + 0.5) / 64. A coordinate of 0 gives t = -0.5, so floor picks
      // texel -1 with fraction 0.5, half of texel 63 and half of texel 0; truncation would pick
      // the wrong pair.
      const float t = p[k] * float(kSize) - 0.5f;
      i[k] = int(std::floor(t));
      f[k] = t - std::floor(t);
    }
    float sum = 0.0f;
    // The bits of c choose the corner: c = 5 takes the upper x, the lower y and the upper z. The
    // eight weights sum to one.
    for (int c = 0; c < 8; ++c) {
      const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
      const float weight = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
      sum += weight * at(i[0] + dx, i[1] + dy, i[2] + dz);
    }
    return sum;
  }
};

// A zero exponent gives 1 even for a zero base, and other exponents give 0 for a base at or below
// zero, so std::pow is not called with a negative base.
float fogPow(float x, float p) { return p == 0.0f ? 1.0f : x > 0.0f ? std::pow(x, p) : 0.0f; }

class VolumetricFogPixelsTest : public HolderDeviceTest {
protected:
  static constexpr uint32_t kW = 160, kH = 90;
  void SetUp() override {
    HolderDeviceTest::SetUp();
    makeHolder(kW, kH);
  }
  void TearDown() override {
    // The source and the scene go first because the base TearDown releases the holder, runs the
    // collector and then takes the device down.
    source_ = nullptr;
    scene_.release();
    HolderDeviceTest::TearDown();
  }

  SyntheticGBuffer scene_{kW, kH};
  zuGrab<zuTexture> source_;
};

TEST_F(VolumetricFogPixelsTest, TheMarchOverTheDepthRampMatchesItsEvaluation) {
  const Noise noise;
  zuTexture* noiseTexture = holder_.getDefaultTexture(2);
  ASSERT_NE(noiseTexture, nullptr);
  ASSERT_EQ(noiseTexture->getWidth(), 64u);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{64, 64, 64};
  ASSERT_EQ(zvkUpdateTexture(noiseTexture->getZvkTexture(), &sub, &origin, &extent, uint32_t(noise.bytes.size()),
                             noise.bytes.data()),
            zvkSUCCESS);

  zu::gfw::zuVolumetricFogValues v;
  v.enabled = true;
  // These give a distance ramp of 8 units and a height ramp of 2.75, and the limit of 14 caps how
  // far a ray is marched.
  v.start = 1.0f, v.end = 9.0f, v.power = 1.5f;
  v.heightStart = 3.0f, v.heightEnd = 0.25f, v.heightPower = 0.8f;
  v.limit = 14.0f, v.ratio = 0.7f;
  const float colours[3][4] = {{0.9f, 0.8f, 0.7f, 1}, {0.3f, 0.5f, 0.9f, 1}, {0.8f, 0.2f, 0.3f, 1}};
  const float dirs[3][3] = {{1, 0, 0}, {0, 0.6f, 0.8f}, {0, 0, 0}};   // the last layer stands still
  for (int k = 0; k < 3; ++k) {
    std::copy(colours[k], colours[k] + 4, v.color[k]);
    std::copy(dirs[k], dirs[k] + 3, v.layers[k].direction);
    v.layers[k].speed = 0.5f + 0.25f * float(k);
    v.layers[k].frequency = 0.05f + 0.08f * float(k);
    v.layers[k].density = 0.12f - 0.03f * float(k);
    v.layers[k].shadowEffect = 0.5f;
  }
  zuVolumetricFog task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setValues(v);
  // The expected noise offsets below use the same 2.5 as a literal, so both must change together;
  // it is set before the upload that hands the frame to the program.
  scene_.frame().time[1] = 2.5f;
  // Red and alpha vary with x and green with y, so a misplaced pixel shows. The same formula is
  // repeated in the expected colours below and must stay equal to it.
  source_ = floatSource(device_, kW, kH, kW, kH, [](uint32_t x, uint32_t y, float* t) {
    t[0] = 0.2f + 0.004f * float(x), t[1] = 0.6f - 0.005f * float(y), t[2] = 0.3f, t[3] = 0.5f + 0.002f * float(x);
  });
  task.setSrc(source_.get());
  // The shadow block: one cascade whose projection puts every point past the map's edge (lit).
  float shadow[102] = {};
  float* light = shadow + 16;   // lightViewProjection_g[0], transposed: row k holds coordinate k
  // With the other entries zero, every point projects to x = 2, y = 2, w = 1 whatever its
  // position, outside the -1..1 range the map covers.
  light[3] = 2.0f, light[7] = 2.0f, light[15] = 1.0f;
  // The flag is an integer one, so its bytes are copied in; assigning 1.0f would store a different
  // bit pattern.
  std::memcpy(&shadow[100], "\1\0\0\0", 4);   // isSingleShadow_g
  auto dst = floatTarget(device_, kW, kH);
  recordAndWait(device_, [&](zuContext* context) {
    scene_.upload(context, &holder_);
    context->updateBuffer(holder_.getConstantBuffer(1), 0, sizeof shadow, shadow);
    task.render(device_, context, dst->framebuffer());
  });

  // The march reads its parameters from the task's own block, so it checks the program's
  // arithmetic; the packing of the values is checked by the block test above.
  const zuConstantBufferVolumetricFog b = task.block();
  const SyntheticCamera& camera = scene_.camera();
  std::vector<float> want(size_t(kW) * kH * 4);
  int fogged = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const SyntheticSurface s = scene_.surface(x, y);
      float c[4];
      c[0] = 0.2f + 0.004f * float(x), c[1] = 0.6f - 0.005f * float(y), c[2] = 0.3f, c[3] = 0.5f + 0.002f * float(x);
      float R[3], len = 0;
      for (int i = 0; i < 3; ++i) R[i] = s.world[i] - camera.eye[i], len += R[i] * R[i];
      len = std::sqrt(len);
      // The step count is fixed at 128 and the step length varies: a surface 6.4 away gives 0.05,
      // while one 20 away is cut to 14 and gives 0.109375.
      const float h = std::min(len, b.param1[2]) / 128.0f;
      float o[3][3], q[3];
      for (int k = 0; k < 3; ++k) {
        // The offset is opposite to the direction, so the pattern drifts along it. Layer 0 gets -1
        // * 2.5 * 0.05 * 0.5 = -0.0625 in x.
        for (int i = 0; i < 3; ++i) o[k][i] = -b.dir[k][i] * 2.5f * b.param2[k] * b.param3[k];
        q[k] = h * b.dir[k][3];
      }
      const float keep[3] = {b.param1[3], b.param2[3], b.param3[3]};
      // The floor of 0.0001 on both ranges keeps the divisions below finite when a start equals
      // its end.
      const float rd = std::max(std::fabs(b.param0[1] - b.param0[0]), 0.0001f);
      const float rh = std::max(std::fabs(b.param0[3] - b.param1[0]), 0.0001f);
      float X[3] = {camera.eye[0], camera.eye[1], camera.eye[2]};
      float t = 0, F = 0, A[3] = {0, 0, 0};
      for (int step = 0; step < 128; ++step) {
        float sum = 0;
        for (int k = 0; k < 3; ++k) {
          float p[3];
          for (int i = 0; i < 3; ++i) p[i] = X[i] * b.param2[k] + o[k][i];
          const float n = q[k] * noise.sample(p);
          // With the point lit the sum is at least 1 and clamps to 1, so the layers' shadow effect
          // of 0.5 leaves this picture unchanged.
          const float a = std::clamp(1.0f + keep[k], 0.0f, 1.0f);   // every point lit
          sum += n * a;
          A[k] += n * a;
        }
        // Full at height 0.25 and fading both above and below it, to nothing 2.75 away; at 1.625
        // it is 0.5 to the power 0.8, about 0.57.
        const float H = fogPow(1.0f - std::min(std::fabs(X[1] - b.param1[0]) / rh, 1.0f), b.param1[1]);
        // Zero up to the start distance and one from the end distance on; at t = 5 it is (4 / 8)
        // to the power 1.5, about 0.35.
        const float G = fogPow(std::min(std::max(t - b.param0[0], 0.0f) / rd, 1.0f), b.param0[2]);
        // Only F takes the distance and height fades, and dividing by 3 averages the layers. A
        // stays unfaded, as it just weighs the layers' colours against each other.
        F += sum * G * H / 3.0f;
        // Advancing after the sample makes the first one fall at the eye and the last one a step
        // short of the end.
        t += h;
        for (int i = 0; i < 3; ++i) X[i] += R[i] / len * h;
      }
      const float total = std::max(A[0] + A[1] + A[2], 0.001f);
      // The ratio caps the blend, so at least 0.3 of the source colour remains here. Alpha is
      // blended like the other channels.
      const float cover = std::min(F, 1.0f) * b.param4[0];
      fogged += cover > 0.01f;
      for (int i = 0; i < 4; ++i) {
        const float K = (A[0] * b.color[0][i] + A[1] * b.color[1][i] + A[2] * b.color[2][i]) / total;
        want[(size_t(y) * kW + x) * 4 + i] = c[i] + cover * (K - c[i]);
      }
    }
  // More than 3600 of the 14400 pixels must be visibly fogged; otherwise a program that merely
  // copied its source could pass the comparison.
  EXPECT_GT(fogged, int(kW * kH / 4));
  expectTexelsNear(readFloatTexels(dst->attachment(0), kW, kH), want, kW);
  task.terminate();
}

}  // namespace
}  // namespace gfx::testing
