#pragma once

// How the widget nodes read their own layout keys: a key is a child element of the node's element,
// and a name key names one of the node's direct children.

#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

struct GuiElement;

// The key's element among the node element's children; null when it has none.
const GuiElement* widgetKey(const GuiElement* element, const char* key);
// The key's text as an id of the node's manager (long names hashed when it asks); empty without the key.
nutmeg::NmQID widgetKeyId(const GuiNode* node, const GuiElement* element, const char* key);
// The direct child the key names; null for an empty name or when no child has it.
GuiNode* widgetKeyChild(GuiNode* node, const GuiElement* element, const char* key);
// The copy's own direct child named like `sourceLink`; null when the source has no such link.
GuiNode* sameNamedChild(GuiNode* copy, const GuiNode* sourceLink);

}  // namespace mk::gui
