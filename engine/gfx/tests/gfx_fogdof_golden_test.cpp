// Golden frames of the fog layers and the depth of field in the deferred pass's own frame at 320 x 180
// on the software GPU: the baker's lit set with two cubes and a sphere standing on it (every baked
// object takes fog and depth of field), the camera's values through the pass's camera set-up, the
// frame copied onto the back buffer, read back and compared with its reviewed picture. The depth of
// field draws with the baker's bokeh shape from the tests' workspace.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "zu/gfw/passsetup.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/viewkind.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;

zu::sg::zuMatrix placed(float turn, float scale, float x, float y, float z) {
  zu::sg::zuMatrix m = rotationY(turn);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(r, c) *= scale;
  return multiply(m, translation(x, y, z));
}

class FogDofGoldenTest : public ::testing::Test {
protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(device_->initialise(settings));
    frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, true);
    ASSERT_NE(frame_->addModel("cube.scn", placed(0.5f, 1.0f, -1.8f, 0.5f, 0.6f)), nullptr);
    ASSERT_NE(frame_->addModel("cube.scn", placed(-0.3f, 1.2f, 0.4f, 0.6f, -1.6f)), nullptr);
    ASSERT_NE(frame_->addModel("lod_sphere.scn", placed(0.0f, 0.8f, 1.9f, 0.8f, 0.4f), 0), nullptr);
  }
  void TearDown() override {
    frame_.reset();
    if (device_) device_->terminate();
    delete device_;
  }
  std::vector<uint8_t> backBuffer() {
    zuTexture* texture = device_->getBackBufferTexture();
    const std::vector<uint32_t> texels = readTexels(texture->getZvkTexture(), kWidth, kHeight);
    const bool bgra = texture->getFormat() == zvkFormat::B8G8R8A8_UNORM;
    std::vector<uint8_t> rgba(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
      uint8_t b[4];
      std::memcpy(b, &texels[i], 4);
      const uint8_t out[4] = {bgra ? b[2] : b[0], b[1], bgra ? b[0] : b[2], b[3]};
      std::memcpy(&rgba[i * 4], out, 4);
    }
    return rgba;
  }

  zuDevice* device_ = nullptr;
  std::unique_ptr<LitSetFrame> frame_;
};

std::string reference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

// The normal layer: an orange haze (three times (1, 0.7, 0.45), bright enough to show through the
// tone mapping) from 4 units on over 8, full at the floor's height and thinning to none 4 units up. The HSL layer: from 4 units on over 6, turning the far part's hue by
// 120 degrees, more saturated and a little brighter, up to 3 units high.
zu::gfw::zuFogLayerValues normalFog(bool on) {
  zu::gfw::zuFogLayerValues v;
  v.enabled = on;
  v.start = 4, v.end = 8, v.power = 1;
  v.heightStart = 0, v.heightEnd = 4, v.heightPower = 1;
  v.skyRatio = 0, v.blendRatio = 0.9f;
  const float colour[4] = {1.0f, 0.7f, 0.45f, 1.0f};
  std::copy(colour, colour + 4, v.color);
  v.intensity = 3.0f;
  return v;
}
zu::gfw::zuFogLayerValues hslFog(bool on) {
  zu::gfw::zuFogLayerValues v;
  v.enabled = on;
  v.start = 4, v.end = 6, v.power = 1;
  v.heightStart = 0, v.heightEnd = 3, v.heightPower = 1;
  v.skyRatio = 0, v.blendRatio = 1.0f;
  v.hue = 120, v.saturation = 0.5f, v.brightness = 0.1f;
  return v;
}

// Each frame from the pass's camera values and view kind: the two fog layers alone, the depth of
// field at quality 1 focused on the front cubes with the bokeh shape, and the focus view of the same
// settings while depth of field is off.
TEST_F(FogDofGoldenTest, EachFrameMatchesItsPicture) {
  struct Case {
    const char* file;
    int32_t viewKind;
    bool fog, hslFog, dof;
  };
  const Case cases[] = {
      {"lit_set_frame_fog.png", zuVIEW_BEAUTY, true, false, false},
      {"lit_set_frame_hsl_fog.png", zuVIEW_BEAUTY, false, true, false},
      {"lit_set_frame_dof.png", zuVIEW_BEAUTY, false, false, true},
      {"lit_set_frame_doffield.png", zuVIEW_DOFFIELD, false, false, false},
  };
  zuPBRRenderingPass& pass = frame_->pass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    pass.setFogLayer(0, normalFog(c.fog));
    pass.setFogLayer(1, hslFog(c.hslFog));
    pass.setSwitch(zu::gfw::zuPassSwitch::DOF, c.dof);
    pass.setDepthOfField(1, 8.0f, 0.6f, 3.0f, 0.04f);
    pass.setRenderKind(uint32_t(c.viewKind), 0, 0);
    frame_->render();
    frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(backBuffer(), kWidth, kHeight, reference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
