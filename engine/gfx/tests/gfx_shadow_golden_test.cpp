// Golden frames of the lit set under the sun's shadows on the software GPU at 320 x 180: two cubes and
// a sphere on the textured floor, the sun from above, behind and to the left, drawn through the
// pass's frame with four cascades for each of the six filters and with one cascade, copied onto the
// back buffer and compared with their reviewed pictures; the light shaft through those shadow maps,
// the shadow colour correction through their resolve and the volumetric fog in their light; the
// four layers of the shadow depth array read back after a frame, side by side; and the sun's bias
// values of the scene viewer's sky preset on a box and a sphere and on the sky scene's turning craft.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kShadowGoldenWidth = LitSetFrameTest::kFrameWidth, kShadowGoldenHeight = LitSetFrameTest::kFrameHeight;

class ShadowGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kShadowGoldenWidth, kShadowGoldenHeight);
    ASSERT_NE(frame_->addModel("cube.scn", placed(0.5f, 1.0f, -1.8f, 0.5f, 0.6f)), nullptr);
    ASSERT_NE(frame_->addModel("cube.scn", placed(-0.3f, 1.2f, 0.4f, 0.6f, -1.6f)), nullptr);
    ASSERT_NE(frame_->addModel("lod_sphere.scn", placed(0.0f, 0.8f, 1.9f, 0.8f, 0.4f), 0), nullptr);
    // The scene's bounds as the renderer copies them: the floor and what stands on it.
    zuPBRRenderPath* path = frame_->pass().renderPath(0);
    const float lo[3] = {-6.0f, -0.05f, -6.0f}, hi[3] = {6.0f, 2.0f, 6.0f};
    for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
    // A low sun from the left, a little behind the camera, so the casters throw long shadows to the right
    // across the floor.
    const float sun[4] = {0.8f, -0.45f, 0.3f, 0.0f};
    frame_->pass().setLightDirection(sun);
    // The sun brighter and the image-based light dimmer than the lit set's own, so what the sun does
    // not reach stands out.
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    const float white[3] = {1.0f, 0.95f, 0.9f};
    setup.setLightColor(white, 6.0f);
    setup.setImageBasedLighting(true, true, 0.3f, 0.3f);
  }
  std::vector<uint8_t> backBuffer() { return frame_->backBuffer(kShadowGoldenWidth, kShadowGoldenHeight); }
  void shadows(int32_t filter, bool single) {
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    setup.setShadows(true, single);
    setup.setShadowFilterMode(filter);
  }

};

