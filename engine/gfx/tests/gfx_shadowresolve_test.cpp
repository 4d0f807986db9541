// The shadow resolve and the moment maps' mip builder on the software GPU: the PCF table, the
// power's threshold, the target kept fully lit while shadows are off (cleared once), a filter type
// outside 0-5 as shadows off, the debug views' clears, each filter's value per pixel of the synthetic
// G-buffer against its evaluation here, the cascade view; the builder's dispatches and the levels it
// writes for each target, a single map, and maps under 64 x 64.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/shadowresolver.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// ---- The PCF table ------------------------------------------------------------------------------------

float radicalInverse(uint32_t i) {
  // Mirrors the bits of i around the binary point: the lowest bit adds 0.5, the next 0.25, and so
  // on. So 1 gives 0.5, 3 gives 0.75, 6 (binary 110) gives 0.25 + 0.125 = 0.375, and 0 gives 0.
  double r = 0, f = 0.5;
  for (; i; i >>= 1, f *= 0.5) r += (i & 1) * f;
  return float(r);
}

// The table maps a power to the side of a square of taps, so the tap count is side squared: power
// 2 gives 12 x 12 = 144. Zero and negative powers share the smallest side, 6, and power 10 gives
// 32.
TEST(ShadowResolverTable, ThePowerSetsTheSideOfTheTapSquareAndEachTapIsAHammersleyPoint) {
  const struct {
    float power;
    uint32_t side;
  } rows[] = {{0.0f, 6}, {-3.0f, 6}, {1.0f, 7}, {2.0f, 12}, {4.0f, 24}, {10.0f, 32}};
  std::vector<uint8_t> block(zuShadowResolver::kPcfBlockSize);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.power);
    const uint32_t count = zuShadowResolver::buildPcfTable(r.power, block.data());
    EXPECT_EQ(count, r.side * r.side);
    uint32_t stored = 0;
    // The count sits directly behind room for 1024 taps of four floats: 1024 * 16 = 16384 bytes,
    // which is exactly the 32 x 32 case.
    std::memcpy(&stored, block.data() + 16384, 4);
    EXPECT_EQ(stored, count);
    const float* taps = reinterpret_cast<const float*>(block.data());
    for (uint32_t i = 0; i < count; ++i) {
      float x = float(i) / float(count), y = radicalInverse(i);
      // Both coordinates wrap from 0..1 into the range above -0.5 up to 0.5, so that the taps
      // surround the shaded point. With 36 taps, tap 18 stays at 0.5 while tap 19 goes from 0.528
      // to -0.472.
      if (x > 0.5f) x -= 1.0f;
      if (y > 0.5f) y -= 1.0f;
      EXPECT_FLOAT_EQ(taps[i * 4], x) << i;
      EXPECT_FLOAT_EQ(taps[i * 4 + 1], y) << i;
      EXPECT_FLOAT_EQ(taps[i * 4 + 2], 1.0f / float(count)) << i;
      EXPECT_GT(taps[i * 4], -0.5f);
      EXPECT_LE(taps[i * 4 + 1], 0.5f);
    }
    // The first tap's fourth float carries the weight of one tap too, the same value as each tap's
    // third float.
    EXPECT_FLOAT_EQ(taps[3], 1.0f / float(count));
    // The slot behind the last tap must have zero weight. With 1024 taps there is no such slot:
    // the index would land behind the stored count, so the check is left out.
    if (count < 1024) {
      EXPECT_EQ(taps[count * 4 + 2], 0.0f);
    }
  }
}

// ---- The task on the synthetic G-buffer -------------------------------------------------------------------

constexpr uint32_t kMapSize = 64;
// With the light below, a surface has this depth at height 0.5, since 0.6 - 0.2 * 0.5 = 0.5. After
// the bias the comparison flips at height 0.49: lower surfaces are in shadow, higher ones lit.
constexpr float kMapDepth = 0.5f;             // the uniform shadow depth
// Their variance is 0.3 - 0.45 * 0.45 = 0.0975, well above kMinVariance, so the lower bound on the
// variance does not come into play in the expected values.
constexpr float kMoments[2] = {0.45f, 0.3f};  // the uniform moments
constexpr float kBias = 0.002f;
constexpr float kExponent = 3.0f;
constexpr float kMinVariance = 0.001f, kBleedCut = 0.2f;

