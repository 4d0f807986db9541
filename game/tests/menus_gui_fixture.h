#pragma once

// Screens over the real GUI manager: the fixture layouts under game/tests/data/gui, or a generated GUI
// root whose named screens are all the fixture panel, with the game's controllers (their language
// set by the test).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "game/menus/gamescreen.h"
#include "game/menus/gamescreenfactory.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"

namespace brisk::game {

inline std::string fixtureRoot() { return std::string(QEL_SOURCE_ROOT) + "/game/tests/data/gui"; }

// A GUI root whose screens of the given names are all the fixture panel (the fade screen its own).
class GeneratedRoot {
public:
  explicit GeneratedRoot(const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    const fs::path fixtures = fixtureRoot();
    const fs::path gui = data.root / "gui";
    fs::create_directories(gui / "frame");
    fs::copy(fixtures / "layers", gui / "layers", fs::copy_options::recursive);
    fs::copy_file(fixtures / "frame" / "fade.xml", gui / "frame" / "fade.xml");
    for (const std::string& name : names)
      fs::copy_file(fixtures / "frame" / "panel.xml", gui / "frame" / (name + ".xml"));
  }
  std::string path() const { return (data.root / "gui").string(); }
  testing::TempDataRoot data;
};

class ScreensOnGui : public ::testing::Test {
protected:
  void start(const std::string& root, const char* language = "ja") {
    system = new mk::gui::GuiSystem;
    system->initialize();
    finder = new GuiNodeFinder;
    UiScreenManager::GuiManagerSource source{[this] { return system->createManager(); },
                                             [this](mk::gui::GuiManager* gui) { system->destroyManager(&gui); }};
    const std::string code = language;
    screens = new UiScreenManager(source, [code](const nutmeg::NmQID& id, UiScreenManager* manager) {
      UiScreen* screen = gameScreenFactory()(id, manager);
      if (auto* game = dynamic_cast<GameScreen*>(screen)) game->setLanguageCode(code);
      return screen;
    });
    fade = screens->initialize(root.c_str(), 1280, 720);
    screens->getGuiManager()->setScreenRect(1280, 720, 0, 0);
    step();
  }
  void TearDown() override { stop(); }
  void stop() {
    delete screens;
    screens = nullptr;
    delete finder;
    finder = nullptr;
    if (system != nullptr) system->finalize();
    system = nullptr;
  }
  void step(float seconds = 0.1f) { system->update(seconds); }
  static mk::gui::GuiNode* nodeNamed(mk::gui::GuiMenu* menu, const char* name) {
    return menu->landscapeDefinition->layer->widgets()[0]->findByName(nutmeg::NmQID(name));
  }

  mk::gui::GuiSystem* system = nullptr;
  GuiNodeFinder* finder = nullptr;
  UiScreenManager* screens = nullptr;
  UiScreen* fade = nullptr;
};

}  // namespace brisk::game
