#include "gui/widgets/windowcomponentnode.h"

#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

const GuiElement* WindowComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  back_ = widgetKeyChild(this, element, "BackName");
  button_ = widgetKeyChild(this, element, "ButtonName");
  return stop;
}

GuiNode* WindowComponentNode::clone(GuiNode* parent) {
  WindowComponentNode* copy = new WindowComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void WindowComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  WindowComponentNode* from = source != nullptr ? source->asWindowComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  back_ = sameNamedChild(this, from->back_);
  button_ = sameNamedChild(this, from->button_);
}

}  // namespace mk::gui
