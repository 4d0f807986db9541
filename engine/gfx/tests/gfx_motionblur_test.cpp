// Motion blur through its task: the tile of each quality and the scaled tile with the tile targets
// it sizes and the records it writes; the gather on the software GPU over the synthetic G-buffer with
// a velocity map of one velocity (some objects carrying the motion-blur bit, others not), against the
// gather computed here at every pixel (within 1e-3).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// Checks the numbers the motion-blur task derives from quality and screen height, then the picture
// it draws from them. The fixture builds a 160 x 90 holder for each test and keeps the velocity
// map and draw records alive until TearDown, after the test has terminated its task. In the gather
// test the task writes its constants into a block in memory, the block is copied to constant
// buffer 3 ahead of the render, and the pixels are read back. The expected picture comes from a
// loop over the same scene, colours and jitter, which takes its tile and sample limit from that
// same block.
class MotionBlurTest : public HolderDeviceTest {
protected:
  static constexpr uint32_t kW = 160, kH = 90;
  void SetUp() override {
    HolderDeviceTest::SetUp();
    makeHolder(kW, kH);
  }
  // The test's own resources go first, while the base fixture they were created on is still up.
  void TearDown() override {
    velocity_.reset();
    textures_.clear();
    records_ = nullptr;
    scene_.release();
    HolderDeviceTest::TearDown();
  }
  // An R16G16_UNORM velocity map of the screen size holding `encoded` (x, y) at every texel.
  zuRenderBuffer* velocityMap(float encodedX, float encodedY) {
    // The fixture owns the map and the caller gets a plain pointer, so a second call in the same
    // test would destroy the map handed out by the first.
    velocity_ = std::make_unique<zuRenderBuffer>();
    zvkFormat format = zvkFormat::R16G16_UNORM;
    velocity_->create(device_, 1, kW, kH, kW, kH, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0,
                      false);
    std::vector<uint16_t> texels(size_t(kW) * kH * 2);
    for (size_t i = 0; i < texels.size(); i += 2)
      texels[i] = uint16_t(std::lround(encodedX * 65535.0f)), texels[i + 1] = uint16_t(std::lround(encodedY * 65535.0f));
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D extent{kW, kH, 1};
    EXPECT_EQ(zvkUpdateTexture(velocity_->attachment(0)->getZvkTexture(), &sub, &origin, &extent,
                               uint32_t(texels.size() * 2), texels.data()),
              zvkSUCCESS);
    return velocity_.get();
  }

  SyntheticGBuffer scene_{kW, kH};
  std::unique_ptr<zuRenderBuffer> velocity_;
  std::vector<zuGrab<zuTexture>> textures_;
  zuGrab<zuBuffer> records_;
};

