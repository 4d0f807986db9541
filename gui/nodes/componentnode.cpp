/*
 * Gives every widget node its label key, child nodes and copying. Loading runs the base node keys
 * first; the element they stop at is both the parent of the children to generate and the sibling
 * before "Label". Reloading reads the same keys over an existing node but runs no generator.
 */
#include "gui/nodes/componentnode.h"

#include <cstring>

#include "gui/core/guicrc32.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/elementgenerator.h"

namespace mk::gui {

namespace {

// The bounded length lets an id fill its whole text buffer without a terminator.
uint32_t keyOf(const nutmeg::NmQID& id) { return crc32Buffer(id.text, int32_t(strnlen(id.text, sizeof(id.text)))); }

}  // namespace

ComponentNode::ComponentNode(GuiLayer* layer, GuiNode* parent) : GuiNode(layer, parent), labelKey_(0) {
  setFlags(flags() & ~kFit);
}

// Without a "Label" this still assigns, so a copy reloaded from a reference element drops its
// template's key.
void ComponentNode::readLabel(const GuiElement* stop) {
  const GuiElement* label = stop != nullptr ? stop->findNextSibling("Label") : nullptr;
  const char* text = label != nullptr ? label->getText() : nullptr;
  GuiManager* manager = getManager();
  labelKey_ = keyOf(guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0));
}

const GuiElement* ComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = GuiNode::load(element);
  GuiManager* manager = getManager();
  if (ElementGenerator* generator = manager != nullptr ? manager->getElementGenerator() : nullptr)
    generator->generateChildren(stop, this);
  readLabel(stop);
  return stop;
}

const GuiElement* ComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = GuiNode::reload(element);
  readLabel(stop);
  return stop;
}

GuiNode* ComponentNode::clone(GuiNode* parent) {
  ComponentNode* copy = new ComponentNode(getLayer(), parent);
  if (copy != nullptr) copy->copyFrom(this);
  return copy;
}

void ComponentNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  ComponentNode* from = source != nullptr ? source->asComponentNode() : nullptr;
  // The base part has already been copied here, even when the source is no component.
  if (from == nullptr || from == this) return;
  // userCount is not carried over: it counts the users of the source, not of the copy.
  labelKey_ = from->labelKey_;
  colorMatrix_ = from->colorMatrix_;
}

void ComponentNode::readWidgetKeys(const GuiElement* element, GuiPropertyReaderKind kind, const char* firstKey) {
  GuiManager* manager = getManager();
  PropertyReader* reader = manager != nullptr ? manager->getPropertyReader(kind) : nullptr;
  const GuiElement* first = element != nullptr ? element->findChild(firstKey) : nullptr;
  if (reader != nullptr && first != nullptr) reader->read(first, this);
}

}  // namespace mk::gui
