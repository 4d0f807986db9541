#include "gui/widgets/iconcomponentnode.h"

#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

const GuiElement* IconComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  if (GuiNode* found = widgetKeyChild(this, element, "InnerName")) inner_ = found;
  if (GuiNode* found = widgetKeyChild(this, element, "OuterName")) outer_ = found;
  return stop;
}

GuiNode* IconComponentNode::clone(GuiNode* parent) {
  IconComponentNode* copy = new IconComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void IconComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  IconComponentNode* from = source != nullptr ? source->asIconComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  inner_ = sameNamedChild(this, from->inner_);
  outer_ = sameNamedChild(this, from->outer_);
}

}  // namespace mk::gui
