/*
 * Runs the small one-screen menu pages. A page opens its screen once, polls it in update() for the
 * button that decided it, and asks to be closed when it has its answer. The now-loading page
 * counts time instead of buttons.
 */
#include "game/menus/smallmenupages.h"

#include <cmath>

#include "game/app/gamesound.h"
#include "game/menus/menusounds.h"
#include "game/menus/uiscreen.h"

namespace brisk::game {

bool SingleScreenPage::onLoad() {
  if (!opened_) {
    openScreen(screenName());
    opened_ = true;
  }
  return true;
}

void SingleScreenPage::onOpen() {
  MenuPage::onOpen();
  playSound(kSoundWindow);
}

void SingleScreenPage::playSound(int index) const {
  if (sounds_) {
    sounds_->play(index);
  } else {
    playMenuSound(index);
  }
}

bool SingleScreenPage::takeDecided(const char* name) const {
  UiScreen* own = screen();
  // A decision with another name is left in place, so update() can ask for "ok" and then for
  // "back".
  if (!own || own->decidedId() != nutmeg::NmQID(name)) return false;
  own->clearDecidedId();
  return true;
}

void ManualPage::onClose() {
  MenuPage::onClose();
  playSound(kSoundCancel);
}

void ManualPage::update(PageContext& /*context*/, float /*seconds*/) {
  if (takeDecided("back")) requestClose();
}

void NowLoadingPage::onOpen() {
  SingleScreenPage::onOpen();
  state_ = kNew;
}

void NowLoadingPage::update(PageContext& context, float seconds) {
  if (!context.inFront) return;
  if (state_ == kNew) {
    elapsed_ = 0;
    done_ = false;
    state_ = kRunning;
  }
  if (state_ != kRunning) return;
  // A frame longer than the whole notice counts as the whole notice (the count stays in range).
  const float ticks = std::trunc(seconds * float(kTicksPerSecond));
  constexpr int32_t kShownTicks = kShownSeconds * kTicksPerSecond;
  // The count is below 120000 before each addition and grows by at most 120000. Negative or NaN
  // time adds 0.
  elapsed_ += ticks >= float(kShownTicks) ? kShownTicks : (ticks > 0.0f ? int32_t(ticks) : 0);
  if (elapsed_ / kTicksPerSecond >= kShownSeconds) {
    state_ = kDone;
    done_ = true;
    result_ = 1;
    requestClose();
  }
}

void NamedMenuPage::update(PageContext& context, float /*seconds*/) {
  if (!context.inFront) return;
  if (takeDecided("ok")) {
    playSound(kSoundEnter01);
    result_ = 1;
  } else if (takeDecided("back")) {
    playSound(kSoundCancel);
    result_ = 0;
  } else {
    return;
  }
  done_ = true;
  requestClose();
}

}  // namespace brisk::game
