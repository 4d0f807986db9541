#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/nutmeg/nmmemory.h"

namespace tinyxml2 {
class XMLElement;
}

namespace mk::gui {

class GuiLayer;
class GuiManager;
class GuiMenu;
class MenuController;

// One of a menu's two layer definitions ("hLayer" landscape, "vLayer" portrait): the layer file it
// names, how the layer is placed (offset, rotation, scale, pivot, 3-D aim and eye, shadow), its
// back-button switches and the controllers that make the layer react. Once loaded it holds the layer
// (not owned: the manager's layer list holds it).
class GuiLayerDefinition : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiLayerDefinition(GuiMenu* menu);
  // Deletes the controllers, not the layer.
  virtual ~GuiLayerDefinition();

  // Reads the children of an "hLayer" or "vLayer" element, each only when present. Vector keys read
  // a missing child as 0, flags without text as false.
  void read(const tinyxml2::XMLElement* element);
  void setLayerName(std::string layerName, std::string layerFolder) {
    name = std::move(layerName);
    folder = std::move(layerFolder);
  }
  // Loads the layer through the manager (orientation 1 landscape, 0 portrait), sets it up for input,
  // places it and hands it to the controllers. The layer stays null when it cannot be loaded.
  void load(int32_t orientation, bool loadOnly);

  GuiMenu* menu() const { return menu_; }
  const std::vector<std::unique_ptr<MenuController>>& controllers() const { return controllers_; }

  std::string name;
  std::string folder;
  std::array<float, 3> rotation{};
  std::array<float, 2> offset{};
  std::array<float, 2> scale{1.0f, 1.0f};
  int32_t centerAlignment = 4;
  std::array<float, 2> aim{};
  int32_t aimAlignment = 4;
  uint8_t aimAlignmentGiven = 0;
  std::array<float, 3> eye{};
  std::array<int32_t, 2> shadowOffset{};
  std::array<float, 4> shadowColor{};
  uint8_t shadowOn = 0;
  uint8_t backButton = 0;
  uint8_t backButtonThrough = 0;
  GuiLayer* layer = nullptr;

private:
  GuiMenu* menu_;
  std::vector<std::unique_ptr<MenuController>> controllers_;
};

}  // namespace mk::gui