// A light straight down over the scene: x and z across the map (a quarter of it per unit), depth from
// the height 3 down, 0.2 a unit.
void lightMatrix(float stored[16]) {
  // Written for row vectors, with the translation in the last row, and stored transposed. The map
  // spans -1 to 1, so at 0.25 a unit it covers world x and z from -4 to 4.
  const float rows[4][4] = {{0.25f, 0, 0, 0}, {0, 0, -0.2f, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.6f, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) stored[c * 4 + r] = rows[r][c];
}
// The product of a world position and the matrix above, written out by hand; the two must change
// together. The last component stays 1, so no perspective divide is needed.
void toLight(const float w[3], float q[4]) {
  q[0] = 0.25f * w[0];
  q[1] = 0.25f * w[2];
  q[2] = 0.6f - 0.2f * w[1];
  q[3] = 1.0f;
}

// Sets up the device objects and a scene in the G-buffer, but leaves initialize() to each test. A
// test fills the maps, uploads the block, sets the task's switches and then calls resolve(), which
// draws with whatever is set at that moment.
class ShadowResolverTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // A fatal failure here makes gtest skip the test body, so the tests can rely on the states and
    // the holder existing.
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, kMapSize, kMapSize, 16));
    scene_.uploadAndWait(device_, &holder_);
  }
  void TearDown() override {
    // The task was initialised with pointers to the states and the holder, so it ends before
    // either of them is released.
    task_.terminate();
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // Builds the shadow constants for one map or for four cascades. All four cascades get the same
  // light matrix, so the choice of cascade does not move a pixel's place in the map; with a single
  // map the other three matrices stay zero.
  zuConstantBufferShadow block(bool four = false) const {
    zuConstantBufferShadow b{};
    const SyntheticCamera& cam = scene_.camera();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) b.shadow_viewProjection_g[c * 4 + r] = cam.viewProjection[r * 4 + c];
    for (int k = 0; k < (four ? 4 : 1); ++k) lightMatrix(b.lightViewProjection_g[k]);
    for (int k = 0; k < 4; ++k) {
      b.shadowSplitDistance_g[k] = kSplits[k];
      b.shadowBias_g[k] = kBias;
      b.shadowExpFactor_g[k] = kExponent;
    }
    b.shadowParam_g[0] = kMinVariance;
    b.shadowParam_g[1] = kBleedCut;
    b.shadowParam_g[2] = 1.0f;   // the slope bias: limit 1, scale 0
    b.isSingleShadow_g = four ? 0 : 1;
    return b;
  }
  // Waits for the copy to finish, so a resolve() that follows reads the new constants.
  void uploadBlock(const zuConstantBufferShadow& b) {
    recordAndWait(device_, [&](zuContext* context) {
      context->updateBuffer(holder_.getConstantBuffer(1), 0, sizeof b, &b);
    });
  }
  // The depth array and every level of the moment maps uniform.
  void fillMaps() {
    // With uniform maps the result does not depend on which texels, layer or level a filter
    // samples. That is what lets expectedLit() work from a single depth and a single pair of
    // moments.
    recordAndWait(device_, [&](zuContext* context) {
      zvkClearValue depth{};
      depth.depthStencil.depth = kMapDepth;
      context->clearTexture(holder_.getDefaultTexture(6), depth, {0, 1, 0, 4});
      context->clearTexture(holder_.getDefaultTexture(5), zvkClearValue{{kMoments[0], kMoments[1], 0, 0}},
                            {0, 0xFFFF, 0, 4});
    });
  }
  // Puts a known value in the target before a resolve, so that pixels the task leaves alone can be
  // told from those it writes.
  void setTarget(float value) {
    recordAndWait(device_, [&](zuContext* context) {
      context->clearRenderTarget(holder_.renderTarget(7)->renderTargetGroup(), 0, zvkClearValue{{value, value, value, value}},
                                 {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    });
  }
  void resolve() {
    recordAndWait(device_, [&](zuContext* context) { task_.render(device_, context, nullptr); });
  }
  std::vector<float> target() { return readChannels<float>(holder_.renderTarget(7)->attachment(0), scene_.width(), scene_.height()); }
  // Only the red channel: the target is R32_FLOAT.
  std::vector<float> resolved() {
    // One float per pixel, row after row: pixel (x, y) is at y * width + x. The size passed to the
    // read is therefore four bytes per pixel.
    std::vector<float> out(size_t(scene_.width()) * scene_.height());
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{scene_.width(), scene_.height(), 1};
    EXPECT_EQ(zvkReadTexture(holder_.renderTarget(7)->attachment(0)->getZvkTexture(), &sub, &offset, &extent,
                             uint32_t(out.size() * 4), out.data()),
              zvkSUCCESS);
    return out;
  }

  // View distances at which cascades 0 to 3 end. The cascade view test repeats the first three as
  // literals, so a change here has to be made there as well.
  static constexpr float kSplits[4] = {4.0f, 7.0f, 10.0f, 1000.0f};
  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuShadowResolver task_;
};

// What a filter gives a surface; false where the compared depth is too near the map's to tell.
bool expectedLit(int32_t filter, const SyntheticSurface& s, float* out) {
  float q[4];
  toLight(s.world, q);
  const float texel = 1.0f / float(kMapSize);
  // Coverage stops short of the map's edge: by a whole texel (1/64, so 0.984) for most filters, by
  // a quarter texel (0.996) for filter 2. Anything beyond counts as lit, whatever its depth.
  const float margin = filter == 2 ? 1.0f - texel * 0.25f : 1.0f - texel;
  const bool covered = std::fabs(q[0]) <= margin && std::fabs(q[1]) <= margin;
  // At height 0 this gives 0.6 - 0.002 = 0.598. At height 3 the biased depth would be -0.002 and
  // is clamped to 0.
  const float d = std::clamp(q[2] - kBias, 0.0f, 1.0f);
  float lit = 1.0f;
  switch (filter) {
  case 0:
  case 1:
  case 2:
    // The comparison is a step from 0 to 1, so a rounding difference between the GPU and this code
    // could flip it near the map's depth. Such pixels are reported as undecided and the caller
    // skips them.
    if (std::fabs(d - kMapDepth) < 1e-4f) return false;
    if (filter == 1) {
      *out = d < kMapDepth ? 1.0f : 0.0f;   // no coverage test, no static shadow
      return true;
    }
    // Every tap of filter 2 would meet the same depth, so its average is 0 or 1 and never a
    // fraction. Equal depths were skipped above, so the difference between <= and < does not show.
    if (covered) lit = filter == 2 ? (d <= kMapDepth ? 1.0f : 0.0f) : (d < kMapDepth ? 1.0f : 0.0f);
    break;
  case 3:
    // At height 0 this is 0.45 * exp(-3 * 0.598), about 0.075. As d is at least 0, a covered pixel
    // gets at most 0.45, even right under the light.
    if (covered) lit = std::clamp(kMoments[0] * std::exp(-kExponent * d), 0.0f, 1.0f);
    break;
  case 4:
  case 5: {
    if (!covered) break;
    // Filter 5 compares the exponent of the depth, which is at least 1 and so always above the
    // first moment 0.45. Its p is therefore 0, and its light comes from the variance bound alone.
    const float t = filter == 5 ? std::exp(kExponent * d) : d;
    const float p = kMoments[0] >= t ? 1.0f : 0.0f;
    const float v = std::max(kMoments[1] - kMoments[0] * kMoments[0], kMinVariance);
    // Chebyshev's upper bound on the lit share. For filter 4 at height 0: 0.0975 / (0.0975 + 0.148
    // * 0.148) = 0.817.
    float r = v / (v + (t - kMoments[0]) * (t - kMoments[0]));
    // Cuts off the low end of the bound and stretches the rest back to 0..1: 0.817 becomes (0.817
    // - 0.2) / 0.8 = 0.77, and anything up to 0.2 becomes 0.
    r = std::clamp((r - kBleedCut) / (1.0f - kBleedCut), 0.0f, 1.0f);
    // A surface in front of the mean depth is fully lit. Without p the bound would darken it too,
    // as it falls with distance on both sides of the mean.
    lit = std::max(r, p);
    break;
  }
  }
  *out = std::min(s.staticShadow, lit);
  return true;
}

TEST_F(ShadowResolverTest, EachFilterResolvesEveryPixelAsItsEvaluationHere) {
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  fillMaps();
  uploadBlock(block());
  task_.setEnabled(true);
  for (int32_t filter = 0; filter < zuShadowResolver::kFilterCount; ++filter) {
    SCOPED_TRACE(filter);
    ASSERT_NE(task_.pipeline(filter), nullptr);
    task_.setShadowType(filter);
    // No filter can yield -1, so a pixel the draw missed fails the comparison instead of passing
    // on the previous filter's result.
    setTarget(-1.0f);
    resolve();
    const std::vector<float> got = resolved();
    uint32_t compared = 0, shadowed = 0, outside = 0;
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        const SyntheticSurface s = scene_.surface(x, y);
        float want = 0;
        // Without flag bit 0 a surface takes no dynamic shadow: the static shadow alone is
        // expected, whichever filter is set.
        if (!(s.flags & 0x1)) {
          want = std::min(s.staticShadow, 1.0f);
        } else if (!expectedLit(filter, s, &want)) {
          continue;
        }
        ASSERT_NEAR(got[y * scene_.width() + x], want, 2e-4f) << x << "," << y;
        ++compared;
        shadowed += want < 0.5f;
        float q[4];
        toLight(s.world, q);
        outside += (s.flags & 0x1) && (std::fabs(q[0]) > 1.0f || std::fabs(q[1]) > 1.0f);
      }
    // Guards the skip above: if too many pixels were undecided, the loop would pass while checking
    // little. More than nine tenths must have been compared.
    EXPECT_GT(compared, scene_.width() * scene_.height() * 9 / 10);
    if (filter <= 2) {
      EXPECT_GT(shadowed, 100u);   // the floor lies behind the map's depth, the spheres' tops before it
    }
  }
}

