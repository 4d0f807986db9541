// The HUD's flight instruments over the fixture's gauge layout (every picture 8 x 8): the compass
// tape's two copies, the altitude tape's rungs and labels in metres and in feet, the pitch ladder
// rolled with the camera, and the speed readout with its seeded jitter and the speed grid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/shooting/tests/adv_shooting_fixture.h"
#include "game/dataspec/adv_game_config.h"
#include "platform/os/crt_rand.h"

namespace brisk::game {
namespace {

using testing::expectColor;
using testing::rgba255;

// The colours expected of the fixture's layout. The two minus colours differ, so a tape that took
// the other tape's colour would fail.
const AdvVec4 kDefault = rgba255(0, 255, 0);
const AdvVec4 kAltitudeMinus = rgba255(255, 128, 0);
const AdvVec4 kPitchMinus = rgba255(255, 0, 0);
// Neighbouring rungs stand one picture height apart, so shifts on the altitude tape, the pitch
// ladder and the speed grid are multiples of this. The compass rows hold plain numbers worked out
// for a width of 8 and do not follow this constant.
constexpr float kRung = 8.0f;  // the stand-in picture's height

// The leading colons matter: inside this namespace, plain testing means the project's own helpers,
// not GoogleTest. The members hud, commands and camera and the helpers frame(), has() and at()
// come from the shooting fixture.
class AdvHudGauges : public ::testing::Test, public testing::ShootingHudFixture {
 protected:
  // advTitleCode is a global that the altitude test overwrites; restoring it here, which also
  // happens after a failed assertion, keeps one test's title out of the next.
  void TearDown() override { advTitleCode = savedTitle; }
  // The attributes are pasted into the node as they stand, so values need single quotes; an empty
  // string leaves just the layout name.
  void setup(const std::string& attributes) {
    hud->setGaugeSetup(commands->make<HudGaugeSetupCommand>("<hud_gauge_setup os='main' " + attributes + "/>"));
  }
  // Angles are in degrees, in the order x, y, z of the rotation. Call it before frame(), which is
  // when the instruments read the camera.
  void look(float pitch, float heading, float roll) {
    camera.setBaseRotation({pitch, heading, roll});
    camera.update(0.0f, false);
  }
  void speed(int32_t value) {
    hud->setGaugeUpdate(commands->make<HudGaugeUpdateCommand>("<hud_gauge_update speed='" + std::to_string(value) + "'/>"));
  }
  static void expectNear(const AdvVec3& actual, const AdvVec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
  }

  // Initialised anew for each test, before its body runs, because GoogleTest builds a fresh
  // fixture object per test.
  int32_t savedTitle = advTitleCode;
};

TEST_F(AdvHudGauges, TheRebuildMakesTheImagesOfTheLayout) {
  setup("");
  frame();
  for (int32_t id : {kHudGaugeFrame, kHudGaugeCompass0, kHudGaugeCompass1, kHudGaugeSpeedFrame, kHudGaugeSpeedGrid0,
                     kHudGaugeSpeedText}) {
    EXPECT_TRUE(has(id)) << id;
  }
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(has(kHudGaugeAltitude0 + k));
    EXPECT_TRUE(has(kHudGaugePitch0 + k));
    EXPECT_TRUE(has(kHudGaugePitchText0 + k));
    for (int32_t label = 0; label < 4; ++label) EXPECT_TRUE(has(kHudGaugeAltitudeText0 + 4 * k + label));
  }
  EXPECT_FALSE(has(kHudGaugeSpeedGrid1)) << "only the first grid is made";
  // The grid's resting place, from which the speed test measures its shift.
  EXPECT_EQ(hud->speedGridBase(), (AdvVec3{-300, 0, 0}));
  expectColor(at(kHudGaugeFrame).color, kDefault, "gauge_default");
}

TEST_F(AdvHudGauges, TheCompassScrollsWithTheHeadingWithoutAGap) {
  // The expected x follows from the angle, heading plus the middle value of rot: 4 - angle / 45,
  // wrapped into the range from -4 up to but not including 4. A heading of 90 gives 4 - 2 = 2, and
  // 720 wraps to the same -4 as 0.
  struct Row {
    float heading;
    const char* rot;
    float first, second;  // x of elements 2 and 3
  } rows[] = {
      {0, "0,0,0", -4, 4},    {-180, "0,0,0", 0, -8}, {90, "0,0,0", 2, -6},
      {0, "0,45,0", 3, -5},   {720, "0,0,0", -4, 4},  {-90, "0,90,0", -4, 4},
  };
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.heading) + " / " + row.rot;
    setup(std::string("rot='") + row.rot + "'");
    look(0, row.heading, 0);
    frame();
    // The second copy is always one tape width, 8, from the first, on the side the first has left:
    // at x = 2 it lies at -6, at x = -4 it lies at 4. That is what leaves no gap.
    expectNear(at(kHudGaugeCompass0).position, {row.first, 300, 0}, what);
    expectNear(at(kHudGaugeCompass1).position, {row.second, 300, 0}, what);
  }
}

