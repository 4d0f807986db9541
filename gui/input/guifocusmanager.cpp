/*
 * Keeps one collision node focused for pad users, moves that focus and glides a cursor to it.
 * Registered nodes, or a user list in their place, are filtered into candidates_, from which moves
 * and default choices are made. preUpdate() sets the suspension that update() and postUpdate()
 * obey; update() settles a changed or lost focus and then runs one of five states, and
 * postUpdate() moves the cursor. makeCurrent() keeps the entry, the node and its kind in step, and
 * the kind decides what the decide button does. Pointer mode passes over the states and places the
 * cursor from coordinates.
 */
#include "gui/input/guifocusmanager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "gui/core/guicursor.h"
#include "gui/core/guimanager.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guiattachmentlist.h"
#include "gui/widgets/guisliderbar.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace mk::gui {

namespace {

// The pointer's design space.
constexpr int32_t kDesignWidth = 1280;
constexpr int32_t kDesignHeight = 960;
// A slider's knob moves by this share of its range per repeat.
constexpr float kSliderStep = 0.05f;

// Null in gives null out, also when the facet has no object or the object is no node, so callers
// test the result alone.
GuiNode* toNode(IGuiFacet* facet) {
  GuiObject* object = facet != nullptr ? facet->getObject() : nullptr;
  return object != nullptr ? object->asNode() : nullptr;
}

bool contains(const std::vector<CollisionNode*>& list, const CollisionNode* node) {
  return std::find(list.begin(), list.end(), node) != list.end();
}

// The sum of the squares is taken to float before the root, which is truncated. The squares are
// 64-bit products and the root is held to the 32-bit range: a 32-bit square of a side from 46,341
// on would overflow (at 65,536 it wraps round to nothing, making the farthest candidate the nearest).
int32_t distance(int32_t a, int32_t b) {
  const float root = std::sqrt(float(int64_t(a) * a + int64_t(b) * b));
  return root < 2147483520.0f ? int32_t(root) : INT32_MAX;
}

// Weights the offset across the direction of travel, so that a node straight ahead beats a nearer
// one to the side. Going down, a node 100 below and 40 aside counts as the root of 100² + 100²,
// cut to 141, and loses to one 140 straight below.
int32_t stretched(int32_t value) { return int32_t(2.5f * float(value)); }

// Column-major: the translation sits in elements 12 and 13, which the cursor code reads and steps
// directly.
std::array<float, 16> scaleTransform(float scale, float x, float y) {
  return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, 0, 1};
}

}  // namespace

// Measured from the smaller edge, so a rectangle whose edges are swapped works too: 50 and 20 give
// 20 + 15 = 35.
int32_t GuiFocusManager::Rect::centerY() const { return std::min(y0, y1) + int32_t(float(std::abs(y1 - y0)) * 0.5f); }

int32_t GuiFocusManager::Rect::centerX() const { return std::min(x0, x1) + int32_t(float(std::abs(x1 - x0)) * 0.5f); }

GuiFocusManager::GuiFocusManager(GuiManager* manager) : manager_(manager) {
  candidates_.reserve(64);
  collected_.reserve(64);
  entries_.reserve(16);
}

GuiFocusManager::~GuiFocusManager() = default;

// ---- geometry and tests ----

GuiFocusManager::Rect GuiFocusManager::rectOf(const GuiNode* node) {
  // Only the scale and translation terms of the matrix are used, so rotation is not reflected. A
  // negative scale yields x1 < x0 or y1 < y0; code that needs ordered edges has to sort them
  // itself.
  const GuiNodeMatrix& m = *node->getWorldMatrix();
  float w = 0.0f, h = 0.0f;
  node->getSize(w, h);
  const int32_t x = int32_t(m[12]), y = int32_t(m[13]);
  return {x, y, x + int32_t(m[0] * w), y + int32_t(m[5] * h)};
}

WidgetNode* GuiFocusManager::widgetOf(GuiNode* node) {
  // The search begins at the parent, so a widget node does not count as its own widget.
  for (GuiNode* up = node != nullptr ? node->getParent() : nullptr; up != nullptr; up = up->getParent())
    if (WidgetNode* widget = up->asWidgetNode()) return widget;
  return nullptr;
}

bool GuiFocusManager::hasListItemAncestor(const GuiNode* node) {
  for (GuiNode* up = node->getParent(); up != nullptr; up = up->getParent())
    if (up->asListItemComponentNode() != nullptr) return true;
  return false;
}

