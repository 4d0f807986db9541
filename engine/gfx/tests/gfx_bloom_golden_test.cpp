// Golden frames of the deferred pass's lens effects on the software GPU: at 320 x 180 the baker's lit
// set with two cubes and a sphere, drawn through the frame with the bloom chain on (with the baker's
// lens dirt of the tests' workspace) and with the lens flare; at 640 x 360 the glare's diagonal and
// chromatic horizontal streaks from two bright points over a dark floor, and the light shaft in the
// sun's shadow maps with a cube in the air that casts a dark beam through the lit haze. Each is
// copied onto the back buffer and compared with its reviewed picture; the streaks and the beam are
// measured in the picture as well, against the same frame without them.

#include <gtest/gtest.h>

#include <algorithm>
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
  };
  const Case cases[] = {
      {"lit_set_bloom_lens_dirt.png", true, false},
      {"lit_set_bloom_lens_flare.png", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    setup().setSwitch(zuPassSwitch::BLOOM, true);
    setup().setSwitch(zuPassSwitch::LENS_FLARE, c.lensFlare);
    setup().setLensDirt(c.lensDirt, 2.0f, 0);
    setup().setGlareType(0);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(frame_->backBuffer(kWidth, kHeight), kWidth, kHeight, reference(c.file), c.file);
  }
}


// The lit set's floor in a dim sun at 640 x 360: the glare's streaks and the shaft's beam are as thick
// as a texel of the bloom chain's eighth-size image, which at 320 x 180 blurs them into their source.
class LensEffectsOverTheFloorTest : public LitSetFrameTest {
protected:
  static constexpr uint32_t kWidth = 640, kHeight = 360;
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(device_->initialise(settings));
  }
  zu::gfw::zuIPBRPassSetup& setup() { return frame_->pass(); }
  std::vector<uint8_t> picture() {
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    return frame_->backBuffer(kWidth, kHeight);
  }
  // What a picture adds to another at (x, y), the mean over red, green and blue (0 outside).
  static float gain(const std::vector<uint8_t>& with, const std::vector<uint8_t>& without, float x, float y) {
    const int32_t px = int32_t(std::lround(x)), py = int32_t(std::lround(y));
    if (px < 0 || py < 0 || px >= int32_t(kWidth) || py >= int32_t(kHeight)) return 0.0f;
    const size_t at = (size_t(py) * kWidth + size_t(px)) * 4;
    return (float(with[at]) + with[at + 1] + with[at + 2] - without[at] - without[at + 1] - without[at + 2]) / 3.0f;
  }
};

// The sky scene's craft, small (a quarter of its size) and turned with its two glowing engine discs
// to the camera, hovering over the floor, which the overlay of the bloom chain brightens (the empty
// background takes none of it). The bright pass lets the discs through up to 400 and the streaks are
// twice as long as the step gives. The chromatic diagonals (type 1, three passes) and the chromatic
// horizontal streaks (type 5, four passes): each against its picture, and its light measured from
// each disc outwards, 30, 45 and 60 pixels along the streaks against as far across them.
TEST_F(LensEffectsOverTheFloorTest, TheGlareStreaksTwoBrightPointsAlongItsDirections) {
  frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, true);
  ASSERT_NE(frame_->addModel(std::string(QEL_VIEW_DATA_DIR) + "/sky_craft.fbx.scn",
                             LitSetFrame::placement(0.0f, 0.25f, 0.0f, 0.8f, 3.0f)),
            nullptr);
  const float sun[3] = {1.0f, 0.95f, 0.9f};
  setup().setLightColor(sun, 0.3f);
  setup().setImageBasedLighting(true, true, 0.2f, 0.2f);
  const float values[7] = {1.5f, 1.0f, 0.35f, 0.6f, 0.3f, 4.0f, 3.0f};   // bloom from 1.5 up at its excess
  setup().setBloomValues(values);
  setup().setBrightMax(400.0f);
  setup().setGlareScale(2.0f);
  setup().setSwitch(zuPassSwitch::BLOOM, true);
  setup().setGlareType(0);
  const std::vector<uint8_t> plain = picture();
  // The discs: the brightest pixel, and the brightest one more than 10 pixels from it.
  const auto brightness = [&](size_t p) { return int32_t(plain[p * 4]) + plain[p * 4 + 1] + plain[p * 4 + 2]; };
  size_t first = 0, second = 0;
  for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
    if (brightness(p) > brightness(first)) first = p;
  const auto apart = [&](size_t p) {
    const float dx = float(p % kWidth) - float(first % kWidth), dy = float(p / kWidth) - float(first / kWidth);
    return dx * dx + dy * dy > 100.0f;
  };
  for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
    if (apart(p) && (!apart(second) || brightness(p) > brightness(second))) second = p;
  ASSERT_TRUE(apart(second));
  const size_t left = first % kWidth < second % kWidth ? first : second, right = left == first ? second : first;
  const float lx = float(left % kWidth), ly = float(left / kWidth), rx = float(right % kWidth), ry = float(right / kWidth);

  struct Case {
    int32_t type;
    float brightness;   // the three passes of the diagonals gain less than the four of the streaks
    const char* file;
    bool diagonal;
  };
  const Case cases[] = {{1, 6.0f, "craft_glare_diagonal.png", true}, {5, 3.0f, "craft_glare_horizontal.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    setup().setGlareType(c.type);
    setup().setGlareBrightScale(c.brightness);
    const std::vector<uint8_t> streaked = picture();
    zvk::testing::compareWithReference(streaked, kWidth, kHeight, reference(c.file), c.file);
    float along = 0.0f, across = 0.0f;
    int32_t alongCount = 0, acrossCount = 0;
    for (const float d : {30.0f, 45.0f, 60.0f}) {
      const float r = d * 1.41421356f;   // as far from the disc as the diagonal's point
      if (c.diagonal) {
        for (const float dy : {-d, d}) {
          along += gain(streaked, plain, lx - d, ly + dy) + gain(streaked, plain, rx + d, ry + dy);
          alongCount += 2;
        }
        across += gain(streaked, plain, lx - r, ly) + gain(streaked, plain, rx + r, ry);
        acrossCount += 2;
      } else {
        along += gain(streaked, plain, lx - d, ly) + gain(streaked, plain, rx + d, ry);
        alongCount += 2;
        for (const float dy : {-d, d}) {
          across += gain(streaked, plain, lx, ly + dy) + gain(streaked, plain, rx, ry + dy);
          acrossCount += 2;
        }
      }
    }
    along /= float(alongCount);
    across /= float(acrossCount);
    EXPECT_GT(along, 10.0f) << "the streaks' light";
    EXPECT_LT(across, along / 5.0f) << "the light across the streaks";
  }
}

