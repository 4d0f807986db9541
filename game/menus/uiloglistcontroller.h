#pragma once

// The controller of the GUI's log nodes (the backlog): one item controller per line. The log node
// makes a line node for every row it is given and the controller hands each to its row's item.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/menus/uicontroller.h"

namespace mk::gui {
class GuiNode;
}

namespace brisk::game {

class UiLogListController : public UiContainerController {
public:
  // Destroys the items (while the log nodes and their lines still exist).
  ~UiLogListController() override;

  // The item controller of a row, or none (the base makes none).
  virtual std::unique_ptr<UiNodeHandle> createItem(int32_t /*row*/) { return nullptr; }
  // Every bound log node drops its lines.
  virtual void clearNodes();
  // Every bound log node holds `count` lines, each handed to onRowNode as it is made.
  virtual void setNodeRowCount(uint16_t count);

  // A line node joins its row's item (addNode, so the item lays it out); a row outside the items is
  // ignored.
  void onRowNode(mk::gui::GuiNode* node);
  // New items for `count` rows, then the lines; the current row becomes the last whose first line is
  // selected. No notice is given.
  void rebuild(uint16_t count);
  // The items go, then the lines.
  void clear();
  // Every bound log node shows that row at the view's origin.
  void scrollTo(int32_t row);
  // The display option of the log's lines: the flag every line is added with.
  void setLogOption(bool on) { lineFlag_ = on; }

  UiNodeHandle* itemAt(int32_t row) const;
  int32_t itemCount() const { return int32_t(items_.size()); }
  int16_t currentIndex() const { return current_; }

private:
  void destroyItems();
  template <typename F>
  void forEachLog(F&& call) const;

  std::vector<std::unique_ptr<UiNodeHandle>> items_;
  int16_t current_ = -1;
  bool lineFlag_ = false;
};

}  // namespace brisk::game
