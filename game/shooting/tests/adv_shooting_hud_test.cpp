// The shooting HUD's tracks and groups over the fixture description: which node changes raise which
// rebuild, the damage and radar colours at their thresholds, the weapon racks' images, ammunition
// texts and colours, the option marks, and the two mends (a selected index outside the rack is
// ignored; a missing layout is reported once).

#include <gtest/gtest.h>

#include <string>

#include "game/shooting/tests/adv_shooting_fixture.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::expectColor;
using testing::rgba255;

// Feeds scripted command nodes to the shooting HUD and reads back its change flags, values and
// elements, without drawing. A setter compares the node with the one it holds and raises flags
// when it differs; the next frame() rebuilds or recolours the groups concerned, and the tests then
// look elements up by id. Since it is the node that counts and not its text, a test makes a new
// command for each change, or sets null first to hand the same one over again. Elements therefore
// show a change only after frame(), while values such as the damage change in the setter.
class AdvShootingHudTest : public ::testing::Test, public testing::ShootingHudFixture {};

TEST_F(AdvShootingHudTest, TheSameNodeAgainRaisesNoFlagAndNoneClearsTheGroupNextFrame) {
  auto* gauge = commands->make<HudGaugeSetupCommand>("<hud_gauge_setup os='main'/>");
  auto* status = commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech'/>");
  hud->setGaugeSetup(gauge);
  hud->setStatusSetup(status);
  // One gauge node raises two flags, its own and the speed's, and one status node raises those of
  // the layout and of the values.
  EXPECT_EQ(hud->changeFlags(), uint32_t{AdvShootingHud::kGaugeChanged | AdvShootingHud::kSpeedChanged |
                                         AdvShootingHud::kStatusChanged | AdvShootingHud::kStatusValuesChanged});
  frame();
  // The speed's flag is raised for no reader and stays.
  EXPECT_EQ(hud->changeFlags(), uint32_t{AdvShootingHud::kSpeedChanged});
  EXPECT_TRUE(has(kHudGaugeFrame));
  EXPECT_TRUE(has(kHudStatusHead));
  // The address is kept as a witness: a rebuild makes new elements, so the same pointer after the
  // next frame means that the group was left alone.
  AdvItemSprite* frameElement = hud->element(kHudGaugeFrame);

  hud->setGaugeSetup(gauge);
  hud->setStatusSetup(status);
  EXPECT_EQ(hud->changeFlags(), uint32_t{AdvShootingHud::kSpeedChanged}) << "the nodes it holds";
  frame();
  EXPECT_EQ(hud->element(kHudGaugeFrame), frameElement) << "nothing rebuilt";

  // Null takes the node away, but the elements go in the following frame. The loop then walks the
  // ids from the start of the gauge to the end of the status, covering both groups.
  hud->setGaugeSetup(nullptr);
  hud->setStatusSetup(nullptr);
  frame();
  for (int32_t id = kHudGaugeBegin; id <= kHudStatusEnd; ++id) EXPECT_FALSE(has(id)) << id;
}

TEST_F(AdvShootingHudTest, AStatusSetupChangeZeroesTheValuesBeforeTheNextUpdate) {
  // The two setups differ in the armor, but it is the change of node that resets the values.
  auto* first = commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech'/>");
  auto* second = commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech' armor='plate'/>");
  auto* update = commands->make<HudStatusUpdateCommand>(
      "<hud_status_update dmg_head='70' dmg_jmpr='10' state_jmpl='jet' dmg_armor='30' warn_icon='w1'/>");
  hud->setStatusSetup(first);
  // The values are taken over in the setter, so they can be read without a frame. Index 0 of the
  // damage is the head and index 8 the right jump unit.
  hud->setStatusUpdate(update);
  EXPECT_EQ(hud->damage()[0], 70);
  EXPECT_EQ(hud->damage()[8], 10);
  EXPECT_EQ(hud->leftJetState(), "jet");
  EXPECT_EQ(hud->armorDamage(), 30);
  EXPECT_EQ(hud->warnIcon(), "w1");
  // A new setup forgets what the last update said: damages go to 0, both jets to "none" and the
  // warning icon to an empty text.
  hud->setStatusSetup(second);
  EXPECT_EQ(hud->damage(), (std::array<int32_t, 9>{}));
  EXPECT_EQ(hud->armorDamage(), 0);
  EXPECT_EQ(hud->leftJetState(), "none");
  EXPECT_EQ(hud->rightJetState(), "none");
  EXPECT_EQ(hud->warnIcon(), "");
  // The update it holds changes nothing; without a node the values stay.
  hud->setStatusUpdate(update);
  EXPECT_EQ(hud->damage()[0], 0);
  // Null leaves the values alone but lets go of the held node, so the same update counts as new on
  // the next call and its 70 is applied.
  hud->setStatusUpdate(nullptr);
  hud->setStatusUpdate(update);
  EXPECT_EQ(hud->damage()[0], 70);
  hud->setStatusUpdate(nullptr);
  EXPECT_EQ(hud->damage()[0], 70);
  frame();
  // The armor elements appear because the second setup names an armor, which the first did not.
  EXPECT_TRUE(has(kHudStatusArmorBase));
  EXPECT_TRUE(has(kHudStatusArmorBody));
}

