/*
 * Binds the three toggles and the background to the sliding panel and keeps the toggles in step
 * with the player. A click travels from the toggle through the in-game page or the player, and the
 * toggles are then set from the player's modes. Without a screen or page the modes stay unchanged.
 */
#include "game/menus/playbackpanel.h"

#include "game/menus/advmenupage.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/menusounds.h"
#include "game/player/adv_player.h"

namespace brisk::game {

namespace {
// The panel's side: down out of view, dragged in by a swipe up.
constexpr int32_t kDirection = 2, kSwipeDirection = 1, kFlickUp = 1;
}  // namespace

PlaybackPanel::PlaybackPanel() { setFlag(kCloseInAnyOrientation, false); }

// Direction 1 is turned into 2 first, so both close the panel; other directions do nothing.
void PlaybackPanel::Background::onNodeFlicked(uint8_t, int32_t direction) {
  if (direction == kFlickUp) direction = kDirection;
  if (direction == kDirection) panel_.requestClose();
}

AdvMenuPage* PlaybackPanel::page() const { return screen_ != nullptr ? screen_->menuPage() : nullptr; }

AdvPlayer* PlaybackPanel::player() const {
  const AdvMenuPage* owner = page();
  return owner != nullptr ? owner->player() : nullptr;
}

void PlaybackPanel::onBound() {
  UiSlidePanel::onBound();
  auto_.setCheckSync(true, true);
  fast_.setCheckSync(true, true);
  addPart(&auto_, "auto");
  addPart(&fast_, "fast");
  addPart(&skip_, "skip");
  addPart(&backcol_, "backcol");
  setSlide(+1.0f, kDirection, kSwipeDirection);
  startClosed();
}

void PlaybackPanel::update(double seconds) {
  UiSlidePanel::update(seconds);
  lastId_ = nutmeg::NmQID();
  UiToggleButton* clicked = nullptr;
  // The first toggle with a click ends the loop, so later toggles are not asked this frame. With
  // no click lastId_ ends up empty.
  for (UiToggleButton* toggle : {&auto_, &fast_, &skip_}) {
    lastId_ = toggle->takeClickedId();
    if (!lastId_.isEmpty()) {
      clicked = toggle;
      break;
    }
  }
  if (clicked != nullptr) {
    AdvMenuPage* owner = page();
    if (clicked == &auto_) {
      if (owner != nullptr) owner->setAutoMode(auto_.isOn());
    } else if (clicked == &fast_) {
      if (owner != nullptr) owner->setSkipMode(fast_.isOn());
    } else if (AdvPlayer* adv = player()) {
      adv->setReadSkipMode(skip_.isOn());
    }
    playMenuSound(kSoundEnter01);
  }
  // Must follow the click handling: syncing earlier would overwrite the clicked toggle's new state
  // before isOn is read.
  syncWithPlayer();
}

void PlaybackPanel::syncWithPlayer() {
  const AdvPlayer* adv = player();
  if (adv == nullptr) return;
  auto_.setOn(adv->isAutoMode());
  fast_.setOn(adv->isSkipMode());
  skip_.setOn(adv->isReadSkipMode());
}

void PlaybackPanel::onShownIdle(UiSlideContent*) {
  const AdvMenuPage* owner = page();
  if (owner != nullptr && AdvMenuPage::isLandscape() && !owner->isNotAutoplaying()) requestClose();
}

}  // namespace brisk::game
