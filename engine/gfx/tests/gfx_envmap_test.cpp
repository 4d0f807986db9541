// The environment-map writing task over the synthetic G-buffer on the software GPU: the default fill
// and the local boxes against the formulas evaluated here at every pixel whose cube reads stay on one
// face, which maps are drawn (layers, the view, the 2.1 x r sphere, at most 100), and the picture of
// the fill with two local boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/pass_resources.h"
#include "qel_build_paths.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/boxvertices.h"
#include "zu/gfx/context.h"
#include "zu/gfx/envmap.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value;
  if (exponent == 0) {
    value = std::ldexp(float(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa ? NAN : INFINITY;
  } else {
    value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
  }
  return sign ? -value : value;
}

// Pixels a formula row compares at the least in each target (those whose cube reads stay on one face).
constexpr uint32_t kEnoughPixels = 400;
bool enough(std::pair<uint32_t, uint32_t> compared) {
  return compared.first > kEnoughPixels && compared.second > kEnoughPixels;
}

// One local map as a row places it.
struct MapSpec {
  float centre[3];
  float radius, fade;
  uint32_t layerMask;
  const SkyCubes* cubes;
};

class EnvMapTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 64, 64, 16));
    sky_ = std::make_unique<SkyCubes>(device_);
    lights_ = std::make_unique<zuLightManager>();
    lights_->setIBLTextures(sky_->radiance(), sky_->irradiance());
    const float tint[3] = {1.5f, 0.6f, 0.9f}, tint2[3] = {0.4f, 1.2f, 1.6f};
    local_ = std::make_unique<SkyCubes>(device_, tint);
    local2_ = std::make_unique<SkyCubes>(device_, tint2);
  }
  void TearDown() override {
    task_.reset();
    lights_.reset();
    sky_.reset();
    local_.reset();
    local2_.reset();
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }

  void addMaps(const std::vector<MapSpec>& maps) {
    for (const MapSpec& m : maps) {
      const float centre[4] = {m.centre[0], m.centre[1], m.centre[2], 1};
      ASSERT_TRUE(lights_->addLocalEnvMap(m.cubes->radiance(), m.cubes->irradiance(), centre, m.radius, m.fade,
                                          m.layerMask));
    }
  }
  zuEnvMap& task() {
    if (!task_) {
      task_ = std::make_unique<zuEnvMap>(lights_.get());
      EXPECT_TRUE(task_->initialize(device_, &states_, &holder_));
      task_->setDrawParameter(scene_.drawParameterBuffer(device_));
      task_->setCullingView(&view_);
    }
    return *task_;
  }
  // Uploads the scene, renders the task once and reads both targets back (RGBA floats, W x H);
  // returns the kinds and vertex counts of the draws recorded.
  std::vector<uint32_t> render(std::vector<float>* radiance = nullptr, std::vector<float>* irradiance = nullptr) {
    zuEnvMap& t = task();
    std::vector<uint32_t> draws;
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    scene_.upload(context, &holder_);
    const size_t before = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    t.render(device_, context, nullptr);
    const auto& commands = context->getCurrentCommandBuffer()->dx11.stream.commands();
    for (size_t i = before; i < commands.size(); ++i)
      if (zvk::kindOf(commands[i]) == zvk::CommandKind::Draw)
        draws.push_back(std::get<zvk::CmdDraw>(commands[i]).vertexCount);
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    for (auto [attachment, out] : {std::pair{0u, radiance}, std::pair{1u, irradiance}}) {
      if (!out) continue;
      zuTexture* texture = holder_.renderTarget(zuEnvMap::kTarget)->attachment(attachment);
      const uint32_t w = scene_.width(), h = scene_.height();
      std::vector<uint16_t> halves(size_t(w) * h * 4);
      const zvkTextureSubresource sub{0, 0, 1};
      const zvkOffset3D offset{0, 0, 0};
      const zvkExtent3D extent{w, h, 1};
      EXPECT_EQ(texture->getFormat(), zvkFormat::R16G16B16A16_FLOAT);
      EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(halves.size() * 2),
                               halves.data()),
                zvkSUCCESS);
      out->resize(halves.size());
      for (size_t i = 0; i < halves.size(); ++i) (*out)[i] = halfToFloat(halves[i]);
    }
    return draws;
  }

  // What both targets should hold at a pixel: the default fill, then each map's weighted lighting
  // added. Each target's value counts only where its cube reads stay on one face (the GPU blends
  // across edges, the lookup does not): `comparable` says so per target. None on a fading radius.
  struct Expected {
    float radiance[4], irradiance[4];
    bool comparable[2];
  };
  Expected expected(uint32_t x, uint32_t y, const std::vector<MapSpec>& maps) {
    const SyntheticSurface s = scene_.surface(x, y);
    const float* q = scene_.frame().qualitySwitch;
    const float e = q[0], level = (s.roughness - q[1] + 1.0f) * 8.0f;
    Expected want{};
    bool inR = true, inI = true;
    float r[4], i[4];
    sky_->radianceAt(s.R, level, r, &inR);
    sky_->irradianceAt(s.N, i, &inI);
    want.comparable[0] = inR, want.comparable[1] = inI;
    for (int c = 0; c < 3; ++c) want.radiance[c] = r[c] * e * 0.001f, want.irradiance[c] = i[c] * e * 0.001f;
    want.radiance[3] = want.irradiance[3] = 0.001f;
    if (!s.hasObject || s.record->param0[0] == 5) return want;
    for (const MapSpec& m : maps) {
      if (((1u << s.record->param0[1]) & m.layerMask) == 0) continue;
      float d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (s.world[k] - m.centre[k]) * (s.world[k] - m.centre[k]);
      const float d = std::sqrt(d2);
      // A pixel on the radius is in or out by rounding: leave it out.
      if (std::fabs(d - m.radius) < 0.02f) want.comparable[0] = want.comparable[1] = false;
      if (d > m.radius) continue;
      const float inner = std::max(m.radius - m.fade, 0.0f);
      const float f = 1.0f - std::min(std::max(std::min(d - inner, m.fade), 0.0f) / m.fade, 1.0f);
      m.cubes->radianceAt(s.R, level, r, &inR);
      m.cubes->irradianceAt(s.N, i, &inI);
      want.comparable[0] &= inR, want.comparable[1] &= inI;
      for (int c = 0; c < 3; ++c) want.radiance[c] += f * r[c] * e, want.irradiance[c] += f * i[c] * e;
      want.radiance[3] += f, want.irradiance[3] += f;
    }
    return want;
  }

  // Every object pixel against `expected`, within 1e-3 in the light's own units (the fill alone holds
  // a thousandth of it), or two half-float steps of the value where those are coarser (the targets are
  // half floats and the blend adds in them). Answers the number of values compared, per target.
  std::pair<uint32_t, uint32_t> compare(const std::vector<MapSpec>& maps, const std::vector<float>& radiance,
                                        const std::vector<float>& irradiance) {
    std::pair<uint32_t, uint32_t> compared{0, 0};
    compareInto(maps, radiance, irradiance, &compared);
    return compared;
  }
  void compareInto(const std::vector<MapSpec>& maps, const std::vector<float>& radiance,
                   const std::vector<float>& irradiance, std::pair<uint32_t, uint32_t>* compared) {
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        if (!scene_.pixel(x, y).drawIndex) continue;
        const Expected want = expected(x, y, maps);
        const size_t at = (size_t(y) * scene_.width() + x) * 4;
        const float* wants[2] = {want.radiance, want.irradiance};
        const std::vector<float>* gots[2] = {&radiance, &irradiance};
        for (int t = 0; t < 2; ++t) {
          if (!want.comparable[t]) continue;
          ++(t ? compared->second : compared->first);
          const float unit = wants[t][3] > 0.01f ? 1.0f : 0.001f;
          for (int c = 0; c < 4; ++c)
            ASSERT_NEAR((*gots[t])[at + c], wants[t][c], std::max(1e-3f * unit, std::fabs(wants[t][c]) / 512.0f))
                << (t ? "irradiance" : "radiance") << " at " << x << ", " << y << " channel " << c;
        }
      }
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  std::unique_ptr<SkyCubes> sky_;   // the current cube maps
  std::unique_ptr<zuLightManager> lights_;
  std::unique_ptr<SkyCubes> local_, local2_;
  RecordingCullingView view_;
  std::unique_ptr<zuEnvMap> task_;
};

