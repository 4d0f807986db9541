// The image-based light's two intensities as they reach the lit set's frame (the built-in cube maps,
// the sun dark). The ambient one: what it adds to the resolved diffuse, pixel by pixel, against the
// resolver's formula evaluated on the frame's own G-buffer and irradiance; on the metal inlays of the
// floor (which take none of it) and on its rough squares, the cubes and the sphere. The reflection
// one: what it adds to the composite (the "reflection" view), against the split-sum formula worked
// out here from the G-buffer alone: the built-in radiance cube's own texels at the reflected
// direction and the roughness level, and the environment BRDF integrated on the CPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
#include "zu/gfx/builtincubemaps.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kIblWidth = LitSetFrameTest::kFrameWidth, kIblHeight = LitSetFrameTest::kFrameHeight;
constexpr float kIblIntensity = 0.6f;

// A texture's top-left width x height texels of `channels` 16-bit floats, as floats.
std::vector<float> iblHalfTexels(zuTexture* texture, uint32_t width, uint32_t height, uint32_t channels) {
  std::vector<uint16_t> bits(size_t(width) * height * channels);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D at{0, 0, 0};
  const zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, uint32_t(bits.size() * 2), bits.data()),
            zvkSUCCESS);
  std::vector<float> out(bits.size());
  zuHalfToFloatArray(bits.data(), out.data(), bits.size());
  return out;
}
std::vector<uint32_t> iblWordTexels(zuTexture* texture) {
  std::vector<uint32_t> out(size_t(kIblWidth) * kIblHeight);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D at{0, 0, 0};
  const zvkExtent3D extent{kIblWidth, kIblHeight, 1};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, uint32_t(out.size() * 4), out.data()),
            zvkSUCCESS);
  return out;
}


class IBLIntensityTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kIblWidth, kIblHeight);
    frame_->addCubesAndSphere();
    const float sun[3] = {1.0f, 1.0f, 1.0f};
    frame_->pass().setLightColor(sun, 0.0f);
  }
  // One frame with the two intensities.
  void render(float ambient, float reflection) {
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    setup.setImageBasedLighting(true, true, ambient, reflection);
    frame_->render();
  }
  zuToolkitResourceHolder* holder() { return frame_->pass().toolkitResources(); }
};

using Vec3 = std::array<float, 3>;
float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 unit3(const Vec3& a) {
  const float length = std::sqrt(dot3(a, a));
  return {a[0] / length, a[1] / length, a[2] / length};
}
// The G-buffer's normal word (signed or unsigned bytes, as the device stores it) as a unit vector.
Vec3 normalOf(uint32_t word, bool snorm) {
  Vec3 n;
  for (int k = 0; k < 3; ++k) {
    const uint32_t byte = (word >> (8 * k)) & 0xFFu;
    n[size_t(k)] = snorm ? std::max(-1.0f, float(int8_t(byte)) / 127.0f) : byte / 255.0f * 2.0f - 1.0f;
  }
  return unit3(n);
}

// The albedo, roughness and metalness of each drawn, lit pixel whose material has no occlusion of its
// own (so the coloured occlusion is 1 whatever the blend ratio).
struct IblPixel {
  size_t index;
  std::array<float, 3> albedo;
  float roughness, metallic;
};
std::vector<IblPixel> iblLitPixels(zuToolkitResourceHolder* holder, std::vector<Vec3>* normals = nullptr) {
  zuRenderBuffer* gbuffer = holder->renderTarget(0);
  const std::vector<uint32_t> rt0 = iblWordTexels(gbuffer->attachment(0)), rt2 = iblWordTexels(gbuffer->attachment(2));
  const std::vector<uint32_t> rt1 = normals ? iblWordTexels(gbuffer->attachment(1)) : std::vector<uint32_t>();
  const bool snorm = gbuffer->attachment(1)->getFormat() == zvkFormat::R8G8B8A8_SNORM;
  std::vector<IblPixel> out;
  for (uint32_t y = 0; y < kIblHeight; ++y)
    for (uint32_t x = 0; x < kIblWidth; ++x) {
      const size_t p = size_t(y) * kIblWidth + x;
      if (!((rt0[p] >> 24) & 0x4u) || (rt2[p] & 0xFFu) != 255) continue;
      IblPixel px{p, {}, ((rt2[p] >> 8) & 0xFFu) / 255.0f, ((rt2[p] >> 16) & 0xFFu) / 255.0f};
      for (int k = 0; k < 3; ++k) {
        px.albedo[size_t(k)] = ((rt0[p] >> (8 * k)) & 0xFFu) / 255.0f;
      }
      out.push_back(px);
      if (normals) normals->push_back(normalOf(rt1[p], snorm));
    }
  return out;
}

