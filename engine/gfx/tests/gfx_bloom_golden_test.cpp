// Golden frames of the deferred pass's lens effects on the software GPU at 320 x 180: the baker's lit
// set with two cubes and a sphere, drawn through the frame with the bloom chain on (with the baker's
// lens dirt of the tests' workspace), with the glare's diagonal and chromatic horizontal streaks, with the lens flare,
// and with the light shaft; each copied onto the back buffer and compared with its reviewed picture.

#include <gtest/gtest.h>

#include <cmath>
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

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = LitSetFrameTest::kFrameWidth, kHeight = LitSetFrameTest::kFrameHeight;
using zu::gfw::zuPassSwitch;

class BloomGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, true);   // the baker's lens dirt
    frame_->addCubesAndSphere();
    // Bloom above 0.25 at three times the excess, the lens flare above 0.3 at four times it with a
    // halo of 0.35, offset 0.6 and intensity 3.
    const float values[7] = {0.25f, 3.0f, 0.35f, 0.6f, 0.3f, 4.0f, 3.0f};
    setup().setBloomValues(values);
    setup().setBrightMax(4.0f);
    float colours[8][3];
    for (int i = 0; i < 8; ++i) colours[i][0] = 0.9f - 0.08f * i, colours[i][1] = 0.4f + 0.05f * i, colours[i][2] = 0.3f + 0.08f * i;
    setup().setLensFlareColors(colours);
    setup().setGlareScale(1.0f);
  }
  zu::gfw::zuIPBRPassSetup& setup() { return frame_->pass(); }

};

std::string reference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

// Each frame from the switches of its row, after a frame that settles the tasks' inputs.
TEST_F(BloomGoldenTest, EachLensEffectOfTheLitSetMatchesItsPicture) {
  struct Case {
    const char* file;
    bool lensDirt, lensFlare;
    int32_t glareType;
    float glareBrightness;   // the three-pass diagonals gain less a pass than the four-pass streaks
    bool lightShaft;
  };
  const Case cases[] = {
      {"lit_set_bloom_lens_dirt.png", true, false, 0, 1.0f, false},
      {"lit_set_bloom_glare_1.png", false, false, 1, 3.0f, false},
      {"lit_set_bloom_glare_5.png", false, false, 5, 1.0f, false},
      {"lit_set_bloom_lens_flare.png", false, true, 0, 1.0f, false},
      {"lit_set_light_shaft.png", false, false, 0, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    setup().setSwitch(zuPassSwitch::BLOOM, !c.lightShaft);
    setup().setSwitch(zuPassSwitch::LENS_FLARE, c.lensFlare);
    setup().setLensDirt(c.lensDirt, 2.0f, 0);
    setup().setGlareType(c.glareType);
    setup().setGlareBrightScale(c.glareBrightness);
    const float shaft[4] = {30.0f, 2.0f, 6.0f, 10.0f};   // end, density, intensity, distance
    setup().setLightShaft(c.lightShaft, 0.5f, shaft, 0.6f, 0.0f);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(frame_->backBuffer(kWidth, kHeight), kWidth, kHeight, reference(c.file), c.file);
  }
}

}  // namespace
}  // namespace gfx::testing