TEST_F(EnvMapTest, TheBoxBlockAndTheSharedBoxTable) {
  const float centre[4] = {1.0f, -2.0f, 3.0f, 0.25f};
  const zuEnvMap::BoxParam p = zuEnvMap::boxParam(centre, 2.0f, 0.5f, 0x80000005u);
  const float first[4] = {0, 7, 0, 0};
  EXPECT_EQ(std::memcmp(p.boxParam0, first, 16), 0);
  EXPECT_EQ(std::memcmp(p.boxParam1, centre, 16), 0);
  uint32_t bits;
  std::memcpy(&bits, &p.boxParam2[2], 4);
  EXPECT_EQ(p.boxParam2[0], 0.5f);
  EXPECT_EQ(p.boxParam2[1], 2.0f);
  EXPECT_EQ(bits, 0x80000005u);
  EXPECT_EQ(p.boxParam2[3], 1.0f);
  // Transposed: a corner's world coordinate k is the dot product with stored row k.
  const float corner[4] = {0.5f, -0.5f, 0.5f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    float v = 0;
    for (int i = 0; i < 4; ++i) v += p.boxTransform[k * 4 + i] * corner[i];
    EXPECT_FLOAT_EQ(v, centre[k] + 2.1f * 2.0f * corner[k]) << k;
  }
  // The table: 36 corners on the cube from -0.5 to 0.5, each triangle counter-clockwise seen from
  // outside (its winding agrees with its face normal).
  const zuBoxVertex* v = zuBoxVertices();
  for (uint32_t t = 0; t < 12; ++t) {
    const zuBoxVertex &a = v[t * 3], &b = v[t * 3 + 1], &c = v[t * 3 + 2];
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = b.pos[k] - a.pos[k], e2[k] = c.pos[k] - a.pos[k];
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float along = 0;
    for (int k = 0; k < 3; ++k) {
      along += n[k] * a.normal[k];
      for (const zuBoxVertex* p2 : {&a, &b, &c}) EXPECT_EQ(std::fabs(p2->pos[k]), 0.5f);
      // Every corner of a face lies on its plane.
      if (a.normal[k] != 0) {
        EXPECT_EQ(a.pos[k], 0.5f * a.normal[k]);
      }
    }
    EXPECT_FLOAT_EQ(along, 1.0f) << t;   // |e1 x e2| = 1 on a unit face
  }
}

