/*
 * Registers the group with its buttons in onBound and withdraws it in the destructor, so the
 * registration does not outlast the object. Each button event passes through withRaisingNode,
 * which supplies the index that the matching virtual hook receives in place of the node.
 */
#include "game/menus/uibuttongroup.h"

namespace brisk::game {

using mk::gui::GuiNode;
using nutmeg::NmQID;

UiButtonGroup::~UiButtonGroup() { attachButtonBehavior(this, false); }

void UiButtonGroup::onBound() { attachButtonBehavior(this, true); }

void UiButtonGroup::onButtonClicked(GuiNode* button, const NmQID* id, int32_t x, int32_t y) {
  withRaisingNode(button, [&](uint8_t i) { onClicked(i, id, x, y); });
}

void UiButtonGroup::onButtonDown(GuiNode* button, const NmQID* id, int32_t x, int32_t y) {
  withRaisingNode(button, [&](uint8_t i) { onPressed(i, id, x, y); });
}

void UiButtonGroup::onButtonOver(GuiNode* button, int32_t x, int32_t y) {
  withRaisingNode(button, [&](uint8_t i) { onPointerOver(i, x, y); });
}

void UiButtonGroup::onButtonOut(GuiNode* button, int32_t x, int32_t y) {
  withRaisingNode(button, [&](uint8_t i) { onPointerOut(i, x, y); });
}

}  // namespace brisk::game
