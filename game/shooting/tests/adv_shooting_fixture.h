#pragma once

// The shooting HUD over a real adventure player (no engine instance: every image is the player's
// 8 x 8 stand-in, the screen 1280 x 720) and a GUI manager over files in memory whose font settings
// name IPA Gothic as "Hud". Commands come from a script of the scenario folder "demo", whose HUD
// description is this folder's data/hud.xml; the element map is read back as kind, position, colour
// and text.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/dataspec/adv_hud_specs.h"
#include "gui/tests/picture_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"
#include "game/scene/message/tests/adv_message_fixture.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_hud_styles.h"
#include "game/shooting/adv_shooting_hud.h"

namespace brisk::game::testing {

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(ADV_SHOOTING_REFERENCE_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The GUI font settings of the HUD's texts.
inline std::string hudFontSettings() {
  return "<FontSetting><FontParamList>"
         "<FontParam><Label>Common</Label><File>ipag.ttf</File></FontParam>"
         "<FontParam><Label>Hud</Label><File>ipag.ttf</File></FontParam>"
         "</FontParamList></FontSetting>";
}

// The scenario's commands, made from XML texts and kept for the fixture's life.
class SceneCommands {
 public:
  explicit SceneCommands(AdvPlayer& player) : player_(player) {}

  // The first command of the text (its parameters read); the description is read for its folder.
  template <typename Command>
  Command* make(const std::string& element) {
    scripts_.push_back(player_.scriptEngine->loadScript(
        "demo/scr/s" + std::to_string(scripts_.size()) + ".xml", ("<node>" + element + "</node>").c_str()));
    auto* command = dynamic_cast<Command*>(scripts_.back() ? scripts_.back()->getFirstChild() : nullptr);
    EXPECT_NE(command, nullptr) << element;
    if (!command) return nullptr;
    command->readParameters();
    if (!described_) {
      described_ = true;
      EXPECT_TRUE(readMechSpec(*player_.scriptEngine, player_.buildHudLayoutPath(command), readFixture("hud.xml").c_str()));
    }
    return command;
  }

 private:
  AdvPlayer& player_;
  bool described_ = false;
  std::vector<std::shared_ptr<ScenarioCommand>> scripts_;
};

// What an element shows.
struct HudElementView {
  bool text = false;
  AdvVec3 position;
  AdvVec4 color;
  std::string caption;
};

inline HudElementView view(const AdvItemSprite* item) {
  HudElementView v;
  v.text = item->textImage() != nullptr;
  v.position = item->basePosition();
  v.color = hudElementColor(item);
  v.caption = item->name();
  return v;
}

class ShootingHudFixture : public mk::gui::testing::PictureFixture {
 public:
  ShootingHudFixture() {
    EXPECT_GT(ipaGothic().size(), 1000u) << "fonts-ipafont-gothic is missing";
    access.files["/data/gui/font/ipag.ttf"] = ipaGothic();
    access.files["/data/gui/font/Font.cfg"] = hudFontSettings();
    manager->initialize("/data/gui", 1280, 720);
    player = std::make_unique<AdvPlayer>();
    player->scriptEngine = std::make_unique<AdvScriptEngine>();
    player->builtinImages["__error__"] = readySource();
    hud = AdvRef<AdvShootingHud>(new AdvShootingHud(player.get(), manager));
    commands = std::make_unique<SceneCommands>(*player);
  }
  ~ShootingHudFixture() {
    hud.reset();
    commands.reset();
    player.reset();
  }

  void frame(float dt = 1.0f / 60.0f) { hud->buildShootingHud(dt, &camera); }
  // The element's view; a failed expectation when there is none.
  HudElementView at(int32_t id) const {
    const AdvItemSprite* item = hud->element(id);
    EXPECT_NE(item, nullptr) << id;
    return item ? view(item) : HudElementView{};
  }
  bool has(int32_t id) const { return hud->element(id) != nullptr; }

  std::unique_ptr<AdvPlayer> player;
  std::unique_ptr<SceneCommands> commands;
  AdvRef<AdvShootingHud> hud;
  AdvCamera camera;
};

// A style colour over 255.
inline AdvVec4 rgba255(float r, float g, float b, float a = 255.0f) { return {r / 255, g / 255, b / 255, a / 255}; }

inline void expectColor(const AdvVec4& actual, const AdvVec4& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
  EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

}  // namespace brisk::game::testing
