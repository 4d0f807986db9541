/*
 * Binds the replay picture and its click area, and re-arms the click flag at each update.
 */
#include "game/menus/cgviewercontroller.h"

namespace brisk::game {

void CgViewerController::onBound() {
  addPart(&screen_, "screen");
  addPart(&col_, "col");
}

void CgViewerController::update(double) {
  if (frameFlag_ == 0) frameFlag_ = 1;
}

}  // namespace brisk::game