TEST_F(AdvShootingHudTest, TheFigureIsPlacedAtItsBaseWithYUp) {
  hud->setStatusSetup(commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech' armor='plate'/>"));
  frame();
  // The positions are those the elements hold, with y growing upwards: the head at -180 stands 50
  // above the figure's base at -230. No status update is needed for them.
  struct Row {
    int32_t id;
    AdvVec3 position;
  } rows[] = {
      {kHudStatusAnalyzer, {-480, -230, 0}}, {kHudStatusBase, {-520, -230, 0}}, {kHudStatusHead, {-520, -180, 0}},
      {kHudStatusJetRight, {-496, -168, 0}}, {kHudStatusArmorBase, {-440, -230, 0}},
      {kHudStatusArmorBody, {-440, -230, 0}},
  };
  for (const Row& row : rows) EXPECT_EQ(at(row.id).position, row.position) << row.id;
  EXPECT_EQ(hud->element(kHudStatusHead)->sprite()->debugName(), "STATUS_HEAD");
}

TEST_F(AdvShootingHudTest, DamageColoursAtTheirThresholds) {
  hud->setStatusSetup(commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech' armor='plate'/>"));
  // The colours at damage 0, 50 and 100; values between are blended within their own half.
  const AdvVec4 normal = rgba255(0, 255, 0), caution = rgba255(255, 255, 0), danger = rgba255(255, 0, 0);
  const auto between = [](const AdvVec4& a, const AdvVec4& b, float t) {
    return AdvVec4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  };
  // Up to 50 the share is damage / 50, above it (damage - 50) / 50: 25 gives 0.5, and 51 gives
  // 0.02 of the way from caution to danger. Values outside 0..100 take the end colours, as -1 and
  // 250 show.
  struct Row {
    int32_t damage;
    AdvVec4 expected;
  } rows[] = {
      {50, caution}, {51, between(caution, danger, 0.02f)}, {99, between(caution, danger, 0.98f)}, {100, danger},
      {250, danger}, {25, between(normal, caution, 0.5f)}, {1, between(normal, caution, 0.02f)}, {0, normal},
      {-1, normal},
  };
  for (const Row& row : rows) {
    const std::string value = std::to_string(row.damage);
    // One value goes to the head, the right leg and the armor at once, so that they are seen to
    // share the same scale. The node is new in each round, since a node already held would be
    // ignored.
    hud->setStatusUpdate(commands->make<HudStatusUpdateCommand>("<hud_status_update dmg_head='" + value +
                                                                "' dmg_legr='" + value + "' dmg_armor='" + value + "'/>"));
    frame();
    expectColor(at(kHudStatusHead).color, row.expected, "head " + value);
    expectColor(at(kHudStatusHead + 6).color, row.expected, "right leg " + value);
    expectColor(at(kHudStatusArmorBody).color, row.expected, "armor " + value);
    // Only the armor's body shows its damage; the base stays in the normal colour even at 250.
    expectColor(at(kHudStatusArmorBase).color, normal, "the armor's base keeps the default");
  }
}

TEST_F(AdvShootingHudTest, JetsFollowTheirStateUnlessTheJumpUnitIsDestroyed) {
  hud->setStatusSetup(commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech'/>"));
  // A state other than jet or rocket, such as idle, falls back to the normal colour. In the last
  // row both sides are on jet: damage of 100 turns the left one red, while 99 on the right still
  // leaves the state's colour.
  struct Row {
    const char* attributes;
    AdvVec4 left, right;
  } rows[] = {
      {"state_jmpl='jet' state_jmpr='rocket'", rgba255(0, 128, 255), rgba255(255, 0, 255)},
      {"state_jmpl='rocket' state_jmpr='idle'", rgba255(255, 0, 255), rgba255(0, 255, 0)},
      {"state_jmpl='jet' dmg_jmpl='100' state_jmpr='jet' dmg_jmpr='99'", rgba255(255, 0, 0), rgba255(0, 128, 255)},
  };
  for (const Row& row : rows) {
    hud->setStatusUpdate(commands->make<HudStatusUpdateCommand>(std::string("<hud_status_update ") + row.attributes + "/>"));
    frame();
    expectColor(at(kHudStatusJetLeft).color, row.left, row.attributes);
    expectColor(at(kHudStatusJetRight).color, row.right, row.attributes);
  }
}

TEST_F(AdvShootingHudTest, RadarDensityBlendsAcrossFifty) {
  // The scale is the one used for damage: 49 is 49 / 50 = 0.98 of the way to yellow, so red is 255
  // x 0.98, and 75 is halfway from yellow to red, so green is 127.5.
  struct Row {
    int32_t density;
    AdvVec4 expected;
  } rows[] = {
      {0, rgba255(0, 255, 0)},
      {49, rgba255(255 * 0.98f, 255, 0)},
      {50, rgba255(255, 255, 0)},
      {75, rgba255(255, 127.5f, 0)},
      {100, rgba255(255, 0, 0)},
  };
  for (const Row& row : rows) {
    const std::string value = std::to_string(row.density);
    hud->setStatusSetup(commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech'/>"));
    hud->setRadarSetup(commands->make<HudRadarSetupCommand>("<hud_radar_setup os='main' shadow='r_shadow' hmc_density='" +
                                                           value + "'/>"));
    frame();
    expectColor(at(kHudRadar).color, row.expected, "grid " + value);
    // The shadow is tinted like the grid, while its position does not depend on the density.
    expectColor(at(kHudRadarShadow).color, row.expected, "shadow " + value);
    EXPECT_EQ(at(kHudRadarShadow).position, (AdvVec3{500, -230, 0}));
  }
}

class AdvShootingHudWeapons : public AdvShootingHudTest {
 protected:
  // The player, the HUD and the commands already exist, because the shared fixture builds them in
  // its constructor. The pictures are registered before the weapon setup is handed over, so the
  // first build finds them, and each has a source of its own that can be told apart by address.
  void SetUp() override {
    // Distinct pictures for a loaded and an empty rack.
    for (const char* name : {"w_gun", "w_empty", "w_cannon", "w_missile", "w_blade"}) {
      images[name] = testing::readySource();
      player->loadedImages[player->buildHudImagePath(setup(), name)] = images[name];
    }
    hud->setWeaponSetup(setup());
  }
  // Made at the first call and returned from then on. SetUp needs the node early as the folder key
  // of the pictures, and the HUD must then get that same node.
  HudWeaponSetupCommand* setup() {
    if (!setup_) {
      setup_ = commands->make<HudWeaponSetupCommand>(
          "<hud_weapon_setup os='main' l0='36mm' l1='120mm' l2='missile' l3='blade' r0='missile' r1='36mm'/>");
    }
    return setup_;
  }
  // Builds a new node each time, so even repeated attributes reach the HUD, and runs one frame to
  // make the result visible in the elements.
  void update(const std::string& attributes) {
    hud->setWeaponUpdate(commands->make<HudWeaponUpdateCommand>("<hud_weapon_update " + attributes + "/>"));
    frame();
  }

  std::map<std::string, AdvRef<AdvImageSource>> images;
  HudWeaponSetupCommand* setup_ = nullptr;
};

// Slot s shows weapon (2, 0, 1, 3)[s]: the left rack's slots show missile, 36mm, 120mm, blade.
TEST_F(AdvShootingHudWeapons, AmmunitionTextsAndColours) {
  // The counts cover the cases of the text: a plain count, zero for two kinds of weapon, a
  // negative count and one above the maximum. The 500 is shown as 0100, the weapon's maximum.
  update("lindex='0' l0ammo='20' l1ammo='0' l2ammo='21' l3ammo='0' r0ammo='-3' r1ammo='500'");
  struct Row {
    int32_t id;
    const char* caption;  // null: no element
    AdvVec4 color;
  } rows[] = {
      {kHudWeaponLeftAmmo0 + 1, "0020", rgba255(255, 0, 0)},    // 36mm, selected: 5 x 20 <= 100, few
      {kHudWeaponLeftAmmo0 + 0, "0021", rgba255(0, 128, 0)},    // missile, unselected, not few
      {kHudWeaponLeftAmmo0 + 2, "0000", rgba255(128, 0, 0)},    // 120mm keeps its zeros
      {kHudWeaponLeftAmmo0 + 3, "----", rgba255(128, 0, 0)},    // blade: none left
      {kHudWeaponRightAmmo0 + 1, nullptr, {}},                  // r0 = missile, a negative count
      {kHudWeaponRightAmmo0 + 2, "0100", rgba255(0, 128, 0)},   // r1 = 36mm, above max_ammo
  };
  for (const Row& row : rows) {
    if (!row.caption) {
      EXPECT_FALSE(has(row.id)) << row.id;
      continue;
    }
    // The caption is compared as text, so the padding to four digits is checked along with the
    // number.
    EXPECT_EQ(at(row.id).caption, row.caption) << row.id;
    EXPECT_TRUE(at(row.id).text) << row.id;
    expectColor(at(row.id).color, row.color, row.caption);
  }
  EXPECT_EQ(at(kHudWeaponLeftAmmo0 + 1).position.y, 160.0f + 4.0f) << "y up, and the GUI's text offset";
  // The racks: a weapon of no rounds shows its empty picture.
  EXPECT_EQ(hud->element(kHudWeaponLeft0 + 1)->imageSource(), images["w_gun"].get());
  EXPECT_EQ(hud->element(kHudWeaponLeft0 + 2)->imageSource(), images["w_empty"].get());
  expectColor(at(kHudWeaponLeft0 + 1).color, rgba255(255, 255, 255), "the selected slot");
  expectColor(at(kHudWeaponLeft0 + 0).color, rgba255(128, 128, 128), "an unselected slot");
  // Slots without a weapon id show nothing.
  EXPECT_FALSE(has(kHudWeaponRight0 + 0));
  EXPECT_FALSE(has(kHudWeaponRightAmmo0 + 0));
}

TEST_F(AdvShootingHudWeapons, ACountCrossingZeroRebuildsTheRacksAndAnyOtherChangeRecolours) {
  // Counts of 12 and 1 put both weapons above zero; the second is one shot away from the change
  // that forces a rebuild.
  update("lindex='0' l0ammo='12' l1ammo='1'");
  AdvItemSprite* gun = hud->element(kHudWeaponLeft0 + 1);
  AdvItemSprite* cannon = hud->element(kHudWeaponLeft0 + 2);
  ASSERT_NE(cannon, nullptr);
  EXPECT_EQ(cannon->imageSource(), images["w_cannon"].get());
  EXPECT_EQ(at(kHudWeaponLeftAmmo0 + 1).caption, "0012");

  // Neither count crosses zero here, so the elements stay and just the colours are set again: 5 x
  // 11 = 55 is within the maximum of 100, which counts as few.
  update("lindex='0' l0ammo='11' l1ammo='1'");
  EXPECT_EQ(hud->element(kHudWeaponLeft0 + 1), gun) << "12 to 11 recolours only";
  EXPECT_EQ(at(kHudWeaponLeftAmmo0 + 1).caption, "0012") << "the text waits for a rebuild";
  expectColor(at(kHudWeaponLeftAmmo0 + 1).color, rgba255(255, 0, 0), "11 of 100 is few");

  // The 120mm goes from 1 to 0 and needs another picture, which recolouring cannot give.
  update("lindex='0' l0ammo='11' l1ammo='0'");
  EXPECT_NE(hud->element(kHudWeaponLeft0 + 2), cannon) << "1 to 0 rebuilds";
  EXPECT_EQ(hud->element(kHudWeaponLeft0 + 2)->imageSource(), images["w_empty"].get());
  // The 36mm count did not change in this update; its text catches up because the rebuild makes
  // the ammunition texts anew.
  EXPECT_EQ(at(kHudWeaponLeftAmmo0 + 1).caption, "0011");
}

TEST_F(AdvShootingHudWeapons, TheMarkerFollowsTheSelectionAndAnIndexOutsideTheRackIsIgnored) {
  // The right rack has no weapon 3, yet the index is accepted because it lies within the rack's
  // four places.
  update("lindex='1' rindex='3' l0ammo='5' l1ammo='5' l2ammo='5' r1ammo='5'");
  // Weapon 1 stands in slot 2 (y 120 down), weapon 3 in slot 3; the marker sits at its part's offset.
  EXPECT_EQ(at(kHudWeaponLeftSelect).position, (AdvVec3{-596, 120, 0}));
  expectColor(at(kHudWeaponLeft0 + 2).color, rgba255(255, 255, 255), "the cannon, selected");
  expectColor(at(kHudWeaponLeft0 + 1).color, rgba255(128, 128, 128), "the gun, no longer");
  const AdvVec3 right = at(kHudWeaponRightSelect).position;

  // Valid indices run from 0 to 3, so 7 and -1 are dropped and the earlier selections of 1 and 3
  // stay, together with the markers' positions.
  update("lindex='7' rindex='-1' l0ammo='5' l1ammo='5' l2ammo='5' r1ammo='5'");
  EXPECT_EQ(hud->leftSelected(), 1);
  EXPECT_EQ(hud->rightSelected(), 3);
  EXPECT_EQ(at(kHudWeaponLeftSelect).position, (AdvVec3{-596, 120, 0}));
  EXPECT_EQ(at(kHudWeaponRightSelect).position, right);
}

TEST_F(AdvShootingHudTest, OptionMarksComeWithTheStatusLayoutAndGoTheFrameAfterTheirNode) {
  // The option node comes first, with no status setup, to show that it makes no marks on its own.
  auto* option = commands->make<HudOptionSetupCommand>("<hud_option_setup os='main'/>");
  hud->setOptionSetup(option);
  frame();
  for (int32_t id = kHudOption0; id < kHudOption0 + 4; ++id) EXPECT_FALSE(has(id)) << "no status layout yet";

  hud->setStatusSetup(commands->make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech'/>"));
  // The HUD still holds the option node, and handing it over again would change nothing. Null in
  // between makes it count as new, so the next frame builds the marks, now with a status layout to
  // go by.
  hud->setOptionSetup(nullptr);
  hud->setOptionSetup(option);
  frame();
  for (int32_t id = kHudOption0; id < kHudOption0 + 4; ++id) EXPECT_TRUE(has(id)) << id;
  EXPECT_EQ(hud->element(kHudOption0)->sprite()->debugName(), "OPTION_ID_OPEN");
  expectColor(at(kHudOption0 + 3).color, rgba255(0, 255, 0), "status_default");

  hud->setOptionSetup(nullptr);
  frame();
  for (int32_t id = kHudOption0; id < kHudOption0 + 4; ++id) EXPECT_FALSE(has(id)) << id;
}

TEST_F(AdvShootingHudTest, AMissingLayoutIsReportedOncePerName) {
  // The capture has to exist before the setups and frames whose messages it counts.
  AdvLogCapture log;
  // The gauge and the radar share one unknown name and the weapons have another, so two messages
  // are expected from three failing groups.
  hud->setGaugeSetup(commands->make<HudGaugeSetupCommand>("<hud_gauge_setup os='nope'/>"));
  hud->setRadarSetup(commands->make<HudRadarSetupCommand>("<hud_radar_setup os='nope'/>"));
  hud->setWeaponSetup(commands->make<HudWeaponSetupCommand>("<hud_weapon_setup os='other'/>"));
  // Several frames show that the message is not repeated when the HUD runs on without the layout.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(log.count(400, "HUD OS NOT FOUND: nope"), 1);
  EXPECT_EQ(log.count(400, "HUD OS NOT FOUND: other"), 1);
  EXPECT_EQ(hud->elements().size(), 0u);
}

TEST_F(AdvShootingHudTest, ElementsTakeTheHudCameraAndTheTarget) {
  hud->setGaugeSetup(commands->make<HudGaugeSetupCommand>("<hud_gauge_setup os='main'/>"));
  // The HUD's camera starts at a width of 1024 and takes the screen's size only in
  // updateProjection, so that call must come before its matrices are relied on.
  EXPECT_EQ(hud->camera().viewWidth(), 1024.0f) << "as made";
  frame();
  hud->updateProjection();
  EXPECT_EQ(hud->camera().viewWidth(), 1280.0f);
  EXPECT_EQ(hud->camera().viewHeight(), 720.0f);
  // A made-up address that is stored and compared but must not be followed, so this test cannot
  // draw.
  zvkTextureData* target = reinterpret_cast<zvkTextureData*>(0x1000);
  hud->attachTarget(target);
  // Without elements the loop below would check nothing and still pass.
  ASSERT_FALSE(hud->elements().empty());
  for (const auto& [id, item] : hud->elements()) {
    EXPECT_EQ(item->camera(), &hud->camera()) << id;
    EXPECT_EQ(item->sprite()->passState().target, target) << id;
  }
  // The frame at the origin lands at the centre of clip space.
  const float* m = hud->element(kHudGaugeFrame)->sprite()->uniforms().matrix;
  // Entries 3 and 7 hold the shift in x and y, which is zero for an element at the origin. Clip
  // space is 2 units wide, so one pixel of the 1280 is 2 / 1280.
  EXPECT_NEAR(m[3], 0.0f, 1e-6f);
  EXPECT_NEAR(m[7], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0], 2.0f / 1280.0f, 1e-7f);
  // Takes the made-up address out of the elements before the fixture destroys them.
  hud->attachTarget(nullptr);
}

}  // namespace
}  // namespace brisk::game
