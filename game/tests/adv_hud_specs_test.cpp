// The HUD description reader: statuses, armors and screen layouts of "hud.xml" in the engine's HUD
// table, which entry of an id is kept, what a second read does to the record earlier holders have,
// and files that do not parse, which leave the table as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dataspec/adv_hud_specs.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

// Every row of the reader in one small file: duplicate ids in each table, a status part that names
// no slot, a weapon outside "weapons", a second "weapons" list and a position of two numbers.
constexpr const char* kHud = R"(<hud>
  <statuses>
    <status id="mech">
      <part id="base" image="st_base" pos="1,2,3" scale="2" scissor="0,0,64,32" font_size="12"/>
      <part id="head" image="st_head"/>
      <part id="head" image="st_head_second"/>
      <part id="tail" image="st_tail"/>
    </status>
    <status id="spare"><part id="body" image="sp_body"/></status>
    <status id="spare"><part id="waist" image="sp_waist"/></status>
  </statuses>
  <statuses><status id="ignored"/></statuses>
  <armors>
    <armor id="heavy">
      <part id="body" image="ar_body"/><part id="base" image="ar_base"/><part id="head" image="x"/>
    </armor>
  </armors>
  <weapon id="stray"/>
  <os id="main" width="1280" height="720">
    <part id="gauge" image="gauge" pos="-100,50"/>
    <part id="gauge" image="gauge_second"/>
    <part id="label" font_size="20"/>
    <style id="warn" color="255,0,0,128"/>
    <style id="warn" color="0,0,0,0"/>
    <style id="plain"/>
    <weapon id="outside" max_ammo="1"/>
    <weapons>
      <weapon id="36mm" max_ammo="100" l_val="l36" r_val="r36" l_emp="l36e" r_emp="r36e"/>
      <weapon id="36mm" max_ammo="200" l_val="l36b"/>
      <weapon id="120mm"/>
    </weapons>
    <weapons><weapon id="second_list"/></weapons>
  </os>
  <os id="sub" width="100"/>
  <os id="sub" width="200" height="50"/>
</hud>)";

std::vector<std::string> keys(const auto& table) {
  std::vector<std::string> names;
  for (const auto& [id, entry] : table) names.push_back(id);
  return names;
}

void expectPart(const AdvHudPart& part, const char* id, const char* image, AdvVec3 pos, AdvVec4 scissor, float scale,
                int32_t fontSize) {
  EXPECT_EQ(part.id, id);
  EXPECT_EQ(part.image, image);
  EXPECT_EQ(part.pos, pos);
  EXPECT_EQ(part.scissor, scissor);
  EXPECT_EQ(part.scale, scale);
  EXPECT_EQ(part.font_size, fontSize);
}

constexpr AdvVec4 kNoScissor{-1, -1, -1, -1};

class AdvHudSpecs : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.setErrorSink([this](const char* text) { warnings.push_back(text); });
  }

  AdvScriptEngine engine;
  std::vector<std::string> warnings;
};

TEST_F(AdvHudSpecs, StatusesFillTheirSlotsByPartIdAndTheLastStatusOfAnIdStays) {
  ASSERT_TRUE(readMechSpec(engine, "game/hud/hud.xml", kHud));
  auto hud = engine.findHudSpec("game/hud/hud.xml");
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(keys(hud->statuses), (std::vector<std::string>{"mech", "spare"})) << "only the first statuses list";

  const AdvHudStatus& mech = hud->statuses.at("mech");
  EXPECT_EQ(mech.id, "mech");
  expectPart(mech.parts[AdvHudStatus::kBase], "base", "st_base", {1, 2, 3}, {0, 0, 64, 32}, 2, 12);
  expectPart(mech.parts[AdvHudStatus::kHead], "head", "st_head", {}, kNoScissor, 1, 8);
  // No part named "jetLeft": the slot holds the defaults; "tail" names no slot and is gone.
  expectPart(mech.parts[AdvHudStatus::kJetLeft], "", "", {}, kNoScissor, 1, 8);
  for (const AdvHudPart& part : mech.parts) EXPECT_NE(part.image, "st_tail");

  const AdvHudStatus& spare = hud->statuses.at("spare");
  EXPECT_EQ(spare.parts[AdvHudStatus::kWaist].image, "sp_waist");
  EXPECT_EQ(spare.parts[AdvHudStatus::kBody].image, "") << "the second status replaced the first";

  ASSERT_EQ(keys(hud->armors), (std::vector<std::string>{"heavy"}));
  const AdvHudArmor& heavy = hud->armors.at("heavy");
  EXPECT_EQ(heavy.parts[AdvHudArmor::kBase].image, "ar_base");
  EXPECT_EQ(heavy.parts[AdvHudArmor::kBody].image, "ar_body");
}

