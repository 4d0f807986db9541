#pragma once

// The facet of a collision node, as far as the menus use it: the listeners it tells about touches and
// the menu priority that orders it among the touch targets.

#include <cstdint>

#include "nodes/guinodefacets.h"

namespace mk::gui {

class IGuiCollisionListener;

class IGuiCollision : public virtual IGuiFacet {
public:
  // Appends the listener unless it is there already (not owned).
  virtual void addListener(IGuiCollisionListener* listener) = 0;
  virtual void removeListener(IGuiCollisionListener* listener) = 0;
  // The menu's priority.
  virtual void setPriority(uint16_t priority) = 0;
};

}  // namespace mk::gui