CollisionNode* GuiFocusManager::firstCollisionIn(GuiNode* node) {
  if (node == nullptr) return nullptr;
  // Depth first in child order, the node itself before its children: the first collision node met
  // is the answer.
  if (CollisionNode* collision = node->asCollisionNode()) return collision;
  for (GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    if (CollisionNode* found = firstCollisionIn(child)) return found;
  return nullptr;
}

CollisionNode* GuiFocusManager::collisionOf(IGuiNode* node) {
  GuiNode* target = toNode(node);
  return target != nullptr ? target->asCollisionNode() : nullptr;
}

// A true result also means that manager_ is set; methods that return early on false use it
// afterwards without a test.
bool GuiFocusManager::cursorOn() const { return manager_ != nullptr && manager_->isCursorEnabled(); }

bool GuiFocusManager::canTakeFocus(const CollisionNode* node) const {
  if (node == nullptr || manager_ == nullptr || manager_->isPointerTarget() == 0) return false;
  return !node->isCursorAnchorDisabled() && node->isShownInTree() && node->isEnabled();
}

bool GuiFocusManager::isFocusable(const CollisionNode* node) const {
  if (!canTakeFocus(node)) return false;
  // In mode 1 the focus is confined to the layer of the focused node. canTakeFocus() leaves this
  // rule out, so list entries chosen with it are tested again by defaultFocus() and navigate().
  return current.mode != 1 || focused_ == nullptr || node->getLayer() == focused_->getLayer();
}

bool GuiFocusManager::isFocusedNodeFocusable() const { return isFocusable(focused_); }

bool GuiFocusManager::isCandidate(const CollisionNode* node) const { return contains(candidates_, node); }

bool GuiFocusManager::isHidden(const CollisionNode* node, const std::vector<CollisionNode*>& occluders) const {
  // A node is hidden by one of equal or higher priority that covers it whole, or by one of another
  // widget that lies across its left edge at mid-height. For a node at x 100 to 200 and y 40 to 60
  // the middle is 50: another widget's node at x 90 to 150 and y 0 to 100 hides it, though half of
  // it still shows. The same rectangle inside its own widget would not.
  const Rect c = rectOf(node);
  const int32_t middle = c.centerY();
  WidgetNode* widget = widgetOf(const_cast<CollisionNode*>(node));
  for (CollisionNode* other : occluders) {
    if (other == node || !other->isVisible()) continue;
    GuiNode* parent = other->getParent();
    // A node without a parent is judged by its layer instead, and without a layer it hides
    // nothing.
    const bool shown = parent != nullptr ? parent->isVisibleInTree()
                                         : other->getLayer() != nullptr && other->getLayer()->isDrawable();
    if (!shown || !other->isEnabled() || hasListItemAncestor(other)) continue;
    if (other->stackingPriority() < node->stackingPriority()) continue;
    const Rect o = rectOf(other);
    if (o.x0 <= c.x0 && c.x1 <= o.x1 && o.y0 <= c.y0 && c.y1 <= o.y1) return true;
    // A node of another widget over the middle of the left edge, where the cursor points.
    if (widgetOf(other) != widget && o.x0 < c.x0 && c.x0 < o.x1 && o.x0 < c.x1 && o.y0 < middle && middle < o.y1)
      return true;
  }
  return false;
}

const std::vector<CollisionNode*>& GuiFocusManager::collectCandidates() {
  candidates_.clear();
  // A user list replaces the registered nodes twice over: as the source and, below, as the set of
  // nodes that may hide one another.
  const std::vector<CollisionNode*>& source = userCandidates.empty() ? systemCandidates : userCandidates;
  // The occluders are bound by reference, so the empty fallback needs storage that outlives the
  // expression; being static it also costs nothing per call.
  static const std::vector<CollisionNode*> kNone;
  GuiCollisionManager* collisions = manager_ != nullptr ? manager_->getCollisionManager() : nullptr;
  const std::vector<CollisionNode*>& occluders =
      !userCandidates.empty() ? userCandidates : collisions != nullptr ? collisions->nodes() : kNone;
  // The node on top of the widget stack is served by the widget state, so it is kept out of what
  // the pad can move to.
  const CollisionNode* widgetTop = widgetStack.empty() ? nullptr : widgetStack.back();
  for (CollisionNode* node : source) {
    if (!isFocusable(node) || hasListItemAncestor(node) || node == widgetTop || isHidden(node, occluders)) continue;
    // A scroll view stands for the entries of its list.
    GuiNode* owner = node->getParent();
    if (owner != nullptr && owner->asScrollviewComponentNode() != nullptr) {
      addListEntries(owner);
      continue;
    }
    candidates_.push_back(node);
  }
  // Lowest priority first, so the topmost node is last and searches for it run backwards. The sort
  // is not stable: nodes of equal priority come in no fixed order.
  std::sort(candidates_.begin(), candidates_.end(), [](const CollisionNode* a, const CollisionNode* b) {
    return a->stackingPriority() < b->stackingPriority();
  });
  return candidates_;
}

CollisionNode* GuiFocusManager::defaultFocus() {
  // The candidates are rebuilt first, so a list or iterator into candidates_ taken before this
  // call is no longer good.
  collectCandidates();
  for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it)
    if (isFocusable(*it)) return *it;
  return nullptr;
}

float GuiFocusManager::focusScale() const {
  if (!isPointerMode() && focused_ != nullptr && focused_->getLayer() != nullptr) return focused_->getLayer()->fitScale;
  return manager_ != nullptr ? manager_->computeFitScale(kDesignWidth, kDesignHeight) : 1.0f;
}

// ---- the current focus ----

void GuiFocusManager::computeKind() {
  // The order of the tests decides where several would match. A node directly under a button is a
  // button even inside a list entry, and a node in a slider that lies within an entry is a slider
  // before it is an entry.
  kind_ = kPlain;
  kindWidget_ = nullptr;
  list_ = nullptr;
  GuiNode* owner = focused_ != nullptr ? focused_->getParent() : nullptr;
  if (owner == nullptr) return;
  if (owner->asButtonComponentNode() != nullptr) {
    kind_ = kButton;
    return;
  }
  // The climb stops at the list item, so a slider that contains the whole list does not turn its
  // entries into slider knobs.
  for (GuiNode* up = owner; up != nullptr && up->asListItemComponentNode() == nullptr; up = up->getParent()) {
    if (up->querySliderBar() != nullptr) {
      kind_ = kSlider;
      kindWidget_ = up;
      return;
    }
  }
  const auto findList = [this] {
    for (GuiNode* up = focused_; up != nullptr; up = up->getParent())
      if (up->asListComponentNode() != nullptr) return up;
    return static_cast<GuiNode*>(nullptr);
  };
  if (owner->asScrollviewComponentNode() != nullptr) {
    kind_ = kScrollView;
    kindWidget_ = owner;
    list_ = findList();
    return;
  }
  for (GuiNode* up = owner; up != nullptr; up = up->getParent()) {
    if (up->asListItemComponentNode() != nullptr) {
      kind_ = kListEntry;
      kindWidget_ = up;
      list_ = findList();
      return;
    }
  }
  if (owner->queryAttachmentList() != nullptr) {
    kind_ = kAttachmentList;
    kindWidget_ = owner;
  }
}

void GuiFocusManager::followKind() {
  // The widget state is left by its own paths and not by a change of focus. Otherwise an entry
  // brings the list state, and a focus that is no entry ends it; the slider and attachment states
  // stay as they are.
  if (state_ == State::Widget) return;
  if (kind_ == kListEntry)
    state_ = State::List;
  else if (state_ == State::List)
    state_ = State::Navigate;
}

void GuiFocusManager::makeCurrent(const GuiFocusEntry& entry, CollisionNode* node) {
  // The collision node is stored in place of the entry's own target, which may have been the
  // button or list item around it. A null node is accepted and leaves an entry without target and
  // the plain kind.
  current = {static_cast<IGuiNode*>(node), entry.mode};
  focused_ = node;
  computeKind();
  followKind();
}

void GuiFocusManager::clearCurrent() {
  current = {};
  focused_ = nullptr;
  computeKind();
}

void GuiFocusManager::resetFocus() {
  // The cursor is not set gliding here, and an earlier focus is not pushed; the topmost candidate
  // simply becomes current. Without a candidate the state falls back to navigation unless a widget
  // holds the pad.
  if (CollisionNode* node = defaultFocus()) {
    makeCurrent({node, 0}, node);
    return;
  }
  clearCurrent();
  if (state_ != State::Widget) state_ = State::Navigate;
}

void GuiFocusManager::pickDefaultFocus() { resetFocus(); }

void GuiFocusManager::setFocus(const GuiFocusEntry& entry) {
  // A button stands for its own collision node; a list item, slider or scroll view for the first
  // one found inside it. A target that leads to none changes nothing. Whether the node is
  // focusable is not asked here: postUpdate() notices and starts the wait.
  GuiNode* target = toNode(entry.target);
  if (target == nullptr) return;
  CollisionNode* node = nullptr;
  if (ButtonComponentNode* button = target->asButtonComponentNode())
    node = button->collision();
  else if (target->asListItemComponentNode() != nullptr || target->querySliderBar() != nullptr ||
           target->asScrollviewComponentNode() != nullptr)
    node = firstCollisionIn(target);
  else
    node = target->asCollisionNode();
  if (node == nullptr) return;
  makeCurrent(entry, node);
  flags |= kFocusChanged;
}

