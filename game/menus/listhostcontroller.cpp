/*
 * Owns one list while the base's children_ holds a plain pointer to it, so that pointer is erased
 * before the list is replaced or destroyed.
 */
#include "game/menus/listhostcontroller.h"

#include <algorithm>

namespace brisk::game {

ListHostController::~ListHostController() {
  if (list_) children_.erase(std::remove(children_.begin(), children_.end(), list_.get()), children_.end());
  list_.reset();
}

// The new list stays unbound until onBound next runs.
void ListHostController::setList(std::unique_ptr<UiListController> list) {
  if (list_) children_.erase(std::remove(children_.begin(), children_.end(), list_.get()), children_.end());
  list_ = std::move(list);
}

void ListHostController::onBound() {
  if (list_) addPart(list_.get(), "list");
}

void ListHostController::stepForward() {
  if (list_) list_->step(true);
}

void ListHostController::stepBack() {
  if (list_) list_->step(false);
}

}  // namespace brisk::game
