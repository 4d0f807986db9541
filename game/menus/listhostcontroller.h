#pragma once

// The base of the screen controllers that own exactly one list (the gallery's thumbnails, the save
// and load slots): the list is bound to the nodes called "list" below the host's nodes, and the page
// steps it with two commands.

#include <memory>

#include "game/menus/uicontroller.h"
#include "game/menus/uilistcontroller.h"

namespace brisk::game {

class ListHostController : public UiController {
public:
  // The list goes before the controller base (its items are children of the list, not of the host).
  ~ListHostController() override;

  // Lists the list once and binds it to "list".
  void onBound() override;
  // Every bound list node moves one item forward, or back; nothing without list nodes.
  void stepForward();
  void stepBack();

  UiListController* list() const { return list_.get(); }

protected:
  // The derived controller makes its list in its constructor; a list made before is destroyed.
  void setList(std::unique_ptr<UiListController> list);

private:
  std::unique_ptr<UiListController> list_;
};

}  // namespace brisk::game