void GuiFocusManager::pushFocus(const GuiFocusEntry& entry) {
  if (entry.target == nullptr || isPointerMode()) return;
  // With a change still pending, the current entry has not been settled by an update and is not
  // worth returning to. With A focused, pushing B and then C before the next update leaves A alone
  // on the stack.
  if ((flags & kFocusChanged) == 0 && focused_ != nullptr) focusStack.push_back(current);
  setFocus(entry);
}

void GuiFocusManager::popFocus() {
  // The stack is left untouched in pointer mode, which is why restoreFlags() puts the flags back
  // before it calls this.
  if (isPointerMode()) return;
  if (focusStack.empty()) {
    CollisionNode* node = defaultFocus();
    if (node == nullptr) return;
    makeCurrent({node, 0}, node);
  } else {
    const GuiFocusEntry entry = focusStack.back();
    focusStack.pop_back();
    current = entry;
    focused_ = collisionOf(entry.target);
    computeKind();
    // The state has to follow the restored kind, since the focus may return to a slider or an
    // attachment list as well as to a plain node. While a widget is stacked the state is left
    // alone.
    if (widgetStack.empty()) {
      switch (kind_) {
        case kSlider: state_ = State::Slider; break;
        case kListEntry: state_ = State::List; break;
        case kAttachmentList: state_ = State::Attachment; break;
        default: state_ = State::Navigate; break;
      }
    }
  }
  startCursorMove();
}

void GuiFocusManager::startCursorMove() {
  if (GuiCursor* cursor = manager_ != nullptr ? manager_->getCursor().get() : nullptr) cursor->setNormalAnimation();
  // The flag goes up before the target is computed: without it recomputeCursorTarget() would take
  // the new place for a node that moved and put the cursor there at once.
  flags |= kCursorMoving;
  recomputeCursorTarget(focusScale());
}

void GuiFocusManager::recomputeCursorTarget(float scale) {
  std::array<float, 16> target{};
  if (isPointerMode()) {
    const int32_t w = manager_->width(), h = manager_->height();
    // The design space is centred in the window. At scale 1 in a window of 1920 by 1080 the
    // margins are 320 and 60, so the pointer at 100, 50 lands at 420, 110.
    target = scaleTransform(scale, float(w - int32_t(float(kDesignWidth) * scale)) * 0.5f + float(pointerX_) * scale,
                            float(h - int32_t(float(kDesignHeight) * scale)) * 0.5f + float(pointerY_) * scale);
  } else {
    GuiNode* anchor = focused_;
    // The cursor points at the item the attachment list shows, not at the focused node around it.
    if (kind_ == kAttachmentList) {
      IGuiAttachmentList* attachments = kindWidget_ != nullptr ? kindWidget_->queryAttachmentList() : nullptr;
      anchor = attachments != nullptr ? attachments->getSelectedItem() : nullptr;
    }
    // With nothing to point at, the last target stands.
    if (anchor == nullptr) return;
    GuiCursor* cursor = manager_->getCursor().get();
    const std::array<float, 4> offset = cursor != nullptr ? cursor->getOffset() : std::array<float, 4>{0, 0, 0, 1};
    const GuiNodeMatrix& m = *anchor->getWorldMatrix();
    float w = 0.0f, h = 0.0f;
    anchor->getSize(w, h);
    // The middle of the node's left edge, shifted by the cursor picture's own offset.
    target = scaleTransform(scale, m[12] + offset[0] * scale, m[13] + m[5] * h * 0.5f + offset[1] * scale);
  }
  const bool moved = target[12] != cursorTarget[12] || target[13] != cursorTarget[13];
  cursorTarget = target;
  // While no glide is under way the cursor sticks to its node, so scrolling or an animation
  // carries it along without delay. A change of scale ends a glide too, because its start was
  // measured at the old scale.
  if (((flags & kCursorMoving) == 0 && moved) || cursorCurrent_[0] != scale) {
    cursorCurrent_ = cursorTarget;
    flags &= ~kCursorMoving;
  }
}

// ---- candidates and stacks ----

void GuiFocusManager::registerCandidate(CollisionNode* node) {
  if (!cursorOn() || node == nullptr) return;
  // The parent tells what the node is for, so a node registered before it has one is not taken.
  // Under a button its own collision node alone qualifies; under a scroll view or list item a
  // visible node does, and its cursor anchor is switched on.
  GuiNode* parent = node->getParent();
  if (parent == nullptr) return;
  ButtonComponentNode* button = parent->asButtonComponentNode();
  if (button != nullptr) {
    if (button->collision() != node) return;
  } else if ((parent->asScrollviewComponentNode() != nullptr || parent->asListItemComponentNode() != nullptr) &&
             node->isVisible()) {
    node->setCursorAnchorDisabled(false);
  } else {
    return;
  }
  if (!contains(systemCandidates, node)) systemCandidates.push_back(node);
}

void GuiFocusManager::unregisterCandidate(CollisionNode* node) {
  auto found = std::find(systemCandidates.begin(), systemCandidates.end(), node);
  if (found != systemCandidates.end()) systemCandidates.erase(found);
}

void GuiFocusManager::forgetNode(CollisionNode* node) {
  if (node == nullptr) return;
  const IGuiNode* facet = node;
  // The stack is purged before the focus is replaced below, so the entry resumed there cannot be
  // the node that is going.
  std::erase_if(focusStack, [facet](const GuiFocusEntry& entry) { return entry.target == facet; });
  removeWidget(node);
  // A user list would otherwise keep a node that is gone.
  std::erase(userCandidates, node);
  std::erase(systemCandidates, node);
  std::erase(candidates_, node);
  // The knob is dropped without a cancel, as the node is on its way out; sliderState() then has no
  // knob to let go.
  if (sliderNode_ == node) sliderNode_ = nullptr;
  if (focused_ != node) return;
  if (focusStack.empty()) {
    clearCurrent();
    return;
  }
  // The focus falls back to the entry beneath, if there is one. Its kind is worked out anew, while
  // the glide is left to others.
  const GuiFocusEntry entry = focusStack.back();
  focusStack.pop_back();
  makeCurrent(entry, collisionOf(entry.target));
}

void GuiFocusManager::pushWidget(IGuiFacet* widget) {
  if (!cursorOn()) return;
  GuiNode* node = toNode(widget);
  CollisionNode* collision = firstCollisionIn(node);
  if (collision == nullptr) return;
  // Set before the test for duplicates: pushing a widget that is stacked already gives it the pad
  // again but adds no second entry.
  state_ = State::Widget;
  if (contains(widgetStack, collision)) return;
  collision->setCursorAnchorDisabled(false);
  registerCandidate(collision);
  widgetStack.push_back(collision);
}

void GuiFocusManager::removeWidget(IGuiNode* node) {
  GuiNode* target = toNode(node);
  if (target == nullptr) return;
  // The argument may be a widget, which is remembered in focusWidgets, or a collision node, which
  // stands in widgetStack; both lists are looked at.
  if (WidgetNode* widget = target->asWidgetNode()) std::erase(focusWidgets, widget);
  auto found = std::find(widgetStack.begin(), widgetStack.end(), target);
  if (found == widgetStack.end()) return;
  widgetStack.erase(found);
  state_ = State::Navigate;
}

