#include "gui/widgets/tabcomponentnode.h"

#include <algorithm>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

TabComponentNode::TabComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
  pages_.reserve(8);
}

TabComponentNode::~TabComponentNode() { forgetSet(); }

void TabComponentNode::forgetSet() {
  // The set is a child: alive while the tab is.
  if (set_ != nullptr) set_->removeBehavior(this);
  set_ = nullptr;
}

const GuiElement* TabComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  setName_ = widgetKeyId(this, element, "ButtonSetName");
  return stop;
}

GuiNode* TabComponentNode::clone(GuiNode* parent) {
  TabComponentNode* copy = new TabComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void TabComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  TabComponentNode* from = source != nullptr ? source->asTabComponentNode() : nullptr;
  if (from != nullptr && from != this) setName_ = from->setName_;
}

void TabComponentNode::onSetup() {
  forgetSet();
  pages_.clear();
  GuiNode* found = setName_.isEmpty() ? nullptr : findChildByName(setName_);
  set_ = found != nullptr ? found->asButtonSetComponentNode() : nullptr;
  if (set_ == nullptr) return;
  // The set collects its buttons at its own set-up, which comes first (children before parents).
  set_->addBehavior(this);
  const size_t count = size_t(set_->getCount());
  for (GuiNode* child = firstChild(); child != nullptr && pages_.size() < count; child = child->nextSibling()) {
    ComponentNode* component = child->asComponentNode();
    if (component != nullptr && child != set_) pages_.push_back(component);
  }
  pages_.resize(count, nullptr);
  const int32_t selected = set_->getSelectedIndex();
  showPages(selected, selected);
}

void TabComponentNode::addBehavior(IGuiTabBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void TabComponentNode::removeBehavior(IGuiTabBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

void TabComponentNode::lockIndex(int32_t index) {
  if (index >= 0 && index <= 30) locked_ |= 1u << index;
}

ComponentNode* TabComponentNode::page(int32_t index) const {
  return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)] : nullptr;
}

void TabComponentNode::onSelectionChanged(ButtonSetComponentNode*, int32_t oldIndex, int32_t newIndex) {
  if (isLocked(newIndex)) {
    pending_ = oldIndex;
  } else {
    if (isLocked(oldIndex)) oldIndex = pending_;
    showPages(oldIndex, newIndex);
  }
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onTabChanged(this, oldIndex, newIndex);
}

void TabComponentNode::showPages(int32_t oldIndex, int32_t newIndex) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids == nullptr) return;
  const auto setActive = [](ComponentNode* node, bool active) {
    node->setDisableMask(active ? uint16_t(node->ownDisableMask() & ~kInactive)
                                : uint16_t(node->ownDisableMask() | kInactive));
  };
  const auto goIn = [&](ComponentNode* node, const nutmeg::NmQID& label) {
    if (!node->isVisible()) node->show();
    node->playLabel(label);
    setActive(node, true);
  };
  const auto goOut = [&](ComponentNode* node, const nutmeg::NmQID& label) {
    if (!node->isVisible()) node->show();
    // A page without the out label leaves at once.
    if (!node->playLabel(label)) node->hide();
    setActive(node, false);
  };
  if (oldIndex >= 0 && oldIndex == newIndex) {
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i] == nullptr) continue;
      if (int32_t(i) == newIndex)
        goIn(pages_[i], ids->inStart);
      else
        goOut(pages_[i], ids->outStart);
    }
    return;
  }
  const bool leftToRight = oldIndex < newIndex;
  const bool rightToLeft = newIndex < oldIndex;
  const nutmeg::NmQID& in = leftToRight ? ids->inStartL2R : rightToLeft ? ids->inStartR2L : ids->inStart;
  const nutmeg::NmQID& out = leftToRight ? ids->outStartL2R : rightToLeft ? ids->outStartR2L : ids->outStart;
  if (ComponentNode* old = page(oldIndex)) goOut(old, out);
  if (ComponentNode* now = page(newIndex)) goIn(now, in);
}

}  // namespace mk::gui