TEST_F(ShadowResolverTest, TheCascadeViewShowsEachPixelsCascadeByItsViewDistance) {
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  fillMaps();
  zuConstantBufferShadow b = block(true);
  b.debugCascadeView_g = 1;
  uploadBlock(b);
  task_.setEnabled(true);
  for (int32_t filter : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(filter);
    task_.setShadowType(filter);
    resolve();
    const std::vector<float> got = resolved();
    uint32_t seen[4] = {};
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        const SyntheticSurface s = scene_.surface(x, y);
        if (!(s.flags & 0x1)) continue;
        const float w = s.viewDepth;
        // Right at a split, rounding could put the pixel in either neighbouring cascade, so those
        // pixels are left out.
        if (std::fabs(w - 4.0f) < 1e-3f || std::fabs(w - 7.0f) < 1e-3f || std::fabs(w - 10.0f) < 1e-3f) continue;
        // The view writes a quarter per cascade: a distance of 7.5 falls in cascade 2 and reads
        // 0.5. Anything from 10 on counts as cascade 3.
        const uint32_t c = w < 4.0f ? 0 : (w < 7.0f ? 1 : (w < 10.0f ? 2 : 3));
        ASSERT_FLOAT_EQ(got[y * scene_.width() + x], float(c) * 0.25f) << x << "," << y;
        ++seen[c];
      }
    // The product is zero as soon as one of the first three cascades has no pixel. Cascade 3 is
    // not required to appear.
    EXPECT_GT(seen[0] * seen[1] * seen[2], 0u);
  }
}

