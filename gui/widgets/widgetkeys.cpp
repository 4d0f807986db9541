#include "widgets/widgetkeys.h"

#include "core/guiid.h"
#include "core/guimanager.h"
#include "layout/guilayoutfile.h"

namespace mk::gui {

const GuiElement* widgetKey(const GuiElement* element, const char* key) {
  return element != nullptr ? element->findChild(key) : nullptr;
}

nutmeg::NmQID widgetKeyId(const GuiNode* node, const GuiElement* element, const char* key) {
  const GuiElement* found = widgetKey(element, key);
  const char* text = found != nullptr ? found->getText() : nullptr;
  if (text == nullptr || *text == '\0') return {};
  GuiManager* manager = node->getManager();
  return guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0);
}

GuiNode* widgetKeyChild(GuiNode* node, const GuiElement* element, const char* key) {
  const nutmeg::NmQID id = widgetKeyId(node, element, key);
  return id.isEmpty() ? nullptr : node->findChildByName(id);
}

GuiNode* sameNamedChild(GuiNode* copy, const GuiNode* sourceLink) {
  return sourceLink != nullptr ? copy->findChildByName(*sourceLink->getName()) : nullptr;
}

}  // namespace mk::gui
