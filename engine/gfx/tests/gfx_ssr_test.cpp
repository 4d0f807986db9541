// The screen-space reflections: the jitter record the task writes, and the ray march on the
// software GPU over a mirror floor before a wall, against the march evaluated here (the hit's
// texture position within 1e-3) at every floor pixel of a grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// ---- The jitter record ---------------------------------------------------------------------------------

TEST(SSRJitter, EachFrameTakesItsRowOfFourPixelOffsetsInDeviceUnitsOfTheReservedSize) {
  // The sixteen rows as designed, (x0, y0) ... (x3, y3).
  const int rows[16][8] = {
      {0, 0, 0, -2, -2, 2, 2, 2},   {0, 0, -3, -3, 3, -3, 0, 3},  {0, 0, -1, 0, 1, -1, 1, 1},
      {0, 0, -2, -2, -2, 2, 2, 0},  {0, 0, -3, 0, 3, -2, 3, 2},   {0, 0, 0, -3, -3, 3, 3, 3},
      {0, 0, 0, 2, -1, -2, 1, 2},   {0, 0, -3, -2, -3, 2, 3, 0},  {0, 0, -2, 0, 2, 3, 2, -3},
      {0, 0, 0, 1, -3, -1, 3, -1},  {0, 0, 0, -1, -3, 1, 3, 1},   {0, 0, 1, 0, -1, -3, -1, 3},
      {0, 0, -1, 2, -2, -3, 2, -3}, {0, 0, -2, -2, -2, 3, 2, 1},  {0, 0, -1, -1, 2, -1, 1, 2},
      {0, 0, -1, 1, 1, 3, 2, -2}};
  // The counter selects row counter mod 16: 17 and 33 both give row 1, and 255 gives row 15. The
  // invalid cases use counters 5 and 200, which would otherwise take rows 5 and 8, so getting row
  // 0 shows that the flag overrides the counter.
  const struct {
    uint32_t counter, reserveWidth, reserveHeight;
    bool invalid;
    int row;
  } cases[] = {{0, 2048, 1024, false, 0},  {1, 2048, 1024, false, 1}, {7, 256, 128, false, 7},
               {15, 2048, 1024, false, 15}, {17, 2048, 1024, false, 1}, {33, 512, 512, false, 1},
               {255, 64, 32, false, 15},   {5, 2048, 1024, true, 0},   {200, 128, 64, true, 0}};
  zuSSR task;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.counter) + (c.invalid ? " invalid" : ""));
    uint8_t block[sizeof(zuPostEffectPS)];
    std::memset(block, 0x7F, sizeof block);   // the record's untouched words keep their bytes
    task.writeGlobalValues(block, c.reserveWidth, c.reserveHeight, uint8_t(c.counter), c.invalid);
    const zuPostEffectRecord r = zuPostEffectPS::read(block, zuSSR::kRecord);
    const float got[8] = {r.param0[0], r.param0[1], r.param0[2], r.param0[3],
                          r.param1[0], r.param1[1], r.param1[2], r.param1[3]};
    for (int i = 0; i < 8; ++i) {
      // Device units span 2 across the reserved size, so one pixel is 2 / size on its axis. For
      // counter 1 at 2048 x 1024, the offset (-3, -3) becomes (-6 / 2048, -6 / 1024), about
      // (-0.00293, -0.00586). Even indices are x and odd ones y.
      const float scale = 2.0f / float(i % 2 == 0 ? c.reserveWidth : c.reserveHeight);
      EXPECT_FLOAT_EQ(got[i], float(rows[c.row][i]) * scale) << i;
      EXPECT_EQ(zuSSR::kJitter[c.row][i], rows[c.row][i]) << i;
    }
    EXPECT_EQ(r.param2[0], c.invalid ? 0.0f : 1.0f);
    EXPECT_EQ(r.param2[1], 4.0f);
    // Copied out as bits, so the comparison is of the exact fill pattern and not of float values.
    uint32_t untouched[2];
    std::memcpy(untouched, &r.param2[2], sizeof untouched);
    EXPECT_EQ(untouched[0], 0x7F7F7F7Fu);
    EXPECT_EQ(untouched[1], 0x7F7F7F7Fu);
    // Only record 32 changes.
    const uint8_t* start = block;
    const uint8_t* record = start + zuSSR::kRecord * sizeof(zuPostEffectRecord);
    const auto kept = [](uint8_t b) { return b == 0x7F; };
    // The bytes before the record and those after it are checked apart, so a write at a wrong
    // index or past the record's end shows up on either side.
    EXPECT_TRUE(std::all_of(start, record, kept));
    EXPECT_TRUE(std::all_of(record + sizeof(zuPostEffectRecord), start + sizeof block, kept));
  }
}

