/*
 * Makes the toggle buttons among a node's direct children act as one choice. onSetup gathers them,
 * locks them so that a click cannot lift the chosen one, and adds the set as a behaviour of each.
 * A click or select() then puts one button down with notice, and onButtonToggled lifts the others
 * silently and tells the set's own behaviours the old and new index. Until onSetup has run the set
 * holds no buttons.
 */
#include "gui/widgets/buttonsetcomponentnode.h"

#include <algorithm>

#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace mk::gui {

ButtonSetComponentNode::ButtonSetComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
  buttons_.reserve(8);
}

ButtonSetComponentNode::~ButtonSetComponentNode() { forgetButtons(); }

// The buttons hold a raw pointer to the set as a behaviour, so it must be taken back before the
// list is emptied or the set goes away.
void ButtonSetComponentNode::forgetButtons() {
  // The buttons are children: they are still alive while the set is.
  for (ButtonComponentNode* button : buttons_) button->removeBehavior(this);
  buttons_.clear();
}

// The copy gathers its own buttons when its onSetup runs.
GuiNode* ButtonSetComponentNode::clone(GuiNode* parent) {
  ButtonSetComponentNode* copy = new ButtonSetComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

bool ButtonSetComponentNode::ownFontMode() const {
  GuiManager* manager = getManager();
  return manager != nullptr && manager->getOwnFontMode() != 0;
}

void ButtonSetComponentNode::onSetup() {
  // Makes a repeated setup start afresh; otherwise the list would hold each button twice.
  forgetButtons();
  for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    ButtonComponentNode* button = child->asButtonComponentNode();
    // Indexes count only the toggles: with the children text, toggle A, plain button, toggle B, A
    // is 0 and B is 1.
    if (button == nullptr || !button->isToggle()) continue;
    button->setToggleLocked(true);
    button->addBehavior(this);
    buttons_.push_back(button);
  }
  selectedIndex_ = getSelectedIndex();
}

void ButtonSetComponentNode::addBehavior(IGuiButtonSetBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void ButtonSetComponentNode::removeBehavior(IGuiButtonSetBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

// Reads the buttons' own flags rather than selectedIndex_; the first one down wins, and -1 means
// none is.
int32_t ButtonSetComponentNode::getSelectedIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isToggleDown()) return int32_t(i);
  return -1;
}

void ButtonSetComponentNode::onButtonToggled(GuiNode* node, bool down) {
  if (!down) return;
  const bool all = ownFontMode();
  int32_t index = -1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    ButtonComponentNode* button = buttons_[i];
    if (button == node) {
      index = int32_t(i);
      continue;
    }
    // Lifted without notice, so this function is not entered again for each of them. A disabled
    // button keeps its state unless the own-font mode is on.
    if (all || button->isButtonEnabled()) button->setToggleDown(false, false);
  }
  const int32_t previous = selectedIndex_;
  selectedIndex_ = index;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSelectionChanged(this, previous, index);
}

void ButtonSetComponentNode::select(int32_t index) {
  if (buttons_.empty()) return;
  // Too large an index means the last button and a negative one means none: with three buttons, 7
  // becomes 2 and -4 becomes -1.
  const int32_t target = index < 0 ? -1 : std::min(index, getCount() - 1);
  const bool all = ownFontMode();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    ButtonComponentNode* button = buttons_[i];
    const bool checked = int32_t(i) == target;
    // Buttons already in the wanted state are skipped, so choosing the current one again tells
    // nobody. Going from 2 to 0, button 0 goes down first and its notice lifts 2 through
    // onButtonToggled, and the loop then finds 2 already up.
    if (button->isToggleDown() == checked || !(all || button->isButtonEnabled())) continue;
    // Only the newly checked button tells: the set hears it and updates the listeners.
    button->setToggleDown(checked, checked);
  }
}

// With the flag on, a click on the chosen, locked button plays its label and fires instead of
// being rejected. It reaches only the buttons gathered so far.
void ButtonSetComponentNode::setPressedLook(bool on) {
  for (ButtonComponentNode* button : buttons_) button->setFireWhenLocked(on);
}

void ButtonSetComponentNode::hideAndReflow(int32_t index) {
  // Also guards front() below, as an empty set has no valid index.
  if (index < 0 || index >= getCount()) return;
  buttons_[size_t(index)]->hide();
  float x = 0.0f, y = 0.0f;
  buttons_.front()->getPosition(x, y);
  for (ButtonComponentNode* button : buttons_) {
    float bx = 0.0f, by = 0.0f, w = 0.0f, h = 0.0f;
    button->getPosition(bx, by);
    // Hidden buttons are moved too but take up no room. With widths of 100 starting at x 10 and
    // the middle of three hidden, the second and third both land at 110 plus the gap. Each keeps
    // its own y.
    button->setPosition(x, by);
    if (!button->isVisible()) continue;
    button->getSize(w, h);
    x += w + kReflowGap;
  }
}

}  // namespace mk::gui
