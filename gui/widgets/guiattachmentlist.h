#pragma once

// The control face of an attachment list widget, as the game and the menus use it.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class GuiNode;
class IGuiListBehavior;

class IGuiAttachmentList : public virtual IGuiFacet {
public:
  // Appends the behaviour unless it is there already (not owned).
  virtual void addBehavior(IGuiListBehavior* behavior) = 0;
  // Removes the first equal entry.
  virtual void removeBehavior(IGuiListBehavior* behavior) = 0;
  // Rebuilds the list with that many items.
  virtual void setItemCount(int32_t count) = 0;
  // Deletes every item.
  virtual void clear() = 0;
  virtual void resetToDefaultCount() = 0;
  // Moves the item to the origin slot.
  virtual void select(int32_t index) = 0;
  // Every item's collision takes the touch group (the menu's priority).
  virtual void setItemTouchGroup(int32_t group) = 0;
  // Starts a one-slot glide; false when it cannot move.
  virtual bool step(bool forward) = 0;
  virtual GuiNode* getSelectedItem() = 0;
  virtual GuiNode* getCursorAnchor() = 0;
};

}  // namespace mk::gui