void GuiFocusManager::leaveWidgetState() {
  if (state_ != State::Widget) return;
  // The cursor is put on its target at once, since the focus may have moved far away while the
  // widget had the pad and a glide across the screen would mean nothing.
  recomputeCursorTarget(focusScale());
  cursorCurrent_ = cursorTarget;
  flags &= ~kCursorMoving;
  state_ = State::Navigate;
}

void GuiFocusManager::addUserCandidate(IGuiNode* node) {
  if (!cursorOn()) return;
  // While this list holds a node the registered ones are passed over; decide and cancel empty it
  // again.
  if (CollisionNode* collision = collisionOf(node)) userCandidates.push_back(collision);
}

void GuiFocusManager::focusWidget(WidgetNode* widget) {
  // A held slider knob keeps the pad, so a widget that appears meanwhile does not pull the focus
  // away.
  if (widget == nullptr || !cursorOn() || state_ == State::Slider || isPointerMode()) return;
  collectCandidates();
  if (state_ == State::List && isFocusable(focused_)) {
    // A list keeps the pad unless a node of another widget lies over its focused entry.
    const Rect f = rectOf(focused_);
    WidgetNode* own = widgetOf(focused_);
    const bool covered = std::any_of(candidates_.begin(), candidates_.end(), [&](CollisionNode* other) {
      if (other == focused_ || other->stackingPriority() <= focused_->stackingPriority() || widgetOf(other) == own)
        return false;
      const Rect o = rectOf(other);
      return o.x0 <= f.x0 && f.x1 <= o.x1 && o.y0 <= f.y0 && f.y1 <= o.y1;
    });
    if (!covered) return;
  }
  CollisionNode* target = nullptr;
  if (userCandidates.empty()) {
    // Back to where the focus was in this widget, when the stack remembers it.
    for (size_t i = 0; i < focusStack.size(); ++i) {
      if (widgetOf(toNode(focusStack[i].target)) != widget) continue;
      // The oldest entry of this widget is resumed and the ones above it are dropped. With A, B
      // and C stacked and B in the widget, the stack shrinks to A and B, the pop takes B, and A
      // remains.
      focusStack.resize(i + 1);
      popFocus();
      target = focused_;
      break;
    }
    if (target == nullptr) {
      for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
        if (isFocusable(*it) && widgetOf(*it) == widget) {
          target = *it;
          break;
        }
      }
    }
  } else {
    target = userCandidates.front();
  }
  if (target == nullptr) {
    if (focused_ == nullptr) resetFocus();
  } else if (target != focused_) {
    // Several widgets may ask before the next update. The first starts a new list and saves the
    // old focus; later ones add to the list, so waitForFocusedNode() can fall back from the newest
    // to the ones before it.
    const bool changed = (flags & kFocusChanged) != 0;
    if (!changed) focusWidgets.clear();
    if (!changed && focused_ != nullptr) focusStack.push_back(current);
    setFocus({target, 0});
    // Taken out before it is appended, so a widget that asks twice stands once, in its newest
    // place.
    std::erase(focusWidgets, widget);
    focusWidgets.push_back(widget);
  }
  if (!widgetStack.empty() && isFocusable(widgetStack.back())) state_ = State::Widget;
}

// ---- pointer mode ----

void GuiFocusManager::enterPointerMode(const GuiPointerRecord& record) {
  if (!cursorOn()) return;
  float x = record.x, y = record.y;
  // Here the coordinates are in window pixels and are mapped back into the design space, the
  // inverse of what recomputeCursorTarget() does. At scale 1 and a width of 1920 an x of 420
  // becomes 100.
  if (record.flags[2] != 0) {
    const float scale = manager_->computeFitScale(kDesignWidth, kDesignHeight);
    if (scale > 0.0f) {
      x = (x - float(manager_->width() - int32_t(float(kDesignWidth) * scale)) * 0.5f) / scale;
      y = (y - float(manager_->height() - int32_t(float(kDesignHeight) * scale)) * 0.5f) / scale;
    }
  }
  pointerX_ = int32_t(x);
  pointerY_ = int32_t(y);
  // Saved on entry alone: a second record in pointer mode would otherwise save the pointer flag
  // itself, and restoring would not leave the mode.
  if (!isPointerMode()) savedFlags = flags;
  if (GuiCursor* cursor = manager_->getCursor().get()) cursor->setNormalAnimation();
  flags &= ~(kFocusChanged | kCursorMoving);
  // With this flag the cursor glides to the point; without it the next recomputation places it
  // there at once.
  if (record.flags[0] == 0) flags |= kCursorMoving;
  flags |= kPointerMode;
}

void GuiFocusManager::restoreFlags() {
  // The whole set comes back, so a focus change that was pending when the pointer took over is
  // carried out by the next update.
  flags = savedFlags;
  if (focused_ == nullptr) popFocus();
}

// ---- the frame ----

bool GuiFocusManager::preUpdate(bool earlier) {
  flags = earlier ? flags | kSuspended : flags & ~kSuspended;
  if (isPointerMode()) return true;
  // The unfiltered source is asked, which is cheaper than collecting: the answer is whether some
  // node could take the focus, even one that another node hides.
  const std::vector<CollisionNode*>& source = userCandidates.empty() ? systemCandidates : userCandidates;
  return std::any_of(source.begin(), source.end(), [this](const CollisionNode* node) { return isFocusable(node); });
}

void GuiFocusManager::update(float seconds) {
  if (isSuspended() || !cursorOn()) return;
  if (isPointerMode()) {
    recomputeCursorTarget(manager_->computeFitScale(kDesignWidth, kDesignHeight));
    pendingTime_ = 0.0f;
    return;
  }
  // A new focus ends a wait for the old one and starts the glide. The states still run in the same
  // call, where the moving flag holds back decide and cancel but not the directions.
  if ((flags & kFocusChanged) != 0) {
    pendingTime_ = 0.0f;
    flags &= ~kFocusChanged;
    startCursorMove();
  } else if (pendingTime_ > 0.0f) {
    waitForFocusedNode(seconds);
  } else if (focused_ == nullptr) {
    if (CollisionNode* node = defaultFocus()) makeCurrent({node, 0}, node);
  }
  runState();
}

void GuiFocusManager::waitForFocusedNode(float seconds) {
  collectCandidates();
  // The widgets that asked for the focus are tried newest first until one yields a node among the
  // candidates. A node that is not a candidate yet still becomes the focus, and the wait below
  // then runs for it.
  while (!isCandidate(focused_) && !focusWidgets.empty()) {
    WidgetNode* widget = focusWidgets.back();
    focusWidgets.pop_back();
    if (CollisionNode* node = bestButtonCollision(widget)) {
      makeCurrent({node, 0}, node);
      flags |= kFocusChanged;
    }
  }
  // The node gets the time that is left to appear, for instance while its widget fades in. When
  // that is used up the focus returns to the stack, or to the default if the stack is empty.
  if (!holdsKnob() && (!isCandidate(focused_) || !isFocusable(focused_))) {
    pendingTime_ -= seconds;
    if (pendingTime_ > 0.0f) return;
    popFocus();
  }
  pendingTime_ = 0.0f;
  focusWidgets.clear();
}