// The ambient intensity adds c x irradiance / weight x intensity x albedo x (1 - metallic) to the
// resolved diffuse (the sun and the local lights unchanged between the two frames).
TEST_F(IBLIntensityTest, TheAmbientIntensityAddsTheIrradianceOnTheDiffuse) {
  render(0.0f, 0.0f);
  zuTexture* diffuseTexture = holder()->renderTarget(3)->attachment(0);
  const std::vector<float> off = iblHalfTexels(diffuseTexture, kIblWidth, kIblHeight, 4);
  render(kIblIntensity, 0.0f);
  const std::vector<float> on = iblHalfTexels(diffuseTexture, kIblWidth, kIblHeight, 4);
  const std::vector<float> irradiance = iblHalfTexels(holder()->renderTarget(5)->attachment(1), kIblWidth, kIblHeight, 4);
  size_t rough = 0, metal = 0, apart = 0;
  for (const IblPixel& px : iblLitPixels(holder())) {
    const float* irr = &irradiance[px.index * 4];
    for (int k = 0; k < 3; ++k) {
      const float expected = irr[k] / std::max(irr[3], 0.001f) * kIblIntensity * px.albedo[size_t(k)] * (1.0f - px.metallic);
      const float got = on[px.index * 4 + size_t(k)] - off[px.index * 4 + size_t(k)];
      if (std::fabs(got - expected) > 0.01f * expected + 0.002f) ++apart;
    }
    rough += px.roughness > 0.6f && px.metallic < 0.1f;
    metal += px.metallic > 0.5f;
  }
  EXPECT_GT(rough, 2000u);
  EXPECT_GT(metal, 200u);
  EXPECT_EQ(apart, 0u);
}

