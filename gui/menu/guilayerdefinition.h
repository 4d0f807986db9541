#pragma once

#include <string>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiLayer;
class GuiManager;

// One of a menu's two layer definitions (landscape or portrait): the layer file it names and, once
// loaded, the layer (not owned: the manager's layer list holds it).
class GuiLayerDefinition : public nutmeg::NmMemoryObjectAttr {
public:
  GuiLayerDefinition() = default;
  GuiLayerDefinition(std::string layerName, std::string layerFolder)
      : name(std::move(layerName)), folder(std::move(layerFolder)) {}
  virtual ~GuiLayerDefinition() = default;

  // Loads the named layer through the manager; the layer stays null when that fails.
  void load(GuiManager* manager, bool loadOnly);

  std::string name;
  std::string folder;
  GuiLayer* layer = nullptr;
};

}  // namespace mk::gui
