/*
 * Fills GUI lists with item controllers, one per data row, and loads and unloads the items'
 * content as the current row moves. rebuild creates the items, lets the list nodes make their row
 * nodes, which come back through onRowNode, and then binds each item to the nodes of its row.
 * Later reports go from the listener through ownerOf to the item that holds the node. A selection
 * sets current_, and each UiListItem compares its row with that index in update to decide whether
 * its content should be loaded.
 */
#include "game/menus/uilistcontroller.h"

#include <algorithm>

#include "gui/nodes/guinode.h"
#include "gui/widgets/guiattachmentlist.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace brisk::game {

using mk::gui::GuiNode;
using mk::gui::ListItemComponentNode;

namespace {

// The query is made on a non-const node, so const is cast away for the call and put back on the
// result.
const ListItemComponentNode* listItemOf(const GuiNode* node) {
  return node != nullptr ? const_cast<GuiNode*>(node)->asListItemComponentNode() : nullptr;
}

// The columns and rows a plain list lays `count` items out in, as its item creation chose them.
void gridOf(const mk::gui::ListComponentNode& list, int32_t count, int32_t& columns, int32_t& rows) {
  // Fewer items than columns make one row: 3 items with 4 columns give 3 x 1. Otherwise the rows
  // are rounded up: 10 items in 4 columns give (10 + 3) / 4 = 3. A column number of zero must not
  // reach that division, so the list's own row number is used then.
  const int32_t c = list.getDefaultXNum();
  columns = c;
  rows = 1;
  if (count < c) {
    columns = count;
  } else if (c <= 0) {
    rows = list.defaultYNum();
  } else {
    rows = (count + c - 1) / c;
  }
}

}  // namespace

// ---- UiListController ----

UiListController::UiListController() = default;

UiListController::~UiListController() {
  // The list nodes drop the listener first, so that none of them reports to a controller whose
  // rows are gone.
  forEachDistinctNode([this](GuiNode* node) {
    if (mk::gui::IListComponentNode* list = node->queryListComponentNode()) list->removeBehavior(&listener_);
    if (mk::gui::IGuiAttachmentList* list = node->queryAttachmentList()) list->removeBehavior(&listener_);
  });
  clearItems();
}

void UiListController::onBound() {
  forEachDistinctNode([this](GuiNode* node) {
    if (mk::gui::IListComponentNode* list = node->queryListComponentNode()) list->addBehavior(&listener_);
    if (mk::gui::IGuiAttachmentList* list = node->queryAttachmentList()) list->addBehavior(&listener_);
  });
}

// `position` is written only on a match: if a row's item holds nodes {C, D}, D gives 1. The result
// belongs to rows_ and is valid until clearItems, which rebuild also calls.
UiNodeHandle* UiListController::ownerOf(const GuiNode* node, int32_t& position) const {
  for (const Row& row : rows_) {
    if (!row.item) continue;
    const std::vector<GuiNode*>& bound = row.item->nodes();
    const auto found = std::find(bound.begin(), bound.end(), node);
    if (found == bound.end()) continue;
    position = int32_t(found - bound.begin());
    return row.item.get();
  }
  return nullptr;
}

void UiListController::onRowNode(GuiNode* node) {
  const ListItemComponentNode* item = listItemOf(node);
  if (item == nullptr) return;
  const int32_t row = item->getDataIndex();
  if (row < 0 || row >= itemCount()) return;
  // Nodes with the same data index gather in one row. With two lists bound, row 2 gets a node from
  // each, and a single item drives both.
  rows_[size_t(row)].nodes.push_back(node);
}

void UiListController::onRowClicked(GuiNode* node) {
  int32_t position = 0;
  if (UiNodeHandle* item = ownerOf(node, position)) onItemClicked(item, position);
}

void UiListController::onRowSelected(GuiNode* node) {
  int32_t position = 0;
  if (UiNodeHandle* item = ownerOf(node, position)) onItemSelected(item, position);
}

