// Decal lights: the entries the light manager keeps (the 96-byte block by value, the textures' references,
// reuse), the decal that has no volume, the screen rectangle and its 16-bit encoding, the program's
// blend state, the normal copy's life, and the draw over the synthetic G-buffer read back target by
// target.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/marker_trace.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/state.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

using LM = zuLightManager;

template <class T>
T at(const uint8_t* block, uint32_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

struct Decal {
  bool oneShot = false;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float start[2] = {1, 1};
  float end[3] = {1, 1, 1};
  float uv[4] = {0, 0, 1, 1};
  float thickness = 0;
  zuTexture* textures[4] = {};
  uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t mask = 0xFFFFFFFFu;
  std::vector<void*> models;
  void addTo(LM& lights) const {
    lights.addDecalLight(oneShot, transform, start, end, uv, thickness, textures, colors, 0.0f, mask, models.data(),
                         uint32_t(models.size()));
  }
};

// A 2 x 2 texture of one texel value, kept in `kept`.
zuTexture* solidTexture(zuDevice* device, uint32_t texel, std::vector<zuGrab<zuTexture>>& kept) {
  std::vector<uint32_t> texels(4, texel);
  const zuTextureInitData init{texels.data(), 2 * 4, 2 * 2 * 4};
  kept.push_back(device->createTexture2D(texture2D(2, 2), &init));
  return kept.back().get();
}

class DecalLightTest : public GfxDeviceTest {
protected:
  void TearDown() override {
    lights_.terminate();
    textures_.clear();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* solid(uint32_t texel) { return solidTexture(device_, texel, textures_); }
  LM lights_;
  std::vector<zuGrab<zuTexture>> textures_;
};

TEST_F(DecalLightTest, TheEntryHoldsTheBlockTheProgramIsPushedAndOneReferencePerTexture) {
  zuTexture* albedo = solid(0xFF0000FFu);
  zuTexture* surface = solid(0xFF00FF00u);
  Decal d;
  // Axes not of unit length: the block takes the rows as they are.
  const float transform[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
  std::memcpy(d.transform, transform, sizeof transform);
  d.start[0] = 1, d.start[1] = 2;
  d.end[0] = 4, d.end[1] = 6, d.end[2] = 5;
  const float uv[4] = {0.1f, 0.2f, 0.5f, 0.25f};
  std::memcpy(d.uv, uv, sizeof uv);
  d.thickness = 0.125f;
  d.textures[0] = albedo, d.textures[2] = surface;
  d.colors[0] = 0x44332211u, d.colors[1] = 0x88776655u, d.colors[2] = 0xCCBBAA99u, d.colors[3] = 0x00FFEEDDu;
  d.mask = 0x0000F00Du;
  const int albedoRefs = albedo->referenceCount(), surfaceRefs = surface->referenceCount();
  d.addTo(lights_);
  ASSERT_EQ(lights_.decalCount(), 1);
  const LM::DecalEntry& e = lights_.decalEntry(0);
  const uint8_t* p = e.params;
  struct Float {
    uint32_t offset;
    float value;
  };
  for (const Float& f : {Float{0, 1}, Float{4, 2}, Float{8, 3},        // position
                         Float{16, 4}, Float{20, 0}, Float{24, 0},     // X x end width / 2
                         Float{28, 0.25f},                             // start / end width
                         Float{32, 0}, Float{36, 0}, Float{40, 9},     // Z x end height / 2
                         Float{44, 2.0f / 6.0f},                       // start / end height
                         Float{48, 0}, Float{52, -2.5f}, Float{56, 0}, // Y x -end depth
                         Float{60, 0.4f},                              // 1 / 2.5
                         Float{64, 0.1f}, Float{68, 0.2f}, Float{72, 0.5f}, Float{76, 0.25f}, Float{92, 0.125f}})
    EXPECT_FLOAT_EQ(at<float>(p, f.offset), f.value) << f.offset;
  EXPECT_EQ(at<uint32_t>(p, 12), 0x0000F00Du);
  EXPECT_EQ(at<uint32_t>(p, 80), 0x44332211u);
  EXPECT_EQ(at<uint32_t>(p, 84), 0x88776655u);
  EXPECT_EQ(p[88], 0x5);    // textures 0 and 2
  EXPECT_EQ(p[89], 0x99);   // colour 2's first byte
  EXPECT_EQ(p[90], 0xDD);   // colour 3's first byte
  EXPECT_EQ(p[91], 0xCC);   // colour 2's fourth byte
  EXPECT_EQ(std::memcmp(e.transform, transform, sizeof transform), 0);
  EXPECT_EQ(e.oneShot, 0);
  EXPECT_EQ(e.textures[0], albedo);
  EXPECT_EQ(e.textures[1], nullptr);
  EXPECT_EQ(albedo->referenceCount(), albedoRefs + 1);
  EXPECT_EQ(surface->referenceCount(), surfaceRefs + 1);

  // The next frame clears the entries, giving the references back, and reuses the entry.
  lights_.clearDecalLights();
  EXPECT_EQ(lights_.decalCount(), 0);
  EXPECT_EQ(albedo->referenceCount(), albedoRefs);
  EXPECT_EQ(surface->referenceCount(), surfaceRefs);
  Decal oneShot;
  int model = 0;
  oneShot.oneShot = true;
  oneShot.models = {&model, nullptr};
  oneShot.addTo(lights_);
  ASSERT_EQ(lights_.decalCount(), 1);
  EXPECT_EQ(lights_.decalCapacity(), 1u);
  EXPECT_EQ(lights_.decalEntry(0).oneShot, 1);
  EXPECT_EQ(lights_.decalEntry(0).params[88], 0);
  EXPECT_EQ(lights_.decalEntry(0).textures[0], nullptr);
  EXPECT_EQ(lights_.decalEntry(0).models, (std::vector<void*>{&model, nullptr}));
}

TEST_F(DecalLightTest, ADecalWithoutAnEndExtentIsSkippedWithOneLine) {
  for (int zero = 0; zero < 3; ++zero) {
    SCOPED_TRACE(zero);
    Decal d;
    d.end[zero] = 0.0f;
    CapturedLog log;
    d.addTo(lights_);
    EXPECT_EQ(lights_.decalCount(), 0);
    EXPECT_EQ(log.count(zuLOG_WARN, "zuLightManager: a decal light with a zero end width, height or depth is skipped"),
              1);
  }
  Decal d;
  d.end[2] = 1e-6f;   // thin, not empty
  d.addTo(lights_);
  EXPECT_EQ(lights_.decalCount(), 1);
}

// ---- The screen rectangle ------------------------------------------------------------------------------

TEST(DecalRectangle, CoordinatesEncodeAsSignedNormalised16BitValues) {
  struct Row {
    float v;
    int16_t n;
  };
  for (const Row& r : {Row{1.0f, 32767}, Row{-1.0f, -32767}, Row{0.25f, 8192}, Row{0.0f, 0}, Row{-0.0f, 0},
                       Row{2.0f, 32767}, Row{-3.0f, -32767}, Row{-0.5f, -16384}, Row{1e-6f, 0}})
    EXPECT_EQ(LM::decalSnorm16(r.v), r.n) << r.v;
}

// A projection looking along -z: clip x and y are the point's, w its distance in front of the eye.
zu::sg::zuMatrix lookingDownMinusZ() {
  zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
  m.at(2, 2) = 0.5f, m.at(2, 3) = -1.0f;
  m.at(3, 2) = 0.25f, m.at(3, 3) = 0.0f;
  return m;
}

TEST(DecalRectangle, TheRectangleCoversTheVolumeWidenedByOnePercentOfItsDepth) {
  struct Row {
    const char* name;
    float position[3];
    float halfWidth, depth;   // a square decal projected along -z
    float rect[4];            // left, top, right, bottom
  };
  const float nearW = 5.0f - 0.02f;   // the near face moved 1 % of the depth 2 towards the eye
  const float eyeFar = 4.04f - 1.0f;   // the far face's distance in front of the eye
  const std::vector<Row> rows = {
      // In front: the bounding box of the eight projected corners.
      {"in front", {0, 0, -5}, 1, 2, {-1 / nearW, 1 / nearW, 1 / nearW, -1 / nearW}},
      {"off centre", {1, 0.5f, -5}, 1, 2, {0 / nearW, 1.5f / nearW, 2 / nearW, -0.5f / nearW}},
      // Larger than the screen: clamped.
      {"clamped", {0, 0, -5}, 10, 2, {-1, 1, 1, -1}},
      // The eye inside the volume: corners on both sides of the eye, the full screen.
      {"around the eye", {0, 0, 1}, 1, 4, {-1, 1, 1, -1}},
      // Across the eye's plane, wholly to the left: from the left edge to its right side.
      {"across the eye, left", {-3, 0, 1}, 1, 4, {-1, 1, -2 / eyeFar, -1}},
      // A corner in the eye's plane: the full screen.
      {"corner on the eye plane", {0, 0, -0.01f}, 0.1f, 1, {-1, 1, 1, -1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LM lights;
    // X along x, Y along +z (the projection -depth x Y runs along -z), Z along y.
    const float transform[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, r.position[0], r.position[1], r.position[2], 1};
    const float size[2] = {2 * r.halfWidth, 2 * r.halfWidth}, end[3] = {2 * r.halfWidth, 2 * r.halfWidth, r.depth};
    const float uv[4] = {0, 0, 1, 1};
    const uint32_t colors[4] = {};
    lights.addDecalLight(false, transform, size, end, uv, 0, nullptr, colors, 0, ~0u, nullptr, 0);
    ASSERT_EQ(lights.decalCount(), 1);
    float rect[4];
    LM::decalScreenRectangle(lights.decalEntry(0).params, lookingDownMinusZ(), rect);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rect[k], r.rect[k], 1e-5f) << k;
  }
}

// ---- On the GPU ----------------------------------------------------------------------------------------

class DecalDrawTest : public GfxDeviceTest {
protected:
  static constexpr uint32_t kW = 160, kH = 90;
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<zuPBRRenderingPass>();
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, kW, kH}));
    lights_ = pass_->getLightManager();
    holder_ = pass_->toolkitResources();
  }
  void TearDown() override {
    gbuffer_.release();
    textures_.clear();
    pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* solid(uint32_t texel) { return solidTexture(device_, texel, textures_); }
  // The draw context of one frame over the synthetic camera, at `width` x `height`.
  zuDrawContext frameContext(zuContext* context, uint32_t width = kW, uint32_t height = kH) {
    zuDrawContext c;
    c.device = device_;
    c.context = context;
    c.renderWidth = width, c.renderHeight = height;
    std::memcpy(c.viewMatrix.m, gbuffer_.camera().view, 64);
    std::memcpy(c.projectionMatrix.m, gbuffer_.camera().projection, 64);
    c.drawParameterBuffer = gbuffer_.drawParameterBuffer(device_);
    return c;
  }
  void renderDecals(uint32_t width = kW, uint32_t height = kH) {
    recordAndWait(device_, [&](zuContext* context) {
      zuDrawContext c = frameContext(context, width, height);
      lights_->renderDecalLights(pass_.get(), holder_, c);
    });
  }
  // Texel (x, y) of G-buffer target `index`, four bytes.
  static const uint8_t* texel(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y) {
    return &texels[(size_t(y) * kW + x) * 4];
  }
  std::vector<uint8_t> target(int32_t index) {
    return readChannels<uint8_t>(holder_->getDefaultTexture(14 + index), kW, kH);
  }

  NamedTextures noFiles_{nullptr, {}};
  std::unique_ptr<zuPBRRenderingPass> pass_;
  LM* lights_ = nullptr;
  zuToolkitResourceHolder* holder_ = nullptr;
  SyntheticGBuffer gbuffer_{kW, kH};
  std::vector<zuGrab<zuTexture>> textures_;
  MarkerTrace trace_;
};

TEST_F(DecalDrawTest, TheProgramBlendsByTheSourcesAlphaIntoAlbedoNormalAndRoughnessMetallicOnly) {
  ASSERT_NE(lights_->decalPipeline(), nullptr);
  const zuBlendDesc& blend = lights_->decalBlendState()->desc();
  EXPECT_TRUE(blend.independentBlendEnable);
  const uint8_t masks[3] = {0x7, 0x7, 0x6};   // RGB, RGB, GB
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const zuRenderTargetBlendDesc& t = blend.renderTarget[i];
    EXPECT_TRUE(t.blendEnable);
    EXPECT_EQ(t.srcBlend, 4u);        // source alpha
    EXPECT_EQ(t.destBlend, 5u);       // one minus source alpha
    EXPECT_EQ(t.srcBlendAlpha, 0u);   // zero
    EXPECT_EQ(t.destBlendAlpha, 1u);  // one
    EXPECT_EQ(t.blendOp, uint32_t(zvkBlendOp::ADD));
    EXPECT_EQ(t.blendOpAlpha, uint32_t(zvkBlendOp::ADD));
    EXPECT_EQ(t.renderTargetWriteMask, masks[i]);
  }
}