TEST_F(AdvHudGauges, AltitudeRungsAndLabelsInMetresAndFeet) {
  // Upper and lower are the captions of a rung's label pairs, the upper one 5 more than the lower.
  // One minus flag covers the rung's image and its labels, and fraction is the part of a rung by
  // which the tape has scrolled.
  struct Row {
    int32_t altitude;
    int32_t title;
    std::vector<std::string> upper, lower;  // rungs 0 to 3
    std::vector<bool> minus;
    float fraction;
  } rows[] = {
      {0, 0, {"-015", "-005", "005", "015"}, {"-020", "-010", "000", "010"}, {true, true, false, false}, 0.0f},
      {1000, 0, {"985", "995", "1005", "1015"}, {"980", "990", "1000", "1010"}, {false, false, false, false}, 0.0f},
      {-1000, 0, {"-1015", "-1005", "-0995", "-985"}, {"-1020", "-1010", "-1000", "-990"}, {true, true, true, true}, 0.0f},
      {100, 3, {"025", "035", "045", "055"}, {"020", "030", "040", "050"}, {false, false, false, false}, 0.280840f},
      {100, 6, {"025", "035", "045", "055"}, {"020", "030", "040", "050"}, {false, false, false, false}, 0.280840f},
      {37, 0, {"015", "025", "035", "045"}, {"010", "020", "030", "040"}, {false, false, false, false}, 0.7f},
  };
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.altitude) + " in title " + std::to_string(row.title);
    advTitleCode = row.title;
    setup("altitude='" + std::to_string(row.altitude) + "'");
    frame();
    for (int32_t k = 0; k < 4; ++k) {
      // Altitude 37 in title 0 has a fraction of 0.7, so rung 1 sits at 0 - 5.6 = -5.6 and rung 2
      // at 8 - 5.6 = 2.4.
      const float offset = static_cast<float>(k - 1) * kRung - row.fraction * kRung;
      const AdvVec4 colour = row.minus[k] ? kAltitudeMinus : kDefault;
      const int32_t label = kHudGaugeAltitudeText0 + 4 * k;
      // Within a rung, labels 0 and 2 are the upper pair and 1 and 3 the lower pair, left before
      // right, so each caption is checked on both sides.
      EXPECT_EQ(at(label + 0).caption, row.upper[k]) << what << " rung " << k;
      EXPECT_EQ(at(label + 2).caption, row.upper[k]) << what << " rung " << k;
      EXPECT_EQ(at(label + 1).caption, row.lower[k]) << what << " rung " << k;
      EXPECT_EQ(at(label + 3).caption, row.lower[k]) << what << " rung " << k;
      expectNear(at(kHudGaugeAltitude0 + k).position, {300, offset, 0}, what + " rung image");
      // Labels sit where their parts put them (with the GUI's text offset), moved with their rung.
      expectNear(at(label + 0).position, {246, 16 + offset, 0}, what + " upper left");
      expectNear(at(label + 3).position, {346, -8 + offset, 0}, what + " lower right");
      expectColor(at(kHudGaugeAltitude0 + k).color, colour, what);
      expectColor(at(label + 1).color, colour, what);
    }
  }
}

TEST_F(AdvHudGauges, ThePitchLadderLabelsAndRollsWithTheCamera) {
  // The ladder reads the negated sum of camera pitch and the first value of rot. Pitch 105 reads
  // -105, which rounds down to -110 on rung 1 and leaves half a rung; pitch -15 and a rot of -15
  // give the same labels.
  struct Row {
    float pitch, roll;
    const char* rot;
    std::vector<std::string> labels;
    float fraction;
  } rows[] = {
      {0, 0, "0,0,0", {"-10", "00", "10", "20"}, 0.0f},
      {-15, 0, "0,0,0", {"00", "10", "20", "30"}, 0.5f},
      {-125, 0, "0,0,0", {"110", "120", "130", "140"}, 0.5f},
      {105, 0, "0,0,0", {"-120", "-110", "-100", "-90"}, 0.5f},
      {0, 0, "-15,0,0", {"00", "10", "20", "30"}, 0.5f},
      {0, 90, "0,0,0", {"-10", "00", "10", "20"}, 0.0f},
      {0, 120, "0,0,30", {"-10", "00", "10", "20"}, 0.0f},
  };
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.pitch) + " roll " + std::to_string(row.roll) + " / " + row.rot;
    setup(std::string("rot='") + row.rot + "'");
    look(row.pitch, 0, row.roll);
    frame();
    // Holds only while a row's net roll is 0 or 90: 120 less an offset of 30 is 90. A row with
    // another net roll needs this line and the two positions below changed.
    const float r = row.roll == 0.0f ? 0.0f : 90.0f;  // the rows' rolls less their offsets
    for (int32_t k = 0; k < 4; ++k) {
      // For pitch -15, rung 1 is lifted by (0 + 0.5) * 8 = 4.
      const float lift = (static_cast<float>(k - 1) + row.fraction) * kRung;
      EXPECT_EQ(at(kHudGaugePitchText0 + k).caption, row.labels[k]) << what << " rung " << k;
      const bool minus = row.labels[k][0] == '-';
      expectColor(at(kHudGaugePitch0 + k).color, minus ? kPitchMinus : kDefault, what);
      expectColor(at(kHudGaugePitchText0 + k).color, minus ? kPitchMinus : kDefault, what);
      // A quarter turn takes (x, y) to (-y, x), so a rung lifted along y ends up along negative x,
      // and a label at (106, 4 + lift) goes to (-(4 + lift), 106).
      const AdvVec3 rung = r == 0.0f ? AdvVec3{0, lift, 0} : AdvVec3{-lift, 0, 0};
      const AdvVec3 label = r == 0.0f ? AdvVec3{106, 4 + lift, 0} : AdvVec3{-(4 + lift), 106, 0};
      expectNear(at(kHudGaugePitch0 + k).position, rung, what + " rung");
      expectNear(at(kHudGaugePitchText0 + k).position, label, what + " label");
      EXPECT_NEAR(hud->element(kHudGaugePitch0 + k)->baseRotation().z, r, 1e-4f) << what;
      EXPECT_EQ(hud->element(kHudGaugePitchText0 + k)->baseRotation().z, 0.0f) << "labels stay upright";
    }
  }
}