TEST_F(ShadowResolverTest, OffTheTargetIsClearedToFullyLitOnceAndAnUnknownFilterCountsAsOff) {
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  EXPECT_TRUE(task_.targetWritten());
  // The first frame after construction with shadows off clears it.
  setTarget(0.25f);
  // Nothing has enabled the task yet, so this resolve takes the path for shadows off.
  resolve();
  for (float v : resolved()) ASSERT_EQ(v, 1.0f);
  // ... once: a second frame off leaves what is there.
  setTarget(0.25f);
  // setTarget() writes to the target without the task's knowledge, so the 0.25 that survives shows
  // that the second frame off did not clear.
  resolve();
  for (float v : resolved()) ASSERT_EQ(v, 0.25f);
  // On, then off again: cleared again.
  fillMaps();
  uploadBlock(block());
  task_.setEnabled(true);
  task_.setShadowType(0);
  resolve();
  // A resolve with shadows on marks the target as written again, which is what makes the next
  // frame off clear it.
  EXPECT_TRUE(task_.targetWritten());
  setTarget(0.25f);
  task_.setEnabled(false);
  resolve();
  for (float v : resolved()) ASSERT_EQ(v, 1.0f);
  // Filter types outside 0-5 while on: fully lit, one line when the type is set.
  for (int32_t type : {6, -1, 99}) {
    SCOPED_TRACE(type);
    task_.setEnabled(true);
    // Each round starts from a valid type that is drawn once. The target is then marked as
    // written, and the switch to the unknown type is a real change that gets logged.
    task_.setShadowType(0);
    resolve();
    setTarget(0.25f);
    CapturedLog log;
    task_.setShadowType(type);
    task_.setShadowType(type);   // the same type again: no second line
    resolve();
    for (float v : resolved()) ASSERT_EQ(v, 1.0f);
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuShadowResolver> shadow filter type " + std::to_string(type) +
                                           " is not one of 0-5: shadows off"),
              1);
  }
}

