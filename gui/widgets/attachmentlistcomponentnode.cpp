/*
 * Shows a horizontal row of items cloned from one template and lets the user move it by drag,
 * flick, mouse wheel or single step. Each item has a slot and a fraction of the way to the next
 * slot; shift moves all items by the same amount, and relayout turns slots into positions, scale,
 * alpha, draw order and the selected item. Touch and step calls only set speeds and the member
 * function pointer animation_, which onUpdate runs before it lays out again. onSetup has to find
 * the template and the item view before setItemCount can fill the list.
 */
#include "gui/widgets/attachmentlistcomponentnode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

using nutmeg::NmQID;

namespace {

constexpr float kAttachmentHalfPi = 1.57079632679489661923f;

// Callers pass the member's present value as the fallback, so a key that is absent leaves the
// member as it was.
float readFloat(const GuiElement* element, const char* key, float fallback) {
  const GuiElement* found = widgetKey(element, key);
  return found != nullptr ? found->getFloat(fallback) : fallback;
}

// A two-float key: its first child and that child's next sibling.
void readPair(const GuiElement* element, const char* key, float& x, float& y) {
  const GuiElement* found = widgetKey(element, key);
  const GuiElement* first = found != nullptr ? found->findChild(nullptr) : nullptr;
  if (first == nullptr) return;
  x = first->getFloat(x);
  if (const GuiElement* second = first->findNextSibling(nullptr)) y = second->getFloat(y);
}

bool textIs(const GuiElement* element, const char* key, const char* text) {
  const GuiElement* found = widgetKey(element, key);
  const char* value = found != nullptr ? found->getText() : nullptr;
  return value != nullptr && std::string_view(value) == text;
}

}  // namespace

AttachmentListComponentNode::AttachmentListComponentNode(GuiLayer* layer, GuiNode* parent)
    : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
}

AttachmentListComponentNode::~AttachmentListComponentNode() {
  // onSetup takes the template out of the tree, so the list has to free it itself.
  delete template_;
  template_ = nullptr;
  if (collision_ != nullptr) collision_->removeListener(this);
  // The list owns the items, in view or not. They leave the item view before they are deleted, so
  // that the view keeps no pointer to them.
  detachItems();
  for (Item& item : items_) delete item.node;
  items_.clear();
}

const GuiElement* AttachmentListComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  if (widgetKey(element, "CollisionName") != nullptr) collisionName_ = widgetKeyId(this, element, "CollisionName");
  if (widgetKey(element, "ItemName") != nullptr) itemName_ = widgetKeyId(this, element, "ItemName");
  // Only these texts are known; both are the defaults, and the list always runs horizontally.
  if (textIs(element, "Direction", "HORIZONTIAL")) direction_ = 0;
  if (textIs(element, "AttachPoint", "CENTER")) attachPoint_ = 0;
  if (const GuiElement* key = widgetKey(element, "IsRotate")) isRotate_ = key->getBool(isRotate_);
  if (const GuiElement* key = widgetKey(element, "IsVisibleBack")) isVisibleBack_ = key->getBool(isVisibleBack_);
  leftMargin_ = readFloat(element, "LeftMargin", leftMargin_);
  rightMargin_ = readFloat(element, "RightMargin", rightMargin_);
  topMargin_ = readFloat(element, "TopMargin", topMargin_);
  bottomMargin_ = readFloat(element, "BottomMargin", bottomMargin_);
  if (const GuiElement* key = widgetKey(element, "DefaultNum")) defaultNum_ = key->getInt();
  readPair(element, "SelectedScale", selectedScale_[0], selectedScale_[1]);
  // Only the vertical part of the pair is used; the horizontal position always comes from the
  // slot.
  float unusedX = 0.0f;
  readPair(element, "SelectedPosition", unusedX, selectedPositionY_);
  unselectedAlpha_ = readFloat(element, "UnSelectedAlpha", unselectedAlpha_);
  scrollMoveRate_ = readFloat(element, "ScrollMoveRate", scrollMoveRate_);
  maxVelocity_ = readFloat(element, "MaxVelocity", maxVelocity_);
  acceleration_ = readFloat(element, "Acceleration", acceleration_);
  return stop;
}