TEST_F(AdvHudGauges, TheSpeedReadoutJittersWhileMovingAndTheGridFollows) {
  setup("");
  struct Row {
    int32_t speed;
    float gridShift;  // of the grid's height
  } rows[] = {{0, 0.0f}, {6, 0.2f}, {15, 0.5f}, {120, 0.5f}, {-20, 1.0f / 3.0f}, {-30, 0.0f}};
  for (const Row& row : rows) {
    speed(row.speed);
    // The generator is seeded twice with the same value: first to predict six readings, then to
    // replay the draws through the HUD. This matches only if a frame draws exactly once while the
    // speed is positive and not at all otherwise.
    platform::os::crtSrand(11);
    std::vector<int32_t> expected;
    // The remainder less 1 gives -1, 0 or 1; zero and negative speeds are shown unchanged.
    for (int i = 0; i < 6; ++i) expected.push_back(row.speed > 0 ? row.speed + platform::os::crtRand() % 3 - 1 : row.speed);
    platform::os::crtSrand(11);
    for (int i = 0; i < 6; ++i) {
      frame();
      char text[16];
      // The width of four counts the sign, so -20 reads -020.
      std::snprintf(text, sizeof text, "%04d", expected[i]);
      EXPECT_EQ(at(kHudGaugeSpeedText).caption, text) << row.speed << " frame " << i;
    }
    // The grid follows the plain speed, not the jittered one, and does not drift over the six
    // frames: speed 6 puts it at -0.2 * 8 = -1.6.
    expectNear(at(kHudGaugeSpeedGrid0).position, {-300, -row.gridShift * kRung, 0}, std::to_string(row.speed));
  }
  // A speed of 120 reads 0119, 0120 or 0121, and with this seed more than one of them.
  speed(120);
  // The loop's last row seeded the generator with 11, so these thirty frames give the same
  // readings on every run.
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) {
    frame();
    seen.insert(at(kHudGaugeSpeedText).caption);
  }
  for (const std::string& text : seen) EXPECT_TRUE(text == "0119" || text == "0120" || text == "0121") << text;
  // Rules out a readout that stays on one value, which the range check alone would accept.
  EXPECT_GT(seen.size(), 1u);
}

TEST_F(AdvHudGauges, OutlandishValuesStillReadAsNumbers) {
  // An undefined angle reads 0; the tapes stop a billion out; the speed's jitter cannot overflow.
  setup("altitude='2147483647' rot='nan,1e30,-inf'");
  speed(2147483647);
  frame();
  // Rung 1 carries the current pitch, so the undefined angle has been taken as 0.
  EXPECT_EQ(at(kHudGaugePitchText0 + 1).caption, "00");
  // This is the lower left label of rung 0, which stands 20 below the tape's reading: 1000000000 -
  // 20.
  EXPECT_EQ(at(kHudGaugeAltitudeText0 + 1).caption, "999999980");
  const std::string shown = at(kHudGaugeSpeedText).caption;
  // A draw of +1 has to stay at the largest 32-bit value instead of wrapping to a negative one.
  EXPECT_TRUE(shown == "2147483647" || shown == "2147483646") << shown;
  // Covers every element, since an infinite or undefined angle could reach a position without
  // showing in a caption.
  for (const auto& [id, item] : hud->elements()) {
    const AdvVec3& p = item->basePosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << id;
  }
}

TEST_F(AdvHudGauges, WithoutASetupTheSpeedTextGoesAndNothingIsMade) {
  setup("");
  frame();
  // An assertion that ends the test: without the text there first, the empty check below would
  // prove nothing about removal.
  ASSERT_TRUE(has(kHudGaugeSpeedText));
  hud->setGaugeSetup(nullptr);
  frame();
  // The whole map can be empty because this test sets up no other group.
  EXPECT_TRUE(hud->elements().empty());
}

}  // namespace
}  // namespace brisk::game