// ---- The march over a mirror floor ----------------------------------------------------------------------

// A camera at the origin looking down -z (the view the identity), a mirror floor at y = -1 (roughness
// 0, with the reflection bit) and a wall at z = -6 before a sky beyond the far plane's reach.
struct MirrorScene {
  // The 2:1 size must agree with the aspect below; the march here and the frame block both take
  // the horizontal scale from p * aspect.
  static constexpr uint32_t W = 64, H = 32;
  static constexpr float kNear = 0.5f, kFar = 20.0f, kFloorY = -1.0f, kWallZ = -6.0f;
  static constexpr uint32_t kFloorId = 1, kWallId = 2;
  const float fovY = 1.0471976f, aspect = 2.0f;
  // Half the view's height at distance 1, about 0.577 for the 60 degree angle. It is initialised
  // from fovY, so it has to stay declared after it.
  const float p = std::tan(fovY * 0.5f);
  std::vector<float> depth = std::vector<float>(W * H);   // RT4: linear depth
  std::vector<uint32_t> ids = std::vector<uint32_t>(W * H);
  // These two depend on the normal target's format and are set by upload(), so march() matches the
  // shader only after upload() has run.
  float normalY = 1.0f;   // the floor normal's y as the shader decodes it
  float normalXZ = 0.0f;  // and its x and z (not 0 where the target is UNORM)

