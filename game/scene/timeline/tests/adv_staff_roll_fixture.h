#pragma once

// A staff roll over a real adventure player (no engine instance, so its screen is 1280 x 720 and the
// scale 1) and a GUI manager over files in memory whose font settings name IPA Gothic as "Common".
// A staff-roll file is read into the player's engine under the path of a "staffroll" command's id.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/dataspec/adv_scene_specs.h"
#include "gui/tests/picture_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/message/tests/adv_message_fixture.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/scene/timeline/adv_staff_roll.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game::testing {

class StaffRollFixture : public mk::gui::testing::PictureFixture {
public:
  StaffRollFixture() {
    EXPECT_GT(ipaGothic().size(), 1000u) << "fonts-ipafont-gothic is missing";
    access.files["/data/gui/font/ipag.ttf"] = ipaGothic();
    access.files["/data/gui/font/Font.cfg"] = commonFontSettings();
    manager->initialize("/data/gui", 1280, 720);
    player = std::make_unique<AdvPlayer>();
    player->scriptEngine = std::make_unique<AdvScriptEngine>();
    player->builtinImages["__error__"] = readySource();
  }
  ~StaffRollFixture() {
    roll.reset();
    player.reset();
  }

  // A "staffroll" command of the attributes (its time span in milliseconds given apart), with the
  // staff-roll file of its id read when one is given.
  StaffrollCommand* key(const std::string& attributes, int32_t milliseconds, const std::string& file = "") {
    scripts.push_back(player->scriptEngine->loadScript("game/scr/k" + std::to_string(scripts.size()) + ".xml",
                                                       ("<node><staffroll " + attributes + "/></node>").c_str()));
    auto* command = dynamic_cast<StaffrollCommand*>(scripts.back() ? scripts.back()->getFirstChild() : nullptr);
    EXPECT_NE(command, nullptr) << attributes;
    if (!command) return nullptr;
    command->readParameters();
    command->timespanValue = milliseconds;
    if (!file.empty()) {
      const std::string path = player->buildStaffrollPath(command, command->id);
      EXPECT_TRUE(readStaffrollSpec(*player->scriptEngine, path, file.c_str()));
    }
    return command;
  }
  AdvStaffRoll& makeRoll() {
    roll = AdvRef<AdvStaffRoll>(new AdvStaffRoll(player.get(), manager));
    return *roll;
  }

  std::unique_ptr<AdvPlayer> player;
  std::vector<std::shared_ptr<ScenarioCommand>> scripts;
  AdvRef<AdvStaffRoll> roll;
};

}  // namespace brisk::game::testing