TEST_F(ShadowResolverTest, ThePcfTableIsUploadedWhenItsPowerMovesAndPcfIsDrawn) {
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  fillMaps();
  uploadBlock(block());
  task_.setEnabled(true);
  auto uploadedCount = [&] {
    uint32_t count = 0;
    // Reads the tap count from the uploaded buffer at the offset where buildPcfTable() stores it,
    // so it tells which table the GPU holds and not merely which power is set.
    EXPECT_EQ(zvkReadBuffer(holder_.getConstantBuffer(2)->getZvkBuffer(), 16384, 4, &count), zvkSUCCESS);
    return count;
  };
  EXPECT_TRUE(task_.pcfDirty());
  task_.setShadowType(2);
  resolve();
  EXPECT_FALSE(task_.pcfDirty());
  EXPECT_EQ(uploadedCount(), 36u);
  // The small step is dropped, not remembered: pcfPower() still returns 0 afterwards.
  task_.setPcfPower(0.00005f);   // within 0.0001: no change
  EXPECT_FALSE(task_.pcfDirty());
  EXPECT_EQ(task_.pcfPower(), 0.0f);
  // A change while another filter draws waits until PCF is drawn again.
  task_.setShadowType(3);
  task_.setPcfPower(2.0f);
  resolve();
  EXPECT_TRUE(task_.pcfDirty());
  EXPECT_EQ(uploadedCount(), 36u);
  task_.setShadowType(2);
  resolve();
  EXPECT_FALSE(task_.pcfDirty());
  // Power 2 gives a side of 12, so 144 taps replace the 36 of power 0.
  EXPECT_EQ(uploadedCount(), 144u);
}

TEST_F(ShadowResolverTest, TheDebugViewsClearTheirGBufferAttachmentsWhetherOrNotShadowsAreOn) {
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  const struct {
    int32_t kind;
    uint32_t attachment;
    uint8_t value[4];
  } rows[] = {{22, 2, {255, 0, 0, 255}}, {24, 0, {0, 0, 0, 0}}};
  for (const auto& r : rows)
    for (bool on : {false, true}) {
      SCOPED_TRACE(r.kind);
      // The clear overwrites part of the G-buffer, so the scene is uploaded afresh for each run;
      // otherwise the second run would pass on the first one's result.
      scene_.uploadAndWait(device_, &holder_);
      task_.setEnabled(on);
      task_.setViewKind(r.kind);
      resolve();
      const std::vector<uint8_t> texels =
          readChannels<uint8_t>(holder_.renderTarget(0)->attachment(r.attachment), scene_.width(), scene_.height());
      for (size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], r.value[i % 4]) << i;
    }
}