// Reads again just the four margins and the default count; the other settings keep their loaded
// values. Items already laid out change only when the pitch is computed anew in setItemCount.
const GuiElement* AttachmentListComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  leftMargin_ = readFloat(element, "LeftMargin", leftMargin_);
  rightMargin_ = readFloat(element, "RightMargin", rightMargin_);
  topMargin_ = readFloat(element, "TopMargin", topMargin_);
  bottomMargin_ = readFloat(element, "BottomMargin", bottomMargin_);
  if (const GuiElement* key = widgetKey(element, "DefaultNum")) defaultNum_ = key->getInt();
  return stop;
}

GuiNode* AttachmentListComponentNode::clone(GuiNode* parent) {
  AttachmentListComponentNode* copy = new AttachmentListComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void AttachmentListComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  AttachmentListComponentNode* from = source != nullptr ? source->asAttachmentListComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  itemName_ = from->itemName_;
  collisionName_ = from->collisionName_;
  direction_ = from->direction_;
  attachPoint_ = from->attachPoint_;
  unselectedAlpha_ = from->unselectedAlpha_;
  selectedScale_[0] = from->selectedScale_[0];
  selectedScale_[1] = from->selectedScale_[1];
  selectedPositionY_ = from->selectedPositionY_;
  isRotate_ = from->isRotate_;
  isVisibleBack_ = from->isVisibleBack_;
  defaultNum_ = from->defaultNum_;
  scrollMoveRate_ = from->scrollMoveRate_;
  maxVelocity_ = from->maxVelocity_;
  acceleration_ = from->acceleration_;
  // A source that was set up holds its template outside its tree, and its item view holds its items:
  // the copy takes a template of its own and an empty view.
  if (from->template_ != nullptr && template_ == nullptr && findChildByName(itemName_) == nullptr) {
    // Cloned only when the copied tree has no child of that name; otherwise onSetup of the copy
    // finds that child and takes it as the template.
    GuiNode* made = from->template_->clone(this);
    template_ = made != nullptr ? made->asListItemComponentNode() : nullptr;
    // A clone of another node type can't serve as a template and would have no owner, so it is
    // freed.
    if (template_ == nullptr) delete made;
  }
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (ids == nullptr) return;
  // Looked up by name in the copy's own tree, since the source's pointers lead to the source's
  // nodes.
  itemView_ = findChildByName(ids->itemView);
  cursorAnchor_ = findChildByName(ids->cursorAnchor);
  if (itemView_ != nullptr) {
    // These children are copies of the source's items and are not listed in items_, so nothing in
    // this list would lay them out or free them.
    while (GuiNode* child = itemView_->firstChild()) {
      itemView_->removeChild(child);
      delete child;
    }
  }
}

void AttachmentListComponentNode::onSetup() {
  GuiLayer* layer = getLayer();
  // The menu's priority reaches the lists of marked layers.
  if (layer != nullptr) layer->attachmentLists = true;
  GuiManager* manager = getManager();
  if (template_ == nullptr && !itemName_.isEmpty()) {
    GuiNode* found = findChildByName(itemName_);
    template_ = found != nullptr ? found->asListItemComponentNode() : nullptr;
    // Out of the tree, the template itself is not drawn and serves only for cloning and as the
    // base for position, size, scale and alpha.
    if (template_ != nullptr) removeChild(template_);
  }
  if (template_ != nullptr && (manager == nullptr || manager->getOwnFontMode() == 0)) {
    float w = 0.0f, h = 0.0f;
    template_->getSize(w, h);
    // The speed that separates a fast flick from a slow one: 120 for a template 100 wide.
    // onTouchEnd and inertiaStep compare speed_ with it.
    snapSpeed_ = 1.2f * w;
  }
  if (collision_ == nullptr && !collisionName_.isEmpty()) {
    GuiNode* found = findChildByName(collisionName_);
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  if (itemView_ == nullptr && layer != nullptr) {
    float w = 0.0f, h = 0.0f;
    getSize(w, h);
    itemView_ = layer->createComponent(this, 0.0f, 0.0f, w, h);
    if (itemView_ != nullptr) {
      // The built-in name is what lets copyFrom find this node again in a clone.
      if (ids != nullptr) itemView_->setName(ids->itemView);
      addChild(itemView_);
      itemView_->setup();
    }
  }
  if (cursorAnchor_ == nullptr && template_ != nullptr && layer != nullptr) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    template_->getPosition(x, y);
    template_->getSize(w, h);
    cursorAnchor_ = layer->createComponent(this, x, y, w, h);
    if (cursorAnchor_ != nullptr) {
      if (ids != nullptr) cursorAnchor_->setName(ids->cursorAnchor);
      addChild(cursorAnchor_);
      cursorAnchor_->setup();
    }
  }
  if (collision_ != nullptr) {
    // See-through: the items under it still hear their touches.
    collision_->setSeeThrough(true);
    collision_->addListener(this);
    // Hit and drawn after the items.
    removeChild(collision_);
    addChild(collision_);
  }
}

