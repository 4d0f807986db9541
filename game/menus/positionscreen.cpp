/*
 * Compares the capture's scrolling with iconState_ each frame and acts only when they differ, so
 * the icons' in and out animations start once per change.
 */
#include "game/menus/positionscreen.h"

namespace brisk::game {

using nutmeg::NmQID;

void PositionScreen::bindWidgets() {
  bindWidget(&capture_, "screen");
  bindWidget(&iconDown_, "scr_ic_dwn");
  bindWidget(&iconUp_, "scr_ic_up");
  bindWidget(&iconLeftRight_, "scr_ic_lr");
  iconDown_.hide();
  iconUp_.hide();
  iconLeftRight_.hide();
}

void PositionScreen::update(float seconds) {
  GameScreen::update(seconds);
  if (iconState_ == 0) {
    if (!scrolling()) return;
    const NmQID in("in_start");
    if (capture_.landscapeIcons) {
      iconLeftRight_.showWith(in);
    } else {
      iconUp_.showWith(in);
      iconDown_.showWith(in);
    }
    if (window_ != nullptr) {
      // Kept before the window is hidden, so a window the user had already hidden stays hidden
      // after scrolling ends; without a window no flag is touched.
      savedHidden_ = window_->isHiddenByUser() ? 1 : 0;
      window_->setHiddenByUser(true);
    }
    iconState_ = 1;
  } else if (!scrolling()) {
    const NmQID out("out_start");
    if (capture_.landscapeIcons) {
      iconLeftRight_.hideWith(out);
    } else {
      iconUp_.hideWith(out);
      iconDown_.hideWith(out);
    }
    if (window_ != nullptr) window_->setHiddenByUser(savedHidden_ != 0);
    iconState_ = 0;
  }
}

}  // namespace brisk::game
