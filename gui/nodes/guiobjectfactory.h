#pragma once

#include "nutmeg/nmmemory.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

class GuiLayer;
class GuiMenu;

// The process-wide creator of menus, layers and nodes. Menus and layers are not built yet: every
// creator answers null.
class GuiObjectFactory : public nutmeg::NmMemoryObjectAttr {
public:
  virtual ~GuiObjectFactory() = default;
  virtual GuiMenu* createMenu(const nutmeg::NmQID& /*id*/) { return nullptr; }
  virtual GuiLayer* createLayer(const nutmeg::NmQID& /*id*/) { return nullptr; }
};

}  // namespace mk::gui