// ---- the control face ----

void AttachmentListComponentNode::addBehavior(IGuiListBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void AttachmentListComponentNode::removeBehavior(IGuiListBehavior* behavior) { removeFirst(behaviors_, behavior); }

void AttachmentListComponentNode::detachItems() {
  if (itemView_ == nullptr) return;
  for (const Item& item : items_)
    if (item.node != nullptr) itemView_->removeChild(item.node);
}

// viewItems_ holds indexes into items_ and selectedItem_ points at one of its nodes, so all three
// have to be emptied together.
void AttachmentListComponentNode::clear() {
  detachItems();
  for (Item& item : items_) delete item.node;
  items_.clear();
  viewItems_.clear();
  selectedItem_ = nullptr;
}

void AttachmentListComponentNode::resetMotion() {
  speed_ = 0.0f;
  glideDuration_ = glideTime_ = glideFrom_ = glideTo_ = glideValue_ = 0.0f;
  flickCount_ = 0;
  fastFlick_ = false;
  // A drag cut short here gets no onTouchEnd handling of its own, so the capture taken in
  // onMoveInside is given back now.
  if (dragging_ && collision_ != nullptr) collision_->setCaptured(false);
  dragging_ = false;
  animation_ = nullptr;
}

void AttachmentListComponentNode::setItemCount(int32_t count) {
  clear();
  resetMotion();
  // The old items are already gone at this point, so a refused count leaves the list empty.
  if (isRotate_ && count < 3) {
    nutmeg::NmLogWarn("AttachmentListComponentNode: リスト数は3以上を指定");
    return;
  }
  const int32_t n = std::max(count, 0);
  // A ring has one slot per item, with the origin in the middle: 5 items give slots 0 to 4 and
  // origin 2. A row has 2n slots, so that either end can reach the origin: 5 items give last slot
  // 9 and origin 5, and the items start in slots 5 to 9.
  if (isRotate_) {
    lastSlot_ = n - 1;
    originSlot_ = (n - 1) / 2;
  } else {
    lastSlot_ = 2 * n - 1;
    originSlot_ = n;
  }
  if (direction_ != 0 || template_ == nullptr || itemView_ == nullptr || n == 0) return;
  float tw = 0.0f, th = 0.0f, tx = 0.0f, ty = 0.0f, w = 0.0f, h = 0.0f;
  template_->getSize(tw, th);
  template_->getPosition(tx, ty);
  getSize(w, h);
  itemPitch_ = tw + leftMargin_ + rightMargin_;
  // A pitch of 0 or less fits no item in the view: nothing is laid out or selected.
  viewCount_ = itemPitch_ > 0.0f ? int32_t(std::floor(w / itemPitch_)) : 0;
  // Two more than fit, so that items partly inside at the edges are shown: a width of 500 at a
  // pitch of 120 gives 4 + 2 = 6, but never more than there are items.
  if (viewCount_ > 0) viewCount_ = std::min(n, viewCount_ + 2);
  // The x of slot 0, chosen so that the origin slot falls on the template's own place: with tx
  // 200, origin 5 and pitch 120 it is -400, and slot 5 is back at 200.
  originX_ = tx - float(originSlot_) * itemPitch_;
  items_.reserve(size_t(n));
  viewItems_.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    GuiNode* made = template_->clone(itemView_);
    ListItemComponentNode* node = made != nullptr ? made->asListItemComponentNode() : nullptr;
    if (node == nullptr) {
      delete made;
      continue;
    }
    node->setIndexes(i, 0, i);
    node->setPosition(float(i) * w + tx + float(i) * (leftMargin_ + rightMargin_) + leftMargin_, ty + topMargin_);
    // The list listens to its own items; their clicks, presses and cancels arrive in the onItem
    // methods below.
    node->addBehavior(this);
    itemView_->addChild(node);
    // In a ring the slot can lie past the last one here; the shift by 0 below wraps it.
    items_.push_back({node, originSlot_ + i, 0.0f, 0.0f, false});
  }
  // shift reads both indexes in row mode, so they are set before its first call. With no items
  // made, lastItem_ is -1, but shift returns before using it.
  firstItem_ = 0;
  lastItem_ = int32_t(items_.size()) - 1;
  setup();
  shift(0.0f);
  relayout(true, true);
}

