/*
 * Keeps input on menu areas until an owner polls for it. Events fill an optional, and the take
 * methods return it and empty it, so one event is read once and a newer one replaces an unread
 * older one.
 */
#include "game/menus/uitoucharea.h"

namespace brisk::game {

// ---- UiTouchArea ----

void UiTouchArea::onNodeClicked(uint8_t index, int32_t x, int32_t y) {
  if (accepts()) click_ = Record{index, x, y};
}

void UiTouchArea::onNodePressed(uint8_t index, int32_t x, int32_t y) {
  if (accepts()) press_ = Record{index, x, y};
}

void UiTouchArea::onKeyUp(int32_t key) {
  if (accepts() && key == keyCode) click_ = Record{};
}

std::optional<UiTouchArea::Record> UiTouchArea::takeClick() {
  std::optional<Record> taken = click_;
  click_.reset();
  return taken;
}

std::optional<UiTouchArea::Record> UiTouchArea::takePress() {
  std::optional<Record> taken = press_;
  press_.reset();
  return taken;
}

// ---- UiHoverArea ----

void UiHoverArea::onBound() {
  UiTouchArea::onBound();
  setEnabled(false);
  setListenerFlag(true);
}

// ---- UiHoldArea ----

void UiHoldArea::onNodeClicked(uint8_t, int32_t, int32_t) { result_ = 1; }

void UiHoldArea::onKeyDown(int32_t key) {
  // Further key-downs during a hold are dropped, so onHeldChanged(true) comes once per hold.
  if (key != keyCode || held_) return;
  held_ = true;
  onHeldChanged(true);
}

void UiHoldArea::onKeyUp(int32_t key) {
  if (key != keyCode) return;
  if (held_) {
    // Cleared before the call, so isHeld() already answers false inside onHeldChanged.
    held_ = false;
    onHeldChanged(false);
  }
  result_ = 1;
}

std::optional<uint8_t> UiHoldArea::takeResult() {
  std::optional<uint8_t> taken = result_;
  result_.reset();
  return taken;
}

}  // namespace brisk::game