  // Casts one ray through each pixel centre and keeps the nearer of wall and floor. The wall fills
  // whatever the floor does not cover, so each pixel has a surface.
  MirrorScene() {
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const float sx = (2.0f * ((float(x) + 0.5f) / W) - 1.0f) * p * aspect;
        const float sy = (1.0f - 2.0f * ((float(y) + 0.5f) / H)) * p;
        float z = -kWallZ;
        uint32_t id = kWallId;
        // At distance z the ray's height is sy * z, so it meets the floor at z = kFloorY / sy, and
        // only when it points down. Row 31 has sy = -0.559 and meets it at 1.79; row 20 would meet
        // it at 6.16, behind the wall, so the floor starts at row 21 with 5.04.
        if (sy < 0.0f && kFloorY / sy < z) z = kFloorY / sy, id = kFloorId;
        (void)sx;
        // Linear depth, 0 at the near plane and 1 at the far one: the wall at 6 is stored as 5.5 /
        // 19.5 = 0.282. sceneDepthAt() undoes exactly this.
        depth[y * W + x] = (z - kNear) / (kFar - kNear);
        ids[y * W + x] = id;
      }
  }
  // The frame block: the identity view, the projection, the screen, the camera values.
  std::vector<uint8_t> frameBlock(uint32_t counter) const {
    std::vector<uint8_t> block(576, 0);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stored rows: clip x = X.x / (p a), y = X.y / p, w = -X.z; z between near and far.
    const float projection[16] = {1.0f / (p * aspect), 0, 0, 0, 0, 1.0f / p, 0, 0,
                                  0, 0, kFar / (kNear - kFar), kNear * kFar / (kNear - kFar), 0, 0, -1, 0};
    // The offsets are bytes in the frame block, and the ranges not written stay zero. With an
    // identity view the same projection serves at 64, 128 and 256; it maps the near plane to depth
    // 0 and the far plane to 1.
    std::memcpy(block.data() + 0, identity, 64);
    std::memcpy(block.data() + 64, projection, 64);
    std::memcpy(block.data() + 128, projection, 64);
    std::memcpy(block.data() + 192, identity, 64);
    std::memcpy(block.data() + 256, projection, 64);
    const float screen[8] = {float(W), float(H), 1.0f / W, 1.0f / H, float(W), float(H), 1.0f / W, 1.0f / H};
    std::memcpy(block.data() + 384, screen, sizeof screen);
    const float camera[4] = {fovY, aspect, kNear, kFar}, preCalc[4] = {1.0f / (kFar - kNear), p, 0, 1};
    std::memcpy(block.data() + 448, camera, 16);
    std::memcpy(block.data() + 480, preCalc, 16);
    std::memcpy(block.data() + 496, identity, 64);
    // The frame counter is the second word, at byte 564; the block ends right after these four
    // words, at 576.
    const uint32_t decimals[4] = {0, counter, 0, 0};
    std::memcpy(block.data() + 560, decimals, 16);
    return block;
  }

  // ---- The march as designed, in floats ----
  using V3 = std::array<float, 3>;
  using V2 = std::array<float, 2>;
  static V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
  static V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
  static V3 mul(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
  static float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  static V3 normalize(V3 a) { return mul(a, 1.0f / std::sqrt(dot(a, a))); }
  // Reads the one texel that holds t, without filtering, and clamps at the borders so that t = 1
  // reads the last texel. Returns the positive distance along the view axis.
  float sceneDepthAt(V2 t) const {
    const int x = std::clamp(int(std::floor(t[0] * W)), 0, int(W) - 1);
    const int y = std::clamp(int(std::floor(t[1] * H)), 0, int(H) - 1);
    return kNear + depth[size_t(y) * W + x] * (kFar - kNear);
  }
  // Moves a position to the centre of its texel, because the depth read there belongs to the
  // centre. Without it a rebuilt surface point would slide off the surface it was sampled from.
  static V2 pixelCentre(V2 s) { return {(std::trunc(s[0] * W) + 0.5f) / W, (std::trunc(s[1] * H) + 0.5f) / H}; }
  // The inverse of clip() followed by texturePosition(): z is a positive distance, the returned
  // point has -z, and y is flipped because texture rows run downwards.
  V3 viewPoint(V2 s, float z) const { return {z * (2 * s[0] - 1) * p * aspect, z * (1 - 2 * s[1]) * p, -z}; }
  V2 clip(V3 x) const { return {x[0] / (p * aspect) / -x[2], x[1] / p / -x[2]}; }
  static V2 texturePosition(V2 c) { return {0.5f * c[0] + 0.5f, 1.0f - (0.5f * c[1] + 0.5f)}; }
  // A point level with or behind the camera makes clip() divide by zero or flip sign, but its x[2]
  // is above -kNear, so it still counts as outside.
  static bool outside(V3 x, V2 c) {
    return std::fabs(c[0]) > 1 || std::fabs(c[1]) > 1 || x[2] < -kFar || x[2] > -kNear;
  }
  // Device units are 2 wide, hence the half: a move of 0.25 in x is 0.25 * 64 * 0.5 = 8 pixels.
  // The larger axis counts, as in a line walk that advances one pixel at a time along its longer
  // side.
  static float pixelDistance(V2 a, V2 b) {
    return std::max(std::fabs(a[0] - b[0]) * W * 0.5f, std::fabs(a[1] - b[1]) * H * 0.5f);
  }
  // Walks the last coarse step again in eight equal parts, from its start to its end d further on,
  // and returns the texture position of the first accepted crossing. f is 1 while the ray is
  // already behind a surface; a crossing is accepted only while it is 0. Leaving the view ends the
  // search with no hit.
  std::optional<V2> fineSearch(V3 from, V3 dir, float d, V3 qPrev, float zPrev, int f) const {
    V2 lastClip{0, 0};
    for (int i = 0; i <= 8; ++i) {
      const V3 y = add(from, mul(dir, float(i) * d / 8.0f));
      const V2 c = clip(y);
      if (outside(y, c)) return std::nullopt;
      // Parts that moved a pixel or less since the last tested point are skipped. lastClip changes
      // only when a point is tested, so short moves add up until they pass one pixel.
      if (i == 0 || pixelDistance(c, lastClip) > 1.0f) {
        const float zs = sceneDepthAt(texturePosition(c));
        const V3 q = viewPoint(pixelCentre(texturePosition(c)), zs);
        // The ray is behind the surface when the scene is nearer than the ray point. The start
        // point is exempt: it only supplies the first surface sample, so a ray cannot hit the
        // surface at its own start.
        if (zs < std::fabs(y[2]) && i > 0) {
          // Accepts a crossing if the surface is continuous to within d, or if the ray is less
          // than 1.25 d behind it. With d = 0.4, a ray 0.45 behind is a hit (limit 0.5); one 2
          // behind an object whose depth jumps by 3 from the last sample passes behind it.
          if (f == 0 && (std::fabs(zs + qPrev[2]) < d || std::fabs(y[2]) - zs < 1.25f * d)) {
            const float w1 = std::fabs(zPrev - qPrev[2]), w2 = std::fabs(q[2] - y[2]);
            // Blends the current and the previous surface point. The sum of weights is not zero,
            // because the test above makes w2, the ray's distance behind the surface, positive.
            const V3 h = mul(add(mul(q, w1), mul(qPrev, w2)), 1.0f / (w1 + w2));
            return texturePosition(clip(h));
          }
          f = 1;
        } else {
          // Coming out in front of a surface allows the next crossing to count; the start point
          // leaves the caller's f as it was.
          if (i > 0) f = 0;
          qPrev = q;
          zPrev = zs;
        }
        lastClip = c;
      }
    }
    return std::nullopt;
  }
  // The texture position a floor pixel's ray hits (none: nullopt). Roughness 0 makes the ray the
  // mirror direction whatever the sample point.
  std::optional<V2> march(uint32_t px, uint32_t py) const {
    const V2 s{(float(px) + 0.5f) / W, (float(py) + 0.5f) / H};
    const V3 n{normalXZ, normalY, normalXZ};
    const float z0 = sceneDepthAt(s);
    const V3 pos = viewPoint(pixelCentre(s), z0);
    // The camera is at the origin, so the direction to it is the negated position.
    const V3 v = normalize(mul(pos, -1.0f));
    const V3 incident = mul(v, -1.0f);
    V3 dir = sub(incident, mul(n, 2.0f * dot(incident, n)));
    const float nd = dot(n, dir);
    // A direction pointing into the surface is mirrored back above it; one lying exactly in the
    // surface gives no ray.
    if (nd < 0) dir = sub(dir, mul(n, 2.0f * nd));
    else if (nd == 0) return std::nullopt;
    dir = normalize(dir);
    // The first step is deliberately tiny: it measures how many pixels a unit of travel covers,
    // and m then scales it up.
    const V3 step = mul(dir, 0.00008f);
    float m = 1;
    V3 x = pos, xPrev = pos;
    V2 cPrev = clip(pos);
    int behind = 0;
    V3 qPrev = pos;
    float zPrev = 0;
    for (int i = 0; i < 128; ++i) {
      x = add(x, mul(step, m));
      const V3 fromStart = sub(x, pos);
      // Compares a squared length, so the limit is about 100000 units from the start.
      if (dot(fromStart, fromStart) >= 9999997952.0f) return std::nullopt;
      const V2 c = clip(x);
      // The step that leaves the view may have crossed a surface before the border, so it is still
      // searched, with the current behind state.
      if (outside(x, c)) return fineSearch(xPrev, dir, std::sqrt(dot(sub(x, xPrev), sub(x, xPrev))), qPrev, zPrev, behind);
      const float n = pixelDistance(c, cPrev);
      // A step of a pixel or less, such as the first one, is too short to test against the depth.
      if (n > 1) {
        const float zs = sceneDepthAt(texturePosition(c));
        if (zs < std::fabs(x[2])) {
          // Only the step that first goes behind is searched. If that finds nothing, the ray is
          // passing behind an object, and further steps are ignored until it is in front again.
          if (behind == 0)
            if (auto hit = fineSearch(xPrev, dir, std::sqrt(dot(sub(x, xPrev), sub(x, xPrev))), qPrev, zPrev, 0))
              return hit;
          behind = 1;
        } else {
          qPrev = viewPoint(pixelCentre(texturePosition(c)), zs);
          zPrev = zs;
          behind = 0;
        }
      }
      // Rescales the next step from the pixels this one covered: a first step of 0.002 pixels
      // gives m = 4000, a length of 0.32. Perspective changes the ratio along the ray, so it is
      // measured again each time.
      m = m * 8.0f / n;
      xPrev = x;
      cPrev = c;
    }
    return std::nullopt;
  }
};

