#include "gui/widgets/widgetkeys.h"

#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/propertyreader.h"

namespace mk::gui {

const GuiElement* widgetKey(const GuiElement* element, const char* key) {
  return element != nullptr ? element->findChild(key) : nullptr;
}

nutmeg::NmQID widgetKeyId(const GuiNode* node, const GuiElement* element, const char* key) {
  const GuiElement* found = widgetKey(element, key);
  return found != nullptr ? readLayoutId(node, found) : nutmeg::NmQID();
}

GuiNode* widgetKeyChild(GuiNode* node, const GuiElement* element, const char* key) {
  const nutmeg::NmQID id = widgetKeyId(node, element, key);
  return id.isEmpty() ? nullptr : node->findChildByName(id);
}

GuiNode* sameNamedChild(GuiNode* copy, const GuiNode* sourceLink) {
  return sourceLink != nullptr ? copy->findChildByName(*sourceLink->getName()) : nullptr;
}

}  // namespace mk::gui
