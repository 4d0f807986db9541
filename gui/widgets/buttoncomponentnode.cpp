/*
 * Turns what a collision child reports into the states, labels and events of a button. The keys
 * read at load pick the collision and text nodes by name, and onSetup subscribes the button to the
 * collision and to its own timeline, so reports arrive only after setup. The handlers for presses,
 * clicks and the like test the flag byte, play a built-in label on the button and then tell the
 * behaviours. An accepted click, or a refused one that is to be reported, goes through fire, which
 * also reaches the manager's click callback. Without a manager there are no built-in ids, so no
 * state label plays.
 */
#include "gui/widgets/buttoncomponentnode.h"

#include <algorithm>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

using nutmeg::NmQID;

// The "ButtonComponentNode" key handlers; each lets the walk go on.
class ButtonProperties {
public:
  // An element without text gives the empty id, which the name keys below take as "leave the node
  // as it is".
  static NmQID readId(GuiNode* node, const GuiElement* element) {
    const char* text = element->getText();
    if (text == nullptr) return {};
    GuiManager* manager = node->getManager();
    return guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0);
  }
  // F serves only as a type: the handler builds a fresh F() on each call, so the lambda passed in
  // must capture nothing, and a capturing one would not compile.
  template <typename F>
  static PropertyReader::Handler with(F) {
    return [](GuiNode* node, const GuiElement* element) {
      if (ButtonComponentNode* button = node->asButtonComponentNode()) F()(button, element);
      return true;
    };
  }
  static void registerAll(PropertyReader& reader) {
    // The search needs the children in place, which is why load runs the component's part before
    // these keys.
    reader.add("TextName", with([](ButtonComponentNode* b, const GuiElement* e) {
                 const NmQID id = readId(b, e);
                 if (b->reloading_ || id.isEmpty()) return;
                 b->textNode_ = b->findChildByName(id);
               }));
    // A name that finds nothing, or finds a node of another kind, leaves the button without a
    // collision.
    reader.add("CollisionName", with([](ButtonComponentNode* b, const GuiElement* e) {
                 const NmQID id = readId(b, e);
                 if (b->reloading_ || id.isEmpty()) return;
                 GuiNode* found = b->findChildByName(id);
                 b->collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
               }));
    // Unlike the two names above, this is taken on reload too, and an empty text clears the
    // parameter.
    reader.add("ActionParam", with([](ButtonComponentNode* b, const GuiElement* e) { b->actionParam_ = readId(b, e); }));
    reader.add("IsUseToggle", with([](ButtonComponentNode* b, const GuiElement* e) {
                 b->setButtonFlag(ButtonComponentNode::kToggle, e->getBool(false));
               }));
    // Counts only if the toggle flag is already set, so "IsUseToggle" has to be read first. It
    // sets the bare flag; the label and the behaviours follow in onSetup.
    reader.add("IsToggleDown", with([](ButtonComponentNode* b, const GuiElement* e) {
                 if (b->isToggle()) b->setButtonFlag(ButtonComponentNode::kToggleDown, e->getBool(false));
               }));
    // Stored on the collision node, so it has an effect only once "CollisionName" has found one.
    // The same holds for the cursor anchor key below.
    reader.add("IsBackKey", with([](ButtonComponentNode* b, const GuiElement* e) { b->setBackKey(e->getBool(false)); }));
    reader.add("IsCursorAnchorDisableEx", with([](ButtonComponentNode* b, const GuiElement* e) {
                 if (b->collision_ != nullptr) b->collision_->setCursorAnchorDisabled(e->getBool(false));
               }));
    reader.add("SeNo", with([](ButtonComponentNode* b, const GuiElement* e) { b->seNo_ = e->getInt(); }));
    // The text node's binding comes with the text node's own keys.
    reader.add("BindDirect", [](GuiNode*, const GuiElement*) { return true; });
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
};

void ButtonComponentNode::registerProperties(PropertyReader& reader) { ButtonProperties::registerAll(reader); }