// Tiles by quality, the scaled tile at three heights, the tile targets of the holder's screen
// (160 x 90: J = trunc(tile x 90 / 720)) and the records the gather and tile passes read.
TEST_F(MotionBlurTest, VelocityTileSizes) {
  // A tile is given in pixels at 720 rows and scales with height: 20 x 90 / 720 = 2.5. The target
  // divides the screen by the whole part, so 2.5 gives 160 / 2 = 80 by 45, while 1.875 and 1.25
  // both truncate to 1 and keep the full 160 x 90.
  const struct {
    int32_t quality;
    uint32_t tile;
    float at720, at1080, at90;
    uint32_t targetW, targetH;   // the holder's tile targets at 160 x 90
  } rows[] = {{0, 20, 20.0f, 30.0f, 2.5f, 80, 45}, {1, 15, 15.0f, 22.5f, 1.875f, 160, 90},
              {2, 10, 10.0f, 15.0f, 1.25f, 160, 90}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.quality);
    EXPECT_EQ(zuMotionBlur::tileSize(r.quality), r.tile);
    EXPECT_NEAR(zuMotionBlur::scaledTile(r.quality, 720), r.at720, 1e-4f);
    EXPECT_NEAR(zuMotionBlur::scaledTile(r.quality, 1080), r.at1080, 1e-4f);
    EXPECT_NEAR(zuMotionBlur::scaledTile(r.quality, 90), r.at90, 1e-5f);
    // The quality is added to the kind, so the two sets of tile targets are 20 to 22 and 24 to 26.
    for (int32_t kind : {20, 24}) {
      zuRenderBuffer* target = holder_.renderTarget(kind + r.quality);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(target->getViewportWidth(), r.targetW);
      EXPECT_EQ(target->getViewportHeight(), r.targetH);
    }
  }
  // Capturing starts before the two out-of-range calls: each answers 0 and logs one failed
  // assertion, hence the count of 2.
  CapturedLog log;
  EXPECT_EQ(zuMotionBlur::tileSize(3), 0u);
  EXPECT_EQ(zuMotionBlur::tileSize(-1), 0u);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), 2);

  zuMotionBlur task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  // Zeroed, so that a 0 in record 22 after the first call shows it was left untouched.
  zuPostEffectPS block{};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&block);
  task.writeGlobalValues(bytes, 15, true, false, kW, kH, 256, 128);   // no map: nothing written
  EXPECT_EQ(block.pe_g[22].param0[0], 0.0f);
  task.setVelocityMap(device_, velocityMap(0.5f, 0.5f));
  task.writeGlobalValues(bytes, 15, true, true, kW, kH, 256, 128);
  // The first number passed, 15, is scaled by height like the tile: 15 x 90 / 720 = 1.875. The
  // task is still at quality 0 here, so its scaled tile is 2.5.
  const float u = 15.0f * 90.0f / 720.0f;
  EXPECT_EQ(std::vector<float>(block.pe_g[22].param0, block.pe_g[22].param0 + 4),
            (std::vector<float>{zuMotionBlur::scaledTile(0, kH), u, -1.0f, 1.0f / (u + 1.0f)}));
  // The screen size, then how often a 32 x 32 texture repeats across it: 5 times by 2.8125.
  EXPECT_EQ(std::vector<float>(block.pe_g[22].param1, block.pe_g[22].param1 + 4),
            (std::vector<float>{160, 90, 160.0f / 32.0f, 90.0f / 32.0f}));
  // The 256 x 128 passed above differs from the screen, so a mix-up of the two sizes would show.
  // The last two values are the used part of the tile texture, viewport over texture size.
  zuTexture* tile = holder_.renderTarget(20)->attachment(0);
  EXPECT_EQ(std::vector<float>(block.pe_g[22].param2, block.pe_g[22].param2 + 4),
            (std::vector<float>{1.0f / 256.0f, 1.0f / 128.0f, 80.0f / float(tile->getWidth()), 45.0f / float(tile->getHeight())}));
  EXPECT_EQ(std::vector<float>(block.pe_g[31].param0 + 2, block.pe_g[31].param0 + 4), (std::vector<float>{0.01f, 1.0f}));
  EXPECT_EQ(std::vector<float>(block.pe_g[37].param0, block.pe_g[37].param0 + 3), (std::vector<float>{80, 45, 2.5f}));
  EXPECT_EQ(std::vector<float>(block.pe_g[38].param0, block.pe_g[38].param0 + 3), (std::vector<float>{160, 90, 2.5f}));
  task.terminate();
}

