// Golden frames of the deferred pass's own frame on the software GPU at 320 x 180: the baker's lit
// set (its textured floor) with two cubes and a sphere standing on it, drawn through the frame and
// copied onto the device's back buffer, which is read back and compared with its reviewed picture.
// One table of frames that differ only in their lights and view kind; then a screenshot against the
// back buffer and the scaled copy into a 128 x 128 texture; last the camera's rim lights, a decal light
// and the light-weight path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/baked_texture.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_ies_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/ies.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/viewkind.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kPbrframeWidth = LitSetFrameTest::kFrameWidth, kPbrframeHeight = LitSetFrameTest::kFrameHeight;

// A light's transform: its x, y and z axes as rows, then its position.
struct Transform {
  float m[16];
};
Transform at(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

class LitSetGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kPbrframeWidth, kPbrframeHeight);
    // Two cubes (the checker on every face) and the fine sphere on the floor.
    frame_->addCubesAndSphere();
  }
  void releaseBeforeDevice() override {
    profile_.reset();
    projector_.reset();
  }

  // The back buffer's colours, as RGBA bytes.
  std::vector<uint8_t> backBuffer() { return frame_->backBuffer(kPbrframeWidth, kPbrframeHeight); }

  // Three point lights (red, green, blue) low over the floor, a white spot from above and in front
  // onto the back cube and a pale blue area light over the left, through the pass's light operations.
  void addLocalLights() {
    zuPBRRenderingPass& pass = frame_->pass();
    const float points[3][2][4] = {{{-3.2f, 0.8f, 2.2f, 1}, {1.0f, 0.15f, 0.1f, 6}},
                                   {{0.2f, 0.8f, 2.6f, 1}, {0.15f, 1.0f, 0.2f, 6}},
                                   {{3.4f, 0.8f, 1.6f, 1}, {0.2f, 0.3f, 1.0f, 6}}};
    for (const auto& p : points) pass.addPointLight(p[0], p[1], 1.0f, false, 4.0f, ~0u);
    const float spotAt[4] = {0.4f, 3.5f, 1.5f, 1}, towardsBackCube[4] = {0, -0.857f, -0.514f, 0};
    const float white[4] = {1, 1, 0.9f, 16.0f};
    pass.addSpotLight(spotAt, towardsBackCube, 0.9f, white, 1.0f, false, 20.0f, ~0u);
    const Transform area = at(-2.5f, 2.0f, -0.5f);
    const float size[2] = {1.0f, 1.0f}, paleBlue[4] = {0.5f, 0.6f, 1.0f, 12.0f};
    pass.addAreaLight(area.m, size, paleBlue, 1.0f, false, 6.0f, ~0u);
  }

  // An IES light over the front middle with a profile made here (bright in a ring round its axis),
  // and the baker's projector pattern cast straight down onto the right of the floor.
  void addProfileAndProjector() {
    IesProfile ring = iesGrid(1, iesRange(0, 180, 10), iesRange(0, 360, 90));
    for (auto& row : ring.radiance)
      for (size_t v = 0; v < row.size(); ++v) row[v] = std::exp(-std::pow((float(v) * 10.0f - 35.0f) / 15.0f, 2.0f));
    ring.maxRadiance = 1.0f;
    const std::vector<uint8_t> image = iesImage(ring);
    zuIES ies;
    ASSERT_TRUE(ies.loadImage(image.data(), image.size(), "ring.ies"));
    constexpr uint32_t kSide = 32;
    std::vector<float> texels(kSide * kSide);
    ies.bake(texels.data(), kSide);
    const zuTextureInitData init{texels.data(), kSide * 4, kSide * kSide * 4};
    profile_ = device_->createTexture2D({kSide, kSide, 1, 1, zvkFormat::R32_FLOAT, zvkFormat::UNDEFINED, 1, 0,
                                         zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, "ring profile"},
                                        &init);
    ASSERT_TRUE(profile_);
    std::ifstream in(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "projector_pattern.dds", std::ios::binary);
    const std::vector<uint8_t> dds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    projector_ = zuGrab<zuTexture>(new zuTexture);
    ASSERT_TRUE(!dds.empty() && projector_->createFromDDSMemory(device_, dds.data(), uint32_t(dds.size()), 0,
                                                                 "projector_pattern.dds"));
    zuPBRRenderingPass& pass = frame_->pass();
    const Transform iesAt = at(-1.4f, 1.2f, 2.4f);
    const float warm[4] = {1.0f, 0.7f, 0.35f, 5.0f};
    pass.addIESLight(iesAt.m, warm, profile_.get(), 1.0f, false, 3.0f, ~0u);
    const Transform projectorAt = at(1.6f, 2.5f, 2.6f);
    const float white[4] = {1, 1, 1, 6.0f};
    pass.addProjectiveSpotLight(projectorAt.m, 110.0f, white, projector_.get(), 1.0f, false, 6.0f, ~0u);
  }

  zuGrab<zuTexture> profile_, projector_;
};