ButtonComponentNode::ButtonComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  behaviors_.reserve(4);
}

// Both keep a raw pointer to this button as a listener. The timeline is the one remembered by
// listen(), since getTimeline() may return another by now.
ButtonComponentNode::~ButtonComponentNode() {
  if (collision_ != nullptr) collision_->removeListener(this);
  if (listenedTimeline_ != nullptr) listenedTimeline_->removeListener(this);
  listenedTimeline_ = nullptr;
}

// Null without a manager, so callers test it before they use a label id.
const GuiBuiltinIds* ButtonComponentNode::ids() const {
  GuiManager* manager = getManager();
  return manager != nullptr ? manager->getBuiltinIds() : nullptr;
}

void ButtonComponentNode::play(const NmQID& label) { playLabel(label); }

void ButtonComponentNode::readKeys(const GuiElement* element) {
  readWidgetKeys(element, GuiPropertyReaderKind::Button, "TextName");
}

const GuiElement* ButtonComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readKeys(element);
  return stop;
}

// The flag is up only while the button keys are read; it makes "TextName" and "CollisionName" keep
// the nodes chosen at load, while the other keys are applied again.
const GuiElement* ButtonComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  reloading_ = true;
  readKeys(element);
  reloading_ = false;
  return stop;
}

GuiNode* ButtonComponentNode::clone(GuiNode* parent) {
  ButtonComponentNode* copy = new ButtonComponentNode(getLayer(), parent);
  if (copy != nullptr) copy->copyFrom(this);
  return copy;
}

// Flags and values are copied, but the node pointers belong to the source's tree, so the matching
// nodes are looked up by name below this button. Behaviours are not taken over, and the copy
// listens to its collision only after its own onSetup.
void ButtonComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  ButtonComponentNode* from = source != nullptr ? source->asButtonComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  actionParam_ = from->actionParam_;
  buttonFlags_ = from->buttonFlags_;
  buttonFlags2_ = from->buttonFlags2_;
  seNo_ = from->seNo_;
  // Unsubscribe before the pointer is dropped; afterwards the destructor could no longer reach the
  // old node to do it.
  if (collision_ != nullptr) collision_->removeListener(this);
  collision_ = nullptr;
  textNode_ = nullptr;
  if (from->collision_ != nullptr) {
    GuiNode* found = findChildByName(*from->collision_->getName());
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  if (from->textNode_ != nullptr) textNode_ = findChildByName(*from->textNode_->getName());
}

// The timeline can differ from one setup to the next, so the old one is left before the new one is
// joined, and the remembered pointer lets the destructor leave the right one.
void ButtonComponentNode::listen() {
  if (collision_ != nullptr) collision_->addListener(this);
  KeyFrameTimeline* timeline = getTimeline();
  if (timeline != listenedTimeline_) {
    if (listenedTimeline_ != nullptr) listenedTimeline_->removeListener(this);
    if (timeline != nullptr) timeline->addListener(this);
    listenedTimeline_ = timeline;
  }
}

void ButtonComponentNode::onSetup() {
  listen();
  if (!isToggle() || ids() == nullptr) return;
  // Played directly because setToggleDown plays a label only on a change. With "IsToggleDown" read
  // as true the flag is already set, and setToggleDown(true, ...) would show nothing.
  play(isToggleDown() ? ids()->onStart : ids()->off);
  const bool down = isToggleDown();
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonToggled(this, down);
}

// Returns the present collision untouched if there is one, and then ignores seeThrough. A new one
// becomes a child, but the button starts to hear it only when listen() runs in onSetup.
CollisionNode* ButtonComponentNode::ensureCollision(bool seeThrough) {
  if (collision_ != nullptr) return collision_;
  GuiLayer* layer = getLayer();
  if (layer == nullptr) return nullptr;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  getPosition(x, y);
  getSize(w, h);
  GuiNode* node = layer->createCollision(this, x, y, w, h);
  CollisionNode* collision = node != nullptr ? node->asCollisionNode() : nullptr;
  if (collision == nullptr) {
    // A node of another kind was not added to the tree, so it is released here; deleting null does
    // nothing.
    delete node;
    return nullptr;
  }
  // The name matters beyond display: copyFrom finds a copy's collision by the name of the
  // source's.
  if (ids() != nullptr) collision->setName(ids()->btnHit);
  collision->setSeeThrough(seeThrough);
  collision_ = collision;
  addChild(collision);
  return collision;
}