void AttachmentListComponentNode::select(int32_t index) {
  if (index < 0 || index >= int32_t(items_.size())) return;
  // Jumps without animation by the distance to the origin: in a row of 5 the item with index 2
  // starts in slot 7, so the shift is 5 - 7 = -2.
  shift(float(originSlot_ - items_[size_t(index)].slot));
  relayout(true, true);
}

void AttachmentListComponentNode::setItemTouchGroup(int32_t group) {
  for (Item& item : items_) {
    item.node->setTouchGroup(group);
    if (CollisionNode* collision = item.node->collision()) collision->setPriority(group);
  }
}

GuiNode* AttachmentListComponentNode::getSelectedItem() { return selectedItem_; }

bool AttachmentListComponentNode::step(bool forward) {
  // A running motion is never interrupted by a step, and with fewer than two items there is
  // nowhere to go; animation_ stays unset then, which onLateUpdate checks.
  if (animation_ != nullptr || items_.size() < 2) return false;
  bool moves = true;
  if (!isRotate_ && selectedItem_ != nullptr) {
    const int32_t index = selectedItem_->getDataIndex();
    moves = forward ? index != int32_t(items_.size()) - 1 : index != 0;
  }
  // The glide starts either way; without rotation the shift stops at the row's end.
  const float d = forward ? -1.0f : 1.0f;
  speed_ = 1.0f;
  glideTime_ = 0.0f;
  glideValue_ = glideFrom_ = d;
  glideTo_ = 0.0f;
  glideDuration_ = std::fabs(d) * kGlideDurationFactor;
  animation_ = &AttachmentListComponentNode::stepGlideStep;
  return moves;
}

// ---- motion ----

void AttachmentListComponentNode::shift(float delta) {
  if (items_.empty()) return;
  // A row stops where an end item reaches the origin. With 5 items the first may go down to slot
  // 1, which brings the last from 9 to 5, and the last may go up to slot 9. Clearing speed_ at the
  // stop makes inertiaStep finish with a glide.
  if (!isRotate_) {
    const Item& first = items_[size_t(firstItem_)];
    const Item& last = items_[size_t(lastItem_)];
    if (delta < 0.0f) {
      const float bound = 1.0f - (float(first.slot) + first.fraction);
      if (delta < bound) {
        delta = bound;
        speed_ = 0.0f;
      }
    } else {
      const float bound = float(lastSlot_) - (float(last.slot) + last.fraction);
      if (delta > bound) {
        delta = bound;
        speed_ = 0.0f;
      }
    }
  }
  const int32_t ring = lastSlot_ + 1;
  int32_t lowest = 0, highest = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    float f = item.fraction + delta;
    // Rounding can leave a value just below 0; without this the item would drop to the slot before
    // with a fraction of almost 1.
    if (f > -0.0001f && f < 0.0f) f = 0.0f;
    // Splits the sum so that the fraction ends in the range from 0 up to 1. Slot 3 with 0.25 moved
    // by -1.5 gives -1.25: the whole part leads to slot 2, the negative rest to slot 1 with 0.75.
    const float whole = std::trunc(f);
    item.slot += int32_t(whole);
    f -= whole;
    if (f < 0.0f) {
      item.slot -= 1;
      f += 1.0f;
    }
    item.fraction = f;
    item.slot %= ring;
    // The remainder of a negative number is negative in C++, so -1 in a ring of 5 becomes 4 here.
    if (item.slot < 0) item.slot += ring;
    if (item.slot < items_[size_t(lowest)].slot) lowest = int32_t(i);
    if (item.slot > items_[size_t(highest)].slot) highest = int32_t(i);
  }
  firstItem_ = lowest;
  lastItem_ = highest;
}

