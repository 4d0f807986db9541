/*
 * Keeps two-state widgets and their check nodes in step. In the toggle button a click flips the on
 * state through setOn, and both setOn and a pressed change end in syncChecks, which writes the
 * check nodes only while syncing is on and not suppressed. The check group listens to its nodes'
 * check parts and copies the state of the toggled one to the others; busy_ tells the group's own
 * writes from a toggle that came from outside.
 */
#include "game/menus/uitogglebutton.h"

#include "gui/nodes/guinode.h"

namespace brisk::game {

using mk::gui::GuiNode;

// ---- UiToggleButton ----

void UiToggleButton::onBound() {
  UiSelectButton::onBound();
  // With the inverse flag set, off means that the checks go down.
  syncChecks(false);
}

void UiToggleButton::setOn(bool on) {
  if (isOn() == on) return;
  selectFlags_ = on ? uint8_t(selectFlags_ | kSelected) : uint8_t(selectFlags_ & ~kSelected);
  // While pressed, the highlight stays hidden; onPressedChanged(false) shows it later if the
  // button is still on.
  if (!isPressed()) selectPart().setShown(on);
  syncChecks(on);
}

void UiToggleButton::setCheckSync(bool sync, bool inverse) {
  // Only the flags change here; the check nodes follow at the next syncChecks.
  selectFlags_ = sync ? uint8_t(selectFlags_ | kSync) : uint8_t(selectFlags_ & ~kSync);
  selectFlags_ = inverse ? uint8_t(selectFlags_ | kInverse) : uint8_t(selectFlags_ & ~kInverse);
}

void UiToggleButton::onClicked(uint8_t index, const nutmeg::NmQID* id, int32_t a, int32_t b) {
  UiSelectButton::onClicked(index, id, a, b);
  setOn(!isOn());
}

void UiToggleButton::onPointerOver(uint8_t, int32_t, int32_t) {
  // The flag must surround setPressed, or a pressed change caused by mere hovering would reach the
  // check nodes.
  selectFlags_ |= kSuppressSync;
  setPressed(true);
  selectFlags_ &= uint8_t(~kSuppressSync);
}

void UiToggleButton::onPointerOut(uint8_t index, int32_t a, int32_t b) {
  UiSelectButton::onPointerOut(index, a, b);
  selectFlags_ |= kSuppressSync;
  setPressed(false);
  selectFlags_ &= uint8_t(~kSuppressSync);
}

void UiToggleButton::onPressedChanged(bool pressed) {
  if (isOn()) selectPart().setShown(!pressed);
  syncChecks(pressed);
}

void UiToggleButton::syncChecks(bool on) {
  if ((selectFlags_ & kSync) == 0 || (selectFlags_ & kSuppressSync) != 0) return;
  const bool wanted = (selectFlags_ & kInverse) != 0 ? !on : on;
  for (GuiNode* node : nodes()) {
    mk::gui::IButtonComponentNode* check = uiCheckPart(node);
    if (check != nullptr && check->isButtonEnabled() && check->isToggleDown() != wanted)
      check->setToggleDown(wanted, true);
  }
}

// ---- UiCheckGroup ----

UiCheckGroup::~UiCheckGroup() {
  // Undoes the registration made in onBound, so no check part reports to a destroyed group.
  // nodes() still works here because the base class is destroyed after this body.
  for (GuiNode* node : nodes())
    if (mk::gui::IButtonComponentNode* check = uiCheckPart(node)) check->removeBehavior(this);
}

void UiCheckGroup::onBound() {
  for (GuiNode* node : nodes())
    if (mk::gui::IButtonComponentNode* check = uiCheckPart(node)) check->addBehavior(this);
  showCheckedMarks();
}

void UiCheckGroup::showCheckedMarks() {
  for (GuiNode* node : nodes()) {
    mk::gui::IButtonComponentNode* check = uiCheckPart(node);
    GuiNode* mark = check != nullptr ? node->findByName(nutmeg::NmQID(kCheckedMarkName)) : nullptr;
    // A node without a check part has a null mark too, so check is not null past this test.
    if (mark == nullptr || mark->isVisible() == check->isToggleDown()) continue;
    if (check->isToggleDown()) {
      mark->show();
    } else {
      mark->hide();
    }
  }
}

void UiCheckGroup::onButtonToggled(GuiNode* button, bool down) {
  const int32_t a = down ? 0 : 1, b = down ? 1 : 0;
  if (busy_) {
    // The report of a state the group is copying.
    const int32_t index = findNodeIndex(button);
    if (index >= 0) onChanged(uint8_t(index), a, b);
    return;
  }
  // Set before the copying, because setToggleDown can report back into this method; such a report
  // then only reaches onChanged and starts no second round.
  busy_ = true;
  const std::vector<GuiNode*>& bound = nodes();
  for (size_t i = 0; i < bound.size(); ++i) {
    if (bound[i] == button) {
      onChanged(uint8_t(i), a, b);
    } else if (mk::gui::IButtonComponentNode* check = uiCheckPart(bound[i]); check != nullptr && check->isToggleDown() != down) {
      check->setToggleDown(down, true);
    }
  }
  busy_ = false;
  showCheckedMarks();
}

}  // namespace brisk::game
