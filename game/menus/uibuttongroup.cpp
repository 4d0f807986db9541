#include "menus/uibuttongroup.h"

#include "nodes/guinode.h"

namespace brisk::game {

using mk::gui::GuiNode;
using nutmeg::NmQID;

UiButtonGroup::~UiButtonGroup() {
  for (GuiNode* node : nodes())
    if (mk::gui::IButtonComponentNode* button = node->queryButtonComponentNode()) button->removeBehavior(this);
}

void UiButtonGroup::onBound() {
  for (GuiNode* node : nodes())
    if (mk::gui::IButtonComponentNode* button = node->queryButtonComponentNode()) button->addBehavior(this);
}

void UiButtonGroup::onButtonClicked(GuiNode* button, const NmQID* id, int32_t x, int32_t y) {
  const int32_t index = findNodeIndex(button);
  if (index >= 0) onClicked(uint8_t(index), id, x, y);
}

void UiButtonGroup::onButtonDown(GuiNode* button, const NmQID* id, int32_t x, int32_t y) {
  const int32_t index = findNodeIndex(button);
  if (index >= 0) onPressed(uint8_t(index), id, x, y);
}

void UiButtonGroup::onButtonOver(GuiNode* button, int32_t x, int32_t y) {
  const int32_t index = findNodeIndex(button);
  if (index >= 0) onPointerOver(uint8_t(index), x, y);
}

void UiButtonGroup::onButtonOut(GuiNode* button, int32_t x, int32_t y) {
  const int32_t index = findNodeIndex(button);
  if (index >= 0) onPointerOut(uint8_t(index), x, y);
}

}  // namespace brisk::game