// Works in four stages: pick and sort the items in view, relink the view's children if needed,
// place each item, then change the selection. With notify false the selection stays as it is.
void AttachmentListComponentNode::relayout(bool refresh, bool notify) {
  if (itemView_ == nullptr || template_ == nullptr) return;
  if (viewCount_ < 1) {
    // Nothing fits the view: no item shows.
    detachItems();
    return;
  }
  const int32_t half = int32_t(std::lround(float(viewCount_) * 0.5f));
  viewItems_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    // In a ring the last slot is shown as well, as an item there is on its way back to slot 0.
    item.inView = (originSlot_ - half <= item.slot && item.slot <= originSlot_ + half) ||
                  (isRotate_ && item.slot == lastSlot_);
    if (!item.inView) continue;
    // Distance from the origin in slots: origin 5, slot 4 and fraction 0.75 give 0.25.
    item.distance = std::fabs(float(originSlot_ - item.slot) - item.fraction);
    // Farthest first, so that nearer items are drawn over farther ones; equal ones keep their order.
    auto at = viewItems_.end();
    while (at != viewItems_.begin() && items_[size_t(*(at - 1))].distance < item.distance) --at;
    viewItems_.insert(at, int32_t(i));
  }
  // The item view's children become the items in view in that order; relinked only when it changed, as
  // a relink registers their touch areas again.
  bool same = true;
  GuiNode* child = itemView_->firstChild();
  for (int32_t index : viewItems_) {
    if (child != items_[size_t(index)].node) {
      same = false;
      break;
    }
    child = child->nextSibling();
  }
  // A child left over means that the view still holds an item that has gone out of sight.
  if (!same || child != nullptr) {
    detachItems();
    for (int32_t index : viewItems_) itemView_->addChild(items_[size_t(index)].node);
  }
  float tx = 0.0f, ty = 0.0f, sx = 1.0f, sy = 1.0f;
  template_->getPosition(tx, ty);
  template_->getScale(sx, sy);
  const float a = template_->getAlpha();
  const auto slotX = [this](int32_t k) { return float(k) * itemPitch_ + originX_; };
  ListItemComponentNode* candidate = nullptr;
  ListItemComponentNode* wrapping = nullptr;
  float best = 0.0f;
  for (int32_t index : viewItems_) {
    Item& item = items_[size_t(index)];
    const float from = slotX(item.slot);
    // From the last slot the way leads back to slot 0, so the item crosses the whole row while its
    // fraction grows.
    const float to = item.slot == lastSlot_ ? originX_ : slotX(item.slot + 1);
    const float x = from + (to - from) * item.fraction;
    // How near the item is to the origin, from 0 at a full slot away to 1 on it. At a fraction of
    // 0.3 the item in the origin slot has 0.7 and the one in the slot before it 0.3; the rest have
    // 0.
    float b = 0.0f;
    if (item.slot == originSlot_) {
      b = 1.0f - item.fraction;
    } else if (item.slot == originSlot_ - 1) {
      b = item.fraction;
    } else if (item.slot == lastSlot_ && isRotate_ && !isVisibleBack_ && item.fraction > 0.0f && item.fraction < 1.0f) {
      wrapping = item.node;
    }
    // Strictly greater, so at 0.5 against 0.5 the item that comes first in viewItems_ stays the
    // candidate.
    if (b > best) {
      best = b;
      candidate = item.node;
    }
    // Scale, height and alpha blend with b. A base scale of 1 and a selected scale of 1.5 give
    // 1.25 at b 0.5; a base alpha of 1 and an unselected alpha of 0.4 give 0.7.
    item.node->setScale(sx + (sx * selectedScale_[0] - sx) * b, sy + (sy * selectedScale_[1] - sy) * b);
    item.node->setPosition(x, ty + selectedPositionY_ * b);
    item.node->setAlpha(a + (a * unselectedAlpha_ - a) * (1.0f - b));
  }
  // Done after the loop, which has just given this item its normal alpha: it hides the item while
  // it crosses from the last slot to the first.
  if (wrapping != nullptr) wrapping->setAlpha(0.0f);
  if (notify && candidate != selectedItem_) {
    GuiManager* manager = getManager();
    const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
    if (selectedItem_ != nullptr && selectedItem_->isSelected()) {
      selectedItem_->setSelected(false);
      if (ids != nullptr) play(selectedItem_, ids->offStart);
      // In this mode the behavior is also told about the item that loses the selection;
      // setSelected(false) has run before, so isSelected tells the two calls apart.
      if (manager != nullptr && manager->getOwnFontMode() != 0) tellSelected(selectedItem_);
    }
    if (candidate != nullptr && !candidate->isSelected()) {
      candidate->setSelected(true);
      if (ids != nullptr) play(candidate, ids->selectStart);
      tellSelected(candidate);
    }
    // Set after the calls above, so a behavior that asks getSelectedItem during them still gets
    // the previous item.
    selectedItem_ = candidate;
  }
  if (refresh) {
    GuiNode::refresh(0.0f, false);
    // Items out of view are not in the tree during the refresh, so every item is marked here,
    // whether shown or not.
    for (Item& item : items_) item.node->setFlags(item.node->flags() | kTransformDirty);
  }
}

