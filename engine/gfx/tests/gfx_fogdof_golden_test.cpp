// Golden frames of the fog layers and the depth of field in the deferred pass's own frame at 320 x 180
// on the software GPU: the baker's lit set with two cubes and a sphere standing on it (every baked
// object takes fog and depth of field), the camera's values through the pass's camera set-up, the
// frame copied onto the back buffer, read back and compared with its reviewed picture. The depth of
// field draws with the baker's bokeh shape from the tests' workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/viewkind.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = LitSetFrameTest::kFrameWidth, kHeight = LitSetFrameTest::kFrameHeight;

class FogDofGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, true);
    frame_->addCubesAndSphere();
  }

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
    zvk::testing::compareWithReference(frame_->backBuffer(kWidth, kHeight), kWidth, kHeight, reference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