void UiListController::rebuild(int32_t count) {
  clearItems();
  if (count < 0) count = 0;
  rows_.reserve(size_t(count));
  current_ = -1;
  // All rows must exist before the list nodes create theirs, since onRowNode files nodes into
  // rows_ and drops an index out of range. If createItem gives null, the row stays as a
  // placeholder so that later indices hold, but it is neither bound nor listed.
  for (int32_t row = 0; row < count; ++row) rows_.push_back(Row{createItem(row), {}});
  // The list nodes make their row nodes now and report each one (onRowNode).
  forEachDistinctNode([count](GuiNode* node) {
    if (mk::gui::IListComponentNode* list = node->queryListComponentNode()) list->createItems(count);
    if (mk::gui::IGuiAttachmentList* list = node->queryAttachmentList()) list->setItemCount(count);
  });
  for (int32_t row = 0; row < count; ++row) {
    Row& holder = rows_[size_t(row)];
    if (!holder.item) continue;
    holder.item->bindToNodes(holder.nodes);
    const ListItemComponentNode* first = holder.nodes.empty() ? nullptr : listItemOf(holder.nodes.front());
    // Takes over a selection the list already has, without calling onCurrentChanged. Only the
    // row's first node is asked, and the last selected row wins.
    if (first != nullptr && first->isSelected()) current_ = row;
    addChild(holder.item.get());
  }
}

UiNodeHandle* UiListController::itemAt(int32_t index) const {
  if (index < 0 || index >= itemCount()) return nullptr;
  return rows_[size_t(index)].item.get();
}

// An index out of range means no current row: with 5 rows, 5 becomes -1. Only a real change is
// announced, so repeating an index is silent; refreshCurrent is the way to announce it again.
void UiListController::setCurrentIndex(int32_t index) {
  if (index < 0 || index >= itemCount()) index = -1;
  if (index == current_) return;
  current_ = index;
  onCurrentChanged(index);
}

// children_ holds plain pointers to the items that rows_ owns, so they are taken out before clear
// destroys them. current_ is not reset here.
void UiListController::clearItems() {
  for (Row& row : rows_)
    if (row.item) removeChild(row.item.get());
  rows_.clear();
}

void UiListController::relayout() {
  forEachDistinctNode([](GuiNode* node) {
    mk::gui::ListComponentNode* list = node->asListComponentNode();
    // Leaves the lambda only; the remaining nodes are still laid out.
    if (list == nullptr || list->scrollView() == nullptr) return;
    int32_t columns = 0, rows = 0;
    gridOf(*list, list->getItemCount(), columns, rows);
    list->scrollView()->layoutItems(list->itemTemplate(), list->margins(), columns, rows);
    list->scrollView()->fitContentToContents();
  });
}

void UiListController::step(bool forward) {
  forEachDistinctNode([forward](GuiNode* node) {
    if (mk::gui::IListComponentNode* list = node->queryListComponentNode()) list->pageStep(forward);
    if (mk::gui::IGuiAttachmentList* list = node->queryAttachmentList()) list->step(forward);
  });
}

// A loaded item is sent to unloading, and its later updates unload it and, while it is in the
// window, load it afresh. The announcement is made although the index is the same.
void UiListController::refreshCurrent() {
  if (current_ < 0 || current_ >= itemCount()) return;
  if (auto* item = dynamic_cast<UiListItem*>(itemAt(current_))) item->requestUnload();
  onCurrentChanged(current_);
}

// ---- the list nodes' reports ----

void UiListController::Listener::onListEvent(ListItemComponentNode* item) { list_.onRowNode(item); }
void UiListController::Listener::onItemClicked(ListItemComponentNode* item) { list_.onRowClicked(item); }
void UiListController::Listener::onItemSelected(ListItemComponentNode* item) { list_.onRowSelected(item); }

namespace {

// The list item bound to the node, and the node's place among its nodes.
template <typename F>
void toItem(UiNodeHandle* owner, int32_t position, F&& call) {
  // The cast is null for a node without an owner and for an item of another type, so presses,
  // releases and pointer reports reach UiListItem only.
  if (auto* item = dynamic_cast<UiListItem*>(owner)) call(*item, position);
}

}  // namespace

void UiListController::Listener::onItemDown(ListItemComponentNode* item) {
  int32_t position = 0;
  toItem(list_.ownerOf(item, position), position, [](UiListItem& i, int32_t p) { i.onRowPressed(p); });
}

