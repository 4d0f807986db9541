#pragma once

// The menu API over a real GUI manager that reads the shipped system menus (brisk/bootdata/gui) and
// the shipped system-string packs (sealed at build time) from a fresh data root, with a host that
// records what the dialogs ask of the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/test_support.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/menu/menuapi.h"
#include "gui/core/guibehavior.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/textnode.h"
#include "qel_build_paths.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace brisk::fw::testing {

// What the dialogs asked of the program, and the answers they get.
class RecordingMenuHost final : public menu::MenuHost {
public:
  mk::gui::GuiManager* systemGui() override { return gui; }
  bool windowless() override { return noGui; }
  int systemLanguage() override { return language; }
  void lockInput() override { ++lockCount; }
  void unlockInput() override {
    if (lockCount > 0) --lockCount;
  }
  void setDialogFlags(int32_t mask, bool on) override { flags = on ? flags | mask : flags & ~mask; }
  void setOnlyActiveManager(mk::gui::GuiManager* manager) override { onlyActive = manager; }
  void playSystemSound(int32_t index) override { sounds.push_back(index); }
  void beginPadEdit() override { calls.push_back("pad.edit"); }
  int32_t capturePadButton(int32_t function) override {
    calls.push_back("pad.capture " + std::to_string(function));
    return capture;
  }
  int32_t padButtonOf(int32_t function) override { return function == 0 ? capture : function; }
  void savePadConfig() override { calls.push_back("pad.save"); }
  bool databaseBusy() override { return busy; }

  mk::gui::GuiManager* gui = nullptr;
  bool noGui = false;
  int language = 0;
  int lockCount = 0;
  int32_t flags = 0;
  mk::gui::GuiManager* onlyActive = nullptr;
  std::vector<int32_t> sounds;
  std::vector<std::string> calls;
  int32_t capture = -1;
  bool busy = false;
};

// A data root holding the shipped menus and string packs, a GUI system with the framework's manager
// over it and the menu API initialised with a recording host; every menu the manager loads is
// registered as a sub-frame registers it.
class MenuApiFixture : public ::testing::Test, public mk::gui::IGuiBehavior {
protected:
  static constexpr int kWidth = 1280, kHeight = 720;

  // `font`: the GUI's font folder holds that face of the system's IPA package as "Common" ("ipag.ttf"
  // is the one the game's data root brings).
  explicit MenuApiFixture(const char* font = nullptr) : previousFolder_(frame::workingFolder()) {
    namespace fs = std::filesystem;
    frame::setWorkingFolder(folder_.path());
    const fs::path data = fs::path(folder_.path()) / "data";
    fs::create_directories(data / ".brisk");
    fs::copy(fs::path(BRISK_BOOTDATA_DIR) / "gui", data / ".brisk/gui", fs::copy_options::recursive);
    fs::create_directories(data / ".brisk/zpk");
    fs::create_directories(data / ".brisk/locale/us/zpk");
    fs::copy_file(fs::path(SYSTEM_STRING_DIR) / "jp/brisksysteminternalstring.zpk",
                  data / ".brisk/zpk/brisksysteminternalstring.zpk");
    fs::copy_file(fs::path(SYSTEM_STRING_DIR) / "us/brisksysteminternalstring.zpk",
                  data / ".brisk/locale/us/zpk/brisksysteminternalstring.zpk");
    guiRoot = (data / ".brisk/gui").string();
    if (font != nullptr) {
      fs::create_directories(data / ".brisk/gui/font");
      fs::copy_file(fs::path("/usr/share/fonts/opentype/ipafont-gothic") / font, data / ".brisk/gui/font" / font);
      std::ofstream(data / ".brisk/gui/font/Font.cfg")
          << "<FontSetting><FontParamList><FontParam><Label>Common</Label><File>" << font
          << "</File></FontParam></FontParamList></FontSetting>";
    }

    system = new mk::gui::GuiSystem;
    system->initialize();
    gui = system->createManager();
    gui->setHashLongIds(1);
    gui->initialize(guiRoot.c_str(), kWidth, kHeight);
    gui->setScreenRect(kWidth, kHeight, 0, 0);
    gui->setBehavior(this);
    gui->update(0.0);
    host.gui = gui;
    menu::MenuApi::setHost(&host);
    menu::MenuApi::initialize();
  }
  ~MenuApiFixture() override {
    int polls = 0;
    while (menu::MenuApi::finalize() == 0 && ++polls < 100) gui->update(0.1);
    menu::MenuApi::setHost(nullptr);
    gui->setBehavior(nullptr);
    system->finalize();
    frame::setWorkingFolder(previousFolder_);
  }

  void onLoadedMenu(mk::gui::GuiMenu* menu) override {
    menu::MenuApi::registerMenu(menu);
    menu::MenuApi::applyMenuPriority(menu);
  }

  mk::gui::GuiMenu* load(const char* name) { return gui->loadMenu((std::string(name) + ".xml").c_str()); }

  // One frame: the menu API, then the GUI.
  void step(float seconds = 0.1f) {
    menu::MenuApi::update(seconds);
    gui->update(seconds);
  }
  // Frames until the handle's result is 0 or more (at most `frames`); the result.
  int stepUntilAnswered(int handle, int frames = 100) {
    for (int i = 0; i < frames && menu::MenuApi::getDialogResult(handle) < 0; ++i) step();
    return menu::MenuApi::getDialogResult(handle);
  }
  // Steps until the object of the handle is in its interactive state.
  menu::MenuObject* stepUntilShown(int handle, int frames = 50) {
    for (int i = 0; i < frames; ++i) {
      menu::MenuObject* object = menu::MenuApi::find(handle);
      if (object == nullptr || object->state >= 4) return object;
      step();
    }
    return menu::MenuApi::find(handle);
  }

public:
  // The first visible button of the menu with that name clicked as the player clicks it.
  static bool click(mk::gui::GuiMenu* menu, const char* name) {
    std::vector<mk::gui::ButtonComponentNode*> buttons;
    menu->collect(buttons, nutmeg::NmQID(name), &mk::gui::GuiObject::asButtonComponentNode);
    for (mk::gui::ButtonComponentNode* button : buttons) {
      if (!button->isShownInTree()) continue;
      button->onClick(button->collision(), 0, 0);
      return true;
    }
    return false;
  }
  static std::string textOf(mk::gui::GuiMenu* menu, const char* name) {
    std::vector<mk::gui::TextNode*> texts;
    menu->collect(texts, nutmeg::NmQID(name), &mk::gui::GuiObject::asTextNode);
    return texts.empty() ? "<none>" : texts.front()->getText();
  }

protected:
  RecordingMenuHost host;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* gui = nullptr;
  std::string guiRoot;

private:
  platform_test::TempFolder folder_;
  std::string previousFolder_;
};

}  // namespace brisk::fw::testing