// ---- The moment maps' mip builder -------------------------------------------------------------------------

class MomentBuilderTest : public GfxDeviceTest {
protected:
  void make(uint32_t mapSize) {
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, 16, 16, 1.0f, 0.5f, mapSize, mapSize, 16));
    maps_ = holder_.getDefaultTexture(5);
    ASSERT_NE(maps_, nullptr);
    ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
    ASSERT_NE(task_.pipeline(), nullptr);
  }
  void TearDown() override {
    task_.terminate();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // Level 0 of layer k holds texel (x, y) = (k + x + 2y, (x + y) / 4); every level above the marker -1.
  void fill() {
    // Layers follow one another, each row by row with two floats per texel. The differing weights
    // of x and y and the offset per layer make swapped axes or a wrong layer show up in the
    // averages.
    const uint32_t size = maps_->getWidth();
    std::vector<float> texels(size_t(size) * size * 2 * 4);
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
          float* t = &texels[((size_t(k) * size + y) * size + x) * 2];
          t[0] = float(k) + float(x) + 2.0f * float(y);
          t[1] = float(x + y) * 0.25f;
        }
    const zvkTextureSubresource sub{0, 0, 4};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{size, size, 1};
    ASSERT_EQ(zvkUpdateTexture(maps_->getZvkTexture(), &sub, &at, &extent, uint32_t(texels.size() * 4), texels.data()),
              zvkSUCCESS);
    recordAndWait(device_, [&](zuContext* context) {
      // Averages of level 0 are never negative, so -1 can only mean that the builder did not touch
      // the texel.
      context->clearTexture(maps_, zvkClearValue{{-1, -1, 0, 0}}, {1, 0xFFFF, 0, 4});
    });
  }
  void build(const float levels[4], uint32_t layers) {
    task_.setMipLevels(levels);
    task_.setLayerCount(layers);
    recordAndWait(device_, [&](zuContext* context) { task_.render(device_, context, nullptr); });
  }
  // Level `level` of layer k: texel (x, y), first and second moment.
  std::array<float, 2> texel(uint32_t level, uint32_t layer, uint32_t x, uint32_t y) {
    std::array<float, 2> t{};
    const zvkTextureSubresource sub{level, layer, 1};
    const zvkOffset3D at{x, y, 0};
    const zvkExtent3D one{1, 1, 1};
    EXPECT_EQ(zvkReadTexture(maps_->getZvkTexture(), &sub, &at, &one, sizeof t, t.data()), zvkSUCCESS);
    return t;
  }
  // The mean of level 0 over the 2^level square at (x, y) of that level.
  static std::array<float, 2> mean(uint32_t level, uint32_t layer, uint32_t x, uint32_t y) {
    // Computes the average from the formula in fill() instead of reading level 0 back, so the two
    // must change together. Level 1 at (0, 0) of layer 0 averages 0, 1, 2 and 3 to 1.5.
    const uint32_t n = 1u << level;
    double a = 0, b = 0;
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t px = x * n + i, py = y * n + j;
        a += double(layer) + double(px) + 2.0 * double(py);
        b += double(px + py) * 0.25;
      }
    return {float(a / (n * n)), float(b / (n * n))};
  }
  // Looks at one corner texel only; expectLevel() checks the values further across the level.
  bool written(uint32_t level, uint32_t layer) { return texel(level, layer, 0, 0)[0] != -1.0f; }
  void expectLevel(uint32_t level, uint32_t layer) {
    // Samples the first, middle and last rows at both ends. On a 1 x 1 level all of these fall on
    // texel (0, 0).
    const uint32_t size = std::max(maps_->getWidth() >> level, 1u);
    for (uint32_t y : {0u, size / 2, size - 1})
      for (uint32_t x : {0u, size - 1}) {
        const std::array<float, 2> got = texel(level, layer, x, y), want = mean(level, layer, x, y);
        EXPECT_NEAR(got[0], want[0], 1e-3f) << level << " " << layer << " " << x << "," << y;
        EXPECT_NEAR(got[1], want[1], 1e-3f) << level << " " << layer << " " << x << "," << y;
      }
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuShadowVarianceMoment task_;
  zuTexture* maps_ = nullptr;
};

