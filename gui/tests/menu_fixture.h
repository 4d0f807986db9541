#pragma once

// A GUI system with one manager whose menus come from definition and layer files held in memory, and
// a behaviour that records the menu hooks it hears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/tests/memory_file_access.h"

namespace mk::gui::testing {

class RecordingMenuBehavior : public IGuiBehavior {
public:
  void onLoadedMenu(GuiMenu* menu) override { add("loaded", menu); }
  void onMenuSetup(GuiMenu* menu) override { add("setup", menu); }
  void onMenuOpenStart(GuiMenu* menu, GuiManager*) override { add("openStart", menu); }
  void onMenuCloseStart(GuiMenu* menu) override { add("closeStart", menu); }
  void onMenuOpened(GuiMenu* menu) override { add("opened", menu); }
  void onMenuClosed(GuiMenu* menu, GuiManager*) override { add("closed", menu); }
  void onMenuUpdateStart(GuiMenu* menu) override {
    if (recordUpdates) add("update", menu);
  }
  void onUnhandledBack() override { calls.push_back("back"); }
  void onMenuUnloaded(const nutmeg::NmQID& id) override { calls.push_back(std::string("unloaded ") + id.text); }
  int32_t onTransitionRequest(GuiMenu* menu, int32_t type, int32_t number) override {
    calls.push_back(std::string("request ") + menu->getId().text + " " + std::to_string(type) + " " +
                    std::to_string(number));
    return veto;
  }
  // The calls since the last take.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
  bool recordUpdates = false;
  int32_t veto = 0;

private:
  void add(const char* what, GuiMenu* menu) { calls.push_back(std::string(what) + " " + menu->getId().text); }
};

class MenuFixture : public ::testing::Test {
protected:
  MenuFixture() {
    system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("/gui");
    manager->setScreenRect(1280, 720, 0, 0);
    manager->update(0.0);
    manager->setBehavior(&behavior);
  }
  ~MenuFixture() override {
    manager->setBehavior(nullptr);
    system->setFileAccess(nullptr);
    system->finalize();
  }

  // A layer file of the design size under "layers/".
  void addLayerFile(const std::string& name, int32_t width = 1280, int32_t height = 720) {
    access.files["/gui/layers/" + name + ".gut"] = "<Layer><ResolutionWidth>" + std::to_string(width) +
                                                   "</ResolutionWidth><ResolutionHeight>" +
                                                   std::to_string(height) + "</ResolutionHeight></Layer>";
  }
  // A definition under "frame/" whose "menu" element holds `body`.
  void addMenuFile(const std::string& name, const std::string& body) {
    access.files["/gui/frame/" + name + ".xml"] = "<root><menu>" + body + "</menu></root>";
  }
  // A menu file and layer file pair: the menu shows layer "<name>_h" in landscape (and "<name>_v" in
  // portrait when asked).
  void addMenu(const std::string& name, bool portraitToo = false, const std::string& triggers = "") {
    addLayerFile(name + "_h");
    std::string body = "<hLayer><layer>" + name + "_h</layer>" + triggers + "</hLayer>";
    if (portraitToo) {
      addLayerFile(name + "_v", 720, 1280);
      body += "<vLayer><layer>" + name + "_v</layer></vLayer>";
    }
    addMenuFile(name, body);
  }
  // Loads a menu added before.
  GuiMenu* load(const std::string& name) {
    GuiMenu* menu = manager->loadMenu(name.c_str());
    EXPECT_NE(menu, nullptr) << name;
    behavior.take();
    return menu;
  }
  static GuiLayer* landscapeLayer(const GuiMenu* menu) {
    return menu->landscapeDefinition != nullptr ? menu->landscapeDefinition->layer : nullptr;
  }
  static GuiLayer* portraitLayer(const GuiMenu* menu) {
    return menu->portraitDefinition != nullptr ? menu->portraitDefinition->layer : nullptr;
  }
  GuiTransitionManager* transitions() const { return manager->getTransitionManager(); }

  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  MemoryAccess access;
  RecordingMenuBehavior behavior;
};

}  // namespace mk::gui::testing