// ---- the facet ----

void ButtonComponentNode::addBehavior(IGuiButtonBehavior* behavior) {
  // Null and repeated behaviours are ignored, so each hears an event once. The button does not own
  // them and does not delete them.
  if (behavior == nullptr || std::find(behaviors_.begin(), behaviors_.end(), behavior) != behaviors_.end()) return;
  behaviors_.push_back(behavior);
}

void ButtonComponentNode::removeBehavior(IGuiButtonBehavior* behavior) {
  auto found = std::find(behaviors_.begin(), behaviors_.end(), behavior);
  if (found != behaviors_.end()) behaviors_.erase(found);
}

// Labels play only on a change, but with notify the behaviours are told even without one: calling
// (true, true) on a button already down plays nothing and still reports true.
void ButtonComponentNode::setToggleDown(bool down, bool notify) {
  if (!isToggle()) return;
  if (ids() != nullptr) {
    if (down && !isToggleDown()) play(ids()->onStart);
    if (!down && isToggleDown()) play(ids()->off);
  }
  // Set after the label tests above, which compare with the old state, and before the behaviours
  // are told, so that isToggleDown() already gives them the new one.
  setButtonFlag(kToggleDown, down);
  if (!notify) return;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonToggled(this, down);
}

void ButtonComponentNode::setToggleLocked(bool locked) {
  if (isToggle()) setButtonFlag(kToggleLocked, locked);
}

// Changes two things: the button's own enabled flag with its label, and the node's disable mask,
// where only kDisabledBit is touched and the other bits stay.
void ButtonComponentNode::setInputEnabled(bool enabled) {
  setButtonEnabled(enabled);
  setDisableMask(enabled ? uint16_t(ownDisableMask() & ~kDisabledBit) : uint16_t(ownDisableMask() | kDisabledBit));
}

void ButtonComponentNode::setButtonEnabled(bool enabled) {
  setButtonFlag(kEnabled, enabled);
  if (ids() != nullptr) play(enabled ? ids()->off : ids()->disable);
}

// This and the collision setters below pass the value straight to the collision child. Without one
// they do nothing and the value is not remembered, so ensureCollision has to come first on a
// button that may lack it.
void ButtonComponentNode::setIgnoreDisableBit6(bool on) {
  if (collision_ != nullptr) collision_->setIgnoreDisableBit6(on);
}

int32_t ButtonComponentNode::getPriority() const { return collision_ != nullptr ? collision_->layerPriority() : 0; }

void ButtonComponentNode::setPriority(int32_t priority) {
  if (collision_ != nullptr) collision_->setPriority(priority);
}

void ButtonComponentNode::setFlickWithoutClick(bool on) {
  if (collision_ != nullptr) collision_->setFlickWithoutClick(on);
}

void ButtonComponentNode::setLongPressTime(int16_t tenths) {
  if (collision_ != nullptr) collision_->setLongPressTime(tenths);
}

void ButtonComponentNode::setLongPressEndsClick(bool on) {
  if (collision_ != nullptr) collision_->setCollisionFlag2(CollisionNode::kLongPressEndsClick, on);
}

bool ButtonComponentNode::isBackKey() const { return collision_ != nullptr && collision_->isBackKey(); }

void ButtonComponentNode::setBackKey(bool on) {
  if (collision_ != nullptr) collision_->setCollisionFlag2(CollisionNode::kBackKey, on);
}

// The collision stores the opposite sense (disabled). Without a collision the answer is false.
bool ButtonComponentNode::isCursorAnchorEnabled() const {
  return collision_ != nullptr && !collision_->isCursorAnchorDisabled();
}

