#pragma once

// Controllers of the GUI's list nodes: the list node makes the row nodes itself, the list controller
// keeps one item controller per row, binds it to the row's nodes and keeps a current row; list items
// load their heavy content (thumbnails) only while they are near the current row.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/menus/uicontroller.h"
#include "gui/widgets/guilist.h"

namespace mk::gui {
class GuiNode;
class ListItemComponentNode;
}  // namespace mk::gui

namespace brisk::game {

// A grid or carousel list: the controller of the list nodes (plain lists or attachment lists) it is
// bound to. Owns its item controllers; each is also one of its children while it exists, so that
// updates and keys reach it.
class UiListController : public UiContainerController {
public:
  UiListController();
  // Leaves every bound list node, then destroys the items.
  ~UiListController() override;

  // Registers with every bound list node.
  void onBound() override;

  // The item controller of a row, or none (the base makes none).
  virtual std::unique_ptr<UiNodeHandle> createItem(int32_t /*row*/) { return nullptr; }
  // An item's node was clicked, or reported a change of its selected state; `position` is that node's
  // place among the item's nodes. Both do nothing here.
  virtual void onItemClicked(UiNodeHandle* /*item*/, int32_t /*position*/) {}
  virtual void onItemSelected(UiNodeHandle* /*item*/, int32_t /*position*/) {}
  virtual void onCurrentChanged(int32_t /*index*/) {}

  // What the list nodes report. A row node joins its row's holder (rows outside the items are
  // ignored); clicks and selections go to the first item, in row order, bound to the node.
  void onRowNode(mk::gui::GuiNode* node);
  void onRowClicked(mk::gui::GuiNode* node);
  void onRowSelected(mk::gui::GuiNode* node);

  // Makes the items for `count` rows, tells the list nodes the count and binds each item to the row
  // nodes they reported. The current row becomes the last whose first node is selected, or -1; no
  // notice is given.
  void rebuild(int32_t count);
  // Null for a row outside the items or a row without item.
  UiNodeHandle* itemAt(int32_t index) const;
  // An index outside the items becomes -1; a change is noticed through onCurrentChanged.
  void setCurrentIndex(int32_t index);
  int32_t currentIndex() const { return current_; }
  int32_t itemCount() const { return int32_t(rows_.size()); }
  void clearItems();
  // Every list node lays its rows out again (plain lists) with its present columns and rows.
  void relayout();
  // Every list node moves one item forward or back.
  void step(bool forward);
  // The current item drops its content (and so loads it again), then the current row is noticed.
  void refreshCurrent();

private:
  struct Row {
    std::unique_ptr<UiNodeHandle> item;
    std::vector<mk::gui::GuiNode*> nodes;
  };
  // The list nodes' behaviour face, kept apart from the controller's own item operations.
  class Listener final : public mk::gui::IGuiListBehavior {
  public:
    explicit Listener(UiListController& list) : list_(list) {}
    void onListEvent(mk::gui::ListItemComponentNode* item) override;
    void onItemClicked(mk::gui::ListItemComponentNode* item) override;
    void onItemSelected(mk::gui::ListItemComponentNode* item) override;
    void onItemDown(mk::gui::ListItemComponentNode* item) override;
    void onItemUp(mk::gui::ListItemComponentNode* item) override;
    void onItemOver(mk::gui::ListItemComponentNode* item) override;
    void onItemOutAfter(mk::gui::ListItemComponentNode* item) override;

  private:
    UiListController& list_;
  };

  // The first item (in row order) bound to the node, with the node's place among its nodes.
  UiNodeHandle* ownerOf(const mk::gui::GuiNode* node, int32_t& position) const;

  Listener listener_{*this};
  std::vector<Row> rows_;
  int32_t current_ = -1;
};

// One row's item with on-demand content: while the row is within four rows of the list's current row
// the content is loaded (loadStep, possibly over several updates), once it leaves the window it is
// dropped (unloadStep). Phases: 0 no content, 1 idle, 2 loaded, 3 loading, 4 unloading.
class UiListItem : public UiContainerController {
public:
  enum Phase : uint8_t { kNoContent = 0, kIdle = 1, kLoaded = 2, kLoading = 3, kUnloading = 4 };
  static constexpr int32_t kLoadWindow = 4;

  UiListItem(int32_t dataIndex, UiListController* owner) : dataIndex_(dataIndex), owner_(owner) {}

  // Binds the "select" part, shown when the first node is selected, and takes that node's index as
  // the row.
  void onBound() override;
  // The children's update, then one step of the load phases.
  void update(double seconds) override;

  // The list index, or the selected state, that the bound node at `position` reports; -1 and false
  // for a position outside the nodes.
  int32_t dataIndex(int32_t position) const;
  bool isSelected(int32_t position) const;

  // Pointer events of the row's nodes, with the reporting node's place; empty here.
  virtual void onRowPressed(int32_t /*position*/) {}
  virtual void onRowReleased(int32_t /*position*/) {}
  virtual void onRowPointerOver(int32_t /*position*/) {}
  virtual void onRowPointerOut(int32_t /*position*/) {}
  // The "select" part follows the selected state.
  virtual void onSelectedChanged(bool selected);
  // A loaded item starts unloading.
  virtual void requestUnload();
  // One step of loading or unloading; true when finished.
  virtual bool loadStep(double /*seconds*/) { return true; }
  virtual bool unloadStep(double /*seconds*/) { return true; }

  void setHasContent(bool has) { phase_ = has ? kIdle : kNoContent; }
  bool isLoaded() const { return phase_ == kLoaded; }
  uint8_t phase() const { return phase_; }
  int32_t row() const { return row_; }
  int32_t itemIndex() const { return dataIndex_; }
  UiListController* ownerList() const { return owner_; }
  UiPartHandle& selectPart() { return select_; }

private:
  int32_t dataIndex_;
  UiPartHandle select_;
  UiListController* owner_;
  int32_t row_ = 0;
  uint8_t phase_ = kIdle;
};

// Told by an owned list when its current row changed.
class UiListOwner {
public:
  virtual void onListCurrentChanged(int32_t index) = 0;

protected:
  ~UiListOwner() = default;
};

// The list the game's screens own: plain UiListItem rows, the current row following the selected
// row, and the change passed on to the owner.
class UiOwnedListController : public UiListController {
public:
  explicit UiOwnedListController(UiListOwner* owner) : owner_(owner) {}

  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override;
  // The item hears its node's selected state; a selected row becomes the current row.
  void onItemSelected(UiNodeHandle* item, int32_t position) override;
  void onCurrentChanged(int32_t index) override;

  UiListOwner* owner() const { return owner_; }

private:
  UiListOwner* owner_;
};

}  // namespace brisk::game