// The gather at quality 1 (point samples, tile 15: o = 1.875 at 90 rows) over one velocity of about
// (2.6, -1.1) pixels; the floor, the middle sphere and the panel carry the bit, the outer spheres not.
TEST_F(MotionBlurTest, TheGatherOnASyntheticVelocityMapMatchesItsEvaluation) {
  constexpr float kEncodedX = 240.0f / 255.0f, kEncodedY = 80.0f / 255.0f;   // exact in 8 and 16 bits
  std::vector<SyntheticDrawRecord> records = scene_.drawRecords();
  // Index 0 means no object, so its record is left alone. The bit is set or cleared explicitly on
  // the others, whatever the scene gave them.
  for (uint32_t i = 1; i < SyntheticGBuffer::kDrawCount; ++i) {
    const bool blurred = i == SyntheticGBuffer::kFloor || i == SyntheticGBuffer::kSphereMiddle || i == SyntheticGBuffer::kColourOnly;
    records[i].param0[2] = blurred ? (records[i].param0[2] | zuMotionBlur::kMotionBlurBit)
                                   : (records[i].param0[2] & ~zuMotionBlur::kMotionBlurBit);
  }
  // The buffer has room for the full record capacity; entries past the scene's own records stay
  // zero.
  std::vector<uint8_t> all(32 * SyntheticGBuffer::kRecordCapacity, 0);
  std::memcpy(all.data(), records.data(), records.size() * 32);
  const zuBufferInitData init{all.data()};
  records_ = zuGrab<zuBuffer>(device_->createBuffer(
      {zvkBUFFER_DESC_CODE, 32, SyntheticGBuffer::kRecordCapacity, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU},
      &init, "motion blur records"));
  // Used both to fill the source and to compute the expected sums, so the two agree at each texel.
  const auto colourAt = [](uint32_t x, uint32_t y, float* t) {
    t[0] = 0.5f + 0.4f * std::sin(float(x) * 0.3f), t[1] = 0.5f + 0.4f * std::cos(float(y) * 0.4f + float(x) * 0.1f);
    t[2] = 0.02f * float((x + y) % 40), t[3] = 0.75f;
  };
  zuGrab<zuTexture> source = floatSource(device_, kW, kH, kW, kH, colourAt);
  zuMotionBlur task;
  ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
  task.setQuality(device_, 1);
  task.setVelocityMap(device_, velocityMap(kEncodedX, kEncodedY));
  task.setPrevDepth(holder_.getDefaultTexture(9));
  task.setDrawParameter(records_.get());
  task.setSrc(source.get());
  zuPostEffectPS block{};
  // 40 scales to 40 x 90 / 720 = 5, the upper limit on samples per pixel.
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), 40, false, false, kW, kH, kW, kH);
  auto dst = floatTarget(device_, kW, kH);
  recordAndWait(device_, [&](zuContext* context) {
    // The G-buffer and the constants are recorded ahead of the render that reads them.
    scene_.upload(context, &holder_);
    context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block, &block);
    task.render(device_, context, dst->framebuffer());
  });

  // The tile passes took the one velocity everywhere (the velocity pass left the map as it was).
  for (int32_t kind : {21, 25}) {
    zuRenderBuffer* target = holder_.renderTarget(kind);
    const std::vector<uint8_t> tiles =
        readChannels<uint8_t>(target->attachment(0), target->getViewportWidth(), target->getViewportHeight());
    int others = 0;
    // 240 and 80 are the encoded velocity in 8 bits; a single texel that differs fails the check.
    for (size_t i = 0; i < tiles.size(); i += 4) others += tiles[i] != 240 || tiles[i + 1] != 80;
    EXPECT_EQ(others, 0) << kind;
  }
  // The jitter texture's luma, by texel.
  const std::vector<uint8_t> random = readChannels<uint8_t>(holder_.getDefaultTexture(1), 32, 32);
  const float o = block.pe_g[22].param0[0], u = block.pe_g[22].param0[1];
  // Maps 0..1 to -1..1 and scales by the tile: 0.882 x 1.875 = 1.654 and -0.373 x 1.875 = -0.699,
  // a speed of about 1.796 pixels.
  const float v[2] = {(2.0f * kEncodedX - 1.0f) * o, (2.0f * kEncodedY - 1.0f) * o};
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  const auto blurred = [&](int x, int y) {
    const uint32_t id = scene_.pixel(uint32_t(x), uint32_t(y)).drawIndex;
    return id != 0 && (records[id].param0[2] & zuMotionBlur::kMotionBlurBit) != 0;
  };
  // Falls from 1 at distance 0 to 0 at distance s. With no speed only distance 0 counts, which
  // also avoids dividing by zero.
  const auto cone = [](float d, float s) { return s > 0.0f ? std::max(1.0f - d / s, 0.0f) : (d > 0.0f ? 0.0f : 1.0f); };
  // Stays 1 until d / o reaches 0.95 s, then eases down until 1.05 s. The step is divided by o, so
  // at o = 1.875 it ends at 1 - 1 / 1.875 = 0.467, not 0.
  const auto cylinder = [o](float d, float s) {
    const float y = s > 0.0f ? std::clamp((d / o - 0.95f * s) / (0.1f * s), 0.0f, 1.0f) : (d > 0.0f ? 1.0f : 0.0f);
    return 1.0f - y * y * (3.0f - 2.0f * y) / o;
  };
  std::vector<float> want(size_t(kW) * kH * 4);
  int changed = 0;
  for (int y = 0; y < int(kH); ++y)
    for (int x = 0; x < int(kW); ++x) {
      float* out = &want[(size_t(y) * kW + size_t(x)) * 4];
      colourAt(uint32_t(x), uint32_t(y), out);
      // A pixel without the bit keeps its source colour.
      if (!blurred(x, y)) continue;
      // Here min(int(2 x 1.796), 5) = 3 samples.
      const int n = std::min(int(2.0f * std::max(speed, 1.0f)), int(u));
      const float wc = 1.0f / std::max(speed, 0.707106769f);
      const uint8_t* r = &random[(size_t(y % 32) * 32 + size_t(x % 32)) * 4];
      const float j = (0.299f * float(r[0]) + 0.587f * float(r[1]) + 0.114f * float(r[2])) / 255.0f - 0.5f;
      const float zc = scene_.pixel(uint32_t(x), uint32_t(y)).depth;
      float sum[4], weights = wc;
      for (int k = 0; k < 4; ++k) sum[k] = wc * out[k];
      for (int i = 0; i < n; ++i) {
        // The middle sample is the pixel itself, already counted with weight wc. Of 3 samples,
        // index 1 is skipped.
        if (i == (n - 1) / 2) continue;
        // With n = 3 the two remaining samples lie at t = -0.5 + j / 2 and 0.5 + j / 2, one on
        // each side of the pixel.
        const float t = 2.0f * (float(i) + j + 1.0f) / float(n + 1) - 1.0f;
        const int sx = std::clamp(int(std::nearbyint(float(x) + v[0] * t)), 0, int(kW) - 1);
        const int sy = std::clamp(int(std::nearbyint(float(y) + v[1] * t)), 0, int(kH) - 1);
        // A sample without the bit adds neither colour nor weight, so still objects do not bleed
        // into blurred ones.
        if (!blurred(sx, sy)) continue;
        const float zs = scene_.pixel(uint32_t(sx), uint32_t(sy)).depth;
        const float d = std::sqrt(float((x - sx) * (x - sx) + (y - sy) * (y - sy)));
        // f is 1 while the sample's depth is no greater than the centre's and reaches 0 once it is
        // 0.01 greater; b is the reverse. At equal depths both are 1, so a sample one pixel away
        // weighs 2 x 0.443 + 2 = 2.886.
        const float f = std::clamp(1.0f - (zs - zc) * 100.0f, 0.0f, 1.0f);
        const float b = std::clamp(1.0f - (zc - zs) * 100.0f, 0.0f, 1.0f);
        const float w = f * cone(d, speed) + b * cone(d, speed) + 2.0f * cylinder(d, speed) * cylinder(d, speed);
        float c[4];
        colourAt(uint32_t(sx), uint32_t(sy), c);
        for (int k = 0; k < 4; ++k) sum[k] += w * c[k];
        weights += w;
      }
      // Dividing by the gathered weight makes up for skipped samples. Alpha is not blurred and
      // stays at the source's 0.75.
      for (int k = 0; k < 3; ++k) out[k] = sum[k] / weights;
      ++changed;
    }
  // Counts the pixels that went through the gather, so the comparison cannot pass on mostly copied
  // pixels.
  EXPECT_GT(changed, int(kW * kH / 2));
  expectTexelsNear(readFloatTexels(dst->attachment(0), kW, kH), want, kW);
  task.terminate();
}

}  // namespace
}  // namespace gfx::testing