std::string reference(const std::string& name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

TEST_F(ShadowGoldenTest, TheLitSetUnderTheSunsShadowsForEachFilterAndCascadeCount) {
  const struct {
    const char* file;
    int32_t filter;
    bool single;
  } cases[] = {
      {"shadow_frame_hard.png", 0, false},  {"shadow_frame_silhouette.png", 1, false},
      {"shadow_frame_pcf.png", 2, false},   {"shadow_frame_esm.png", 3, false},
      {"shadow_frame_vsm.png", 4, false},   {"shadow_frame_evsm.png", 5, false},
      {"shadow_frame_pcf_single.png", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    shadows(c.filter, c.single);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(backBuffer(), kShadowGoldenWidth, kShadowGoldenHeight, reference(c.file), c.file);
  }
}

// The light shaft over the same frame with the sun's shadow maps (PCF, four cascades): the march
// counts a point only where the sun reaches it, so the cubes' shadows cut dark gaps into the glow.
TEST_F(ShadowGoldenTest, TheLightShaftIsBrokenByTheCubesShadows) {
  shadows(2, false);
  // Denser and stronger than the lens-effect golden's shaft, so the short rays over the floor gather
  // enough to show where they end in shadow.
  const float shaft[4] = {30.0f, 4.0f, 12.0f, 10.0f};   // end, density, intensity, distance
  frame_->pass().setLightShaft(true, 0.5f, shaft, 0.6f, 0.0f);
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  zvk::testing::compareWithReference(backBuffer(), kShadowGoldenWidth, kShadowGoldenHeight, reference("lit_set_light_shaft_shadowed.png"),
                                     "lit_set_light_shaft_shadowed.png");
}

// The shadow colour correction over the same frame: its mask is the shadow resolve's screen-space
// target (PCF, four cascades), so only what the sun does not reach is turned, saturated and lifted.
TEST_F(ShadowGoldenTest, TheShadowColourCorrectionTurnsOnlyWhatTheResolveMarksShadow) {
  shadows(2, false);
  frame_->pass().setShadowColorCorrect(150.0f, 0.8f, 0.08f);   // hue, saturation, brightness
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  zvk::testing::compareWithReference(backBuffer(), kShadowGoldenWidth, kShadowGoldenHeight, reference("shadow_frame_color_correct.png"),
                                     "shadow_frame_color_correct.png");
}

// The hard-edged shadows softened by the depth-aware blur of the screen-space shadow: width 0.2 (a few
// pixels at the casters' distance) and limit 0.5 (taps along the floor's slope count, the casters'
// edges against the floor do not), the pass's own bias and soft-shadow values kept. The frames above
// keep the camera's default, the blur off.
TEST_F(ShadowGoldenTest, TheHardShadowsThroughTheShadowBlur) {
  shadows(0, false);
  zuPBRRenderingPass& pass = frame_->pass();
  const float softShadow[3] = {0.0f, 10.0f, 0.25f};
  pass.setShadowBlur(0.5f, 0.2f, pass.shadowBiasScale(), softShadow);
  pass.setShadowBlurEnabled(true);
  frame_->render();
  frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
  zvk::testing::compareWithReference(backBuffer(), kShadowGoldenWidth, kShadowGoldenHeight, reference("shadow_frame_hard_blur.png"),
                                     "shadow_frame_hard_blur.png");
}

// Volumetric fog over the lit set with the sun's shadows (four cascades, PCF): three layers of noise
// thickest at the floor, each losing all of its density where the casters shade it.
TEST_F(ShadowGoldenTest, VolumetricFogWithTheSunsShadows) {
  shadows(2, false);
  zu::gfw::zuVolumetricFogValues fog;
  fog.enabled = true;
  fog.start = 0.0f, fog.end = 12.0f, fog.power = 1.0f;
  fog.heightStart = 3.0f, fog.heightEnd = 0.0f, fog.heightPower = 1.0f;
  fog.limit = 20.0f, fog.ratio = 0.85f;
  const float colours[3][3] = {{0.85f, 0.9f, 1.0f}, {1.0f, 0.8f, 0.6f}, {0.7f, 0.7f, 0.75f}};
  const float frequencies[3] = {0.05f, 0.2f, 0.6f}, densities[3] = {0.9f, 0.6f, 0.4f};
  for (int k = 0; k < 3; ++k) {
    std::copy(colours[k], colours[k] + 3, fog.color[k]);
    fog.color[k][3] = 1.0f;
    fog.layers[k].direction[k == 1 ? 2 : 0] = 1.0f;
    fog.layers[k].speed = 1.0f;
    fog.layers[k].frequency = frequencies[k];
    fog.layers[k].density = densities[k];
    fog.layers[k].shadowEffect = 1.0f;
  }
  zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
  setup.setVolumetricFog(fog);
  // The holder's noise draws on the process's random numbers, which earlier rows have used: the
  // picture takes noise of its own, the same every run.
  std::vector<uint8_t> noise(64 * 64 * 64);
  std::mt19937 random(79);
  for (uint8_t& n : noise) n = uint8_t(random() >> 24);
  zuTexture* noiseTexture = frame_->pass().toolkitResources()->getDefaultTexture(2);
  ASSERT_NE(noiseTexture, nullptr);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{64, 64, 64};
  ASSERT_EQ(zvkUpdateTexture(noiseTexture->getZvkTexture(), &sub, &origin, &extent, uint32_t(noise.size()), noise.data()),
            zvkSUCCESS);
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  zvk::testing::compareWithReference(backBuffer(), kShadowGoldenWidth, kShadowGoldenHeight, reference("shadow_frame_volumetric_fog.png"),
                                     "shadow_frame_volumetric_fog.png");
}

// The shadow depth array after a frame with four cascades: each layer as grey (depth 0 black, 1
// white), the four side by side at half size.
TEST_F(ShadowGoldenTest, TheFourCascadeLayersReadBack) {
  shadows(2, false);
  frame_->render();
  zuTexture* depth = frame_->pass().toolkitResources()->getDefaultTexture(6);
  ASSERT_NE(depth, nullptr);
  const uint32_t size = depth->getWidth(), half = size / 2;
  std::vector<uint8_t> tiled(size_t(half) * 4 * half * 4);
  for (uint32_t k = 0; k < 4; ++k) {
    std::vector<float> layer(size_t(size) * size);
    const zvkTextureSubresource sub{0, k, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{size, size, 1};
    ASSERT_EQ(zvkReadTexture(depth->getZvkTexture(), &sub, &at, &extent, uint32_t(layer.size() * 4), layer.data()),
              zvkSUCCESS);
    for (uint32_t y = 0; y < half; ++y)
      for (uint32_t x = 0; x < half; ++x) {
        const float d = layer[size_t(y * 2) * size + x * 2];
        const uint8_t grey = uint8_t(std::lround(std::clamp(d, 0.0f, 1.0f) * 255.0f));
        uint8_t* out = &tiled[(size_t(y) * half * 4 + k * half + x) * 4];
        out[0] = out[1] = out[2] = grey;
        out[3] = 255;
      }
  }
  zvk::testing::compareWithReference(tiled, half * 4, half, reference("shadow_cascade_layers.png"),
                                     "shadow_cascade_layers.png");
}

// The sun's bias values as the scene viewer's sky preset gives them ("shadowBiasScale" and
// "softShadowParams"), the camera block's defaults where it gives none.
struct PresetShadowValues {
  float biasScale = 0.001f;
  float softShadow[3] = {0.0f, 10.0f, 0.25f};
  float lightDirection[3] = {0.0f, -1.0f, 0.0f};
};
PresetShadowValues skyPresetShadowValues() {
  PresetShadowValues v;
  std::ifstream in(std::string(QEL_VIEW_DATA_DIR) + "/presets/sky3d.yaml");
  EXPECT_TRUE(in.good());
  std::string line;
  const auto readList = [](std::string list, float* out, int count) {
    for (char& c : list)
      if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream values(list);
    for (int i = 0; i < count; ++i) values >> out[i];
  };
  while (std::getline(in, line)) {
    if (line.rfind("shadowBiasScale:", 0) == 0) v.biasScale = std::stof(line.substr(16));
    if (line.rfind("softShadowParams:", 0) == 0) readList(line.substr(17), v.softShadow, 3);
    if (line.rfind("lightDirection:", 0) == 0) readList(line.substr(15), v.lightDirection, 3);
  }
  return v;
}

// A box and a sphere on the lit set's floor in the sun at 10, 30 and 60 degrees above the horizon
// (from the right and behind the camera, so that each throws its shadow back and to the left, on
// the floor and not on the other), drawn as the viewer draws its sky scene: the sky preset's bias
// values, PCF, four cascades of 1024 texels over a scene as wide as the sky scene's ground and a far
// clip plane at 600. A surface of either that faces the sun (N.L above 0.2) is lit in the
// screen-space shadow, with no speckles or stripes of its own shadow. The three shadow terms side
// by side against their reference (white lit, black shadowed).
class ShadowAcneTest : public LitSetFrameTest {
protected:
  static constexpr uint32_t kWidth = 320, kHeight = 180;
};

TEST_F(ShadowAcneTest, SunFacingSurfacesOfABoxAndASphereAreLitAtThreeSunHeights) {
  frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, false, "lit_set.scn", 1024);
  ASSERT_NE(frame_->addModel("cube.scn", LitSetFrame::placement(0.5f, 1.4f, -1.4f, 0.7f, 0.5f)), nullptr);
  ASSERT_NE(frame_->addModel("lod_sphere.scn", LitSetFrame::placement(0.0f, 0.9f, 1.5f, 0.9f, 0.5f), 0), nullptr);
  zuPBRRenderingPass& pass = frame_->pass();
  zuPBRRenderPath* path = pass.renderPath(0);
  const float lo[3] = {-1600.0f, -0.5f, -1600.0f}, hi[3] = {1600.0f, 22.0f, 1600.0f};
  for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
  zu::gfw::zuIPBRPassSetup& setup = pass;
  setup.setClipDistances(0.1f, 600.0f);
  const PresetShadowValues preset = skyPresetShadowValues();
  pass.setShadowBlur(0.1f, 0.003f, preset.biasScale, preset.softShadow);
  setup.setShadows(true, false);
  setup.setShadowFilterMode(2);

  zuToolkitResourceHolder* holder = pass.toolkitResources();
  const auto read = [&](zuTexture* texture, void* out, uint32_t bytes) {
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    ASSERT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, bytes, out), zvkSUCCESS);
  };
  const size_t n = size_t(kWidth) * kHeight;
  std::vector<uint8_t> tiled(n * 3 * 4);
  for (const int degrees : {10, 30, 60}) {
    SCOPED_TRACE(degrees);
    const float e = float(degrees) * 3.14159265f / 180.0f;
    // Towards the sun: up by the elevation, towards the camera's side (+z) and the right.
    float toSun[3] = {0.6f * std::cos(e), std::sin(e), 0.8f * std::cos(e)};
    const float length = std::sqrt(toSun[0] * toSun[0] + toSun[1] * toSun[1] + toSun[2] * toSun[2]);
    for (float& c : toSun) c /= length;
    const float direction[4] = {-toSun[0], -toSun[1], -toSun[2], 0.0f};
    pass.setLightDirection(direction);
    frame_->render();
    std::vector<uint32_t> albedo(n), normal(n), record(n);
    std::vector<float> shadow(n);
    zuRenderBuffer* gbuffer = holder->renderTarget(0);
    read(gbuffer->attachment(0), albedo.data(), uint32_t(n * 4));
    read(gbuffer->attachment(1), normal.data(), uint32_t(n * 4));
    read(gbuffer->attachment(3), record.data(), uint32_t(n * 4));
    read(holder->renderTarget(7)->attachment(0), shadow.data(), uint32_t(n * 4));
    // The floor is the draw that covers the most pixels; every other drawn pixel is the box's or the
    // sphere's.
    std::map<uint32_t, size_t> drawn;
    for (size_t p = 0; p < n; ++p)
      if (albedo[p] >> 24) ++drawn[record[p]];
    ASSERT_EQ(drawn.size(), 3u);
    const uint32_t floorRecord =
        std::max_element(drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    size_t facing = 0, dark = 0;
    for (size_t p = 0; p < n; ++p) {
      const uint32_t flags = albedo[p] >> 24;   // the flags byte: 0x1 receives shadows
      if (!(flags & 0x1u) || record[p] == floorRecord) continue;
      float nrm[3], len2 = 0.0f;
      for (int k = 0; k < 3; ++k) {
        nrm[k] = std::max(float(int8_t((normal[p] >> (8 * k)) & 0xFFu)) / 127.0f, -1.0f);
        len2 += nrm[k] * nrm[k];
      }
      if (len2 <= 0.0f) continue;
      const float nl = (nrm[0] * toSun[0] + nrm[1] * toSun[1] + nrm[2] * toSun[2]) / std::sqrt(len2);
      if (nl <= 0.2f) continue;
      ++facing;
      if (shadow[p] < 0.5f) ++dark;

    }
    EXPECT_GT(facing, 1000u);
    EXPECT_EQ(dark, 0u) << "of " << facing << " sun-facing pixels";
    const size_t column = size_t(degrees == 10 ? 0 : degrees == 30 ? 1 : 2) * kWidth;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint8_t grey = uint8_t(std::lround(std::clamp(shadow[size_t(y) * kWidth + x], 0.0f, 1.0f) * 255.0f));
        uint8_t* out = &tiled[(size_t(y) * kWidth * 3 + column + x) * 4];
        out[0] = out[1] = out[2] = grey;
        out[3] = 255;
      }
  }
  zvk::testing::compareWithReference(tiled, kWidth * 3, kHeight, reference("shadow_acne_sun_heights.png"),
                                     "shadow_acne_sun_heights.png");
}