void AttachmentListComponentNode::tellSelected(ListItemComponentNode* item) {
  if (IGuiListItemBehavior* behavior = item->behavior()) behavior->onItemSelected(item);
}

void AttachmentListComponentNode::play(ListItemComponentNode* item, const NmQID& label) { item->playLabel(label); }

float AttachmentListComponentNode::speedScale() const {
  GuiLayer* layer = getLayer();
  if (layer == nullptr) return 1.0f;
  // Common factor for the speed limit and the deceleration: a fit scale of 1 and a longer side of
  // 1920 give 30 * 1.5 = 45.
  float scale = layer->fitScale * 30.0f;
  GuiManager* manager = getManager();
  const float side = std::max(layer->resolution[0], layer->resolution[1]);
  // A layer without a resolution keeps the plain scale rather than a cap of 0.
  if ((manager == nullptr || manager->getOwnFontMode() == 0) && side > 0.0f) scale *= side / 1280.0f;
  return scale;
}

void AttachmentListComponentNode::toListSpace(float x, float y, float& outX, float& outY) const {
  GuiNodeMatrix inverse{};
  GuiNode::invertAffineMatrix(*getWorldMatrix(), inverse);
  // The input is a direction, not a point, so the matrix's translation is left out.
  outX = x * inverse[0] + y * inverse[4];
  outY = x * inverse[1] + y * inverse[5];
}

void AttachmentListComponentNode::onUpdate(float dt) {
  // With no motion under way the layout is left untouched.
  if (items_.empty() || animation_ == nullptr) return;
  (this->*animation_)(dt);
  relayout(false, true);
}

void AttachmentListComponentNode::onLateUpdate(float) {
  GuiManager* manager = getManager();
  if (manager == nullptr || !isEnabled() || !wheelEnabled_ || !hovered_ || animation_ != nullptr) return;
  const float wheel = manager->getTouchManager()->getMouseWheel();
  if (wheel == 0.0f) return;
  // Up steps back, down forward, at once: the glide runs a whole second in one go.
  step(wheel < 0.0f);
  // step may have refused, and calling through a null member pointer is undefined.
  if (animation_ == nullptr) return;
  (this->*animation_)(1.0f);
  relayout(false, true);
}

void AttachmentListComponentNode::dragStep(float) {
  // Turns the last touch movement into slots: 60 at a pitch of 120 is half a slot. The time step
  // does not matter, as the vector is already a distance.
  if (itemPitch_ > 0.0f) shift(dragVector_[0] / itemPitch_);
}

void AttachmentListComponentNode::startGlide(float to, float duration) {
  glideTime_ = 0.0f;
  // All items move by the same shifts, so one fraction stands for the whole list. The target is 0
  // or 1 in the same slot: from 0.7 to 1 the glide adds 0.3 in all.
  glideValue_ = glideFrom_ = commonFraction();
  glideTo_ = to;
  glideDuration_ = duration;
  animation_ = &AttachmentListComponentNode::glideStep;
}

