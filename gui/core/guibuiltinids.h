#pragma once

#include "nutmeg/nmmemory.h"

namespace mk::gui {

// The ids of the built-in timeline labels and node names, and the tuning values of touch and
// transitions.
class GuiBuiltinIds : public nutmeg::NmMemoryObjectAttr {
public:
  GuiBuiltinIds() { build(); }
  virtual ~GuiBuiltinIds() = default;

  // Fills the ids from their texts.
  void build() {}

  float transitionTime = 0.2f;
  float dragThreshold = 20.0f;
  float longPressTime = 2.0f;
};

}  // namespace mk::gui