// A square decal 0.6 across, projected straight down through the floor in front of the spheres.
Decal floorDecal() {
  Decal d;
  const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.6f, 0.3f, 1.3f, 1};
  std::memcpy(d.transform, transform, sizeof transform);
  d.start[0] = d.start[1] = 0.6f;
  d.end[0] = d.end[1] = 0.6f;
  d.end[2] = 0.6f;
  return d;
}

TEST_F(DecalDrawTest, ADecalOnTheFloorTakesItsTexturesWhereItsVolumeMeetsTheSurface) {
  zuTexture* albedo = solid(0xFF0A28C8u);     // (200, 40, 10), opaque
  zuTexture* flat = solid(0xFFFF8080u);       // the decal frame's z: straight up out of the floor
  zuTexture* surface = solid(0xFF00FF80u);    // roughness 128, metallic 255
  struct Case {
    const char* name;
    bool albedo, normal, surface;
    uint32_t mask;
  };
  for (const Case& c : {Case{"albedo only", true, false, false, ~0u}, Case{"all three", true, true, true, ~0u},
                        Case{"not the floor's layer", true, true, true, ~1u}}) {
    SCOPED_TRACE(c.name);
    gbuffer_.uploadAndWait(device_, holder_);
    const std::vector<uint8_t> before[3] = {target(0), target(1), target(2)};
    lights_->clearDecalLights();
    Decal d = floorDecal();
    d.textures[0] = c.albedo ? albedo : nullptr;
    d.textures[1] = c.normal ? flat : nullptr;
    d.textures[2] = c.surface ? surface : nullptr;
    d.mask = c.mask;
    d.addTo(*lights_);
    renderDecals();
    const std::vector<uint8_t> after[3] = {target(0), target(1), target(2)};
    const bool lit = c.mask & 1;
    uint32_t inside = 0, wrong = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const SyntheticSurface s = gbuffer_.surface(x, y);
        // Inside the volume: |x - 0.6| and |z - 1.3| within 0.3 and 0.3 over the floor down to 0.3 below it.
        const float u = std::fabs(s.world[0] - 0.6f), v = std::fabs(s.world[2] - 1.3f);
        const bool edge = std::fabs(u - 0.3f) < 0.01f || std::fabs(v - 0.3f) < 0.01f;
        if (edge) continue;
        const bool in = s.hasObject && gbuffer_.pixel(x, y).drawIndex == SyntheticGBuffer::kFloor && u < 0.3f &&
                        v < 0.3f && lit;
        inside += in;
        uint8_t want[3][4];
        for (int t = 0; t < 3; ++t) std::memcpy(want[t], texel(before[t], x, y), 4);
        if (in) {
          if (c.albedo) want[0][0] = 200, want[0][1] = 40, want[0][2] = 10;
          if (c.normal) want[1][0] = 0, want[1][1] = 127, want[1][2] = 0;
          if (c.surface) want[2][1] = 128, want[2][2] = 255;
        }
        for (int t = 0; t < 3; ++t)
          for (int k = 0; k < 4; ++k) {
            const int got = texel(after[t], x, y)[k];
            if (std::abs(got - int(want[t][k])) > (t == 1 ? 1 : 0)) {
              if (wrong < 8)
                ADD_FAILURE() << "target " << t << " channel " << k << " at " << x << "," << y << ": " << got
                              << " against " << int(want[t][k]);
              ++wrong;
            }
          }
      }
    EXPECT_EQ(wrong, 0u);
    if (lit) {
      EXPECT_GT(inside, 40u);
    }
  }
}