// The split-sum environment BRDF's scale and bias of F0 for a cosine between normal and view and a
// roughness: GGX importance samples on 512 Hammersley points, Smith masking with k = roughness^2 / 2.
std::array<float, 2> environmentBrdf(float NoV, float roughness) {
  constexpr float kPi = 3.14159265358979f;
  constexpr uint32_t kSamples = 512;
  const Vec3 V{std::sqrt(1.0f - NoV * NoV), 0.0f, NoV};
  const float a = roughness * roughness, k = a * 0.5f;
  const auto smith = [k](float c) { return c / (c * (1.0f - k) + k); };
  float scale = 0.0f, bias = 0.0f;
  for (uint32_t i = 0; i < kSamples; ++i) {
    uint32_t bits = i;   // the radical inverse: the index's 32 bits reversed
    bits = (bits << 16) | (bits >> 16);
    bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
    bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
    bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
    bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
    const float phi = 2.0f * kPi * float(i) / kSamples, xi = float(bits) * 2.3283064365386963e-10f;
    const float cosTheta = std::sqrt((1.0f - xi) / (1.0f + (a * a - 1.0f) * xi)),
                sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    const Vec3 Hv{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    const float VoH = dot3(V, Hv), NoL = 2.0f * VoH * Hv[2] - V[2];
    if (NoL <= 0.0f) continue;
    const float visibility = smith(NoV) * smith(NoL) * std::clamp(VoH, 0.0f, 1.0f) / (Hv[2] * NoV);
    const float fresnel = std::pow(1.0f - std::clamp(VoH, 0.0f, 1.0f), 5.0f);
    scale += (1.0f - fresnel) * visibility;
    bias += fresnel * visibility;
  }
  return {scale / kSamples, bias / kSamples};
}

// The built-in radiance cube's RGBA16F image (the form the tests make it in), sampled as the
// environment task does: the face of the direction's largest component, bilinear inside the face,
// linear between levels.
class BuiltinRadiance {
public:
  static constexpr uint32_t kSide = 32, kLevels = 5;
  BuiltinRadiance() {
    const zuBuiltinCubemapImage image = zuGetBuiltinCubemapImage(zuBuiltinCubemap::RADIANCE, zuBuiltinCubemapForm::RGBA16F);
    size_t at = 148;   // the DDS header with its DX10 extension
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t level = 0, side = kSide; level < kLevels; ++level, side /= 2) {
        const size_t count = size_t(side) * side * 4;
        if (!image.data || at + count * 2 > image.size) return;
        std::vector<uint16_t> bits(count);
        std::memcpy(bits.data(), image.data + at, count * 2);
        at += count * 2;
        texels_[face][level].resize(count);
        zuHalfToFloatArray(bits.data(), texels_[face][level].data(), count);
      }
    ok_ = true;
  }
  bool ok() const { return ok_; }
  // The radiance towards `d` (a cube direction) at a level.
  Vec3 at(const Vec3& d, float level) const {
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    uint32_t face;
    float s, t, major;
    if (ax >= ay && ax >= az) face = d[0] > 0 ? 0 : 1, major = ax, s = d[0] > 0 ? -d[2] : d[2], t = -d[1];
    else if (ay >= az) face = d[1] > 0 ? 2 : 3, major = ay, s = d[0], t = d[1] > 0 ? d[2] : -d[2];
    else face = d[2] > 0 ? 4 : 5, major = az, s = d[2] > 0 ? d[0] : -d[0], t = -d[1];
    level = std::clamp(level, 0.0f, float(kLevels - 1));
    const uint32_t l0 = uint32_t(level), l1 = std::min(l0 + 1, kLevels - 1);
    const Vec3 a = bilinear(face, l0, s / major, t / major), b = bilinear(face, l1, s / major, t / major);
    const float f = level - float(l0);
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
  }

private:
  Vec3 bilinear(uint32_t face, uint32_t level, float s, float t) const {
    const int32_t side = int32_t(kSide >> level);
    const float fx = std::clamp((s + 1.0f) * 0.5f * side - 0.5f, 0.0f, float(side - 1)),
                fy = std::clamp((t + 1.0f) * 0.5f * side - 0.5f, 0.0f, float(side - 1));
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy), x1 = std::min(x0 + 1, side - 1), y1 = std::min(y0 + 1, side - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const std::vector<float>& texels = texels_[face][level];
    Vec3 out;
    for (size_t k = 0; k < 3; ++k) {
      const auto texel = [&](int32_t x, int32_t y) { return texels[(size_t(y) * side + x) * 4 + k]; };
      out[k] = (texel(x0, y0) * (1 - tx) + texel(x1, y0) * tx) * (1 - ty) + (texel(x0, y1) * (1 - tx) + texel(x1, y1) * tx) * ty;
    }
    return out;
  }
  std::vector<float> texels_[6][kLevels];
  bool ok_ = false;
};