void AttachmentListComponentNode::inertiaStep(float dt) {
  // Added to speed_ below, so it slows the list only when acceleration_ is negative.
  const float decel = speedScale() * acceleration_ * dt;
  const float length = std::sqrt(dragVector_[0] * dragVector_[0] + dragVector_[1] * dragVector_[1] +
                                 dragVector_[2] * dragVector_[2]);
  float direction[3] = {0.0f, 0.0f, 0.0f};
  if (length > 0.0f)
    for (int k = 0; k < 3; ++k) direction[k] = dragVector_[k] / length;
  const bool forward = direction[0] > 0.0f;
  // The slot edge ahead in the direction of travel: 1 when moving right, 0 when moving left, and
  // no move at all for a list that is already aligned.
  const auto snapTarget = [&] { return commonFraction() == 0.0f ? 0.0f : (forward ? 1.0f : 0.0f); };
  // True when the next deceleration would take a fast flick below the snap speed. A flick that
  // began slowly never meets this and runs until its speed is used up.
  const auto slowEnough = [&] { return fastFlick_ && speed_ > FLT_MIN && snapSpeed_ > speed_ + decel; };
  const auto stop = [&] {
    speed_ = 0.0f;
    dragVector_[0] = dragVector_[1] = dragVector_[2] = 0.0f;
    flickCount_ = 0;
  };
  if (slowEnough()) {
    // A fast flick slowed down near the end of its slot: it glides the rest of the way.
    fastFlick_ = false;
    const float to = snapTarget();
    // The rest takes as many seconds as it has slots, so 0.3 of a slot lasts 0.3 seconds.
    startGlide(to, std::fabs(to - commonFraction()));
    // stop leaves animation_ alone, so the glide just started goes on.
    stop();
    return;
  }
  if (speed_ > FLT_MIN) speed_ += decel;
  if (speed_ <= 0.0f) {
    const float f = commonFraction();
    // Out of speed, the list settles on the nearer slot whatever the direction: 0.6 goes on to 1,
    // while 0.5 goes back to 0.
    const float to = f > 0.5f ? 1.0f : 0.0f;
    startGlide(to, std::fabs(to - f) * kGlideDurationFactor);
    stop();
    return;
  }
  // Becomes the distance for this step; its direction is kept and normalised again in the next
  // one.
  for (int k = 0; k < 3; ++k) dragVector_[k] = direction[k] * speed_ * dt;
  if (itemPitch_ > 0.0f) shift(dragVector_[0] / itemPitch_);
  if (slowEnough()) {
    const float remainder = snapTarget() - commonFraction();
    // Less than a tenth of a slot from the edge, the rest is closed at once: at 0.95 moving right
    // it shifts by 0.05.
    if ((forward && remainder < 0.1f) || (!forward && remainder > -0.1f)) shift(remainder);
  }
}

void AttachmentListComponentNode::glideStep(float dt) {
  glideTime_ += dt;
  // A duration of 0, as for a list that is already aligned, counts as finished and avoids a
  // division by zero.
  const float t = glideDuration_ > 0.0f ? std::min(1.0f, glideTime_ / glideDuration_) : 1.0f;
  // The sine makes the glide start fast and end softly: halfway in time, from 0 to 1, it has
  // covered about 0.71.
  const float v = glideFrom_ + (glideTo_ - glideFrom_) * std::sin(t * kAttachmentHalfPi);
  // shift takes differences, so only the part gained since the last step is passed on.
  shift(v - glideValue_);
  glideValue_ = v;
  if (t < 1.0f) return;
  snapFraction();
  animation_ = nullptr;
}

void AttachmentListComponentNode::stepGlideStep(float dt) {
  glideTime_ += dt;
  const float t = glideDuration_ > 0.0f ? std::min(1.0f, glideTime_ / glideDuration_) : 1.0f;
  // Runs from glideFrom_ to 0, and the shifts add up to glideFrom_: -1 for a step forward, 1 for a
  // step back.
  const float v = glideFrom_ * (1.0f - std::sin(t * kAttachmentHalfPi));
  shift(glideValue_ - v);
  glideValue_ = v;
  if (t < 1.0f) return;
  snapFraction();
  speed_ = 0.0f;
  animation_ = nullptr;
}

// Removes the rounding left by many small shifts; inertiaStep tests for a fraction of exactly 0.
// Just below 1, shift carries the items into the next slot; just above 0, the slot is already
// right and only the fraction is cleared.
void AttachmentListComponentNode::snapFraction() {
  const float f = commonFraction();
  if (f > 0.9999f) {
    shift(1.0f - f);
  } else if (f > 0.0f && f < 0.0001f) {
    for (Item& item : items_) item.fraction = 0.0f;
  }
}

// ---- the collision node ----

void AttachmentListComponentNode::onPress(CollisionNode* node, int32_t, int32_t) {
  if (node == collision_) dragging_ = false;
}

