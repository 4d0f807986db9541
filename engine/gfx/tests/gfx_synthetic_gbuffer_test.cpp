// The synthetic G-buffer the post-effect rows draw over: its upload read back from the holder's
// targets and frame block, the evaluator against a pixel worked out here on its own, the scene's
// coverage of the draw-parameter bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

class SyntheticGBufferTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 64, 64, 16));
  }
  void TearDown() override {
    scene_.release();
    holder_.release();
    collect();
    GfxDeviceTest::TearDown();
  }

  SyntheticGBuffer scene_;
  zuToolkitResourceHolder holder_;
};

TEST_F(SyntheticGBufferTest, TheUploadedTargetsAndFrameBlockHoldTheScenesValues) {
  scene_.uploadAndWait(device_, &holder_);
  // One pixel of each draw and one of the background.
  std::vector<std::pair<uint32_t, uint32_t>> pixels = {{scene_.width() / 2, 1}};
  for (uint32_t d = 1; d < SyntheticGBuffer::kDrawCount; ++d) {
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(scene_.findPixel(d, &x, &y)) << d;
    pixels.push_back({x, y});
  }
  for (uint32_t t = 0; t < 5; ++t) {
    zuTexture* texture = holder_.getDefaultTexture(zuToolkitResourceHolder::kFirstGBufferTexture + int32_t(t));
    ASSERT_EQ(texture, holder_.renderTarget(0)->attachment(t));
    const std::vector<uint32_t> texels =
        readTexels(texture->getZvkTexture(), texture->getWidth(), texture->getHeight());
    for (const auto& [x, y] : pixels) {
      SCOPED_TRACE(::testing::Message() << "target " << t << " pixel " << x << ", " << y);
      const SyntheticPixel& p = scene_.pixel(x, y);
      const uint32_t got = texels[size_t(y) * texture->getWidth() + x];
      uint32_t want = 0;
      switch (t) {
      case 0: std::memcpy(&want, p.albedo, 4); break;
      case 1:
        if (texture->getFormat() == zvkFormat::R8G8B8A8_SNORM) {
          std::memcpy(&want, p.normal, 4);
        } else {
          uint8_t b[4] = {};
          for (int i = 0; i < 3; ++i)
            b[i] = uint8_t(std::lround((std::max(-1.0f, p.normal[i] / 127.0f) * 0.5f + 0.5f) * 255.0f));
          std::memcpy(&want, b, 4);
        }
        break;
      case 2: std::memcpy(&want, p.surface, 4); break;
      case 3: want = p.drawIndex; break;
      case 4: std::memcpy(&want, &p.depth, 4); break;
      }
      EXPECT_EQ(got, want);
    }
    // Outside the screen the reserve-size target is zero.
    EXPECT_EQ(texels[size_t(scene_.height()) * texture->getWidth() + scene_.width()], 0u) << t;
  }

  std::vector<uint8_t> block(SyntheticGBuffer::kFrameBlockSize);
  ASSERT_EQ(zvkReadBuffer(holder_.getConstantBuffer(0)->getZvkBuffer(), 0, uint32_t(block.size()), block.data()),
            zvkSUCCESS);
  EXPECT_EQ(block, scene_.frameBlock());
  const auto f = [&](uint32_t offset) {
    float v;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
  };
  const SyntheticCamera& c = scene_.camera();
  const float tanHalf = std::tan(c.fovY * 0.5f);
  // screenSize_g, screenReserveSize_g (the holder's reserve: 256 x 128), cameraParam_g, cameraParamPreCalc_g.
  const float want[] = {160, 90, 1 / 160.0f, 1 / 90.0f, 256, 128, 1 / 256.0f, 1 / 128.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(f(384 + 4 * i), want[i]) << i;
  EXPECT_EQ(uint32_t(f(400)), holder_.renderTarget(0)->attachment(0)->getWidth());
  EXPECT_FLOAT_EQ(f(452), 160.0f / 90.0f);
  EXPECT_FLOAT_EQ(f(456), c.nearZ);
  EXPECT_FLOAT_EQ(f(460), c.farZ);
  EXPECT_FLOAT_EQ(f(480), 1.0f / (c.farZ - c.nearZ));
  EXPECT_FLOAT_EQ(f(484), tanHalf);
  EXPECT_FLOAT_EQ(f(492), 1.0f);
  // viewInverse_g and prevViewInverse_g are stored transposed: the eye is their fourth column.
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(f(192 + 4 * (k * 4 + 3)), c.eye[k]);
    EXPECT_FLOAT_EQ(f(496 + 4 * (k * 4 + 3)), c.eye[k]);
    EXPECT_FLOAT_EQ(f(320 + 4 * k), c.eye[k]);
  }
  uint32_t counter, layers;
  std::memcpy(&counter, block.data() + 564, 4);
  std::memcpy(&layers, block.data() + 364, 4);
  EXPECT_EQ(counter, scene_.frame().counter);
  EXPECT_EQ(layers, scene_.frame().lightLayers);
  // viewProjection_g (transposed) takes a reconstructed point back to its own pixel centre and depth.
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(scene_.findPixel(SyntheticGBuffer::kSphereMiddle, &x, &y));
  const SyntheticSurface s = scene_.surface(x, y);
  float clip[4];
  for (int k = 0; k < 4; ++k)
    clip[k] = f(128 + 16 * k) * s.world[0] + f(132 + 16 * k) * s.world[1] + f(136 + 16 * k) * s.world[2] +
              f(140 + 16 * k);
  EXPECT_NEAR((clip[0] / clip[3] * 0.5f + 0.5f) * 160.0f, float(x) + 0.5f, 1e-3f);
  EXPECT_NEAR((0.5f - clip[1] / clip[3] * 0.5f) * 90.0f, float(y) + 0.5f, 1e-3f);
  EXPECT_NEAR(clip[3], s.viewDepth, 1e-4f);
  EXPECT_GT(clip[2] / clip[3], 0.0f);
  EXPECT_LT(clip[2] / clip[3], 1.0f);
}