TEST_F(AdvHudSpecs, LayoutsKeepTheirFirstPartAndStyleAndTheLastWeaponOfAnId) {
  ASSERT_TRUE(readMechSpec(engine, "hud", kHud));
  auto hud = engine.findHudSpec("hud");
  ASSERT_NE(hud, nullptr);
  ASSERT_EQ(keys(hud->layouts), (std::vector<std::string>{"main", "sub"}));

  const AdvHudOs& main = hud->layouts.at("main");
  EXPECT_EQ(main.id, "main");
  EXPECT_EQ(main.width, 1280.0f);
  EXPECT_EQ(main.height, 720.0f);
  ASSERT_EQ(keys(main.parts), (std::vector<std::string>{"gauge", "label"}));
  // The first "gauge" stays; its position of two numbers keeps z at 0.
  expectPart(main.parts.at("gauge"), "gauge", "gauge", {-100, 50, 0}, kNoScissor, 1, 8);
  EXPECT_EQ(main.parts.at("label").font_size, 20);

  ASSERT_EQ(keys(main.styles), (std::vector<std::string>{"plain", "warn"}));
  EXPECT_EQ(main.styles.at("warn").color, (AdvVec4{255, 0, 0, 128}));
  EXPECT_EQ(main.styles.at("plain").color, (AdvVec4{255, 255, 255, 255}));

  // Only the first "weapons" list counts, a weapon outside it none; the last "36mm" wins whole.
  ASSERT_EQ(keys(main.weapons), (std::vector<std::string>{"120mm", "36mm"}));
  const AdvHudWeapon& gun = main.weapons.at("36mm");
  EXPECT_EQ(gun.max_ammo, 200);
  EXPECT_EQ(gun.l_val, "l36b");
  EXPECT_EQ(gun.r_val, "");
  const AdvHudWeapon& cannon = main.weapons.at("120mm");
  EXPECT_EQ(cannon.max_ammo, 0);
  EXPECT_EQ(cannon.l_val + cannon.r_val + cannon.l_emp + cannon.r_emp, "");

  // The second "sub" replaced the first.
  EXPECT_EQ(hud->layouts.at("sub").width, 200.0f);
  EXPECT_EQ(hud->layouts.at("sub").height, 50.0f);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(AdvHudSpecs, ASecondReadUnderTheKeyIsSeenByEarlierHolders) {
  ASSERT_TRUE(readMechSpec(engine, "game/hud/hud.xml", kHud));
  std::shared_ptr<AdvHudSpec> held = engine.findHudSpec("game/hud/hud.xml");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(readMechSpec(engine, "game/hud/hud.xml", R"(<patched><os id="patch" width="64"/></patched>)"));
  EXPECT_EQ(engine.findHudSpec("game/hud/hud.xml"), held) << "the same record, overwritten in place";
  EXPECT_EQ(keys(held->layouts), (std::vector<std::string>{"patch"}));
  EXPECT_EQ(held->layouts.at("patch").width, 64.0f);
  EXPECT_TRUE(held->statuses.empty());
  EXPECT_TRUE(held->armors.empty());
}

TEST_F(AdvHudSpecs, BrokenFilesLeaveTheTableAsItWas) {
  ASSERT_TRUE(readMechSpec(engine, "game/hud/hud.xml", kHud));
  std::shared_ptr<AdvHudSpec> held = engine.findHudSpec("game/hud/hud.xml");
  struct Row {
    const char* name;
    const char* text;
    bool reported;  // the parser's text reaches the warning sink
  };
  const Row rows[] = {
      {"empty", "", true},
      {"not XML", "HUD %s%n", true},
      {"unclosed", R"(<hud><os id="main">)", true},
      {"mismatched", R"(<hud><os id="main"></hud>)", true},
      {"attribute without quotes", R"(<hud><os id=main/></hud>)", true},
      {"no element", "<!-- nothing -->", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    warnings.clear();
    EXPECT_FALSE(readMechSpec(engine, "game/hud/hud.xml", row.text));
    EXPECT_FALSE(readMechSpec(engine, "game/hud/other.xml", row.text));
    EXPECT_EQ(engine.findHudSpec("game/hud/hud.xml"), held);
    EXPECT_EQ(engine.findHudSpec("game/hud/other.xml"), nullptr);
    EXPECT_EQ(engine.mechSpecs.size(), 1u);
    EXPECT_EQ(keys(held->layouts), (std::vector<std::string>{"main", "sub"}));
    EXPECT_EQ(held->layouts.at("main").weapons.size(), 2u);
    ASSERT_EQ(warnings.size(), row.reported ? 2u : 0u);
    if (row.reported) {
      EXPECT_NE(warnings[0].find("XML_ERROR"), std::string::npos) << warnings[0];
    }
  }
}

}  // namespace
}  // namespace brisk::game
