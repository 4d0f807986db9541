// Menu definitions as a GUI manager loads them: any bytes as "frame/fuzz.xml" are loaded as a menu
// (atlases, landscape and portrait layer definitions with their placement keys and triggers, section),
// set up, opened at once and over time, offered clicks, roll-overs and flicks for its controllers'
// actions, updated, closed and unloaded. The layers it may name ("a", "b") and the menus its actions
// may open ("next", "other") exist; an atlas description "atlas.xml" does too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "fuzz/gui_fuzz_support.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guimenucontroller.h"
#include "gui/menu/guitransitionmanager.h"

namespace {

using mk::gui::GuiManager;
using mk::gui::GuiMenu;
using nutmeg::NmQID;

struct Gui {
  Gui() {
    FuzzGuiFiles& files = fuzzGuiFiles();
    const std::string layer =
        "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight></Layer>";
    files.files["data/layers/a.gut"] = layer;
    files.files["data/layers/b.gut"] = layer;
    for (const char* name : {"next", "other"})
      files.files[std::string("data/frame/") + name + ".xml"] =
          "<root><menu><hLayer><layer>b</layer></hLayer></menu></root>";
    files.files["data/textures/atlas/atlas.xml"] =
        "<TextureAtlas imagePath=\"sheet.png\"><SubTexture name=\"x.png\" x=\"0\" y=\"0\" width=\"2\" "
        "height=\"2\"/></TextureAtlas>";
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&files);
    manager = system->createManager();
    manager->setRootPath("data");
    manager->setScreenRect(1280, 720, 0, 0);
    manager->update(0.0);
  }
  mk::gui::GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
};

Gui& gui() {
  static Gui* instance = new Gui;  // kept for the whole run
  return *instance;
}

void offerEvents(GuiMenu* menu) {
  const NmQID ids[] = {NmQID(), NmQID("0"), NmQID("go"), NmQID("next")};
  for (mk::gui::GuiLayerDefinition* definition : {menu->landscapeDefinition, menu->portraitDefinition}) {
    if (definition == nullptr) continue;
    for (const auto& controller : definition->controllers()) {
      if (auto* actions = dynamic_cast<mk::gui::ActionController*>(controller.get())) {
        for (const NmQID& id : ids) actions->onButtonClicked(nullptr, &id, 0, 0);
        actions->onButtonOver(nullptr, 0, 0);
        actions->onButtonOut(nullptr, 0, 0);
      }
      if (auto* flicks = dynamic_cast<mk::gui::FlickController*>(controller.get()))
        for (int32_t direction = 0; direction <= 5; ++direction) flicks->onFlick(nullptr, direction);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Gui& g = gui();
  FuzzGuiFiles& files = fuzzGuiFiles();
  files.files["data/frame/fuzz.xml"] = std::string(reinterpret_cast<const char*>(data), size);
  GuiManager* manager = g.manager;
  manager->setHashLongIds(size > 0 && (data[0] & 1) != 0 ? 1 : 0);
  mk::gui::GuiTransitionManager* transitions = manager->getTransitionManager();
  if (GuiMenu* menu = manager->loadMenu("fuzz")) {
    const NmQID id = menu->getId();
    transitions->pushMenu(id, 0x01, 0.0f);
    offerEvents(menu);
    for (int frame = 0; frame < 6; ++frame) manager->update(0.07);
    transitions->popMenu(id, 0x3f, 0.1f);
    transitions->openMenu(id, 0x05, 0.1f);
    offerEvents(menu);
    manager->setScreenRect(720, 1280, 0, 0);
    for (int frame = 0; frame < 8; ++frame) manager->update(0.05);
    manager->setScreenRect(1280, 720, 0, 0);
    for (int frame = 0; frame < 8; ++frame) manager->update(0.05);
    manager->unloadMenu(id);
  }
  manager->reset();
  manager->clearResourceCache();
  manager->update(0.0);
  return 0;
}
