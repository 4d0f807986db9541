/*
 * Turns pointer, key and owner input into the pressed and selected looks of menu buttons. The
 * pressed bit changes only in pressLook and releaseLook, and both end in onPressedChanged, where
 * the select button swaps its own highlight. A click leaves its id behind until takeClickedId
 * empties it, and a later click replaces it.
 */
#include "game/menus/uitapbutton.h"

#include "gui/nodes/guinode.h"

namespace brisk::game {

using nutmeg::NmQID;

// ---- UiTapButton ----

void UiTapButton::onBound() {
  UiButtonController::onBound();
  addPart(&tap_, "tap");
  tap_.hide();
}

void UiTapButton::pressLook() {
  state_ |= kPressed;
  tap_.show();
  onPressedChanged(true);
}

void UiTapButton::releaseLook() {
  state_ &= uint8_t(~(kPressed | kHeld));
  tap_.hide();
  onPressedChanged(false);
}

NmQID UiTapButton::takeClickedId() {
  const NmQID id = clickedId_;
  clickedId_ = NmQID();
  return id;
}

void UiTapButton::setPressed(bool pressed) {
  if (isPressed() == pressed) return;
  if (pressed) {
    pressLook();
  } else {
    releaseLook();
  }
}

void UiTapButton::onPressed(uint8_t, const NmQID*, int32_t, int32_t) {
  if (isPressed()) {
    // A button already pressed by its hot key becomes held too, so the pointer leaving will
    // release it.
    state_ |= kHeld;
    return;
  }
  pressLook();
  state_ |= kHeld;
}

void UiTapButton::onClicked(uint8_t, const NmQID* id, int32_t, int32_t) {
  if (isPressed()) releaseLook();
  clickedId_ = id != nullptr ? *id : NmQID();
}

void UiTapButton::onPointerOut(uint8_t, int32_t, int32_t) {
  // A press from the hot key or setPressed alone is not held and survives the pointer leaving.
  if (isPressed() && isHeld()) releaseLook();
}

void UiTapButton::onKeyDown(int32_t key) {
  UiButtonController::onKeyDown(key);
  if (key == hotKey && !isPressed()) pressLook();
}

void UiTapButton::onKeyUp(int32_t key) {
  UiButtonController::onKeyUp(key);
  if (key != hotKey) return;
  if (isPressed()) releaseLook();
  mk::gui::GuiNode* first = nodeAt(0);
  mk::gui::IButtonComponentNode* button = first != nullptr ? first->queryButtonComponentNode() : nullptr;
  clickedId_ = button != nullptr ? button->getActionParam() : NmQID();
}

// ---- UiSelectButton ----

void UiSelectButton::onBound() {
  UiTapButton::onBound();
  addPart(&select_, "select");
  select_.hide();
}

void UiSelectButton::setSelected(bool selected) {
  if (isSelected() == selected) return;
  selectFlags_ = selected ? uint8_t(selectFlags_ | kSelected) : uint8_t(selectFlags_ & ~kSelected);
  if (isPressed()) return;
  select_.setShown(selected);
}

void UiSelectButton::onPointerOver(uint8_t, int32_t, int32_t) {
  if (isSelected()) return;
  // Set by hovering; leaving the item does not clear it here, setSelected(false) does.
  selectFlags_ |= kSelected;
  if (!isPressed()) select_.show();
}

void UiSelectButton::onPressedChanged(bool pressed) {
  if (isSelected()) select_.setShown(!pressed);
}

}  // namespace brisk::game
