#pragma once

// The faces of a list: what a list tells its behaviours (the application) about its items' touches,
// and the operations of a list. Every behaviour callback does nothing unless overridden; behaviours
// are not owned by the list. The item argument is the item that reported the event.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class GuiNode;
class IGuiListItem;
class IScrollviewComponentNode;
class ListItemComponentNode;

class IGuiListBehavior {
public:
  // An item of the list was set up.
  virtual void onListEvent(ListItemComponentNode* /*item*/) {}
  // Clicked at a point inside the list.
  virtual void onItemClicked(ListItemComponentNode* /*item*/) {}
  // An attachment list selected the item; never called by the plain list.
  virtual void onItemSelected(ListItemComponentNode* /*item*/) {}
  // An auto-scroll list's end-wait label ended (`list` is that list).
  virtual void onListEnded(GuiNode* /*list*/) {}
  // Long-pressed inside the list.
  virtual void onItemLongPressed(ListItemComponentNode* /*item*/) {}
  virtual void onItemDown(ListItemComponentNode* /*item*/) {}
  // Released at a point inside the list.
  virtual void onItemUp(ListItemComponentNode* /*item*/) {}
  virtual void onItemCancel(ListItemComponentNode* /*item*/) {}
  // A hover entered the item: onItemOver, then onItemOverAfter.
  virtual void onItemOver(ListItemComponentNode* /*item*/) {}
  virtual void onItemTouchEnd(ListItemComponentNode* /*item*/) {}
  // The held touch left the item: onItemOut, then onItemOutAfter (which a leaving hover also sends).
  virtual void onItemOut(ListItemComponentNode* /*item*/) {}
  virtual void onItemOverAfter(ListItemComponentNode* /*item*/) {}
  virtual void onItemOutAfter(ListItemComponentNode* /*item*/) {}
  virtual ~IGuiListBehavior() = default;
};

// The operations on the list's scroll view do nothing (or answer 0, -1 or null) for a list without
// one, that is a list whose layout names no view.
class IListComponentNode : public virtual IGuiFacet {
public:
  // Appends the behaviour unless it is there already.
  virtual void addBehavior(IGuiListBehavior* behavior) = 0;
  // Removes its first occurrence.
  virtual void removeBehavior(IGuiListBehavior* behavior) = 0;
  // `count` items in the default number of columns (fewer items than columns: one row of them);
  // -1 without a scroll view.
  virtual int32_t createItems(int32_t count) = 0;
  virtual int32_t createItemGrid(int32_t columns, int32_t rows) = 0;
  virtual void clearItems() = 0;
  // The layout's default columns and rows.
  virtual int32_t createDefaultGrid() = 0;
  // Moves the content so that the item is centred in the view.
  virtual void centerItem(int32_t index) = 0;
  // The two items exchange their places and indexes.
  virtual void swapItems(int32_t first, int32_t second) = 0;
  virtual IScrollviewComponentNode* getScrollView() = 0;
  virtual int32_t getItemCount() const = 0;
  // Null for an index not below the count.
  virtual IGuiListItem* getItem(int32_t index) = 0;
  virtual int32_t getDefaultXNum() const = 0;
  virtual void setNoCancelAnimation(bool on) = 0;
  // Item by item: drags stay within one item of the press, releases settle on an item.
  virtual void setPaging(bool on) = 0;
  // With paging, one item forward or back.
  virtual void pageStep(bool forward) = 0;
  virtual void getContentPosition(float* x, float* y) const = 0;
  virtual void setContentPosition(float x, float y) = 0;
  // Moves the content so that the item starts at the view's origin.
  virtual void scrollToItem(int32_t index) = 0;
  // The list (and its view) as wide, or as tall, as `count` items.
  virtual void fitWidthToItems(int32_t count) = 0;
  virtual void fitHeightToItems(int32_t count) = 0;
  // Items are laid out by their own sizes after their set-up.
  virtual void setLayoutAfterSetup(bool on) = 0;
  virtual void setIgnoreDisableBit6(bool on) = 0;
  // Moves the content so that the bottom of a node of an item lies within the list's height.
  virtual void scrollNodeIntoView(GuiNode* node) = 0;
  virtual void setNoHoverAnimation(bool on) = 0;
  virtual void setWheelEnabled(bool enabled) = 0;
  virtual void setNoItemAnimation(bool on) = 0;
  virtual IGuiNode* getScrollViewWidget() = 0;
};

}  // namespace mk::gui