void ButtonComponentNode::setCursorAnchorEnabled(bool on) {
  if (collision_ != nullptr) collision_->setCursorAnchorDisabled(!on);
}

// Does nothing unless the other facet belongs to a button and both buttons have a collision.
void ButtonComponentNode::linkCollision(IGuiFacet* other) {
  GuiObject* object = other != nullptr ? other->getObject() : nullptr;
  ButtonComponentNode* button = object != nullptr ? object->asButtonComponentNode() : nullptr;
  if (button == nullptr || collision_ == nullptr || button->collision_ == nullptr) return;
  collision_->linkCollision(button->collision_);
}

// ---- what the collision reports ----

void ButtonComponentNode::fire(const NmQID& id, int32_t sound, int32_t x, int32_t y) {
  // The loop goes by index and rereads the size, so a behaviour may add another one from its
  // callback without breaking it; the new one is then called in the same round.
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonClicked(this, &id, x, y);
  GuiManager* manager = getManager();
  if (manager != nullptr && manager->getButtonClickCallback()) manager->getButtonClickCallback()(this, sound);
}

// A refused click reaches the same onButtonClicked as an accepted one, so a behaviour has to tell
// them apart by the id, unless kRejectWithActionParam asks for the button's own. The sound number
// is -1 instead of seNo_. Reporting is on by default.
void ButtonComponentNode::reject(int32_t x, int32_t y) {
  if ((buttonFlags_ & kReportRejected) == 0) return;
  static const NmQID kBeep("ravov_beep");
  const NmQID id = (buttonFlags2_ & kRejectWithActionParam) != 0 ? actionParam_ : kBeep;
  fire(id, -1, x, y);
}

void ButtonComponentNode::onPress(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  nutmeg::NmLogInfo("%s:onButtonDown", getName()->text);
  // Cleared first, so that a quiet press does not keep the mark of an earlier one; dropPressedLook
  // relies on it.
  setButtonFlag(kPressed, false);
  GuiManager* manager = getManager();
  const bool ownFont = manager != nullptr && manager->getOwnFontMode() != 0;
  // A button locked down stays still when pressed, unless it fires when locked or the own-font
  // mode is on. For example flags 0x0F (toggle, down, locked, enabled) are quiet, while 0x1F adds
  // kFireWhenLocked and plays "down_start". The behaviours hear the press in both cases.
  const bool quiet = isLockedDown() && (buttonFlags_ & kFireWhenLocked) == 0 && !ownFont;
  if (!quiet && ids() != nullptr) {
    setButtonFlag(kPressed, true);
    play(ids()->downStart);
  }
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonDown(this, &actionParam_, x, y);
}

void ButtonComponentNode::onRelease(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  nutmeg::NmLogInfo("%s:onButtonUp", getName()->text);
  if (!isToggle() && (buttonFlags_ & kNoStateAnimation) == 0 && ids() != nullptr) {
    GuiManager* manager = getManager();
    const KeyFrameTimeline* timeline = getTimeline();
    // With the click-order option on, a click label that is still playing is not cut short by
    // "off"; when "on_start" ends, onSegmentEnd plays "off" instead.
    const bool clickAnimating = manager != nullptr && manager->getClickOrderOption() != 0 && timeline != nullptr &&
                                timeline->isPlaying() &&
                                (timeline->getLabel() == ids()->onStart || timeline->getLabel() == ids()->downOnStart);
    if (!clickAnimating) play(ids()->off);
  }
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonUp(this, x, y);
}

