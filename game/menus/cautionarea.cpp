/*
 * Polls one touch area at each update and turns its click or Enter into a result of 1, held until
 * someone takes it.
 */
#include "game/menus/cautionarea.h"

namespace brisk::game {

void CautionAreaController::onBound() {
  addPart(&col_, "col");
  col_.keyCode = kKeyEnter;
}

void CautionAreaController::update(double seconds) {
  UiController::update(seconds);
  if (col_.takeResult()) result_ = 1;
}

std::optional<uint8_t> CautionAreaController::takeResult() {
  const std::optional<uint8_t> was = result_;
  result_.reset();
  return was;
}

}  // namespace brisk::game
