#pragma once

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class ComponentNode;
class GuiLayer;
class GuiManager;
struct GuiElement;

// Creates nodes by their layout type names. No node class is registered yet.
class ElementGenerator : public nutmeg::NmMemoryObjectAttr {
public:
  explicit ElementGenerator(GuiManager* manager) : manager_(manager) {}
  GuiManager* manager() const { return manager_; }
  // The node of a type name built from its layout element for a layer, under a parent; null when the
  // name is not registered.
  ComponentNode* GenerateElement(const char* /*typeName*/, const GuiElement* /*element*/, GuiLayer* /*layer*/,
                                 ComponentNode* /*parent*/) {
    return nullptr;
  }

private:
  GuiManager* manager_;
};

}  // namespace mk::gui