// The full-screen fill alone, under two frame settings (reflection intensity e and the roughness
// offset of the level).
TEST_F(EnvMapTest, TheDefaultFillIsTheCubesAtRAndNTimesETimesAThousandthWithAThousandthWeight) {
  struct Row {
    float e, specular;
  };
  for (const Row& row : {Row{1.0f, 1.0f}, Row{0.5f, 0.9f}}) {
    SCOPED_TRACE(row.e);
    scene_.frame().qualitySwitch[0] = row.e;
    scene_.frame().qualitySwitch[1] = row.specular;
    std::vector<float> radiance, irradiance;
    EXPECT_EQ(render(&radiance, &irradiance), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(enough(compare({}, radiance, irradiance)));
  }
}

// Two overlapping maps on the middle sphere and the floor beside it; the first lights layer 0 only
// (the left sphere's layer 2 and the right one's layer 1 keep the default), the second layers 0 and 1.
TEST_F(EnvMapTest, InsideALocalBoxTheWeightedLightingOfEachMapIsAddedToTheFill) {
  const SyntheticGBuffer::Sphere& middle = SyntheticGBuffer::kSpheres[1];
  const std::vector<MapSpec> maps = {
      {{middle.centre[0], middle.centre[1], middle.centre[2]}, 1.1f, 0.5f, 0x1u, local_.get()},
      {{1.2f, 0.4f, 0.2f}, 1.3f, 0.6f, 0x3u, local2_.get()},
  };
  addMaps(maps);
  std::vector<float> radiance, irradiance;
  EXPECT_EQ(render(&radiance, &irradiance), (std::vector<uint32_t>{3, 36, 36}));
  EXPECT_TRUE(enough(compare(maps, radiance, irradiance)));
  // Both maps were asked about with the layer of the view's lowest bit.
  ASSERT_EQ(view_.questions.size(), 2u);
  // Pixels of both kinds: inside a box, and a colour-only or other-layer pixel under one.
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(scene_.findPixel(SyntheticGBuffer::kSphereMiddle, &x, &y));
  EXPECT_GT(radiance[(size_t(y) * scene_.width() + x) * 4 + 3], 0.5f);
  ASSERT_TRUE(scene_.findPixel(SyntheticGBuffer::kSphereLeft, &x, &y));
  EXPECT_NEAR(radiance[(size_t(y) * scene_.width() + x) * 4 + 3], 0.001f, 1e-6f);
}

// The camera inside a box: the box's inner faces still cover the screen.
TEST_F(EnvMapTest, ABoxAroundTheCameraLightsEveryPixelWithinItsRadius) {
  const SyntheticCamera& c = scene_.camera();
  const std::vector<MapSpec> maps = {{{c.eye[0], c.eye[1], c.eye[2]}, 30.0f, 1.0f, 0xFFFFFFFFu, local_.get()}};
  addMaps(maps);
  std::vector<float> radiance, irradiance;
  render(&radiance, &irradiance);
  EXPECT_TRUE(enough(compare(maps, radiance, irradiance)));
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(scene_.findPixel(SyntheticGBuffer::kFloor, &x, &y));
  EXPECT_NEAR(radiance[(size_t(y) * scene_.width() + x) * 4 + 3], 1.001f, 2e-3f);
}

// Which maps are drawn: none listed, all culled by the view, none sharing a layer with the view (never
// even tested), and the visibility sphere of 2.1 x r with the layer of the view's lowest bit.
TEST_F(EnvMapTest, OnlyMapsSharingALayerWithTheViewAndInsideItAreDrawn) {
  struct Row {
    const char* what;
    uint32_t viewMask, mapMask;
    bool culls;
    std::vector<uint32_t> draws;
    size_t questions;
    uint32_t layer;
  };
  const std::vector<Row> rows = {
      {"no maps", 0xFFFFFFFFu, 0, false, {3}, 0, 0},
      {"all culled", 0xFFFFFFFFu, 0x1u, true, {3}, 2, 0},
      {"no layer in common", 0x0Cu, 0x3u, false, {3}, 0, 0},
      {"visible, layer 2", 0x0Cu, 0x7u, false, {3, 36, 36}, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    lights_->clearLocalEnvMaps();
    if (row.mapMask)
      addMaps({{{0.0f, 0.5f, 0.0f}, 0.8f, 0.3f, row.mapMask, local_.get()},
               {{1.5f, 0.2f, -0.5f}, 0.4f, 0.2f, row.mapMask, local_.get()}});
    view_.set(zu::sg::zuMatrix{}, scene_.camera().eye, scene_.camera().target, row.viewMask);
    view_.culls = [&](const RecordingCullingView::Question&) { return row.culls; };
    view_.questions.clear();
    std::vector<float> radiance, irradiance;
    EXPECT_EQ(render(&radiance, &irradiance), row.draws);
    ASSERT_EQ(view_.questions.size(), row.questions);
    for (size_t i = 0; i < row.questions; ++i) {
      const zuLightManager::LocalEnvMap& map = lights_->getLocalEnvMaps()[i];
      EXPECT_FLOAT_EQ(view_.questions[i].radius, 2.1f * map.radius);
      EXPECT_EQ(std::memcmp(view_.questions[i].centre, map.centre, 12), 0);
      EXPECT_EQ(view_.questions[i].layer, row.layer);
      EXPECT_FALSE(view_.questions[i].useClipTest);
    }
    // Without a drawn box every pixel holds the fill alone.
    if (row.draws.size() == 1) {
      EXPECT_TRUE(enough(compare({}, radiance, irradiance)));
    }
  }
}

// A manager listing more maps than the task draws, as the light manager's own list (100 at most)
// never does: the task's guard against it.
class OverlongLightManager final : public zuLightManager {
public:
  uint32_t getLocalEnvMapCount() const override { return uint32_t(maps.size()); }
  const LocalEnvMap* getLocalEnvMaps() const override { return maps.data(); }
  std::vector<LocalEnvMap> maps;
};

// A list longer than 100: the maps past 100 are not drawn (entry 0 is not drawn again in their
// place), and one line says so while the list stays that long.
TEST_F(EnvMapTest, AtMostAHundredLocalMapsAreDrawnWithOneLineWhenMoreAreListed) {
  static_assert(zuEnvMap::kMaxLocalEnvMaps == zuLightManager::kMaxLocalEnvMaps);
  const SyntheticGBuffer::Sphere& middle = SyntheticGBuffer::kSpheres[1];
  const MapSpec first{{middle.centre[0], middle.centre[1], middle.centre[2]}, 1.1f, 0.5f, 0x1u, local_.get()};
  std::vector<MapSpec> maps(101, MapSpec{{50.0f, 0.0f, 0.0f}, 0.5f, 0.2f, 0x1u, local_.get()});
  maps[0] = first;
  addMaps(std::vector<MapSpec>(maps.begin(), maps.begin() + 100));
  const float centre[4] = {50.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_FALSE(lights_->addLocalEnvMap(local_->radiance(), local_->irradiance(), centre, 0.5f, 0.2f, 0x1u));
  OverlongLightManager overlong;
  overlong.setIBLTextures(sky_->radiance(), sky_->irradiance());
  overlong.maps.assign(lights_->getLocalEnvMaps(), lights_->getLocalEnvMaps() + 100);
  overlong.maps.push_back(overlong.maps.back());
  task().setLightManager(&overlong);
  // The view sees the first map only.
  view_.culls = [](const RecordingCullingView::Question& q) { return q.centre[0] > 10.0f; };
  CapturedLog log;
  std::vector<float> radiance, irradiance;
  EXPECT_EQ(render(&radiance, &irradiance), (std::vector<uint32_t>{3, 36}));
  EXPECT_EQ(view_.questions.size(), 100u);
  EXPECT_TRUE(enough(compare({first}, radiance, irradiance)));
  render();
  const std::string line = "zuEnvMap: 101 local environment maps listed; only the first 100 are drawn";
  EXPECT_EQ(log.count(zuLOG_ERROR, line), 1);
  task().setLightManager(lights_.get());
}

TEST_F(EnvMapTest, InitialisingTwiceOrAfterTerminateWithoutALightManagerFailsItsAssertion) {
  zuEnvMap& t = task();
  EXPECT_NE(t.fillDefaultEnvMapPipeline(), nullptr);
  EXPECT_NE(t.localCubemapPipeline(), nullptr);
  ReturningAssertions assertions;
  EXPECT_FALSE(t.initialize(device_, &states_, &holder_));
  t.terminate();
  EXPECT_EQ(t.fillDefaultEnvMapPipeline(), nullptr);
  EXPECT_FALSE(t.initialize(device_, &states_, &holder_));
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"!fillDefaultEnvMapPipeline_ && lightManager_",
                                                           "!fillDefaultEnvMapPipeline_ && lightManager_"}));
  t.setLightManager(lights_.get());
  EXPECT_TRUE(t.initialize(device_, &states_, &holder_));
}