CollisionNode* GuiFocusManager::bestButtonCollision(WidgetNode* widget) {
  collected_.clear();
  widget->collectByTag(collected_, nutmeg::NmQID());
  CollisionNode* best = nullptr;
  bool bestFocusable = false;
  for (IGuiNode* facet : collected_) {
    GuiNode* node = toNode(facet);
    ButtonComponentNode* button = node != nullptr ? node->asButtonComponentNode() : nullptr;
    CollisionNode* collision = button != nullptr ? button->collision() : nullptr;
    if (collision == nullptr || hasListItemAncestor(collision)) continue;
    // A focusable node beats one that is not, whatever the priorities; among equals the later one
    // wins. With 9 not focusable, then 3 and 5 focusable, the choice goes from 9 to 3 to 5.
    const bool atLeast = best == nullptr || collision->stackingPriority() >= best->stackingPriority();
    if (isFocusable(collision)) {
      if (!bestFocusable || atLeast) best = collision;
      bestFocusable = true;
    } else if (!bestFocusable && !collision->isCursorAnchorDisabled() && atLeast) {
      best = collision;
    }
  }
  return best;
}

void GuiFocusManager::postUpdate() {
  if (isSuspended() || !cursorOn() || !isEnabled()) {
    flags &= ~kCursorShown;
    return;
  }
  // During a change or a wait the cursor stays as the last frame left it, so it does not flicker
  // while a node is late.
  if ((flags & kFocusChanged) != 0 || pendingTime_ > 0.0f) return;
  // A cursor that was not shown starts at its target instead of gliding in from an old place.
  if ((flags & kCursorShown) == 0) cursorCurrent_ = cursorTarget;
  flags &= ~kCursorShown;
  collectCandidates();
  GuiCursor* cursor = manager_->getCursor().get();
  const bool pointer = isPointerMode();
  const bool placed = pointer || (focused_ != nullptr && focused_->getLayer() != nullptr);
  if (((!candidates_.empty() && state_ != State::Widget) || pointer) && placed) {
    // Starts the wait that update() counts down. A focused list entry is exempt because
    // addListEntries() leaves the current list out of the candidates, and a held knob because it
    // must not lose the focus halfway.
    if (!pointer && state_ != State::List && !holdsKnob() && (!isCandidate(focused_) || !isFocusable(focused_)))
      pendingTime_ = kPendingSeconds;
    if ((flags & kCursorMoving) != 0) {
      const float dx = cursorTarget[12] - cursorCurrent_[12], dy = cursorTarget[13] - cursorCurrent_[13];
      const float d = std::sqrt(dx * dx + dy * dy);
      // The step has a fixed length per call and does not depend on the frame time. The last
      // stretch lands exactly on the target, and clearing the flag lets decide and cancel act
      // again.
      if (d / focusScale() > kCursorStep) {
        cursorCurrent_[12] += dx / d * kCursorStep;
        cursorCurrent_[13] += dy / d * kCursorStep;
      } else {
        cursorCurrent_ = cursorTarget;
        if (cursor != nullptr) cursor->setWaitAnimation();
        flags &= ~kCursorMoving;
      }
    } else {
      recomputeCursorTarget(focusScale());
    }
    if (cursor != nullptr) {
      const float point[2] = {cursorCurrent_[12], cursorCurrent_[13]};
      cursor->setPosition(point);
    }
    flags |= kCursorShown;
  }
  if (cursor == nullptr) return;
  if ((flags & kCursorShown) != 0)
    cursor->show(false);
  else
    cursor->hide(false);
}

// ---- simulated touches ----

CollisionNode* GuiFocusManager::touchTarget(CollisionNode* node) {
  GuiNode* parent = node->getParent();
  if (parent == nullptr) return node;
  // Finds the node that a finger on the middle of this one would meet among the nodes under the
  // same parent. The last match is taken, and if none can take the focus the node itself stands
  // in. Edges are sorted because rectOf() may give them swapped.
  const Rect r = rectOf(node);
  const int32_t cx = r.centerX(), cy = r.centerY();
  collected_.clear();
  parent->collectByTag(collected_, nutmeg::NmQID());
  CollisionNode* found = nullptr;
  for (IGuiNode* facet : collected_) {
    GuiNode* other = toNode(facet);
    CollisionNode* collision = other != nullptr ? other->asCollisionNode() : nullptr;
    if (collision == nullptr || !canTakeFocus(collision)) continue;
    const Rect o = rectOf(collision);
    if (std::min(o.x0, o.x1) <= cx && cx <= std::max(o.x0, o.x1) && std::min(o.y0, o.y1) <= cy &&
        cy <= std::max(o.y0, o.y1))
      found = collision;
  }
  return found != nullptr ? found : node;
}

void GuiFocusManager::press(CollisionNode* node) {
  CollisionNode* target = touchTarget(node);
  float x = 0.0f, y = 0.0f;
  target->getBoundsOrigin(x, y);
  // One unit in from the corner, so the point lies inside the node and not on its border.
  target->tellPress(int32_t(x) + 1, int32_t(y) + 1);
}

void GuiFocusManager::click(CollisionNode* node) {
  CollisionNode* target = touchTarget(node);
  float x = 0.0f, y = 0.0f;
  target->getBoundsOrigin(x, y);
  target->tap(int32_t(x) + 1, int32_t(y) + 1);
}

void GuiFocusManager::tap(CollisionNode* node) {
  // The target is looked up again for the click, so what the press changed in the tree counts.
  press(node);
  click(node);
}

void GuiFocusManager::enter(CollisionNode* node) {
  CollisionNode* target = touchTarget(node);
  float x = 0.0f, y = 0.0f;
  target->getBoundsOrigin(x, y);
  target->tellHoverEnter(int32_t(x) + 1, int32_t(y) + 1);
}

void GuiFocusManager::leave(CollisionNode* node) { touchTarget(node)->tellHoverLeave(); }

// ---- lists ----

namespace {

ListComponentNode* asList(GuiNode* node) { return node != nullptr ? node->asListComponentNode() : nullptr; }

// The entry's place: its column and row as its list-item face reports them.
void placeOf(IGuiListItem* item, int32_t& column, int32_t& row) {
  column = item != nullptr ? item->getListIndex() : 0;
  row = item != nullptr ? item->getRow() : 0;
}

}  // namespace

bool GuiFocusManager::isEntryCollision(const CollisionNode* node) {
  if (node == nullptr || !node->isVisible() || node->getAlpha() <= 0.0f) return false;
  // Visibility and alpha are checked up to the list item but not on it: an entry that is itself
  // hidden still has its collision nodes counted.
  for (GuiNode* up = node->getParent(); up != nullptr; up = up->getParent()) {
    if (up->asListItemComponentNode() != nullptr) return true;
    if (!up->isVisible() || up->getAlpha() <= 0.0f) return false;
  }
  return false;
}

