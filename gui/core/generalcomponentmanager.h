#pragma once

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiManager;

// The components shared by the layers of one manager, built once by name.
class GeneralComponentManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GeneralComponentManager(GuiManager* manager) : manager_(manager) {}
  virtual ~GeneralComponentManager() = default;

  // Logs the held components.
  void dump() {}

protected:
  GuiManager* manager_;
};

}  // namespace mk::gui