// The picture: the Radiance target with two local boxes, as the weighted mean the deferred lighting
// reads (rgb / alpha, left) and the summed weight (alpha, right, white at 1 and above).
TEST_F(EnvMapTest, TheEnvironmentFillMatchesItsReviewedPicture) {
  const SyntheticGBuffer::Sphere& middle = SyntheticGBuffer::kSpheres[1];
  addMaps({{{middle.centre[0], middle.centre[1], middle.centre[2]}, 1.1f, 0.5f, 0x1u, local_.get()},
           {{1.2f, 0.4f, 0.2f}, 1.3f, 0.6f, 0x3u, local2_.get()}});
  std::vector<float> radiance;
  render(&radiance);
  const uint32_t w = scene_.width(), h = scene_.height();
  std::vector<uint8_t> rgba(size_t(w) * 2 * h * 4, 255);
  const auto byte = [](float v) {
    return uint8_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float* p = &radiance[(size_t(y) * w + x) * 4];
      uint8_t* left = &rgba[(size_t(y) * w * 2 + x) * 4];
      uint8_t* right = &rgba[(size_t(y) * w * 2 + w + x) * 4];
      const bool object = scene_.pixel(x, y).drawIndex != 0;
      for (int c = 0; c < 3; ++c) {
        left[c] = object ? byte(p[c] / std::max(p[3], 0.001f)) : 0;
        right[c] = object ? byte(p[3]) : 0;
      }
    }
  zvk::testing::compareWithReference(rgba, w * 2, h, std::string(QEL_GFX_TEST_DATA_DIR) + "/envmap_fill.png",
                                     "envmap_fill.png");
}

}  // namespace
}  // namespace gfx::testing