std::string pbrframeReference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

// Each frame rendered from a fresh pass state (its lights added before it), copied onto the back
// buffer and compared: the lit set under the built-in image-based light and the camera block's
// directional light, then with local lights, then with the profile and projector lights, and the
// G-buffer and lighting views by the view-kind table.
TEST_F(LitSetGoldenTest, EachFrameOfTheLitSetMatchesItsPicture) {
  struct Case {
    const char* file;
    int32_t viewKind;
    std::function<void()> lights;   // added before the frame (none: the lit set's own two)
  };
  const Case cases[] = {
      {"lit_set_frame.png", zuVIEW_BEAUTY, nullptr},
      {"lit_set_frame_local_lights.png", zuVIEW_BEAUTY, [this] { addLocalLights(); }},
      {"lit_set_frame_ies_projector.png", zuVIEW_BEAUTY, [this] { addProfileAndProjector(); }},
      {"lit_set_frame_albedo.png", zuVIEW_ALBEDO, nullptr},
      {"lit_set_frame_normal.png", zuVIEW_WORLDNORMAL, nullptr},
      {"lit_set_frame_depth.png", zuVIEW_DEPTH, nullptr},
      {"lit_set_frame_diffuse.png", zuVIEW_DIFFUSE, [this] { addLocalLights(); }},
      {"lit_set_frame_specular.png", zuVIEW_SPECULAR, [this] { addLocalLights(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    frame_->pass().clearLights();
    if (c.lights) c.lights();
    frame_->pass().setRenderKind(uint32_t(c.viewKind), 0, 0);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(backBuffer(), kPbrframeWidth, kPbrframeHeight, pbrframeReference(c.file), c.file);
  }
}

// A screenshot of the frame (the pass's output saved as a PNG) holds exactly what the copy put on
// the back buffer.
TEST_F(LitSetGoldenTest, TheScreenshotEqualsTheBackBuffer) {
  addLocalLights();
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lit_set_screenshot_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(frame_->pass().saveOutputTexture(device_, path.string().c_str()));
  std::vector<uint8_t> shot;
  uint32_t width = 0, height = 0;
  const bool read = zvk::testing::readPng(path.string(), shot, width, height);
  std::filesystem::remove(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(width, kPbrframeWidth);
  ASSERT_EQ(height, kPbrframeHeight);
  const std::vector<uint8_t> back = backBuffer();
  ASSERT_EQ(shot.size(), back.size());
  size_t differing = 0;
  for (size_t i = 0; i < back.size(); ++i) differing += shot[i] != back[i];
  EXPECT_EQ(differing, 0u);
}

// The lit frame copied into a 128 x 128 texture: the whole output scaled into it.
TEST_F(LitSetGoldenTest, TheCopyIntoA128TextureIsTheWholeFrameScaled) {
  zuGrab<zuTexture> small = device_->createTexture2D(
      {128, 128, 1, 1, frame_->pass().tmpMainBuffer()->getFormat(), zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
       zuBindFlags::RENDER_TARGET | zuBindFlags::SHADER_RESOURCE, 0, 0, "copy target"},
      nullptr);
  ASSERT_TRUE(small);
  addLocalLights();
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToTexture(device_, small->getZvkTexture(), false, false); });
  zvk::testing::compareWithReference(LitSetFrame::rgbaOf(small.get(), 128, 128), 128, 128, pbrframeReference("lit_set_frame_copy_128.png"),
                                     "lit_set_frame_copy_128.png");
}

// ---- The camera's rim lights, a decal light and the light-weight path -----------------------------------

// A warm ring of rim lights behind the scene: all eight, 3 out from a centre 10 in front of the eye,
// aimed back at the eye.
void addRimLights(zuPBRRenderingPass& pass) {
  const float warm[4] = {1.0f, 0.8f, 0.55f, 80.0f};
  pass.setRimLight(warm, 3.0f, 10.0f, 0.0f, 70.0f);
  const bool all[8] = {true, true, true, true, true, true, true, true};
  pass.setRimLightSwitches(all);
}

// Two decal lights with the material board's decal images, projected straight down: the red ring 2.6
// across centred on the back cube (over its top's corners and the floor round it), with the board's bump
// map as its normals; the blue arrow 2.4 across on the floor in front, its albedo alone.
void addDecalLights(zuDevice* device, zuPBRRenderingPass& pass, std::vector<zuGrab<zuTexture>>& textures) {
  zuTexture* ring = bakedTexture(device, "board_decal_ring.dds", textures);
  zuTexture* bump = bakedTexture(device, "board_bump.dds", textures);
  zuTexture* arrow = bakedTexture(device, "board_decal_arrow.dds", textures);
  ASSERT_TRUE(ring && bump && arrow);
  const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
  const float uv[4] = {0, 0, 1, 1};
  {
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.4f, 2.5f, -1.6f, 1};
    const float start[2] = {2.6f, 2.6f}, end[3] = {2.6f, 2.6f, 3.0f};
    zuTexture* const used[4] = {ring, bump, nullptr, nullptr};
    pass.addDecalLight(false, transform, start, end, uv, 0.05f, used, colors, 0.0f, ~0u, nullptr, 0);
  }
  {
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, 1.0f, 2.6f, 1};
    const float start[2] = {2.4f, 2.4f}, end[3] = {2.4f, 2.4f, 2.0f};
    zuTexture* const used[4] = {arrow, nullptr, nullptr, nullptr};
    pass.addDecalLight(false, transform, start, end, uv, 0.05f, used, colors, 0.0f, ~0u, nullptr, 0);
  }
}

// The rim lights' ring, two decal lights over the floor and the two cubes, and the light-weight path (render
// mode 1) drawing the same scene straight into the output.
TEST_F(LitSetGoldenTest, TheRimLightsDecalLightsAndTheLightWeightPathMatchTheirPictures) {
  std::vector<zuGrab<zuTexture>> textures;
  struct Case {
    const char* file;
    std::function<void()> setUp;   // after the lights are cleared
    uint32_t renderMode;
  };
  zuPBRRenderingPass& pass = frame_->pass();
  const Case cases[] = {
      {"lit_set_rim_lights.png", [&] { addRimLights(pass); }, 0},
      {"lit_set_decal_light.png", [&] { addDecalLights(device_, pass, textures); }, 0},
      {"lit_set_lightweight.png", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    pass.clearLights();
    const float none[4] = {};
    pass.setRimLight(none, 0, 0, 0, 0);
    if (c.setUp) c.setUp();
    pass.setRenderMode(c.renderMode);
    frame_->render();
    frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(backBuffer(), kPbrframeWidth, kPbrframeHeight, pbrframeReference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