void GuiFocusManager::entryCollisions(GuiNode* entry, std::vector<CollisionNode*>& out) {
  // Uses collected_ as scratch space, so a caller must not be walking that list. An entry that is
  // null gives an empty result.
  out.clear();
  if (entry == nullptr) return;
  collected_.clear();
  entry->collectByTag(collected_, nutmeg::NmQID());
  for (IGuiNode* facet : collected_) {
    GuiNode* node = toNode(facet);
    CollisionNode* collision = node != nullptr ? node->asCollisionNode() : nullptr;
    if (isEntryCollision(collision)) out.push_back(collision);
  }
}

void GuiFocusManager::addListEntries(GuiNode* owner) {
  GuiNode* found = nullptr;
  for (GuiNode* up = owner; up != nullptr; up = up->getParent())
    if (up->asListComponentNode() != nullptr) {
      found = up;
      break;
    }
  ListComponentNode* list = asList(found);
  // The list that has the focus adds nothing: moveInList() handles moves within it, and leaving it
  // has to lead to a node outside.
  if (list == nullptr || found == list_ || list->scrollView() == nullptr) return;
  for (int32_t i = 0; i < list->getItemCount(); ++i) {
    entryCollisions(list->scrollView()->item(i), entries_);
    for (CollisionNode* collision : entries_) {
      if (!canTakeFocus(collision)) continue;
      // One node stands for an entry, the first that can take the focus; the others are reached
      // once the focus is in the list.
      candidates_.push_back(collision);
      break;
    }
  }
}

void GuiFocusManager::decideOnScrollView() {
  ListComponentNode* list = asList(list_);
  ListScrollViewComponentNode* view = list != nullptr ? list->scrollView() : nullptr;
  CollisionNode* target = nullptr;
  if (view != nullptr && view->itemCount() > 0) {
    // Starts at the first visible entry and runs to the end, then goes back from there to the
    // start, so the focus lands in view if it can. With 6 entries and the first visible at 3 the
    // order is 3, 4, 5, 2, 1, 0.
    const int32_t first = std::max(view->firstVisibleIndex(), 0);
    const auto takeable = [&](int32_t i) {
      entryCollisions(view->item(i), entries_);
      for (CollisionNode* collision : entries_)
        if (canTakeFocus(collision)) return collision;
      return static_cast<CollisionNode*>(nullptr);
    };
    for (int32_t i = first; i < view->itemCount() && target == nullptr; ++i) target = takeable(i);
    for (int32_t i = first - 1; i >= 0 && target == nullptr; --i) target = takeable(i);
  }
  if (target == nullptr) target = focused_;
  // The scroll view's entry is stacked so that cancel in the list state can return to it through
  // popFocus().
  if ((flags & kFocusChanged) == 0 || target == focused_) focusStack.push_back(current);
  setFocus({target, 0});
  state_ = State::List;
}

// The entry collision of `entry` that takes the place of index `at` in the current entry.
CollisionNode* GuiFocusManager::entryCollisionAt(GuiNode* entry, size_t at, bool fromAbove) {
  entryCollisions(entry, entries_);
  if (entries_.empty()) return nullptr;
  // Keeps the place within the entry where it exists. Coming from place 2 into an entry with two
  // nodes, a vertical move takes the first and a sideways move the last.
  if (at < entries_.size()) return entries_[at];
  return fromAbove ? entries_.front() : entries_.back();
}

void GuiFocusManager::bringIntoWindow(ListScrollViewComponentNode* view, GuiNode* entry) {
  float cx = 0.0f, cy = 0.0f, x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, vw = 0.0f, vh = 0.0f;
  view->getContentPosition(&cx, &cy);
  entry->getPosition(x, y);
  entry->getSize(w, h);
  view->getSize(vw, vh);
  float nx = cx, ny = cy;
  // The content position is the negative of the scroll offset. In a window 300 high with the
  // content at 0, an entry at 280 that is 50 high ends at 330, so the content moves to -30. An
  // entry that is in view leaves the position alone.
  if (y + cy < 0.0f) ny = -y;
  else if (y + cy + h > vh) ny = vh - (y + h);
  if (x + cx < 0.0f) nx = -x;
  else if (x + cx + w > vw) nx = vw - (x + w);
  if (nx != cx || ny != cy) view->setContentPosition(nx, ny);
}

bool GuiFocusManager::moveInList(uint32_t direction, uint32_t held) {
  ListComponentNode* list = asList(list_);
  ListScrollViewComponentNode* view = list != nullptr ? list->scrollView() : nullptr;
  ListItemComponentNode* entry = kindWidget_ != nullptr ? kindWidget_->asListItemComponentNode() : nullptr;
  // False tells listState() that the list has no place to go and that navigate() should leave it;
  // true means the press is used up, even if the focus stayed.
  if (view == nullptr || entry == nullptr || focused_ == nullptr) return false;
  const int32_t count = view->itemCount();
  int32_t index = -1;
  for (int32_t i = 0; i < count; ++i)
    if (view->item(i) == entry) index = i;
  if (index < 0) return false;
  int32_t column = 0, row = 0;
  placeOf(entry, column, row);
  entryCollisions(entry, entries_);
  // Taken now because entryCollisionAt() refills entries_ for other entries. A focused node that
  // is not among them gives the size of the list, one past the last place.
  const size_t at = size_t(std::find(entries_.begin(), entries_.end(), focused_) - entries_.begin());
  CollisionNode* target = nullptr;
  GuiNode* targetEntry = nullptr;
  const bool vertical = direction == kPadUp || direction == kPadDown;
  if (vertical && (held & kPadPage) != 0) {
    // A page: the content moves by the window's height and the focus to the first (last) row inside.
    float cx = 0.0f, cy = 0.0f, vw = 0.0f, vh = 0.0f;
    view->getContentPosition(&cx, &cy);
    view->getSize(vw, vh);
    view->setContentPosition(cx, direction == kPadUp ? cy + vh : cy - vh);
    // Read back rather than assumed, so that the test below goes by the position the view really
    // holds.
    view->getContentPosition(&cx, &cy);
    int32_t bestRow = direction == kPadUp ? INT32_MAX : INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
      GuiNode* node = view->item(i);
      float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
      node->getPosition(x, y);
      node->getSize(w, h);
      // An entry that is cut off at the top or bottom does not count as inside.
      if (y + cy < 0.0f || y + cy + h > vh) continue;
      CollisionNode* collision = entryCollisionAt(node, at, true);
      if (collision == nullptr) continue;
      int32_t c = 0, r = 0;
      placeOf(node->asListItemComponentNode(), c, r);
      // Within the best row the entry of the current column is preferred. Paging up from column 1
      // with rows 4 and 5 inside, row 4 column 0 is taken first, row 4 column 1 replaces it, and
      // row 5 changes nothing.
      const bool better = direction == kPadUp ? r < bestRow : r > bestRow;
      if (better || (r == bestRow && c == column)) {
        bestRow = r;
        target = collision;
        targetEntry = node;
      }
    }
  } else if (!vertical && (held & kPadRowEnd) != 0) {
    // Within the entry: the previous (next) of its collision nodes; none leaves the focus where it is.
    if (at >= entries_.size()) return true;
    if (direction == kPadLeft && at > 0) target = entries_[at - 1];
    if (direction == kPadRight && at + 1 < entries_.size()) target = entries_[at + 1];
    if (target == nullptr) return true;
    targetEntry = entry;
  } else {
    const bool forward = direction == kPadDown || direction == kPadRight;
    // Walks outwards from the current entry and stops at the first that fits and has a node to
    // focus. In three columns, down from column 2 into a last row that has columns 0 and 1 finds
    // nothing, so the move fails and the focus leaves the list.
    for (int32_t i = forward ? index + 1 : index - 1; i >= 0 && i < count && target == nullptr; i += forward ? 1 : -1) {
      GuiNode* node = view->item(i);
      int32_t c = 0, r = 0;
      placeOf(node->asListItemComponentNode(), c, r);
      bool fits = false;
      switch (direction) {
        case kPadUp: fits = c <= column && r < row; break;
        case kPadDown: fits = c >= column && r > row; break;
        default: fits = r == row; break;
      }
      if (!fits) continue;
      target = entryCollisionAt(node, at, vertical);
      targetEntry = node;
    }
  }
  if (target == nullptr) return false;
  // The old node has to be left before setFocus() replaces focused_, else the wrong one would be
  // told.
  leave(focused_);
  setFocus({target, 0});
  enter(target);
  bringIntoWindow(view, targetEntry);
  return true;
}

