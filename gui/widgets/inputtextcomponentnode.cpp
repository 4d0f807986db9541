#include "gui/widgets/inputtextcomponentnode.h"

#include <algorithm>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/textnode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

InputTextComponentNode::InputTextComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  behaviors_.reserve(4);
}

InputTextComponentNode::~InputTextComponentNode() {
  if (collision_ != nullptr) collision_->removeListener(this);
  if (listening_ && getTimeline() != nullptr) getTimeline()->removeListener(this);
  if (host_ != nullptr) {
    delete host_;
    host_ = nullptr;
    blockMenus(false);
  }
}

void InputTextComponentNode::readStringCount(const GuiElement* element) {
  const GuiElement* key = widgetKey(element, "StringCount");
  // Room for that many UTF-8 characters; the dialog takes the number as its limit as it stands.
  if (key != nullptr && key->getInt() > 0) maxBytes_ = 4 * key->getInt();
}

const GuiElement* InputTextComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  if (GuiNode* found = widgetKeyChild(this, element, "TextName")) textNode_ = found;
  if (GuiNode* found = widgetKeyChild(this, element, "CollisionName")) collision_ = found->asCollisionNode();
  readStringCount(element);
  return stop;
}

const GuiElement* InputTextComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  readStringCount(element);
  return stop;
}

GuiNode* InputTextComponentNode::clone(GuiNode* parent) {
  InputTextComponentNode* copy = new InputTextComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void InputTextComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  InputTextComponentNode* from = source != nullptr ? source->asInputTextComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  if (GuiNode* found = sameNamedChild(this, from->collision_)) {
    if (collision_ != nullptr) collision_->removeListener(this);
    collision_ = found->asCollisionNode();
  }
  if (GuiNode* found = sameNamedChild(this, from->textNode_)) textNode_ = found;
  maxBytes_ = from->maxBytes_;
  flags_ = uint8_t((flags_ & kEnabled) | (from->flags_ & ~kEnabled));
}

void InputTextComponentNode::onSetup() {
  if (collision_ != nullptr) collision_->addListener(this);
  if (!listening_ && getTimeline() != nullptr) {
    getTimeline()->addListener(this);
    listening_ = true;
  }
}

void InputTextComponentNode::onLateUpdate(float) {
  if (host_ == nullptr || host_->dialog()->isOpen()) return;
  delete host_;
  host_ = nullptr;
  blockMenus(false);
}

void InputTextComponentNode::blockMenus(bool blocked) {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  for (const nutmeg::NmRefCounted<GuiMenu>& menu : manager->menus()) {
    if (menu->resident != 0) continue;
    for (GuiLayerDefinition* definition : {menu->landscapeDefinition, menu->portraitDefinition}) {
      if (definition == nullptr || definition->layer == nullptr) continue;
      uint32_t& word = definition->layer->disableWord;
      word = blocked ? word | GuiLayer::kDisableTextEntry : word & ~GuiLayer::kDisableTextEntry;
    }
  }
}

// ---- the facet ----

void InputTextComponentNode::addBehavior(IGuiInputTextBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void InputTextComponentNode::removeBehavior(IGuiInputTextBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

void InputTextComponentNode::setInputEnabled(bool enabled) {
  setInputTextEnabled(enabled);
  setDisableMask(enabled ? uint16_t(ownDisableMask() & ~kDisabledBit) : uint16_t(ownDisableMask() | kDisabledBit));
}

void InputTextComponentNode::setInputTextEnabled(bool enabled) {
  setFlagBit(kEnabled, enabled);
  play(enabled ? &GuiBuiltinIds::off : &GuiBuiltinIds::disable);
}

void InputTextComponentNode::setText(const char* text) {
  text_ = text != nullptr ? text : "";
  showText();
}

void InputTextComponentNode::setOption(int32_t bit, bool on) {
  if (bit >= 1 && bit <= 4) setFlagBit(uint8_t(1u << bit), on);
}

std::string InputTextComponentNode::displayText(const std::string& text, bool password) {
  if (!password) return text;
  std::string stars;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    size_t length = 0;
    if (lead < 0x80)
      length = 1;
    else if ((lead & 0xE0) == 0xC0)
      length = 2;
    else if ((lead & 0xF0) == 0xE0)
      length = 3;
    else if ((lead & 0xF8) == 0xF0)
      length = 4;
    else if ((lead & 0xFC) == 0xF8)
      length = 5;
    else if ((lead & 0xFE) == 0xFC)
      length = 6;
    else
      break;  // a continuation byte, 0xFE or 0xFF
    stars += '*';
    i += length;
  }
  return stars;
}

void InputTextComponentNode::showText() {
  if (textNode_ == nullptr) return;
  if (TextNode* node = textNode_->asTextNode()) node->setText(displayText(text_, (flags_ & kPassword) != 0).c_str());
}

void InputTextComponentNode::play(nutmeg::NmQID GuiBuiltinIds::*label) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids != nullptr) playLabel(ids->*label);
}

// ---- what the collision reports ----

void InputTextComponentNode::onPress(CollisionNode*, int32_t, int32_t) {
  if (!isInputTextEnabled()) return;
  nutmeg::NmLogInfo("%s:onDown", getName()->text);
  play(&GuiBuiltinIds::downStart);
}

void InputTextComponentNode::onRelease(CollisionNode*, int32_t, int32_t) {
  if (!isInputTextEnabled()) return;
  nutmeg::NmLogInfo("%s:onUp", getName()->text);
  play(&GuiBuiltinIds::off);
}

void InputTextComponentNode::onLeave(CollisionNode*, int32_t, int32_t) {
  if (!isInputTextEnabled()) return;
  nutmeg::NmLogInfo("%s:onOut", getName()->text);
  play(&GuiBuiltinIds::off);
}

void InputTextComponentNode::onHoverEnter(CollisionNode*, int32_t, int32_t) {
  if (isInputTextEnabled()) play(&GuiBuiltinIds::overStart);
}

void InputTextComponentNode::onCancel(CollisionNode*) {
  if (isInputTextEnabled()) play(&GuiBuiltinIds::off);
}

void InputTextComponentNode::onClick(CollisionNode*, int32_t, int32_t) {
  // The name only: what is typed is never logged.
  nutmeg::NmLogInfo("%s:onClicked", getName()->text);
  if (!isInputTextEnabled()) return;
  if (host_ == nullptr) {
    blockMenus(true);
    host_ = new GuiTextInputHost;
    host_->setSecondCallback(dialogHook_);
    const bool password = (flags_ & kPassword) != 0;
    // A password field opens empty: the stored secret is never put on the screen again.
    host_->open(password ? "" : text_.c_str(), title_.c_str(), maxBytes_,
                [this](int32_t result, const std::string& text) { completed(result, text); }, password);
  }
  play(&GuiBuiltinIds::onStart);
}

void InputTextComponentNode::completed(int32_t result, const std::string& text) {
  const bool accepted = result == 1;
  if (accepted) {
    text_ = text;
    showText();
  }
  // By index: a behaviour may remove itself.
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onTextEntered(this, text_, accepted);
}

void InputTextComponentNode::onSegmentEnd(GuiAnimTarget*, const nutmeg::NmQID& label) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids != nullptr && label == ids->onStart) playLabel(ids->off);
}

}  // namespace mk::gui