// The cases go from the most special to the plain one, and their order matters: a used-up long
// press comes before the enabled test, so it is never reported as a refused click.
void ButtonComponentNode::onClick(CollisionNode* node, int32_t x, int32_t y) {
  nutmeg::NmLogInfo("%s:onButtonClicked", getName()->text);
  const GuiBuiltinIds* builtin = ids();
  // Without the built-in ids the click ends here and nobody is told.
  if (builtin == nullptr) return;
  // The long press has already fired and is set to use up the click: the button shows the click
  // label but fires nothing.
  if (node != nullptr && (node->collisionFlags2() & CollisionNode::kLongPressFired) != 0 &&
      (node->collisionFlags2() & CollisionNode::kLongPressEndsClick) != 0) {
    play(builtin->onStart);
    return;
  }
  if (!isButtonEnabled()) {
    reject(x, y);
    return;
  }
  if (!isToggle()) {
    play(builtin->onStart);
    fire(actionParam_, seNo_, x, y);
    return;
  }
  // A toggle that is not both down and locked flips. Flags 0x0D (toggle, locked, enabled) become
  // 0x0F, and the next click falls through to the locked cases below. The behaviours hear
  // onButtonToggled first, then onButtonClicked.
  if (!isLockedDown()) {
    setToggleDown(!isToggleDown(), true);
    fire(actionParam_, seNo_, x, y);
    return;
  }
  GuiManager* manager = getManager();
  // In own-font mode a click on a locked-down button is dropped without even a rejection.
  if (manager != nullptr && manager->getOwnFontMode() != 0) return;
  if ((buttonFlags_ & kFireWhenLocked) != 0) {
    play(builtin->downOnStart);
    fire(actionParam_, seNo_, x, y);
    return;
  }
  reject(x, y);
}

void ButtonComponentNode::onLongPress(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  nutmeg::NmLogInfo("%s:onButtonLongPressed", getName()->text);
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonLongPressed(this, &actionParam_, x, y);
}

// Moves are passed on even while the button is disabled.
void ButtonComponentNode::onMoveInside(CollisionNode* /*node*/, int32_t x, int32_t y) {
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonMove(this, x, y);
}

void ButtonComponentNode::onLeave(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  nutmeg::NmLogInfo("%s:onButtonOut", getName()->text);
  if (ids() != nullptr) {
    // A toggle that is down goes back to its down look rather than to "off", since the press may
    // have put "down_start" over it.
    if (isToggle() && isToggleDown())
      play((buttonFlags_ & kFireWhenLocked) != 0 ? ids()->downOnStart : ids()->onStart);
    else if ((buttonFlags_ & kNoStateAnimation) == 0)
      play(ids()->off);
  }
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonOut(this, x, y);
}

void ButtonComponentNode::onHoverEnter(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  // Toggles are left out, because the hover label would replace the look that shows whether they
  // are down.
  if (!isToggle() && (buttonFlags_ & kNoStateAnimation) == 0 && ids() != nullptr) play(ids()->overStart);
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonOver(this, x, y);
}

// Reported through onButtonOut just as onLeave is, so behaviours get the same call for both.
void ButtonComponentNode::onHoverLeave(CollisionNode* /*node*/, int32_t x, int32_t y) {
  if (!isButtonEnabled()) return;
  if (!isToggle() && (buttonFlags_ & kNoStateAnimation) == 0 && ids() != nullptr) play(ids()->off);
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonOut(this, x, y);
}

// Only the look is reset; the behaviours are not told of a cancel.
void ButtonComponentNode::onCancel(CollisionNode* /*node*/) {
  if (!isButtonEnabled()) return;
  if (!isToggle() && ids() != nullptr) play(ids()->off);
}

// Returns at once after a quiet press or a second call, because kPressed is set only when onPress
// played its label.
void ButtonComponentNode::dropPressedLook() {
  if ((buttonFlags_ & kPressed) == 0) return;
  if (ids() != nullptr) play(ids()->off);
  setButtonFlag(kPressed, false);
}

void ButtonComponentNode::onTouchEnd(CollisionNode* /*node*/) {
  if (!isButtonEnabled()) return;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onButtonTouchEnd(this);
}

// A toggle is left alone here because "on_start" is its lasting down look.
void ButtonComponentNode::onSegmentEnd(GuiAnimTarget* /*node*/, const NmQID& label) {
  if (!isToggle() && ids() != nullptr && label == ids()->onStart) play(ids()->off);
}

}  // namespace mk::gui
