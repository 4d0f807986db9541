// The image-based light's ambient intensity as it reaches the lit set's frame (the built-in cube maps,
// the sun dark): what it adds to the resolved diffuse, pixel by pixel, against the resolver's formula
// evaluated on the frame's own G-buffer and irradiance; on the metal inlays of the floor (which take
// none of it) and on its rough squares, the cubes and the sphere.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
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

// The albedo, roughness and metalness of each drawn, lit pixel whose material has no occlusion of its
// own (so the coloured occlusion is 1 whatever the blend ratio).
struct IblPixel {
  size_t index;
  std::array<float, 3> albedo;
  float roughness, metallic;
};
std::vector<IblPixel> iblLitPixels(zuToolkitResourceHolder* holder) {
  zuRenderBuffer* gbuffer = holder->renderTarget(0);
  const std::vector<uint32_t> rt0 = iblWordTexels(gbuffer->attachment(0)), rt2 = iblWordTexels(gbuffer->attachment(2));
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

}  // namespace
}  // namespace gfx::testing