void UiListController::Listener::onItemUp(ListItemComponentNode* item) {
  int32_t position = 0;
  toItem(list_.ownerOf(item, position), position, [](UiListItem& i, int32_t p) { i.onRowReleased(p); });
}

void UiListController::Listener::onItemOver(ListItemComponentNode* item) {
  int32_t position = 0;
  toItem(list_.ownerOf(item, position), position, [](UiListItem& i, int32_t p) { i.onRowPointerOver(p); });
}

void UiListController::Listener::onItemOutAfter(ListItemComponentNode* item) {
  int32_t position = 0;
  toItem(list_.ownerOf(item, position), position, [](UiListItem& i, int32_t p) { i.onRowPointerOut(p); });
}

// ---- UiListItem ----

void UiListItem::onBound() {
  addPart(&select_, "select");
  // The node may be selected before the item is bound, and no report would follow for that, so the
  // marker is set from the node's state.
  if (isSelected(0)) {
    select_.show();
  } else {
    select_.hide();
  }
  // An item without nodes gets -1 here. update compares this stored row with the current index.
  row_ = dataIndex(0);
}

int32_t UiListItem::dataIndex(int32_t position) const {
  if (position < 0 || size_t(position) >= nodes().size()) return -1;
  const ListItemComponentNode* item = listItemOf(nodes()[size_t(position)]);
  return item != nullptr ? item->getDataIndex() : -1;
}

bool UiListItem::isSelected(int32_t position) const {
  if (position < 0 || size_t(position) >= nodes().size()) return false;
  const ListItemComponentNode* item = listItemOf(nodes()[size_t(position)]);
  return item != nullptr && item->isSelected();
}

void UiListItem::onSelectedChanged(bool selected) {
  if (selected) {
    select_.show();
  } else {
    select_.hide();
  }
}

// Acts only on loaded content: an item that is idle or in the middle of a step keeps its phase.
void UiListItem::requestUnload() {
  if (phase_ == kLoaded) phase_ = kUnloading;
}

void UiListItem::update(double seconds) {
  UiContainerController::update(seconds);
  const int32_t current = owner_ != nullptr ? owner_->currentIndex() : -1;
  // Both ends belong to the window: if kLoadWindow were 2, current row 10 would keep rows 8 to 12
  // loaded. Without an owner the window is centred on -1.
  const bool inWindow = current - kLoadWindow <= row_ && row_ <= current + kLoadWindow;
  switch (phase_) {
    case kIdle:
      if (!inWindow) break;
      // The phase is set before the step, so loadStep already sees kLoading, and a load that
      // finishes at once reaches kLoaded in the same update.
      phase_ = kLoading;
      if (loadStep(seconds)) phase_ = kLoaded;
      break;
    case kLoaded:
      if (inWindow) break;
      phase_ = kUnloading;
      if (unloadStep(seconds)) phase_ = kIdle;
      break;
    // The window is not tested here, so a load once begun runs to its end. A row that left the
    // window meanwhile becomes kLoaded and starts unloading on the next update.
    case kLoading:
      if (loadStep(seconds)) phase_ = kLoaded;
      break;
    case kUnloading:
      if (unloadStep(seconds)) phase_ = kIdle;
      break;
    default:
      break;
  }
}

// ---- UiOwnedListController ----

std::unique_ptr<UiNodeHandle> UiOwnedListController::createItem(int32_t row) {
  // The item gets this list as its owner, from which update reads the current index.
  return std::make_unique<UiListItem>(row, this);
}

void UiOwnedListController::onItemSelected(UiNodeHandle* item, int32_t position) {
  auto* listItem = dynamic_cast<UiListItem*>(item);
  if (listItem == nullptr) return;
  // The node's state is read because the report may also concern a row that is no longer selected.
  // That hides the marker but leaves the current index alone; only a selected row moves it.
  const bool selected = listItem->isSelected(position);
  listItem->onSelectedChanged(selected);
  if (selected) setCurrentIndex(listItem->dataIndex(position));
}

void UiOwnedListController::onCurrentChanged(int32_t index) {
  if (owner_ != nullptr) owner_->onListCurrentChanged(index);
}

}  // namespace brisk::game