// The sky scene's craft as the viewer draws it: its baked model at (0, 2.6, 0) over a ground as wide as
// the sky scene's (four cascades of 1024 texels, PCF, the far clip plane at 600), seen from the scene
// file's camera, in the sky preset's sun with the preset's bias values, turned in nine steps of 40
// degrees as it turns in the viewer. The hull is a low-poly mesh with smooth normals: where its
// normal faces the sun (N.L above 0.2) the facets next to the point may already stand between it and
// the sun, and without enough depth bias the hull shadows itself there in dark dashes and specks along
// its creases and curves. Whether a pixel is in a shadow the craft really casts on itself (a wing on
// the fuselage, the fin) is found here by rays towards the sun against the triangles of the craft's
// source file: five rays from a cross of 0.06 units about the pixel's point, each starting 0.25 units
// towards the sun (past the neighbouring facets); a pixel none of whose rays meets the hull is lit.
struct CraftHull {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
};
CraftHull readCraftHull() {
  CraftHull hull;
  std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/src/sky_craft.obj");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "v") {
      std::array<float, 3> v{};
      fields >> v[0] >> v[1] >> v[2];
      hull.vertices.push_back(v);
    } else if (tag == "f") {
      std::array<uint32_t, 3> t{};
      for (uint32_t& index : t) {
        std::string corner;   // "v/vt/vn"
        fields >> corner;
        index = uint32_t(std::stoul(corner) - 1);
      }
      hull.triangles.push_back(t);
    }
  }
  return hull;
}
// Whether the ray from `o` along `d` meets a triangle of `v` (the hull's vertices in the world).
bool rayMeetsHull(const CraftHull& hull, const std::vector<std::array<float, 3>>& v, const float o[3], const float d[3]) {
  for (const std::array<uint32_t, 3>& t : hull.triangles) {
    const std::array<float, 3>&a = v[t[0]], &b = v[t[1]], &c = v[t[2]];
    float e1[3], e2[3], s[3];
    for (int k = 0; k < 3; ++k) e1[k] = b[k] - a[k], e2[k] = c[k] - a[k], s[k] = o[k] - a[k];
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-9f) continue;
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    if (u < 0.0f || u > 1.0f) continue;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (w < 0.0f || u + w > 1.0f) continue;
    if ((e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det > 0.0f) return true;
  }
  return false;
}

