/*
 * Moves the title menu's selection and hands clicks to the page. Pointer, key and pressed-item
 * changes all end in select, which leaves at most one item selected and gives that one the Enter
 * key. A click goes from an item into clickedId_ and stays there until the page clears it, so the
 * page has to call clearClickedId before another click can be reported. The title button has no
 * such hand-over and passes its click straight to the hi-score service.
 */
#include "game/menus/uititlemenu.h"

#include "game/app/uiscreenmanager.h"
#include "brisk/hiscore/hiscore.h"
#include "gui/core/guimanager.h"

namespace brisk::game {

using nutmeg::NmQID;

namespace {

// The GUI's orientation answer; landscape (1) without a GUI.
int32_t orientation() {
  const UiScreenManager* screens = UiScreenManager::instance();
  const mk::gui::GuiManager* gui = screens != nullptr ? screens->getGuiManager() : nullptr;
  return gui != nullptr ? gui->isLandscape() : 1;
}

}  // namespace

// ---- UiTitleMenuItem ----

void UiTitleMenuItem::onPointerOver(uint8_t index, int32_t a, int32_t b) {
  UiSelectButton::onPointerOver(index, a, b);
  if (owner != nullptr) owner->select(owner->indexOf(this));
}

// ---- UiTitleMenu ----

void UiTitleMenu::onBound() {
  for (size_t i = 0; i < kItemCount; ++i) {
    addPart(&members_[i], kItemNames[i]);
    // A second bind lists each item once.
    if (indexOf(&members_[i]) < 0) items_.push_back(&members_[i]);
    members_[i].owner = this;
  }
}

int32_t UiTitleMenu::indexOf(const UiTitleMenuItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return int32_t(i);
  return -1;
}

void UiTitleMenu::update(double seconds) {
  UiController::update(seconds);
  if (items_.empty()) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    // Only the first pressed item counts: with items 1 and 3 both pressed, the selection goes to
    // 1.
    if (items_[i]->isPressed()) {
      selectAndRelease(int32_t(i));
      break;
    }
  }
  // A click waits until the page has taken it: the GUI may update several times in one of the
  // page's frames (once for each input event of the frame).
  if (!clickedId_.isEmpty()) return;
  for (UiTitleMenuItem* item : items_) {
    clickedId_ = item->takeClickedId();
    if (!clickedId_.isEmpty()) break;
  }
  if (!clickedId_.isEmpty() && isValid(selected_)) items_[size_t(selected_)]->setPressed(false);
}

void UiTitleMenu::onKeyDown(int32_t key) {
  UiController::onKeyDown(key);
  // Without a GUI orientation() gives 1, so Left and Right serve unless the flag is set.
  const bool upDown = (flags & kUpDownInLandscape) != 0 || orientation() != 1;
  const int32_t next = upDown ? kKeyDown : kKeyRight;
  const int32_t previous = upDown ? kKeyUp : kKeyLeft;
  if (key == next) {
    selectNext();
  } else if (key == previous) {
    selectPrevious();
  }
}

void UiTitleMenu::select(int32_t index) {
  // Every item is cleared first, so Enter can never stay on two items at once.
  for (UiTitleMenuItem* item : items_) {
    item->setSelected(false);
    item->hotKey = UiTapButton::kNoKey;
  }
  if (isValid(index)) {
    items_[size_t(index)]->setSelected(true);
    items_[size_t(index)]->hotKey = kKeyEnter;
  }
  // An index out of range is stored as it is, which is why users of selected_ test isValid first.
  // From -1, selectNext goes to 0, while selectPrevious gets -2 and wraps to the last item, 4 of
  // five.
  selected_ = int8_t(index);
}

void UiTitleMenu::selectAndRelease(int32_t index) {
  // This has to come before select, which overwrites selected_ and with it the item to release.
  if (index != selected_ && isValid(selected_)) items_[size_t(selected_)]->setPressed(false);
  select(index);
}

void UiTitleMenu::selectNext() {
  int32_t index = selected_ + 1;
  if (index >= int32_t(items_.size())) index = 0;
  select(index);
}

void UiTitleMenu::selectPrevious() {
  int32_t index = selected_ - 1;
  if (index < 0) index = int32_t(items_.size()) - 1;
  select(index);
}

// ---- UiTitleButton ----

void UiTitleButton::onBound() { addPart(&button_, "btn"); }

void UiTitleButton::update(double seconds) {
  UiController::update(seconds);
  if (!button_.takeClickedId().isEmpty()) hiscore::showAchievements(nullptr);
}

}  // namespace brisk::game
