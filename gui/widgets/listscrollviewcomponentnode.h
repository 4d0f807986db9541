#pragma once

// The scroll view that holds the items of a list: it clones the list's item template into its content
// as a grid of rows and columns (or one item at a time), lays the items out again by their own sizes,
// and moves the content to an item. With item paging on it moves item by item: drags stay within one
// item of the press, a release settles on the neighbouring item, and its listeners hear which item
// is current when a settle ends.

#include <cstdint>
#include <vector>

#include "gui/widgets/scrollviewcomponentnode.h"

namespace mk::gui {

class IGuiListItem;

class ListScrollViewComponentNode : public ScrollviewComponentNode {
public:
  static constexpr int32_t kType = 22;

  // Pixels around and between items: a margin before each item on x and y, and a gap after it.
  struct Margins {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t right = 0;
    uint16_t bottom = 0;
  };

  // A scroll view for `parent` (a list) made as a copy of `view`, the list's view node.
  ListScrollViewComponentNode(GuiLayer* layer, GuiNode* parent, GuiNode* view);
  // Deletes the items made by addItem that never joined the content.
  ~ListScrollViewComponentNode() override;

  int32_t getType() const override { return kType; }
  GuiNode* clone(GuiNode* parent) override;
  // A glide stops when the menu pauses (unless the manager's own-font mode is on); the children are
  // not told.
  void onMenuPaused() override;

  // Items cloned from `tmpl` row by row, `columns` to a row, until `count` exist or the rows end;
  // -1 without a template, 1 otherwise (also for no rows).
  int32_t createItems(GuiNode* tmpl, const Margins& margins, int32_t columns, int32_t rows, int32_t count,
                      bool templateVisible);
  // One more item below the last; the caller adds it to the content when it is to appear. Null
  // without a template.
  GuiNode* addItem(GuiNode* tmpl, bool flag);
  // Every item leaves the content and is deleted.
  void clearItems();
  // The two items exchange their positions, indexes and places in the order.
  void swapItems(int32_t first, int32_t second);
  // The items placed again in order by their own contents sizes, row by row.
  void layoutItems(GuiNode* tmpl, const Margins& margins, int32_t columns, int32_t rows);
  // The content's size becomes what it holds, rounded up to whole pages on a paged axis.
  void refitContentSize();
  // Rounds the content up to whole pages on a paged axis (a view under one pixel leaves it).
  void snapToPage();
  using ScrollviewComponentNode::snapToPage;
  // The view's width (height), its collision's too, then the content refitted and the view refreshed.
  void setWidth(float width);
  void setHeight(float height);
  // Centres the item in the view; nothing for an index not below the count.
  void scrollToItemCentered(int32_t index);
  // The item at the view's origin (content at -index times the item's size).
  void scrollToIndex(int32_t index);
  // Moves the content so that the node's bottom lies within `limit` of the view's top (vertical views).
  void scrollIntoView(GuiNode* node, float limit);
  // The first item whose position plus the content's is not negative on both axes; -1 when none.
  int32_t firstVisibleIndex() const;
  // With item paging: settles one item forward or back.
  void stepScroll(bool forward);
  // Items (and, paging, the view) are marked inactive while a settle runs.
  void lock();
  void unlock();
  bool isPaging() const { return (scrollFlags2() & kItemPaging) != 0; }
  void setPaging(bool on) { setScrollFlag2(kItemPaging, on); }

  int32_t itemCount() const { return int32_t(items_.size()); }
  GuiNode* item(int32_t index) const {
    return index >= 0 && index < itemCount() ? items_[size_t(index)] : nullptr;
  }
  IGuiListItem* listItem(int32_t index) const;
  const std::vector<GuiNode*>& items() const { return items_; }

  // A track click pages the content.
  void onTrackClicked(ScrollbarComponentNode* bar, bool towardStart) override;

protected:
  void clampDragTarget(float& x, float& y) override;
  bool snapOnRelease(IGuiCollision* collision) override;
  bool isSettleHorizontal() const override;
  void onSettleStart() override { lock(); }
  void onSettleEnd() override { unlock(); }
  void onSettled() override;

private:
  // The first item's size.
  bool firstItemSize(float& w, float& h) const;
  static void setIndexes(GuiNode* item, int32_t column, int32_t row, int32_t index);
  static void getIndexes(GuiNode* item, int32_t& column, int32_t& row, int32_t& index);
  void markItems(bool inactive);

  std::vector<GuiNode*> items_;
};

}  // namespace mk::gui