// At 640 x 360, so that the craft (about a third of the frame's width) covers some 5,000 pixels.
class CraftShadowTest : public LitSetFrameTest {
protected:
  static constexpr uint32_t kWidth = 640, kHeight = 360;
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(device_->initialise(settings));
  }
};

TEST_F(CraftShadowTest, TheHullFacingTheSunIsNotDarkenedByItsOwnFacetsAsItTurns) {
  frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, false, "lit_set.scn", 1024);
  constexpr float kCraftHeight = 2.6f;
  zu::gfx::scene::zuModel* craft =
      frame_->addModel(std::string(QEL_VIEW_DATA_DIR) + "/sky_craft.fbx.scn", LitSetFrame::placement(0.0f, 1.0f, 0.0f, kCraftHeight, 0.0f));
  ASSERT_NE(craft, nullptr);
  const CraftHull hull = readCraftHull();
  ASSERT_GT(hull.triangles.size(), 200u);
  zuPBRRenderingPass& pass = frame_->pass();
  zuPBRRenderPath* path = pass.renderPath(0);
  const float lo[3] = {-1600.0f, -0.5f, -1600.0f}, hi[3] = {1600.0f, 22.0f, 1600.0f};
  for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
  // The sky scene's camera: eye (0, 4.5, 10), aim (0, 3.2, -6), 40 degrees.
  const float eye[3] = {0.0f, 4.5f, 10.0f}, aim[3] = {0.0f, 3.2f, -6.0f}, fieldOfView = 40.0f * 3.14159265f / 180.0f;
  constexpr float kNear = 0.1f, kFar = 600.0f;
  zu::gfw::zuIPBRPassSetup& setup = pass;
  setup.setEye({eye[0], eye[1], eye[2], 1.0f});
  setup.setAim({aim[0], aim[1], aim[2], 1.0f});
  setup.setFieldOfView(fieldOfView);
  setup.setClipDistances(kNear, kFar);
  const PresetShadowValues preset = skyPresetShadowValues();
  pass.setShadowBlur(0.1f, 0.003f, preset.biasScale, preset.softShadow);
  setup.setShadows(true, false);
  setup.setShadowFilterMode(2);
  float toSun[3], length = 0.0f;
  for (int k = 0; k < 3; ++k) toSun[k] = -preset.lightDirection[k], length += toSun[k] * toSun[k];
  for (float& c : toSun) c /= std::sqrt(length);
  const float direction[4] = {-toSun[0], -toSun[1], -toSun[2], 0.0f};
  pass.setLightDirection(direction);

  // The camera's axes, to find each pixel's point from its linear depth.
  float forward[3], right[3], up[3];
  for (int k = 0; k < 3; ++k) forward[k] = aim[k] - eye[k];
  const float f = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  for (float& c : forward) c /= f;
  const float r = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
  right[0] = -forward[2] / r, right[1] = 0.0f, right[2] = forward[0] / r;
  up[0] = right[1] * forward[2] - right[2] * forward[1], up[1] = right[2] * forward[0] - right[0] * forward[2],
  up[2] = right[0] * forward[1] - right[1] * forward[0];
  const float halfHeight = std::tan(fieldOfView * 0.5f), aspect = float(kWidth) / kHeight;

  zuToolkitResourceHolder* holder = pass.toolkitResources();
  const auto read = [&](zuTexture* texture, void* out, uint32_t bytes) {
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    ASSERT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, bytes, out), zvkSUCCESS);
  };
  const size_t n = size_t(kWidth) * kHeight;
  for (int degrees = 0; degrees < 360; degrees += 40) {
    SCOPED_TRACE(degrees);
    const float turn = float(degrees) * 3.14159265f / 180.0f, c = std::cos(turn), s = std::sin(turn);
    craft->modelMatrix() = LitSetFrame::placement(turn, 1.0f, 0.0f, kCraftHeight, 0.0f);
    std::vector<std::array<float, 3>> world(hull.vertices.size());
    for (size_t i = 0; i < world.size(); ++i) {
      const std::array<float, 3>& v = hull.vertices[i];
      world[i] = {v[0] * c + v[2] * s, v[1] + kCraftHeight, v[2] * c - v[0] * s};   // as the placement's rows turn it
    }
    frame_->render();
    std::vector<uint32_t> albedo(n), normal(n), record(n);
    std::vector<float> depth(n), shadow(n);
    zuRenderBuffer* gbuffer = holder->renderTarget(0);
    read(gbuffer->attachment(0), albedo.data(), uint32_t(n * 4));
    read(gbuffer->attachment(1), normal.data(), uint32_t(n * 4));
    read(gbuffer->attachment(3), record.data(), uint32_t(n * 4));
    read(gbuffer->attachment(4), depth.data(), uint32_t(n * 4));
    read(holder->renderTarget(7)->attachment(0), shadow.data(), uint32_t(n * 4));
    // The floor is the draw at the middle of the bottom row (the ground about 10 units ahead, under
    // the craft); the craft's draws are the others.
    const uint32_t floorRecord = record[n - kWidth / 2];
    ASSERT_TRUE(albedo[n - kWidth / 2] >> 24);
    size_t facing = 0, castOn = 0, dark = 0;
    for (size_t p = 0; p < n; ++p) {
      if (!((albedo[p] >> 24) & 0x1u) || record[p] == floorRecord) continue;   // 0x1: receives shadows
      float nrm[3], len2 = 0.0f;
      for (int k = 0; k < 3; ++k) {
        nrm[k] = std::max(float(int8_t((normal[p] >> (8 * k)) & 0xFFu)) / 127.0f, -1.0f);
        len2 += nrm[k] * nrm[k];
      }
      if (len2 <= 0.0f || (nrm[0] * toSun[0] + nrm[1] * toSun[1] + nrm[2] * toSun[2]) / std::sqrt(len2) <= 0.2f) continue;
      const float u = (float(p % kWidth) + 0.5f) / kWidth, v = (float(p / kWidth) + 0.5f) / kHeight;
      const float x = (2.0f * u - 1.0f) * halfHeight * aspect, y = (1.0f - 2.0f * v) * halfHeight;
      const float d = kNear + depth[p] * (kFar - kNear);
      bool cast = false;
      static constexpr float kCross[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& offset : kCross) {
        float o[3];
        for (int k = 0; k < 3; ++k)
          o[k] = eye[k] + (forward[k] + right[k] * x + up[k] * y) * d + toSun[k] * 0.25f +
                 (right[k] * offset[0] + up[k] * offset[1]) * 0.06f;
        if ((cast = rayMeetsHull(hull, world, o, toSun))) break;
      }
      if (cast) {
        ++castOn;
        continue;
      }
      ++facing;
      if (shadow[p] < 0.5f) ++dark;

    }
    EXPECT_GT(facing, 800u);
    EXPECT_GT(castOn, 100u);   // the rays do find the shadows the craft casts on itself
    EXPECT_EQ(dark, 0u) << "of " << facing << " sun-facing pixels of the hull";
  }
}

}  // namespace
}  // namespace gfx::testing
