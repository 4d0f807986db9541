#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

// The registry of the manager's collision nodes. No node registers yet: there is no back button to
// press, nothing to dispatch to and no captured or exclusive node.
class GuiCollisionManager : public nutmeg::NmMemoryObjectAttr {
public:
  // 0: no back button; 1: pressed one without a listener; 2: pressed one with a listener.
  int32_t pressBackButton() { return 0; }
  void dispatchTouches() {}
  // Empties the node list.
  void clearNodes() {}
  void clearExclusive() {}
  bool hasCapturedNode() const { return false; }
  int32_t nodeCount() const { return 0; }

  // 1 or -1 as the GUI system sets it.
  int32_t mode = -1;
  // The stacking order the next collision node takes.
  int32_t orderCounter = 0;
  // Records the id of a pressed node when set.
  uint8_t idRecording = 0;
  nutmeg::NmQID pressedId;
};

}  // namespace mk::gui