class SSRMarchTest : public HolderDeviceTest {
protected:
  void SetUp() override {
    HolderDeviceTest::SetUp();
    makeHolder(MirrorScene::W, MirrorScene::H, 1.0f);
  }
  // The task goes first because it was given plain pointers to the records, the depth and the
  // results. The base class comes last, after the resources made with its device have been let go.
  void TearDown() override {
    task_.terminate();
    records_ = nullptr;
    previousDepth_ = nullptr;
    results_[0].release();
    results_[1].release();
    HolderDeviceTest::TearDown();
  }
  // Fills the G-buffer targets, the frame block and the draw records from the scene, and writes
  // the decoded normal back into it for march().
  void upload(MirrorScene& scene) {
    zuRenderBuffer* gbuffer = holder_.renderTarget(0);
    ASSERT_NE(gbuffer, nullptr);
    const bool unorm = gbuffer->attachment(1)->getFormat() == zvkFormat::R8G8B8A8_UNORM;
    scene.normalY = 1.0f;
    // UNORM has no exact zero after decoding: byte 128 gives 128 / 255 * 2 - 1 = 0.0039. The march
    // has to use the same slightly tilted normal to land within the tolerance.
    scene.normalXZ = unorm ? float(128) / 255.0f * 2.0f - 1.0f : 0.0f;
    const uint32_t n = MirrorScene::W * MirrorScene::H;
    std::vector<uint32_t> normal(n), surface(n, 0), albedo(n, 0xFF808080u);
    for (uint32_t i = 0; i < n; ++i) {
      const bool floor = scene.ids[i] == MirrorScene::kFloorId;
      // Red is the lowest byte. The floor's normal has its full value in green (+y, up) and the
      // wall's in blue (+z, towards the camera).
      if (unorm) normal[i] = floor ? 0x0080FF80u : 0x00FF8080u;
      else normal[i] = floor ? 0x00007F00u : 0x007F0000u;
      surface[i] = 0x00000000u;   // roughness 0
    }
    const std::vector<uint8_t> block = scene.frameBlock(0);
    // Ordered by the scene's ids, floor at 1 and wall at 2. These two differ only in the third
    // word, and the test expects a reflection on the floor alone.
    const SyntheticDrawRecordLike records[3] = {{{0, 0, 0, 0}}, {{1, 0, 0x1000, 0}}, {{1, 0, 0x0010, 0}}};
    const zuBufferInitData init{records};
    records_ = zuGrab<zuBuffer>(device_->createBuffer(
        {zvkBUFFER_DESC_CODE, 32, 3, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU}, &init, "mirror drawParam_g"));
    recordAndWait(device_, [&](zuContext* context) {
      context->updateTexture(gbuffer->attachment(0), nullptr, albedo.data());
      context->updateTexture(gbuffer->attachment(1), nullptr, normal.data());
      context->updateTexture(gbuffer->attachment(2), nullptr, surface.data());
      context->updateTexture(gbuffer->attachment(3), nullptr, scene.ids.data());
      context->updateTexture(gbuffer->attachment(4), nullptr, scene.depth.data());
      context->updateBuffer(holder_.getConstantBuffer(0), 0, uint32_t(block.size()), block.data());
    });
  }
  // Has to stay 32 bytes, the element size passed to createBuffer above.
  struct SyntheticDrawRecordLike {
    uint32_t param0[4];
    float emissive[4] = {0, 0, 0, 1};
  };

