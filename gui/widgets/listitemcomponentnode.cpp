/*
 * Turns the touch reports of a collision child into calls on a single behaviour. The collision is
 * found by name in load or copyFrom, listened to from onSetup on and let go in the destructor.
 * Every report must get through passes(), so a disabled item, or one without a behaviour, tells
 * nothing. A show can also be put off: the pending mark keeps the item updated but undrawn until
 * onLateUpdate makes it visible, and hide calls it off.
 */
#include "gui/widgets/listitemcomponentnode.h"

#include "gui/core/guibuiltinids.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

using nutmeg::NmQID;

ListItemComponentNode::ListItemComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {}

// Runs before the base class is torn down; without it the collision would keep a pointer to a dead
// listener.
ListItemComponentNode::~ListItemComponentNode() {
  if (collision_ != nullptr) collision_->removeListener(this);
}

const GuiElement* ListItemComponentNode::load(const GuiElement* element) {
  // The base loads the children first, since the name lookup below searches them.
  const GuiElement* stop = ComponentNode::load(element);
  const GuiElement* key = element != nullptr ? element->findChild("CollisionName") : nullptr;
  const char* text = key != nullptr ? key->getText() : nullptr;
  // A missing or empty name leaves collision_ as it was, while a name that fits no collision node
  // sets it to null.
  if (text != nullptr && *text != '\0') {
    GuiManager* manager = getManager();
    GuiNode* found = findChildByName(guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0));
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  return stop;
}

GuiNode* ListItemComponentNode::clone(GuiNode* parent) {
  ListItemComponentNode* copy = new ListItemComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void ListItemComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  ListItemComponentNode* from = source != nullptr ? source->asListItemComponentNode() : nullptr;
  // A source of another type gives only its component values.
  if (from == nullptr || from == this) return;
  if (collision_ != nullptr) collision_->removeListener(this);
  collision_ = nullptr;
  if (from->collision_ != nullptr) {
    // The source's pointer belongs to the source's own tree, so the copy looks up its child of the
    // same name. It starts listening only in onSetup.
    GuiNode* found = findChildByName(*from->collision_->getName());
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  behavior_ = nullptr;
  listIndex_ = row_ = dataIndex_ = 0;
  userData_ = nullptr;
}

void ListItemComponentNode::onSetup() {
  if (collision_ != nullptr) {
    listArea_ = true;
    collision_->addListener(this);
  }
  // Told last, when the item already listens; a behaviour added after set-up misses this call.
  if (behavior_ != nullptr) behavior_->onItemSetup(this);
}

void ListItemComponentNode::onLateUpdate(float) {
  if (!showOnRefresh_) return;
  // Cleared before the visibility test, so a request on an item already visible is used up too.
  showOnRefresh_ = false;
  if (isVisible()) return;
  setFlag(kVisible, true);
  setFlag(kTransformDirty, true);
  setFlag(kColorDirty, true);
  onVisibilityChanged(true);
}

void ListItemComponentNode::hide() {
  // Otherwise a show still waiting would bring the item back at the next late update.
  showOnRefresh_ = false;
  GuiNode::hide();
}

// The first behaviour stays until removeBehavior is called with that same pointer; a further one
// is refused with a warning.
void ListItemComponentNode::addBehavior(IGuiListItemBehavior* behavior) {
  if (behavior_ != nullptr) {
    nutmeg::NmLogWarn("ListItemComponentNode::addBehavior - over 1");
    return;
  }
  behavior_ = behavior;
}

void ListItemComponentNode::removeBehavior(IGuiListItemBehavior* behavior) {
  if (behavior_ == behavior) behavior_ = nullptr;
}

void ListItemComponentNode::setTouchableWhenDisabled(bool on) {
  if (collision_ != nullptr) collision_->setIgnoreDisableBit6(on);
}

void ListItemComponentNode::setInputEnabled(bool enabled) {
  setEnabled(enabled);
  // setEnabled changes only the mark and the label; this also sets or clears the node's own
  // disable bit and keeps the other bits of the mask.
  setDisableMask(enabled ? uint16_t(ownDisableMask() & ~kDisabledBit) : uint16_t(ownDisableMask() | kDisabledBit));
}

void ListItemComponentNode::setEnabled(bool enabled) {
  enabled_ = enabled;
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids != nullptr) playLabel(enabled ? ids->off : ids->disable);
}

int32_t ListItemComponentNode::getTouchGroup() const { return collision_ != nullptr ? touchGroup_ : 0; }

// Without a collision the group is dropped, not kept for later, and getTouchGroup gives 0.
void ListItemComponentNode::setTouchGroup(int32_t group) {
  if (collision_ != nullptr) touchGroup_ = group;
}

void ListItemComponentNode::setListArea(bool on) {
  if (collision_ != nullptr) listArea_ = on;
}

// ---- what the collision reports ----

void ListItemComponentNode::onPress(CollisionNode*, int32_t x, int32_t y) {
  if (passes()) behavior_->onItemPress(this, x, y);
}

void ListItemComponentNode::onRelease(CollisionNode*, int32_t x, int32_t y) {
  if (passes()) behavior_->onItemRelease(this, x, y);
}

void ListItemComponentNode::onClick(CollisionNode*, int32_t x, int32_t y) {
  // Logged before the check, so clicks on a disabled item appear too.
  nutmeg::NmLogInfo("ListItemComponentNode::onCollisionClick %s", getName()->text);
  if (passes()) behavior_->onItemClick(this, x, y);
}

void ListItemComponentNode::onLongPress(CollisionNode*, int32_t x, int32_t y) {
  if (passes()) behavior_->onItemLongPress(this, x, y);
}

// Reports both a leave and an exit, in that order, while onHoverLeave reports the exit alone.
void ListItemComponentNode::onLeave(CollisionNode*, int32_t x, int32_t y) {
  if (!passes()) return;
  behavior_->onItemLeave(this, x, y);
  behavior_->onItemExit(this, x, y);
}

void ListItemComponentNode::onHoverEnter(CollisionNode*, int32_t x, int32_t y) {
  if (!passes()) return;
  behavior_->onItemHoverEnter(this, x, y);
  behavior_->onItemEnter(this, x, y);
}

void ListItemComponentNode::onHoverLeave(CollisionNode*, int32_t x, int32_t y) {
  if (passes()) behavior_->onItemExit(this, x, y);
}

void ListItemComponentNode::onCancel(CollisionNode*) {
  if (passes()) behavior_->onItemCancel(this);
}

void ListItemComponentNode::onTouchEnd(CollisionNode*) {
  if (passes()) behavior_->onItemTouchEnd(this);
}

void ListItemComponentNode::onSegmentEnd(GuiAnimTarget*, const NmQID& label) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids != nullptr && label == ids->onStart) playLabel(ids->off);
}

}  // namespace mk::gui