// ---- states ----

void GuiFocusManager::runState() {
  switch (state_) {
    case State::Navigate: navigateState(); break;
    case State::Slider: sliderState(); break;
    case State::List: listState(); break;
    case State::Attachment: attachmentState(); break;
    case State::Widget: widgetState(); break;
  }
}

bool GuiFocusManager::navigate(uint32_t direction, uint32_t pressed) {
  const Rect r = rectOf(focused_);
  const int32_t cy = r.centerY();
  WidgetNode* widget = widgetOf(focused_);
  collectCandidates();
  CollisionNode* best = nullptr;
  int32_t bestDistance = INT32_MAX;
  // Starts beyond the range on the side where the first candidate replaces it, and ends as the far
  // edge of the candidates, which the wrap below measures from.
  int32_t extreme = direction == kPadUp || direction == kPadLeft ? INT32_MIN : INT32_MAX;
  const auto consider = [&](CollisionNode* node, int32_t d) {
    // Strictly less, so on equal distance the candidate that comes first in the sorted list stays.
    if (d < bestDistance) {
      best = node;
      bestDistance = d;
    }
  };
  for (CollisionNode* node : candidates_) {
    if (node == focused_ || !isFocusable(node)) continue;
    const Rect c = rectOf(node);
    const int32_t ccy = c.centerY();
    // A node of the same widget that shares part of the width may overlap in height as well; it
    // still counts as above or below as long as its centre is on that side.
    const bool overlapping = widgetOf(node) == widget && r.x0 < c.x1 && r.x1 > c.x0;
    // The four tests shared by up and down: the node's centre and the current rectangle interleave.
    const bool interleaved = (r.y0 < ccy && cy < c.y0) || (r.y0 > ccy && cy > c.y0) || (cy < c.y1 && r.y1 < ccy) ||
                             (cy > c.y1 && r.y1 > ccy);
    switch (direction) {
      case kPadUp:
        extreme = std::max(extreme, c.y1);
        // Qualifies when wholly above, or when its centre is higher and the rectangles overlap or
        // interleave.
        if (r.y0 >= c.y1 || (cy > ccy && ((overlapping && r.y1 > c.y0) || interleaved)))
          consider(node, distance(cy - ccy, stretched(r.x0 - c.x0)));
        break;
      case kPadDown:
        extreme = std::min(extreme, c.y0);
        if (r.y1 <= c.y0 || (cy < ccy && ((overlapping && r.y0 < c.y1) || interleaved)))
          consider(node, distance(cy - ccy, stretched(r.x0 - c.x0)));
        break;
      case kPadLeft:
        extreme = std::max(extreme, c.x1);
        // Sideways the left edges are compared, so a wide node that starts further left counts
        // even if it reaches under the current one.
        if (c.x0 < r.x0) consider(node, distance(r.x0 - c.x0, stretched(cy - ccy)));
        break;
      default:
        extreme = std::min(extreme, c.x0);
        if (c.x0 > r.x0) consider(node, distance(r.x0 - c.x0, stretched(cy - ccy)));
        break;
    }
  }
  // A fresh press at the edge wraps round: measured as if the focus stood just beyond the far side.
  if (best == nullptr && (pressed & direction) != 0) {
    // Going up with the lowest edge at 600, distances run from 610: a node centred at 590 is 20
    // away and one centred at 100 is 510 away, so the bottom one wins. A held button that repeats
    // does not get here and stops at the edge.
    for (CollisionNode* node : candidates_) {
      if (node == focused_ || !isFocusable(node)) continue;
      const Rect c = rectOf(node);
      const int32_t ccy = c.centerY();
      switch (direction) {
        case kPadUp: consider(node, distance(extreme + 10 - ccy, stretched(r.x0 - c.x0))); break;
        case kPadDown: consider(node, distance(extreme - 10 - ccy, stretched(r.x0 - c.x0))); break;
        case kPadLeft: consider(node, distance(extreme + 10 - c.x0, stretched(cy - ccy))); break;
        default: consider(node, distance(extreme - 10 - c.x0, stretched(cy - ccy))); break;
      }
    }
  }
  if (best == nullptr) return false;
  // Plain moves are not pushed on the stack, so cancel does not retrace them. The glide is started
  // here directly, without the changed flag.
  makeCurrent({best, 0}, best);
  if (direction == kPadUp) enter(best);
  startCursorMove();
  return true;
}

