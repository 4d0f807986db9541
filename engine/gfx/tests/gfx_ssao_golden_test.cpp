// Golden frames of the ambient occlusion in the deferred pass's own frame at 320 x 180 on the software
// GPU: the baker's lit set with two cubes and a sphere standing on it (every baked object takes the
// occlusion), the camera's default occlusion values (radius 2, power 0.5, blur width 0.1 and limit
// 0.125) through the pass's camera set-up, the frame copied onto the back buffer, read back and
// compared with its reviewed picture: the finished image with the occlusion off, on without the blur
// (width 0: every tap is the centre) and on with it, and the occlusion view of the last two.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/viewkind.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kSsaoGoldenWidth = LitSetFrameTest::kFrameWidth, kSsaoGoldenHeight = LitSetFrameTest::kFrameHeight;

class SSAOGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kSsaoGoldenWidth, kSsaoGoldenHeight);
    frame_->addCubesAndSphere();
  }
};

std::string ssaoReference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

TEST_F(SSAOGoldenTest, OffOnAndOnWithTheBlur) {
  const struct {
    const char* file;
    int32_t viewKind;
    bool on;
    float blurWidth;
  } cases[] = {
      {"ssao_frame_off.png", zuVIEW_BEAUTY, false, 0.1f},
      {"ssao_frame_on.png", zuVIEW_BEAUTY, true, 0.0f},
      {"ssao_frame_blur.png", zuVIEW_BEAUTY, true, 0.1f},
      {"ssao_view_on.png", zuVIEW_SSAO, true, 0.0f},
      {"ssao_view_blur.png", zuVIEW_SSAO, true, 0.1f},
  };
  zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const float settings[zu::gfw::zuSSAOSettingsCount] = {2.0f, 0.5f, 1.0f, 15.0f, 0.3f, 0.1f, c.blurWidth, 0.125f};
    setup.setSSAOSettings(settings);
    setup.setSwitch(zu::gfw::zuPassSwitch::SSAO, c.on);
    frame_->pass().setRenderKind(uint32_t(c.viewKind), 0, 0);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(frame_->backBuffer(kSsaoGoldenWidth, kSsaoGoldenHeight), kSsaoGoldenWidth, kSsaoGoldenHeight, ssaoReference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