void AttachmentListComponentNode::onMoveInside(CollisionNode* node, int32_t, int32_t) {
  if (node != collision_ || !node->isBeyondTapSlop()) return;
  float dx = 0.0f, dy = 0.0f;
  node->getTouchStepDirection(&dx, &dy);
  const float s = node->getTouchStepDistance();
  if (s > 0.0f) {
    animation_ = &AttachmentListComponentNode::dragStep;
    // The touch is captured once, at the first real movement, so a plain tap is never taken from
    // the items.
    if (!dragging_) {
      dragging_ = true;
      node->setCaptured(true);
    }
  } else {
    // The finger rests: without this, dragStep would apply the last movement again on each update.
    animation_ = nullptr;
  }
  float vx = 0.0f, vy = 0.0f;
  toListSpace(s * dx, s * dy, vx, vy);
  vx *= scrollMoveRate_;
  vy *= scrollMoveRate_;
  // A drag against the last one ends the run of flicks.
  if (vx * dragVector_[0] + vy * dragVector_[1] < 0.0f) flickCount_ = 0;
  dragVector_[0] = vx;
  dragVector_[1] = vy;
  dragVector_[2] = 0.0f;
}

void AttachmentListComponentNode::onHoverEnter(CollisionNode* node, int32_t, int32_t) {
  if (node == collision_) hovered_ = true;
}

void AttachmentListComponentNode::onHoverLeave(CollisionNode* node, int32_t, int32_t) {
  if (node == collision_) hovered_ = false;
}

void AttachmentListComponentNode::onCancel(CollisionNode* node) {
  if (node == collision_) hovered_ = false;
}

void AttachmentListComponentNode::onTouchEnd(CollisionNode* node) {
  // A tap that never became a drag starts no inertia.
  if (node != collision_ || !(dragging_ || node->isBeyondTapSlop())) return;
  float dx = 0.0f, dy = 0.0f;
  node->getTouchWindowDirection(&dx, &dy);
  toListSpace(dx, dy, dragVector_[0], dragVector_[1]);
  dragVector_[2] = 0.0f;
  float limit = speedScale() * maxVelocity_;
  if (node->getFlickDirection() != 0)
    for (int32_t i = 0; i < flickCount_; ++i) limit *= 1.5f;
  speed_ = std::min(limit, node->getTouchSpeed());
  fastFlick_ = speed_ > snapSpeed_;
  // Counted after the limit is worked out, so a flick does not raise its own limit.
  flickCount_ = std::min(flickCount_ + 1, 2);
  animation_ = &AttachmentListComponentNode::inertiaStep;
  if (dragging_) {
    dragging_ = false;
    node->setCaptured(false);
  }
}

// ---- the items ----

void AttachmentListComponentNode::onItemSetup(ListItemComponentNode* item) {
  // The index and the fresh size() on each turn keep the loop valid if a behavior adds another one
  // during the call.
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onListEvent(item);
}

void AttachmentListComponentNode::onItemCancel(ListItemComponentNode* item) {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  const GuiBuiltinIds* ids = manager->getBuiltinIds();
  // Returns the item to its resting look, which differs for the selected item and the others.
  play(item, item == selectedItem_ ? ids->onStart : ids->off);
}

void AttachmentListComponentNode::onItemClick(ListItemComponentNode* item, int32_t, int32_t) {
  GuiManager* manager = getManager();
  // While the list moves, the selection can still change, so clicks are ignored until it rests.
  if (animation_ != nullptr || manager == nullptr) return;
  const GuiBuiltinIds* ids = manager->getBuiltinIds();
  // Only a click on the selected item reaches the behaviors; a click on another one does not move
  // the list to it.
  if (item == selectedItem_) {
    play(item, ids->onStart);
    for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onItemClicked(item);
    return;
  }
  // A press that began while the item was selected shows it released.
  const KeyFrameTimeline* timeline = item->getTimeline();
  if (timeline != nullptr && timeline->getLabel() == ids->downStart) play(item, ids->onStart);
}

void AttachmentListComponentNode::onItemPress(ListItemComponentNode* item, int32_t, int32_t) {
  GuiManager* manager = getManager();
  if (manager != nullptr && item == selectedItem_) play(item, manager->getBuiltinIds()->downStart);
}

void AttachmentListComponentNode::onItemSelected(ListItemComponentNode* item) {
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onItemSelected(item);
}

}  // namespace mk::gui