// The pixel at the exact centre of a 161 x 91 screen looks along the camera's axis at the middle
// sphere: the hit, its depth, V, N and R worked out here in double precision from the scene's numbers.
TEST(SyntheticGBuffer, TheEvaluatorAtTheCentrePixelAgreesWithTheRaySphereHit) {
  SyntheticGBuffer scene(161, 91);
  const SyntheticCamera& c = scene.camera();
  const SyntheticGBuffer::Sphere& sp = SyntheticGBuffer::kSpheres[1];
  double f[3], len = 0;
  for (int i = 0; i < 3; ++i) f[i] = double(c.target[i]) - c.eye[i], len += f[i] * f[i];
  for (double& v : f) v /= std::sqrt(len);
  // |eye + s f - centre| = r, nearest root.
  double oc[3], b = 0, cc = -double(sp.radius) * sp.radius;
  for (int i = 0; i < 3; ++i) oc[i] = double(c.eye[i]) - sp.centre[i], b += oc[i] * f[i], cc += oc[i] * oc[i];
  const double dist = -b - std::sqrt(b * b - cc);
  double hit[3], n[3];
  for (int i = 0; i < 3; ++i) hit[i] = c.eye[i] + dist * f[i], n[i] = (hit[i] - sp.centre[i]) / sp.radius;

  const SyntheticPixel& p = scene.pixel(80, 45);
  EXPECT_EQ(p.drawIndex, uint32_t(SyntheticGBuffer::kSphereMiddle));
  EXPECT_NEAR(p.depth, (dist - c.nearZ) / (c.farZ - c.nearZ), 1e-6);
  const SyntheticSurface s = scene.surface(80, 45);
  EXPECT_NEAR(s.viewDepth, dist, 1e-5);
  double vn = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.world[i], hit[i], 1e-5) << i;
    EXPECT_NEAR(s.V[i], -f[i], 1e-5) << i;
    EXPECT_NEAR(s.N[i], n[i], 0.01) << i;   // RT1 holds bytes
    vn += -f[i] * n[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.R[i], f[i] + 2 * vn * n[i], 0.03) << i;
  EXPECT_EQ(s.flags, 0x4u);
  ASSERT_NE(s.record, nullptr);
  EXPECT_EQ(s.record, &scene.drawRecords()[SyntheticGBuffer::kSphereMiddle]);
  // The background and the colour-only panel.
  EXPECT_FALSE(scene.surface(80, 0).hasObject);
  EXPECT_EQ(scene.pixel(80, 0).depth, 1.0f);
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(scene.findPixel(SyntheticGBuffer::kColourOnly, &x, &y));
  EXPECT_EQ(scene.surface(x, y).flags, 0x2u);
  EXPECT_EQ(scene.surface(x, y).record->param0[0], 5u);
}

// Each post-effect bit the tasks test is on some covered draw and off another, so every masked row
// has pixels both ways; the roughness and metallic ramps span most of 0..1 on screen.
TEST(SyntheticGBuffer, EveryMaskBitIsOnSomeDrawsAndOffOthersAndTheRampsSpanTheirRange) {
  SyntheticGBuffer scene;
  std::set<uint32_t> covered;
  uint8_t roughMin = 255, roughMax = 0, metalMin = 255, metalMax = 0;
  for (uint32_t y = 0; y < scene.height(); ++y)
    for (uint32_t x = 0; x < scene.width(); ++x) {
      const SyntheticPixel& p = scene.pixel(x, y);
      covered.insert(p.drawIndex);
      if (p.drawIndex == SyntheticGBuffer::kSphereLeft)
        roughMin = std::min(roughMin, p.surface[1]), roughMax = std::max(roughMax, p.surface[1]);
      if (p.drawIndex == SyntheticGBuffer::kSphereMiddle)
        metalMin = std::min(metalMin, p.surface[2]), metalMax = std::max(metalMax, p.surface[2]);
    }
  EXPECT_EQ(covered.size(), size_t(SyntheticGBuffer::kDrawCount));   // every draw and the background
  for (uint32_t bit = 0x1; bit <= 0x4000; bit <<= 1) {
    uint32_t with = 0, without = 0;
    for (uint32_t d = 1; d < SyntheticGBuffer::kDrawCount; ++d)
      (scene.drawRecords()[d].param0[2] & bit ? with : without)++;
    EXPECT_GT(with, 0u) << std::hex << bit;
    EXPECT_GT(without, 0u) << std::hex << bit;
  }
  EXPECT_LT(roughMin, 40);
  EXPECT_GT(roughMax, 215);
  EXPECT_LT(metalMin, 40);
  EXPECT_GT(metalMax, 215);
}

}  // namespace
}  // namespace gfx::testing
