/*
 * Keeps one cursor for keys, pointer and presses, and holds one clicked id until it is taken.
 * Hover, Up and Down, and a press all go through moveCursor, so the selection, the Enter hot key
 * and cursor_ change together. update gathers the clicked id, and takePendingId empties the slot
 * so that a later update can fill it again.
 */
#include "game/menus/systemmenupanel.h"

namespace brisk::game {

using nutmeg::NmQID;

namespace {
// The panel's side: in from the right, dragged in by a swipe to the left.
constexpr int32_t kSystemMenuDirection = 3, kSystemMenuSwipeDirection = 4;
}  // namespace

void SystemMenuItem::onPointerOver(uint8_t index, int32_t a, int32_t b) {
  UiSelectButton::onPointerOver(index, a, b);
  // panel_ is null until the panel's onBound sets it; a hover before that reaches only the base
  // class.
  if (panel_ != nullptr) panel_->moveCursor(panel_->indexOf(this));
}

void SystemMenuPanel::Background::onNodeFlicked(uint8_t, int32_t direction) {
  if (direction == kSystemMenuDirection) panel_.requestClose();
}

void SystemMenuPanel::onBound() {
  UiSlidePanel::onBound();
  for (size_t i = 0; i < kItemCount; ++i) {
    items_[i].setPanel(this);
    addPart(&items_[i], kItemNames[i]);
  }
  addPart(&backcol_, "backcol");
  setSlide(+1.0f, kSystemMenuDirection, kSystemMenuSwipeDirection);
  startClosed();
}

void SystemMenuPanel::onKeyDown(int32_t key) {
  UiSlidePanel::onKeyDown(key);
  const int32_t count = int32_t(kItemCount);
  if (key == kKeyDown) {
    // From 3, Down gives 4 and wraps to 0; with no cursor, -1 + 1 also lands on 0.
    const int32_t next = cursor_ + 1;
    moveCursor(next < count ? next : 0);
  } else if (key == kKeyUp) {
    const int32_t previous = cursor_ - 1;
    moveCursor(previous < 0 ? count - 1 : previous);
  }
}

void SystemMenuPanel::moveCursor(int32_t index) {
  // Clearing all items first leaves at most one with Enter, and none when the index is out of
  // range, such as the -1 from indexOf.
  for (SystemMenuItem& item : items_) {
    item.setSelected(false);
    item.hotKey = UiTapButton::kNoKey;
  }
  if (index >= 0 && index < int32_t(kItemCount)) {
    items_[size_t(index)].setSelected(true);
    items_[size_t(index)].hotKey = kKeyEnter;
    cursor_ = int8_t(index);
  } else {
    cursor_ = kNoCursor;
  }
}

int32_t SystemMenuPanel::indexOf(const SystemMenuItem* item) const {
  for (size_t i = 0; i < kItemCount; ++i) {
    if (&items_[i] == item) return int32_t(i);
  }
  return -1;
}

void SystemMenuPanel::update(double seconds) {
  UiSlidePanel::update(seconds);
  for (size_t i = 0; i < kItemCount; ++i) {
    if (!items_[i].isPressed()) continue;
    // Must come before moveCursor, which overwrites the old cursor_ needed here to release the
    // previous item.
    if (cursor_ >= 0 && size_t(cursor_) != i) items_[size_t(cursor_)].setPressed(false);
    moveCursor(int32_t(i));
    break;
  }
  // An id the page has not taken yet is not replaced: the items keep theirs for a later frame.
  if (!pendingId_.isEmpty()) return;
  for (SystemMenuItem& item : items_) {
    pendingId_ = item.takeClickedId();
    if (pendingId_.isEmpty()) continue;
    if (cursor_ >= 0) items_[size_t(cursor_)].setPressed(false);
    break;
  }
}

NmQID SystemMenuPanel::takePendingId() {
  const NmQID id = pendingId_;
  pendingId_ = NmQID();
  return id;
}

}  // namespace brisk::game