void GuiFocusManager::navigateState() {
  collectCandidates();
  if (candidates_.empty() || focused_ == nullptr) return;
  if (kind_ == kListEntry) {
    state_ = State::List;
    listState();
    return;
  }
  GuiTouchManager* touches = manager_->getTouchManager();
  const uint32_t repeat = touches->getPadRepeat(), pressed = touches->getPadPress();
  // One direction is handled per call, with up before down, left and right when several are held.
  for (uint32_t direction : {kPadUp, kPadDown, kPadLeft, kPadRight}) {
    if ((repeat & direction) == 0) continue;
    navigate(direction, pressed);
    return;
  }
  // Decide and cancel wait until the cursor has arrived, so a press cannot hit a node the user
  // does not yet see pointed at.
  if ((flags & kCursorMoving) != 0) return;
  if ((pressed & kPadDecide) != 0) {
    if (!isFocusable(focused_)) return;
    // Emptied before the action, so that a list which the listeners of the tap add is kept.
    userCandidates.clear();
    switch (kind_) {
      case kSlider: {
        IGuiSliderBar* slider = kindWidget_->querySliderBar();
        // The press goes in at the knob's present place, a step of 0, so taking hold does not move
        // it.
        focused_->tellPress(int32_t(slider->getKnobStep(0.0f)), 0);
        // sliderState() compares the focus with this node to notice when the knob has been lost.
        sliderNode_ = focused_;
        state_ = State::Slider;
        break;
      }
      case kScrollView: decideOnScrollView(); break;
      case kAttachmentList: state_ = State::Attachment; break;
      default: tap(focused_); break;
    }
  } else if ((pressed & kPadCancel) != 0) {
    // Cancel hands the pad to the widget on top of the stack, unless its cursor anchor is switched
    // off.
    if (widgetStack.empty() || widgetStack.back()->isCursorAnchorDisabled()) return;
    userCandidates.clear();
    state_ = State::Widget;
  }
}

void GuiFocusManager::listState() {
  if (focused_ == nullptr) return;
  GuiTouchManager* touches = manager_->getTouchManager();
  const uint32_t repeat = touches->getPadRepeat(), pressed = touches->getPadPress();
  for (uint32_t direction : {kPadUp, kPadDown, kPadLeft, kPadRight}) {
    if ((repeat & direction) == 0) continue;
    // Past the list's edge the focus leaves it as on any other node.
    if (!moveInList(direction, touches->getPadHold())) navigate(direction, pressed);
    return;
  }
  if ((flags & kCursorMoving) != 0) return;
  if ((pressed & kPadDecide) != 0 && isFocusable(focused_)) {
    userCandidates.clear();
    // Set before the tap, whose listeners may choose another state that must stand.
    state_ = State::Navigate;
    tap(focused_);
  } else if ((touches->getPadRelease() & kPadCancel) != 0) {
    // The pop may pick a state from the kind it restores; the line below overrides it, and
    // navigateState() goes back to the list if the focus is an entry.
    popFocus();
    userCandidates.clear();
    state_ = State::Navigate;
  }
}

bool GuiFocusManager::holdsKnob() const {
  if (focused_ == nullptr || !isFocusable(focused_)) return false;
  // True while decide has taken hold of a slider or an attachment list. Such a focus is spared the
  // wait in postUpdate() and waitForFocusedNode() even if it is no candidate.
  return (state_ == State::Slider && focused_ == sliderNode_) ||
         (state_ == State::Attachment && kind_ == kAttachmentList);
}

void GuiFocusManager::releaseSlider() {
  CollisionNode* knob = sliderNode_;
  // Cleared before the cancel, so that code called from there finds no knob held.
  sliderNode_ = nullptr;
  if (knob != nullptr) knob->cancel();
}

void GuiFocusManager::sliderState() {
  if (sliderNode_ != nullptr && focused_ != sliderNode_) {
    // The focus left the knob that decide took (it went away, or the wait for a knob that is no
    // candidate ran out): the knob is let go, else the slider would keep the touch lock.
    releaseSlider();
    state_ = State::Navigate;
    return;
  }
  if (focused_ == nullptr) return;
  GuiTouchManager* touches = manager_->getTouchManager();
  const uint32_t repeat = touches->getPadRepeat();
  IGuiSliderBar* slider = kindWidget_ != nullptr ? kindWidget_->querySliderBar() : nullptr;
  if ((repeat & (kPadLeft | kPadRight)) != 0) {
    if (slider == nullptr || !isFocusable(focused_)) return;
    // The rounding favours the direction of travel: a knob place of 10.6 becomes 10 going left and
    // 11 going right, so truncation does not eat up a small step to the right.
    const int32_t x = (repeat & kPadLeft) != 0 ? int32_t(slider->getKnobStep(-kSliderStep))
                                                : int32_t(slider->getKnobStep(kSliderStep) + 0.5f);
    focused_->tellMoveInside(x, 0);
    return;
  }
  if ((flags & kCursorMoving) != 0 || !isFocusable(focused_)) return;
  // Both buttons end with a tap, which finishes the touch begun by the press in navigateState();
  // cancel does not put the old value back.
  if ((touches->getPadPress() & kPadDecide) != 0 || (touches->getPadRelease() & kPadCancel) != 0) {
    userCandidates.clear();
    state_ = State::Navigate;
    sliderNode_ = nullptr;
    tap(focused_);
  }
}

void GuiFocusManager::attachmentState() {
  GuiTouchManager* touches = manager_->getTouchManager();
  const uint32_t repeat = touches->getPadRepeat(), pressed = touches->getPadPress();
  IGuiAttachmentList* attachments = kindWidget_ != nullptr ? kindWidget_->queryAttachmentList() : nullptr;
  if ((repeat & kPadLeft) != 0) {
    if (attachments != nullptr) attachments->step(false);
    return;
  }
  if ((repeat & kPadRight) != 0) {
    if (attachments != nullptr) attachments->step(true);
    return;
  }
  if ((pressed & kPadDecide) != 0) {
    userCandidates.clear();
    state_ = State::Navigate;
    // Decide taps inside the item that is shown, on the first node there that can take the focus,
    // and not on the list's own node.
    GuiNode* shown = attachments != nullptr ? attachments->getSelectedItem() : nullptr;
    collected_.clear();
    if (shown != nullptr) shown->collectByTag(collected_, nutmeg::NmQID());
    for (IGuiNode* facet : collected_) {
      GuiNode* node = toNode(facet);
      CollisionNode* collision = node != nullptr ? node->asCollisionNode() : nullptr;
      if (collision == nullptr || !canTakeFocus(collision)) continue;
      // The loop has to end after this: tap() refills collected_ through touchTarget(), which
      // would invalidate the walk.
      tap(collision);
      break;
    }
  } else if ((pressed & kPadCancel) != 0) {
    userCandidates.clear();
    state_ = State::Navigate;
  }
}

void GuiFocusManager::widgetState() {
  GuiTouchManager* touches = manager_->getTouchManager();
  const uint32_t pressed = touches->getPadPress();
  if ((pressed & kPadDecide) != 0 && !widgetStack.empty() && isFocusable(widgetStack.back())) tap(widgetStack.back());
  if ((pressed & kPadCancel) == 0) return;
  collectCandidates();
  // With no candidate to go to, the widget keeps the pad.
  if (candidates_.empty()) return;
  // The focus may have become invalid while the widget had the pad; the topmost focusable
  // candidate then takes over. makeCurrent() leaves the widget state in force, so it is ended
  // below.
  if (!isCandidate(focused_)) {
    for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
      if (!isFocusable(*it)) continue;
      makeCurrent({*it, 0}, *it);
      break;
    }
  }
  recomputeCursorTarget(focusScale());
  cursorCurrent_ = cursorTarget;
  flags &= ~kCursorMoving;
  state_ = State::Navigate;
}

}  // namespace mk::gui