TEST_F(DecalDrawTest, TheNormalCopyFollowsTheRenderSizeAndGoesAfter128FramesWithoutDecals) {
  EXPECT_EQ(lights_->decalNormalCopy(), nullptr);
  renderDecals();   // no decal: nothing made
  EXPECT_EQ(lights_->decalNormalCopy(), nullptr);
  floorDecal().addTo(*lights_);
  renderDecals();
  zuTexture* first = lights_->decalNormalCopy();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lights_->decalKeepAlive(), 128);
  renderDecals();
  EXPECT_EQ(lights_->decalNormalCopy(), first);   // same size: kept
  renderDecals(kW / 2, kH / 2);
  EXPECT_NE(lights_->decalNormalCopy(), nullptr);
  EXPECT_NE(lights_->decalNormalCopy(), first);   // another size: made again
  zuTexture* second = lights_->decalNormalCopy();
  lights_->clearDecalLights();
  for (int frame = 1; frame <= 127; ++frame) renderDecals(kW / 2, kH / 2);
  EXPECT_EQ(lights_->decalNormalCopy(), second);  // 127 frames without decals
  // A decal before the 128th resets the count.
  floorDecal().addTo(*lights_);
  renderDecals(kW / 2, kH / 2);
  EXPECT_EQ(lights_->decalKeepAlive(), 128);
  lights_->clearDecalLights();
  for (int frame = 1; frame <= 127; ++frame) renderDecals(kW / 2, kH / 2);
  EXPECT_EQ(lights_->decalNormalCopy(), second);
  renderDecals(kW / 2, kH / 2);                   // the 128th
  EXPECT_EQ(lights_->decalNormalCopy(), nullptr);
}

