/*
 * Steps the start-up cards through numbered states, one call to update per frame, all on one boot
 * screen that state 0 opens and state 12 closes. Each card has a wait state (4, 7, 10) followed by
 * a state that lets its fade-out end; between cards that state also shows the next card, and one
 * more lets the fade-in end. The last step asks the view manager for view 2, and state 14 then
 * idles until the view is deleted.
 */
#include "game/views/bootview.h"

#include "game/app/gameviewmanager.h"
#include "game/app/uiscreenmanager.h"
#include "game/menus/gamescreen.h"

namespace brisk::game {

BootView::BootView(GameViewManager* manager, UiScreenManager* screens) : AppView(manager), screens_(screens) {}

// Takes the tap result on every call, so a tap in the frame where time runs out is used up too.
// Four frames of 0.5 s add 30000 ticks each, and 120000 / 60000 = 2.0 ends the wait.
bool BootView::cardWaitEnds(CautionAreaController& card, float seconds) {
  const bool tapped = card.takeResult().has_value();
  ticks_ += int64_t(seconds * float(kTicksPerSecond));
  return tapped || double(ticks_) / double(kTicksPerSecond) >= kCardSeconds;
}

void BootView::update(float seconds) {
  if (screens_ == nullptr) return;
  // States that fall through run on in the same frame; the others wait for the next.
  for (;;) {
    switch (state_) {
      case 0: {
        screens_->fadeOut(0.0f, 0, 0, 0);
        UiScreen* screen = screens_->openScreen("boot", true);
        // If the screen does not open, screen_ stays null and state 1 returns on every frame,
        // which is why states 4 to 11 use it unchecked.
        screen_ = screen != nullptr ? static_cast<BootScreen*>(screen->asBootScreen()) : nullptr;
        state_ = 1;
        continue;
      }
      case 1:
        // A boot screen that never becomes ready holds the view here.
        if (screen_ == nullptr || !screen_->isReady()) return;
        state_ = 2;
        continue;
      case 2:
        screens_->fadeIn(0.5f, 0, 0, 0);
        state_ = 3;
        continue;
      case 3:
        if (screens_->isFading()) return;
        state_ = 4;
        return;
      case 4:
      case 7:
      case 10: {
        CautionAreaController& card = state_ == 4 ? screen_->corp() : state_ == 7 ? screen_->ages() : screen_->caution();
        if (cardWaitEnds(card, seconds)) {
          screens_->fadeOut(state_ == 10 ? 1.0f : 0.5f, 0, 0, 0);
          // Works for all three cards because each wait state is numbered just before its fade-out
          // state: 4 to 5, 7 to 8, 10 to 11.
          ++state_;
        }
        return;
      }
      case 5:
      case 8:
        if (screens_->isFading()) return;
        screens_->fadeIn(0.5f, 0, 0, 0);
        // A key release reaches every card: one the card before took does not end the next.
        if (state_ == 5) {
          screen_->showAges();
          screen_->ages().takeResult();
        } else {
          screen_->showCaution();
          screen_->caution().takeResult();
        }
        ++state_;
        return;
      case 6:
      case 9:
        if (screens_->isFading()) return;
        // Restarts the clock once the fade-in is over; otherwise the ticks of the card before
        // would shorten this one.
        ticks_ = 0;
        ++state_;
        return;
      case 11:
        if (screens_->isFading()) return;
        screens_->fadeIn(0.5f, 0, 0, 0);
        state_ = 12;
        return;
      case 12:
        screens_->closeScreenOf(screen_);
        // Key releases can still arrive after the close; onInput9 tests this pointer before using
        // it.
        screen_ = nullptr;
        state_ = 13;
        return;
      case 13:
        screens_->fadeIn(0.0f, 0, 0, 0);
        if (viewManager() != nullptr) viewManager()->requestView(2);
        state_ = 14;
        return;
      default:
        return;
    }
  }
}

void BootView::onInput9(int32_t key, int32_t, bool*) {
  if (screen_ != nullptr) screen_->broadcastToWidgets(key);
}

}  // namespace brisk::game