// The reflection intensity adds (F0 x scale + bias) x radiance(R, roughness x 8) x intensity to the
// composite, F0 = lerp(0.03, albedo, metallic), R the view reflected about the normal (the "reflection"
// view keeps the sun dark and shows the composite in the specular target). The floor's metal inlays
// lie on the checker's dark squares: their F0 is the decoded colour (40, 60, 140) of the sRGB image,
// (0.021, 0.045, 0.262), so they reflect a fifth to a half of what the image's bytes taken as linear
// would give.
TEST_F(IBLIntensityTest, TheReflectionIntensityAddsTheSplitSumSpecularOfTheBuiltinRadiance) {
  const BuiltinRadiance radiance;
  ASSERT_TRUE(radiance.ok());
  frame_->pass().setRenderKind(11, 0, 0);
  render(0.0f, 0.0f);
  zuTexture* composite = holder()->renderTarget(3)->attachment(1);
  const std::vector<float> off = iblHalfTexels(composite, kIblWidth, kIblHeight, 4);
  render(0.0f, kIblIntensity);
  const std::vector<float> on = iblHalfTexels(composite, kIblWidth, kIblHeight, 4);
  const std::vector<float> depth = [&] {
    std::vector<float> d(size_t(kIblWidth) * kIblHeight);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{kIblWidth, kIblHeight, 1};
    EXPECT_EQ(zvkReadTexture(holder()->renderTarget(0)->attachment(4)->getZvkTexture(), &sub, &at, &extent,
                             uint32_t(d.size() * 4), d.data()), zvkSUCCESS);
    return d;
  }();
  // The lit set's camera: each pixel's point from its linear depth, as the programs find it.
  const Vec3 eye{LitSetFrame::kEye[0], LitSetFrame::kEye[1], LitSetFrame::kEye[2]};
  const Vec3 forward = unit3({-eye[0], -eye[1], -eye[2]});
  const Vec3 right = unit3({-forward[2], 0.0f, forward[0]});   // forward x up, up = +y
  const Vec3 up{right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                right[0] * forward[1] - right[1] * forward[0]};
  const float halfHeight = std::tan(LitSetFrame::kFieldOfView * 0.5f), aspect = float(kIblWidth) / kIblHeight;
  std::vector<Vec3> normals;
  const std::vector<IblPixel> pixels = iblLitPixels(holder(), &normals);
  size_t metal = 0, rough = 0, smooth = 0, apart = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const IblPixel& px = pixels[i];
    const Vec3& N = normals[i];
    const float u = (float(px.index % kIblWidth) + 0.5f) / kIblWidth, v = (float(px.index / kIblWidth) + 0.5f) / kIblHeight;
    const float d = LitSetFrame::kNear + depth[px.index] * (LitSetFrame::kFar - LitSetFrame::kNear);
    const float x = (2.0f * u - 1.0f) * halfHeight * aspect, y = (1.0f - 2.0f * v) * halfHeight;
    Vec3 V;
    for (size_t k = 0; k < 3; ++k) V[k] = -(forward[k] + right[k] * x + up[k] * y) * d;   // eye - P
    V = unit3(V);
    const float NoV = dot3(N, V);
    const Vec3 R{2.0f * NoV * N[0] - V[0], 2.0f * NoV * N[1] - V[1], 2.0f * NoV * N[2] - V[2]};
    // The table is read between its texel centres, so below half a texel it holds its first column's
    // and first row's values.
    constexpr float kHalfTexel = 0.5f / 256.0f;
    const std::array<float, 2> brdf =
        environmentBrdf(std::clamp(NoV, kHalfTexel, 1.0f), std::clamp(px.roughness, kHalfTexel, 1.0f));
    const Vec3 env = radiance.at({-R[0], R[1], R[2]}, px.roughness * 8.0f);
    for (size_t k = 0; k < 3; ++k) {
      const float F0 = 0.03f + (px.albedo[k] - 0.03f) * px.metallic;
      const float expected = (F0 * brdf[0] + brdf[1]) * env[k] * kIblIntensity;
      const float got = on[px.index * 4 + k] - off[px.index * 4 + k];
      if (std::fabs(got - expected) > 0.03f * expected + 0.001f) ++apart;
    }
    metal += px.metallic > 0.5f;
    rough += px.roughness > 0.6f && px.metallic < 0.1f;
    smooth += px.roughness < 0.4f;
  }
  EXPECT_GT(metal, 2000u);
  EXPECT_GT(rough, 2000u);
  EXPECT_GT(smooth, 2000u);
  EXPECT_EQ(apart, 0u) << "of " << pixels.size() * 3 << " channels";
}

}  // namespace
}  // namespace gfx::testing