TEST_F(MomentBuilderTest, EachCascadeGetsTheLevelsOnTheWayToItsTargetAndThoseAroundIt) {
  make(256);
  // In these rows a target of 0 or less builds nothing, and a fractional one writes the level on
  // each side: 2.5 gives 2 and 3. Targets above 3 take a second dispatch and leave level 3 written
  // as a step, so 6 gives 3 and 6.
  const struct {
    const char* name;
    float levels[4];
    uint32_t dispatches;
    std::vector<std::vector<uint32_t>> writtenPerLayer;   // the levels written, layer by layer
  } rows[] = {
      {"nothing", {0, 0, 0, 0}, 0, {{}, {}, {}, {}}},
      {"negative", {-2, -1, 0, -0.5f}, 0, {{}, {}, {}, {}}},
      {"level 1 for cascade 0", {1, 0, 0, 0}, 1, {{1}, {}, {}, {}}},
      {"level 4", {0, 4, 0, 0}, 2, {{}, {3, 4}, {}, {}}},
      {"level 2.5", {0, 0, 2.5f, 0}, 1, {{}, {}, {2, 3}, {}}},
      {"all four", {1, 2, 3.5f, 6}, 2, {{1}, {2}, {3, 4}, {3, 6}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Restores the markers, as the previous row's levels would otherwise still count as written.
    fill();
    build(r.levels, 4);
    EXPECT_EQ(task_.lastDispatchCount(), r.dispatches);
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t level = 1; level < maps_->getMipLevels(); ++level) {
        const auto& want = r.writtenPerLayer[k];
        const bool expected = std::find(want.begin(), want.end(), level) != want.end();
        // Checked both ways: a listed level must be written, and any other must still hold the
        // marker.
        EXPECT_EQ(written(level, k), expected) << "layer " << k << " level " << level;
        if (expected) expectLevel(level, k);
      }
  }
}

TEST_F(MomentBuilderTest, ASingleMapBuildsLayerZeroAloneButDispatchesForTheLargestTarget) {
  make(256);
  fill();
  const float levels[4] = {1, 5, 0, 0};
  build(levels, 1);
  // Layer 0 alone, with target 1, would need one dispatch. The second comes from the target 5 of
  // layer 1, although that layer is not built.
  EXPECT_EQ(task_.lastDispatchCount(), 2u);
  EXPECT_TRUE(written(1, 0));
  expectLevel(1, 0);
  for (uint32_t level = 1; level < maps_->getMipLevels(); ++level) EXPECT_FALSE(written(level, 1)) << level;
  // No layer: nothing.
  fill();
  build(levels, 0);
  EXPECT_EQ(task_.lastDispatchCount(), 0u);
  EXPECT_FALSE(written(1, 0));
}

TEST_F(MomentBuilderTest, MapsUnder64BuildWithTheirViewsClampedToTheLastLevel) {
  make(16);   // five levels: 16, 8, 4, 2, 1
  ASSERT_EQ(maps_->getMipLevels(), 5u);
  fill();
  // Target 4 is the last level, a single texel. For layer 0 it averages the whole map: 7.5 + 2 *
  // 7.5 = 22.5 in the first moment and 15 * 0.25 = 3.75 in the second.
  const float levels[4] = {4, 2, 1, 3};
  build(levels, 4);
  EXPECT_EQ(task_.lastDispatchCount(), 2u);
  // The pairs are layer, then level. Layer 0 appears twice because its target 4 is reached by way
  // of level 3.
  for (const auto& [layer, level] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {0, 4}, {1, 2}, {2, 1}, {3, 3}}) {
    EXPECT_TRUE(written(level, layer)) << layer << " " << level;
    expectLevel(level, layer);
  }
  // Afterwards the maps show their whole chain again.
  EXPECT_EQ(maps_->range().baseMip, 0u);
  EXPECT_EQ(maps_->range().mipCount, 5u);
  EXPECT_EQ(maps_->range().layerCount, 4u);
}

}  // namespace
}  // namespace gfx::testing