TEST_F(DecalDrawTest, AFrameOfOneShotDecalsOnlyCopiesTheNormalsAndDrawsNothingHere) {
  gbuffer_.uploadAndWait(device_, holder_);
  const std::vector<uint8_t> before = target(0);
  Decal d = floorDecal();
  d.oneShot = true;
  d.textures[0] = solid(0xFF0A28C8u);
  d.addTo(*lights_);
  trace_.clear();
  renderDecals();
  EXPECT_NE(lights_->decalNormalCopy(), nullptr);
  const std::vector<std::string> opened = trace_.opened(device_->getBackBufferContext());
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front(), "RenderDecalLight");
  EXPECT_EQ(target(0), before);
  // The normal copy holds the normal target.
  EXPECT_EQ(readChannels<uint8_t>(lights_->decalNormalCopy(), kW, kH), target(1));
}

TEST_F(DecalDrawTest, TheFrameDrawsItsDecalsRightAfterTheGBuffer) {
  const auto steps = [&] {
    std::vector<std::string> out;
    const std::string frame = "zuPBRRenderingPass::render()/";
    for (const std::string& path : trace_.paths(device_->getBackBufferContext()))
      if (path.rfind(frame, 0) == 0 && path.find('/', frame.size()) == std::string::npos)
        out.push_back(path.substr(frame.size()));
    return out;
  };
  recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });   // first-frame work done
  trace_.clear();
  recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });
  const std::vector<std::string> without = steps();
  EXPECT_EQ(std::count(without.begin(), without.end(), std::string("RenderDecalLight")), 0);
  floorDecal().addTo(*lights_);
  trace_.clear();
  recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });
  const std::vector<std::string> with = steps();
  const auto gbuffer = std::find(with.begin(), with.end(), std::string("RenderToGBuffer"));
  ASSERT_NE(gbuffer, with.end());
  ASSERT_NE(gbuffer + 1, with.end());
  EXPECT_EQ(*(gbuffer + 1), "RenderDecalLight");
  std::vector<std::string> withoutDecals = with;
  withoutDecals.erase(withoutDecals.begin() + (gbuffer - with.begin()) + 1);
  EXPECT_EQ(withoutDecals, without);
  EXPECT_NE(lights_->decalNormalCopy(), nullptr);
}

}  // namespace
}  // namespace gfx::testing
