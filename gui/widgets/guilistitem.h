#pragma once

// The list side of a list row or cell: what a list item tells the one behaviour that owns it
// (normally its list), and what a list asks of its items. Every behaviour callback does nothing
// unless overridden; behaviours are not owned by the items.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class ListItemComponentNode;

class IGuiListItemBehavior {
public:
  virtual void onItemSetup(ListItemComponentNode* /*item*/) {}
  virtual void onItemCancel(ListItemComponentNode* /*item*/) {}
  virtual void onItemClick(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemPress(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  // Sent by lists when they select an item.
  virtual void onItemSelected(ListItemComponentNode* /*item*/) {}
  virtual void onItemLongPress(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemRelease(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemHoverEnter(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemTouchEnd(ListItemComponentNode* /*item*/) {}
  virtual void onItemLeave(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemEnter(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onItemExit(ListItemComponentNode* /*item*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual ~IGuiListItemBehavior() = default;
};

class IGuiListItem : public virtual IGuiFacet {
public:
  // One behaviour per item: a second is refused with a warning and the first stays.
  virtual void addBehavior(IGuiListItemBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiListItemBehavior* behavior) = 0;
  virtual int32_t getListIndex() const = 0;
  virtual int32_t getRow() const = 0;
  virtual int32_t getDataIndex() const = 0;
  virtual bool isSelected() const = 0;
  virtual void* getUserData() const = 0;
  virtual void setUserData(void* data) = 0;
  virtual void setTouchableWhenDisabled(bool on) = 0;
  // setEnabled, then the node's input switch.
  virtual void setInputEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  // Plays "off" when enabled, "disable" when not.
  virtual void setEnabled(bool enabled) = 0;
  virtual int32_t getTouchGroup() const = 0;
  virtual void setTouchGroup(int32_t group) = 0;
  virtual void setListArea(bool on) = 0;
};

}  // namespace mk::gui