  zuSSR task_;
  zuGrab<zuBuffer> records_;
  zuGrab<zuTexture> previousDepth_;
  zuRenderBuffer results_[2];
};

TEST_F(SSRMarchTest, AMirrorFloorPixelsRayHitsTheWallWhereTheMarchEvaluatedHereDoes) {
  MirrorScene scene;
  upload(scene);
  ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
  ASSERT_NE(task_.rayPipeline(), nullptr);
  for (zuRenderBuffer& result : results_) {
    zvkFormat format = zvkFormat::R16G16B16A16_FLOAT;
    ASSERT_TRUE(result.create(device_, 1, MirrorScene::W, MirrorScene::H, MirrorScene::W, MirrorScene::H, &format,
                              nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0, false));
  }
  previousDepth_ = holder_.getDefaultTexture(9);
  task_.setResults(&results_[0], &results_[1]);
  task_.setPreviousDepth(previousDepth_.get());
  task_.setDrawParameter(records_.get());
  recordAndWait(device_, [&](zuContext* context) { task_.render(device_, context, nullptr); });
  EXPECT_EQ(task_.getResultTexture(), results_[0].attachment(0));

  zuRenderBuffer* traced = holder_.renderTarget(zuSSR::kRayTraced);
  ASSERT_EQ(traced->getViewportWidth(), MirrorScene::W);
  // Four floats a pixel: the hit's texture position in the first two, and 1 for a hit or 0 for
  // none in the last.
  const std::vector<float> got = readHalfTexels(traced->attachment(0), MirrorScene::W, MirrorScene::H);
  uint32_t hits = 0, checked = 0;
  for (uint32_t y = 0; y < MirrorScene::H; y += 1)
    for (uint32_t x = 1; x < MirrorScene::W; x += 3) {
      const float* texel = &got[(size_t(y) * MirrorScene::W + x) * 4];
      if (scene.ids[y * MirrorScene::W + x] != MirrorScene::kFloorId) {
        EXPECT_EQ(texel[3], 0.0f) << x << "," << y;   // the wall has no reflection bit
        continue;
      }
      ++checked;
      const auto want = scene.march(x, y);
      if (!want) {
        EXPECT_EQ(texel[3], 0.0f) << x << "," << y;
        continue;
      }
      ++hits;
      EXPECT_EQ(texel[3], 1.0f) << x << "," << y;
      // 1e-3 of the texture is 0.064 pixels in x and 0.032 in y, so landing on a neighbouring
      // texel fails.
      EXPECT_NEAR(texel[0], (*want)[0], 1e-3f) << x << "," << y;
      EXPECT_NEAR(texel[1], (*want)[1], 1e-3f) << x << "," << y;
    }
  // Guards against a scene that leaves nothing to compare: floor rows 21 to 31 at 21 columns give
  // 231 pixels.
  EXPECT_GT(checked, 100u);
  EXPECT_GT(hits, checked / 2);   // most floor rays meet the wall
}

}  // namespace
}  // namespace gfx::testing
