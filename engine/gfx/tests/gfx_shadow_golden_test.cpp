// Golden frames of the lit set under the sun's shadows on the software GPU at 320 x 180: two cubes and
// a sphere on the textured floor, the sun from above, behind and to the left, drawn through the
// pass's frame with four cascades for each of the six filters and with one cascade, copied onto the
// back buffer and compared with their reviewed pictures; the light shaft through those shadow maps,
// the shadow colour correction through their resolve and the volumetric fog in their light; and the
// four layers of the shadow depth array read back after a frame, side by side.

#include <gtest/gtest.h>

#include <algorithm>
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
};
PresetShadowValues skyPresetShadowValues() {
  PresetShadowValues v;
  std::ifstream in(std::string(QEL_VIEW_DATA_DIR) + "/presets/sky3d.yaml");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("shadowBiasScale:", 0) == 0) v.biasScale = std::stof(line.substr(16));
    if (line.rfind("softShadowParams:", 0) == 0) {
      std::string list = line.substr(17);
      for (char& c : list)
        if (c == '[' || c == ']' || c == ',') c = ' ';
      std::istringstream values(list);
      for (float& f : v.softShadow) values >> f;
    }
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

}  // namespace
}  // namespace gfx::testing
