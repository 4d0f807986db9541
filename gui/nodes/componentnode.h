#pragma once

// The base of every widget node, as far as the shared-component cache of a manager uses it: the
// number of layers that use a shared component and the layer the component belongs to.

#include <cstdint>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiLayer;

class ComponentNode : public nutmeg::NmMemoryObjectAttr {
public:
  ComponentNode() = default;
  virtual ~ComponentNode() = default;

  // The component and all its descendants now belong to the layer.
  void setLayerRecursive(GuiLayer* owner) { layer = owner; }
  // Registers the component's image assets with a layer that uses it (nothing to register yet).
  void registerAssets(GuiLayer* /*user*/) {}

  GuiLayer* layer = nullptr;
  // Layers using the component as a shared component.
  uint32_t userCount = 0;
};

}  // namespace mk::gui
