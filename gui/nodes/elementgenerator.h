#pragma once

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiManager;

// Creates nodes by their layout type names. No node class is registered yet.
class ElementGenerator : public nutmeg::NmMemoryObjectAttr {
public:
  explicit ElementGenerator(GuiManager* manager) : manager_(manager) {}
  GuiManager* manager() const { return manager_; }

private:
  GuiManager* manager_;
};

}  // namespace mk::gui