// A cube in the air to the left (1.8 units a side, its middle at 2.4 up and 3 back), the sun low from
// behind the camera's left shoulder, four cascades with PCF; the shaft marches 18 units of each view
// ray with density 2, intensity 1.2 and the light point 30 units out. Only the long rays into the
// empty background gather enough to show (the gain goes with the squared distance), and those that
// pass behind the cube cross its shadow: a dark beam leaves the cube towards the right through the lit
// haze. Against its picture, and measured: the beam's middle (the cube's centre moved 4, 5 and 6 units
// along the light, as the camera sees it) gains less than the haze 35 pixels above and below it.
TEST_F(LensEffectsOverTheFloorTest, TheLightShaftShowsTheCubesShadowAsADarkBeamThroughTheHaze) {
  frame_ = std::make_unique<LitSetFrame>(device_, kWidth, kHeight, true, "lit_set.scn", 1024);
  const float centre[3] = {-2.2f, 2.4f, -3.0f};
  ASSERT_NE(frame_->addModel("cube.scn", LitSetFrame::placement(0.5f, 1.8f, centre[0], centre[1], centre[2])), nullptr);
  zuPBRRenderPath* path = frame_->pass().renderPath(0);
  const float lo[3] = {-6.0f, -0.05f, -6.0f}, hi[3] = {6.0f, 5.0f, 6.0f};
  for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
  float light[4] = {0.6f, -0.15f, -0.78f, 0.0f};
  const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
  for (int k = 0; k < 3; ++k) light[k] /= length;
  frame_->pass().setLightDirection(light);
  setup().setShadows(true, false);
  setup().setShadowFilterMode(2);
  setup().setSwitch(zuPassSwitch::BLOOM, false);
  const float shaft[4] = {18.0f, 2.0f, 1.2f, 30.0f};   // end, density, intensity, distance
  setup().setLightShaft(false, 0.5f, shaft, 0.6f, 0.0f);
  const std::vector<uint8_t> plain = picture();
  setup().setLightShaft(true, 0.5f, shaft, 0.6f, 0.0f);
  const std::vector<uint8_t> shafted = picture();
  zvk::testing::compareWithReference(shafted, kWidth, kHeight, reference("cube_light_shaft.png"), "cube_light_shaft.png");

  // The lit set's camera: eye (0, 2, 8) looking at the origin.
  const float eye[3] = {LitSetFrame::kEye[0], LitSetFrame::kEye[1], LitSetFrame::kEye[2]};
  float forward[3] = {-eye[0], -eye[1], -eye[2]};
  const float f = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  for (float& v : forward) v /= f;
  const float r = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
  const float right[3] = {-forward[2] / r, 0.0f, forward[0] / r};
  const float up[3] = {right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                       right[0] * forward[1] - right[1] * forward[0]};
  const float halfHeight = std::tan(LitSetFrame::kFieldOfView * 0.5f), aspect = float(kWidth) / kHeight;
  for (const float t : {4.0f, 5.0f, 6.0f}) {
    SCOPED_TRACE(t);
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = centre[k] + light[k] * t - eye[k];
    const float z = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
    const float x = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / z / (halfHeight * aspect),
                y = (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / z / halfHeight;
    const float sx = (x * 0.5f + 0.5f) * kWidth, sy = (0.5f - y * 0.5f) * kHeight;
    const float beam = gain(shafted, plain, sx, sy);
    const float haze = std::min(gain(shafted, plain, sx, sy - 35.0f), gain(shafted, plain, sx, sy + 35.0f));
    EXPECT_GT(haze, 15.0f) << "the haze's light at " << sx << ", " << sy;
    EXPECT_LT(beam, haze - 6.0f) << "the beam's light";
  }
}

}  // namespace
}  // namespace gfx::testing
