#include "game/menus/menudrawer.h"

#include <algorithm>

#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

void MenuDrawer::onBound() {
  addPart(&handle_, "handle_col");
  handle_.setListenerFlag(true);
  addPart(&drawer_, "drawer_col");
}

void MenuTab::onBound() { addPart(&button_, "_tab_btn"); }

void MenuTab::update(double seconds) {
  UiController::update(seconds);
  switch (state_) {
    case kShowRequested:
      showWith(nutmeg::NmQID("in_start"));
      state_ = kShown;
      break;
    case kCountdownRequested:
      countdown_ = 0;
      state_ = kCountingDown;
      [[fallthrough]];
    case kCountingDown:
      // Whole engine ticks: a frame of 1/60 s adds 1000 (a step longer than the wait adds the wait).
      countdown_ += int32_t(std::clamp(seconds, 0.0, kHideAfterSeconds) * double(kTicksPerSecond));
      if (double(countdown_) / double(kTicksPerSecond) >= kHideAfterSeconds) {
        hide();
        state_ = kHidden;
      }
      break;
    default:
      break;
  }
}

}  // namespace brisk::game
