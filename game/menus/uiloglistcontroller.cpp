/*
 * Fills the bound log nodes with lines and pairs each line with the item controller of its row. A
 * rebuild makes the items first, because the log nodes are then filled line by line and each new
 * line looks its item up by row; binding and adding as a child come last, once the items have
 * their nodes. Teardown also takes the items before the lines.
 */
#include "game/menus/uiloglistcontroller.h"

#include "gui/nodes/guinode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"
#include "gui/widgets/logcomponentnode.h"

namespace brisk::game {

using mk::gui::GuiNode;

// Runs while the base class is still whole, since removeChild works on the base's children; left
// to member destruction, the items would die while still listed there.
UiLogListController::~UiLogListController() { destroyItems(); }

template <typename F>
void UiLogListController::forEachLog(F&& call) const {
  forEachDistinctNode([&call](GuiNode* node) {
    if (mk::gui::LogComponentNode* log = node->asLogComponentNode()) call(*log);
  });
}

void UiLogListController::destroyItems() {
  for (const auto& item : items_)
    if (item) removeChild(item.get());
  items_.clear();
}

void UiLogListController::clearNodes() {
  forEachLog([](mk::gui::LogComponentNode& log) { log.clear(); });
}

void UiLogListController::setNodeRowCount(uint16_t count) {
  forEachLog([this, count](mk::gui::LogComponentNode& log) {
    // Old lines go first, so a second call with 5 leaves 5 lines, not 10.
    log.clear();
    for (uint16_t row = 0; row < count; ++row) {
      mk::gui::IGuiListItem* line = log.addLine("", lineFlag_);
      mk::gui::GuiObject* object = line != nullptr ? line->getObject() : nullptr;
      GuiNode* node = object != nullptr ? object->asNode() : nullptr;
      if (node == nullptr) continue;
      onRowNode(node);
      // The row's item may have laid its contents out anew (a backlog row grows around its line):
      // the row takes their size again, so that the next row is placed below it.
      float width = 0.0f, height = 0.0f;
      node->getContentsSize(width, height);
      node->setSize(width, height);
    }
  });
}

// With two bound logs, row 0 is reported twice and its item gets both line nodes; a row whose
// createItem gave none is passed over.
void UiLogListController::onRowNode(GuiNode* node) {
  mk::gui::ListItemComponentNode* line = node != nullptr ? node->asListItemComponentNode() : nullptr;
  if (line == nullptr) return;
  const int32_t row = line->getDataIndex();
  if (row < 0 || row >= itemCount() || !items_[size_t(row)]) return;
  items_[size_t(row)]->addNode(node);
}

void UiLogListController::rebuild(uint16_t count) {
  destroyItems();
  items_.reserve(count);
  for (int32_t row = 0; row < count; ++row) items_.push_back(createItem(row));
  setNodeRowCount(count);
  current_ = -1;
  for (int32_t row = 0; row < count; ++row) {
    UiNodeHandle* item = items_[size_t(row)].get();
    if (item == nullptr) continue;
    item->onBound();
    GuiNode* first = item->nodes().empty() ? nullptr : item->nodes().front();
    mk::gui::ListItemComponentNode* line = first != nullptr ? first->asListItemComponentNode() : nullptr;
    // Later rows overwrite earlier ones: with rows 1 and 3 selected, current_ ends as 3.
    if (line != nullptr && line->isSelected()) current_ = int16_t(row);
    addChild(item);
  }
}

void UiLogListController::clear() {
  destroyItems();
  clearNodes();
}

void UiLogListController::scrollTo(int32_t row) {
  forEachLog([row](mk::gui::LogComponentNode& log) {
    if (log.scrollView() != nullptr) log.scrollView()->scrollToIndex(row);
  });
}

UiNodeHandle* UiLogListController::itemAt(int32_t row) const {
  return row >= 0 && row < itemCount() ? items_[size_t(row)].get() : nullptr;
}

}  // namespace brisk::game
