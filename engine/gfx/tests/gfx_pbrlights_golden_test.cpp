// Golden frames of the deferred pass at 320 x 180 with the lights of the camera and the light pieces
// that are not the lit set's own: the rim lights' ring, a decal light over the floor and the back cube,
// and the light-weight path drawing the same scene straight into the output. The lit set of the
// lit-set frames (its textured floor, two cubes and the fine sphere), drawn through the frame, copied
// onto the back buffer and compared with its reviewed picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../zvk/tests/golden_image.h"
#include "gfx_fixture.h"
#include "lit_set_frame.h"
#include "mesh_pass_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;

zu::sg::zuMatrix placed(float turn, float scale, float x, float y, float z) {
  zu::sg::zuMatrix m = rotationY(turn);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(r, c) *= scale;
  return multiply(m, translation(x, y, z));
}

// Square textures drawn here, `side` texels a side, from a function of the texel's centre (u, v in 0-1)
// to its RGBA bytes.
zuGrab<zuTexture> drawnTexture(zuDevice* device, uint32_t side, const std::function<uint32_t(float, float)>& texel,
                               const char* name) {
  std::vector<uint32_t> texels(size_t(side) * side);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x)
      texels[size_t(y) * side + x] = texel((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side));
  const zuTextureInitData init{texels.data(), side * 4, side * side * 4};
  return device->createTexture2D({side, side, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                                  zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, name},
                                 &init);
}

uint32_t rgba(float r, float g, float b, float a) {
  const auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

class LitSetLightsGoldenTest : public ::testing::Test {
protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(device_->initialise(settings));
    frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight);
    ASSERT_NE(frame_->addModel("cube.scn", placed(0.5f, 1.0f, -1.8f, 0.5f, 0.6f)), nullptr);
    ASSERT_NE(frame_->addModel("cube.scn", placed(-0.3f, 1.2f, 0.4f, 0.6f, -1.6f)), nullptr);
    ASSERT_NE(frame_->addModel("lod_sphere.scn", placed(0.0f, 0.8f, 1.9f, 0.8f, 0.4f), 0), nullptr);
  }
  void TearDown() override {
    frame_.reset();
    for (auto& t : decalTextures_) t = nullptr;
    if (device_) device_->terminate();
    delete device_;
  }

  std::vector<uint8_t> backBuffer() {
    const std::vector<uint32_t> texels = readTexels(device_->getBackBufferTexture()->getZvkTexture(), kWidth, kHeight);
    const bool bgra = device_->getBackBufferTexture()->getFormat() == zvkFormat::B8G8R8A8_UNORM;
    std::vector<uint8_t> out(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
      uint8_t b[4];
      std::memcpy(b, &texels[i], 4);
      const uint8_t px[4] = {bgra ? b[2] : b[0], b[1], bgra ? b[0] : b[2], b[3]};
      std::memcpy(&out[i * 4], px, 4);
    }
    return out;
  }

  // A warm ring of rim lights behind the scene: all eight, 3 out from a centre 10 in front of the
  // eye, aimed back at the eye.
  void rimLights() {
    const float warm[4] = {1.0f, 0.8f, 0.55f, 80.0f};
    frame_->pass().setRimLight(warm, 3.0f, 10.0f, 0.0f, 70.0f);
    const bool all[8] = {true, true, true, true, true, true, true, true};
    frame_->pass().setRimLightSwitches(all);
  }

  // A round decal 3 across, projected straight down from 2 above the floor onto the floor and the back
  // cube's top: a red disc with a white ring (coverage cut off outside the disc), a raised rim in its
  // normal map, and a smooth metal centre.
  void decalLight() {
    decalTextures_[0] = drawnTexture(device_, 64, [](float u, float v) {
      const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
      const bool ring = r > 0.7f && r < 0.85f;
      return rgba(ring ? 1.0f : 0.85f, ring ? 1.0f : 0.1f, ring ? 1.0f : 0.05f, r < 1.0f ? 1.0f : 0.0f);
    }, "decal albedo");
    decalTextures_[1] = drawnTexture(device_, 64, [](float u, float v) {
      const float dx = u - 0.5f, dy = v - 0.5f, r = std::hypot(dx, dy) * 2.0f;
      const float slope = std::fabs(r - 0.775f) < 0.075f ? (r < 0.775f ? 0.6f : -0.6f) : 0.0f;
      const float nx = r > 0 ? slope * dx / (r * 0.5f) : 0, ny = r > 0 ? slope * dy / (r * 0.5f) : 0;
      const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
      return rgba(nx / len * 0.5f + 0.5f, ny / len * 0.5f + 0.5f, 1.0f / len * 0.5f + 0.5f, 1.0f);
    }, "decal normal");
    decalTextures_[2] = drawnTexture(device_, 64, [](float u, float v) {
      const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
      return rgba(r < 0.5f ? 0.15f : 0.6f, r < 0.5f ? 1.0f : 0.0f, 0.0f, 1.0f);
    }, "decal surface");
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, 2.0f, -1.1f, 1};
    const float start[2] = {3, 3}, end[3] = {3, 3, 2.5f}, uv[4] = {0, 0, 1, 1};
    const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
    zuTexture* textures[4] = {decalTextures_[0].get(), decalTextures_[1].get(), decalTextures_[2].get(), nullptr};
    frame_->pass().addDecalLight(false, transform, start, end, uv, 0.05f, textures, colors, 0.0f, ~0u, nullptr, 0);
  }

  zuDevice* device_ = nullptr;
  std::unique_ptr<LitSetFrame> frame_;
  zuGrab<zuTexture> decalTextures_[3];
};

std::string reference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

TEST_F(LitSetLightsGoldenTest, EachFrameMatchesItsPicture) {
  struct Case {
    const char* file;
    std::function<void()> setUp;   // before the frame, after the lights are cleared
    uint32_t renderMode;
  };
  const Case cases[] = {
      {"lit_set_rim_lights.png", [this] { rimLights(); }, 0},
      {"lit_set_decal_light.png", [this] { decalLight(); }, 0},
      {"lit_set_lightweight.png", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    frame_->pass().clearLights();
    const float none[4] = {};
    frame_->pass().setRimLight(none, 0, 0, 0, 0);
    if (c.setUp) c.setUp();
    frame_->pass().setRenderMode(c.renderMode);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(backBuffer(), kWidth, kHeight, reference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
