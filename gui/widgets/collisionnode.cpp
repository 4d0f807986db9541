/*
 * Follows one touch at a time over a rectangle and turns its progress into listener calls. Layer,
 * menu and visibility hooks put the node in the collision manager's list or take it out, and a
 * touch then arrives through receiveTouch, which only stores it with its generation. The calls
 * mostly come later, from onUpdate, which first checks that the touch record is still the same one
 * and that input is allowed, then hands it to the handler of the current phase. Handlers tell the
 * listeners first and call resetState afterwards, because the reset drops the touch and the
 * long-press flags. Point tests use either the plain node rectangle or, under perspective, the
 * screen rectangle that updateBounds has stored.
 */
#include "gui/widgets/collisionnode.h"

#include <algorithm>
#include <cmath>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guimanager.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guifocusmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

constexpr float kFlickTime = 0.5f;
// Multiplied by the layer's fit scale before use, so a layer with scale 1.5 needs a speed of 1500.
constexpr float kFlickSpeed = 1000.0f;
// Upper bound for each side of a captured node under perspective, where the growth factor alone
// could give a far larger rectangle.
constexpr float kPerspectiveLimit = 1280.0f;

}  // namespace

// The layer's priority is copied here, not read live: a later change of layer->priority reaches
// this node through copyFrom or setPriority.
CollisionNode::CollisionNode(GuiLayer* layer, GuiNode* parent) : GuiNode(layer, parent) {
  listeners_.reserve(4);
  if (layer != nullptr) layerPriority_ = layer->priority;
}

// Leaving the collision manager comes first, while registeredWith_ still names the manager that
// holds a pointer to this node. The listeners are only dropped, not deleted, since the node does
// not own them.
CollisionNode::~CollisionNode() {
  unregisterNode();
  GuiManager* manager = getManager();
  if (manager != nullptr && manager->getFocusManager() != nullptr) manager->getFocusManager()->forgetNode(this);
  listeners_.clear();
  phase_ = kIdle;
}

GuiNode* CollisionNode::clone(GuiNode* parent) {
  CollisionNode* copy = new CollisionNode(getLayer(), parent);
  if (copy != nullptr) copy->copyFrom(this);
  return copy;
}

// Of this class's own state only the back-key mark is taken from the source; listeners, the linked
// node and the other flags are not copied here. The priority comes from the layer of this node,
// which may differ from the source's.
void CollisionNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  if (getLayer() != nullptr) layerPriority_ = getLayer()->priority;
  CollisionNode* from = source != nullptr ? source->asCollisionNode() : nullptr;
  if (from != nullptr) setCollisionFlag2(kBackKey, from->isBackKey());
}

GuiCollisionManager* CollisionNode::collisionManager() const {
  GuiManager* manager = getManager();
  return manager != nullptr ? manager->getCollisionManager() : nullptr;
}

float CollisionNode::fitScale() const { return getLayer() != nullptr ? getLayer()->fitScale : 1.0f; }

// The size is read again at each step, so a listener added during a call is told in the same pass.
template <typename F>
void CollisionNode::tell(F&& call) {
  // By index: a listener may add or remove listeners while it is told.
  for (size_t i = 0; i < listeners_.size(); ++i) call(listeners_[i]);
}

// ---- registration and events ----

void CollisionNode::registerNode() {
  // Several hooks call this (setup, menu opened, attached, resumed, shown), and each call may come
  // too early. It does nothing until the layer is open and takes input and the node is visible in
  // its tree, so the hook that finds all of that true does the work.
  GuiLayer* layer = getLayer();
  if (layer == nullptr || !layer->opened || !layer->inputActive || !isVisibleInTree()) return;
  GuiCollisionManager* manager = collisionManager();
  if (manager == nullptr) return;
  // A node that registers anew starts without the mark that another node's capture may have left
  // on it.
  setDisableMask(uint16_t(ownDisableMask() & ~kCapturedAway));
  manager->addNode(this);
  // Kept so that unregisterNode goes to the manager that was really joined, whatever getManager()
  // returns by then.
  registeredWith_ = manager;
}

// Clearing the pointer makes a second call harmless, which matters because closing, hiding,
// detaching and destruction can follow one another.
void CollisionNode::unregisterNode() {
  if (registeredWith_ != nullptr) registeredWith_->removeNode(this);
  registeredWith_ = nullptr;
}

// Tells no listener. Code that owes the listeners a closing call must make it before coming here,
// as cancelInteraction does. Marks such as kExclusive and kCaptured survive the reset.
void CollisionNode::resetState() {
  collisionFlags_ &= uint8_t(~kLongPressArmed);
  collisionFlags2_ &= uint8_t(~kLongPressFired);
  touch_ = nullptr;
  pressState_ = 0;
  pressTime_ = 0.0f;
  phase_ = kIdle;
}

void CollisionNode::onSetup() {
  resetState();
  registerNode();
}

void CollisionNode::onMenuOpenStart() { resetState(); }

void CollisionNode::onMenuOpened() { registerNode(); }

void CollisionNode::onMenuCloseStart() {
  // Unregistering precedes the reset so that the node is already out of the manager's list when it
  // goes idle.
  unregisterNode();
  resetState();
}

void CollisionNode::onAttached() {
  registerNode();
  GuiNode::onAttached();
}

void CollisionNode::onDetached() {
  unregisterNode();
  GuiNode::onDetached();
}

void CollisionNode::onMenuResumed() {
  registerNode();
  GuiNode::onMenuResumed();
}

void CollisionNode::onVisibilityChanged(bool visible) {
  if (visible) {
    registerNode();
  } else {
    unregisterNode();
    resetState();
  }
  GuiNode::onVisibilityChanged(visible);
}

uint16_t CollisionNode::getDisableMask() const {
  // Works on a copy of the inherited mask: the disabled bit stays set in the node and is merely
  // hidden from callers while kIgnoreDisableBit6 is on.
  uint16_t mask = GuiNode::getDisableMask();
  if ((collisionFlags_ & kIgnoreDisableBit6) != 0) mask &= uint16_t(~kDisabledBit);
  return mask;
}

// ---- geometry ----

bool CollisionNode::perspectiveApplies(const GuiNodeMatrix** viewProjection) const {
  // A 3D layer decides before any widget is looked at. When the result is false, *viewProjection
  // is left as the caller set it.
  GuiLayer* layer = getLayer();
  if (layer != nullptr && layer->threeD) {
    if (viewProjection != nullptr) {
      // Static because its address is handed out and must outlive the call.
      static const GuiNodeMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      *viewProjection = layer->menu != nullptr ? &layer->menu->transform : &kIdentity;
    }
    return true;
  }
  // The nearest widget on the way up settles the question: if it has no perspective, the answer is
  // false even when a widget further out has one.
  for (const GuiNode* node = this; node != nullptr; node = node->getParent()) {
    WidgetNode* widget = const_cast<GuiNode*>(node)->asWidgetNode();
    if (widget == nullptr) continue;
    if (!widget->isPerspective() || widget->perspectiveSettings() == nullptr) return false;
    if (viewProjection != nullptr) *viewProjection = &widget->perspectiveSettings()->viewProjection;
    return true;
  }
  return false;
}

void CollisionNode::updateBounds() {
  // The base bounds are updated in either case. Without perspective projected_ keeps its old
  // values, which does no harm to containsPoint because it reads them only when
  // perspectiveApplies() is true.
  GuiNode::updateBounds();
  const GuiNodeMatrix* vp = nullptr;
  GuiManager* manager = getManager();
  if (manager == nullptr || !perspectiveApplies(&vp)) return;
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  const float W = float(manager->width()), H = float(manager->height());
  const GuiNodeMatrix& m = *getWorldMatrix();
  const float corners[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  for (int32_t i = 0; i < 4; ++i) {
    // The corner on the world plane (z 0, w 1), then through the view-projection.
    const float wx = corners[i][0] * m[0] + corners[i][1] * m[4] + m[12];
    const float wy = corners[i][0] * m[1] + corners[i][1] * m[5] + m[13];
    const float wz = corners[i][0] * m[2] + corners[i][1] * m[6] + m[14];
    const float ww = corners[i][0] * m[3] + corners[i][1] * m[7] + m[15];
    const GuiNodeMatrix& p = *vp;
    const float cx = wx * p[0] + wy * p[4] + wz * p[8] + ww * p[12];
    const float cy = wx * p[1] + wy * p[5] + wz * p[9] + ww * p[13];
    const float cw = wx * p[3] + wy * p[7] + wz * p[11] + ww * p[15];
    // A zero divisor puts the corner at the screen centre instead of dividing by zero.
    const float ndcX = cw != 0.0f ? cx / cw : 0.0f, ndcY = cw != 0.0f ? cy / cw : 0.0f;
    // Both axes are scaled by half the height, and y is flipped because screen y grows downwards.
    // On a 1280 by 720 screen the point (0.5, 0.5) becomes x = 640 + 180 = 820 and y = 360 - 180 =
    // 180.
    const float sx = W * 0.5f + ndcX * H * 0.5f, sy = H * 0.5f - ndcY * H * 0.5f;
    // The first corner seeds the rectangle; starting from zeros would stretch it to the screen
    // origin. The others widen it, so the result is the upright box around the four projected
    // corners, not their exact outline.
    if (i == 0) {
      projected_ = {sx, sy, sx, sy};
      continue;
    }
    projected_[0] = std::min(projected_[0], sx);
    projected_[1] = std::min(projected_[1], sy);
    projected_[2] = std::max(projected_[2], sx);
    projected_[3] = std::max(projected_[3], sy);
  }
}

bool CollisionNode::containsPoint(int32_t x, int32_t y) const {
  const std::array<int32_t, 4>& clip = *getClipRect();
  // Four zeros mean that there is no clip. Otherwise the right and bottom edges are outside: a
  // clip of 0, 0, 100, 50 accepts x = 99 and refuses x = 100.
  if (clip[0] != 0 || clip[1] != 0 || clip[2] != 0 || clip[3] != 0) {
    if (x < clip[0] || x >= clip[2] || y < clip[1] || y >= clip[3]) return false;
  }
  if (!perspectiveApplies()) return GuiNode::hitTest(x, y);
  // Crossings of a ray to the right over the edges of the projected rectangle.
  const float px = float(x), py = float(y);
  const float corners[4][2] = {{projected_[0], projected_[1]},
                               {projected_[2], projected_[1]},
                               {projected_[2], projected_[3]},
                               {projected_[0], projected_[3]}};
  int32_t crossings = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 4];
    // Keeps edges that span py, with one end included and the other not, so a corner is not
    // counted twice. Horizontal edges fail the test, which also keeps the division below from
    // having a zero divisor.
    if (!((a[1] <= py && b[1] > py) || (b[1] <= py && a[1] > py))) continue;
    const float crossX = a[0] + (py - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
    // For the rectangle 10, 20 to 110, 70, the point (50, 30) meets just the right edge: one
    // crossing, inside. The point (5, 30) meets both sides: two crossings, outside. Because of >=,
    // x = 10 counts both sides and is outside, while x = 110 is inside.
    if (crossX >= px) ++crossings;
  }
  return (crossings & 1) != 0;
}

bool CollisionNode::isEnabledFor(bool exclusiveMode) const {
  GuiManager* manager = getManager();
  // When the manager reports no pointer target, every node is out of reach, exclusive ones
  // included.
  if (manager == nullptr || manager->isPointerTarget() == 0) return false;
  if (exclusiveMode && !isExclusive()) return false;
  if ((collisionFlags_ & kShownOnly) != 0 && !isShownInTree()) return false;
  if (!isEnabled()) return false;
  return (flags() & kCulled) == 0;
}

bool CollisionNode::hitTest(int32_t x, int32_t y, bool exclusiveMode) const {
  return isEnabledFor(exclusiveMode) && containsPoint(x, y);
}

// ---- the facet ----

void CollisionNode::addListener(IGuiCollisionListener* listener) {
  // A listener already in the list is ignored, so it hears each event once and one removeListener
  // is enough to take it out.
  if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void CollisionNode::removeListener(IGuiCollisionListener* listener) {
  auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

const GuiTouch* CollisionNode::trackedTouch() const {
  // Touch records are reused, so the pointer alone proves nothing. If the node stored generation 7
  // and the record now carries 8, it belongs to another touch and the result is null.
  if (touch_ == nullptr || touch_->free || touch_->generation != touchGeneration_) return nullptr;
  return touch_;
}

bool CollisionNode::hasTouch() const {
  const GuiTouch* touch = trackedTouch();
  return touch != nullptr && touch->phase != 0;
}

void CollisionNode::getTouchPosition(float* x, float* y) const {
  // Without a touch both outputs become 0, so a caller that must tell this from a real touch at
  // the origin asks hasTouch(). Either pointer may be null.
  const bool has = hasTouch();
  if (x != nullptr) *x = has ? float(touch_->x) : 0.0f;
  if (y != nullptr) *y = has ? float(touch_->y) : 0.0f;
}

void CollisionNode::getTouchStepDirection(float* x, float* y) const {
  const bool has = hasTouch();
  if (x != nullptr) *x = has ? touch_->stepDirX : 0.0f;
  if (y != nullptr) *y = has ? touch_->stepDirY : 0.0f;
}

void CollisionNode::getTouchWindowDirection(float* x, float* y) const {
  const bool has = hasTouch();
  if (x != nullptr) *x = has ? touch_->windowDirX : 0.0f;
  if (y != nullptr) *y = has ? touch_->windowDirY : 0.0f;
}

float CollisionNode::getTouchSpeed() const { return hasTouch() ? touch_->speed : 0.0f; }
float CollisionNode::getTouchStepDistance() const { return hasTouch() ? touch_->stepDistance : 0.0f; }
float CollisionNode::getTouchStepAbsDx() const { return hasTouch() ? touch_->stepAbsDx : 0.0f; }
float CollisionNode::getTouchStepAbsDy() const { return hasTouch() ? touch_->stepAbsDy : 0.0f; }

int32_t CollisionNode::getFlickDirection() const {
  const GuiTouch* touch = trackedTouch();
  return touch != nullptr ? touch->getFlickDirection(fitScale()) : 0;
}

bool CollisionNode::isBeyondTapSlop() const {
  const GuiTouch* touch = trackedTouch();
  GuiManager* manager = getManager();
  const float slop = manager != nullptr ? manager->getBuiltinIds()->dragThreshold : 20.0f;
  // With the fallback of 20 and a fit scale of 1.5, pathLength must exceed 30; exactly 30 is still
  // within the slop.
  return touch != nullptr && touch->pathLength > fitScale() * slop;
}

void CollisionNode::makeExclusive() {
  GuiCollisionManager* manager = collisionManager();
  if (manager == nullptr) return;
  // The previous exclusive state is cleared before this node is marked, so that the clearing
  // cannot touch the new mark. Without a manager the mark is not set at all.
  manager->clearExclusive();
  setCollisionFlag(kExclusive, true);
  manager->setExclusive(this);
}

void CollisionNode::linkCollision(IGuiFacet* node) {
  // Null keeps the current link, whereas a facet whose object is not a collision node removes it.
  // The link runs one way: the other node does not learn of this one.
  if (node == nullptr) return;
  GuiObject* object = node->getObject();
  linked_ = object != nullptr ? object->asCollisionNode() : nullptr;
}

// ---- touches ----

void CollisionNode::receiveTouch(GuiTouch* touch, int32_t mode) {
  if (touch == nullptr) return;
  // A press whose touch the touch manager took back ends before another touch is followed, so that
  // every press its listeners heard is closed.
  if (touch_ != nullptr && phase_ == kInside && trackedTouch() == nullptr) cancelInteraction();
  // Read after the cancel above, which may just have dropped the touch.
  const GuiTouch* tracked = trackedTouch();
  // A negative mode delivers no touch to follow. It ends a hover if there is one and leaves a
  // press in progress alone.
  if (mode < 0) {
    if (phase_ == kOutside) {
      hoverLeave(tracked);
      resetState();
    }
    return;
  }
  // Pointer and generation must be stored together, or trackedTouch() would reject the new touch
  // at once.
  const auto take = [&](bool initial) {
    touch_ = touch;
    touchGeneration_ = touch->generation;
    if (initial) phase_ = kInitial;
  };
  if (tracked == nullptr) {
    take(true);
  } else if (tracked->phase == kGuiTouchStationary && touch->phase != kGuiTouchStationary) {
    if (touch->phase == kGuiTouchEnded || touch->phase == kGuiTouchMoved) return;
    take(true);
  } else if (tracked->pointerMoved) {
    // The node changes to the new touch but goes on in its present phase, so a running press or
    // hover is not announced a second time.
    take(phase_ == kIdle);
  }
}

void CollisionNode::cancel() {
  tell([this](IGuiCollisionListener* listener) {
    listener->onCancel(this);
    listener->onTouchEnd(this);
  });
}

void CollisionNode::tellPress(int32_t x, int32_t y) {
  tell([&](IGuiCollisionListener* listener) { listener->onPress(this, x, y); });
}

void CollisionNode::tellMoveInside(int32_t x, int32_t y) {
  tell([&](IGuiCollisionListener* listener) { listener->onMoveInside(this, x, y); });
}

void CollisionNode::tellHoverEnter(int32_t x, int32_t y) {
  // The linked node's listeners hear their leave before this node's listeners hear the enter.
  endLinkedInteraction();
  tell([&](IGuiCollisionListener* listener) { listener->onHoverEnter(this, x, y); });
}

void CollisionNode::tellHoverLeave() {
  tell([&](IGuiCollisionListener* listener) { listener->onHoverLeave(this, 0, 0); });
}

void CollisionNode::cancelInteraction() {
  cancel();
  resetState();
}

void CollisionNode::tap(int32_t x, int32_t y) {
  GuiManager* manager = getManager();
  // Together with outsidePhase this decides where onRelease is sent. With a nonzero option it
  // follows onClick here; with zero, or without a manager, it is sent when a hovering touch ends.
  // One setting does not give both.
  const bool release = manager != nullptr && manager->getClickOrderOption() != 0;
  tell([&](IGuiCollisionListener* listener) {
    listener->onClick(this, x, y);
    if (release) listener->onRelease(this, x, y);
    listener->onTouchEnd(this);
  });
}

void CollisionNode::onUpdate(float dt) {
  GuiCollisionManager* manager = collisionManager();
  // Renewed at each update from a shared counter: a node updated later gets a larger number and so
  // lies nearer the viewer among nodes of equal layer priority.
  if (manager != nullptr) stackingOrder_ = manager->orderCounter++;
  if (phase_ < 0 || touch_ == nullptr) return;
  const GuiTouch* touch = trackedTouch();
  if (touch == nullptr) {
    // The touch manager took the record back (a second finger cancelled the touches).
    cancelInteraction();
    return;
  }
  pressTime_ += dt;
  GuiManager* owner = getManager();
  const bool busy = owner != nullptr && owner->getTransitionManager()->isBusy();
  const bool inputOff = owner != nullptr && (owner->isKeyPadInputEnabled() == 0 || owner->isActive() == 0);
  // An exclusive node goes on while disabled, but a running transition or switched-off input ends
  // its interaction too.
  if (busy || (!isExclusive() && !isEnabled()) || inputOff) {
    cancelInteraction();
    return;
  }
  switch (phase_) {
    case kInitial: initialPhase(touch); break;
    case kInside: insidePhase(touch); break;
    case kOutside: outsidePhase(touch); break;
    default: break;
  }
}

void CollisionNode::initialPhase(const GuiTouch* touch) {
  if (touch == nullptr) {
    nutmeg::NmLogWarn("CollisionNode::initPhase() GuiTouch is none");
    return;
  }
  const int32_t x = touch->x, y = touch->y;
  switch (touch->phase) {
    case kGuiTouchBegan:
      // A touch that begins on the node is a press and leads to the inside phase; one that arrives
      // already moving is a hover and leads to the outside phase.
      tell([&](IGuiCollisionListener* listener) { listener->onPress(this, x, y); });
      collisionFlags2_ &= uint8_t(~kLongPressFired);
      // Armed once per press and cleared when it fires, so one press gives at most one long press.
      collisionFlags_ |= kLongPressArmed;
      pressState_ = 2;
      pressTime_ = 0.0f;
      phase_ = kInside;
      break;
    // Nothing is told and the phase stays, so the next update looks at the touch again.
    case kGuiTouchStationary: break;
    case kGuiTouchMoved:
      endLinkedInteraction();
      tell([&](IGuiCollisionListener* listener) { listener->onHoverEnter(this, x, y); });
      phase_ = kOutside;
      break;
    default: resetState(); break;
  }
}

void CollisionNode::endLinkedInteraction() {
  CollisionNode* linked = linked_;
  // A node linked to itself must not end the interaction it is about to start.
  if (linked == nullptr || linked == this) return;
  const GuiTouch* touch = linked->trackedTouch();
  // A touch that has ended or been cancelled is left to the linked node's own update, which still
  // has to report it.
  if (touch == nullptr || (touch->phase != kGuiTouchStationary && touch->phase != kGuiTouchMoved)) return;
  const int32_t x = touch->x, y = touch->y;
  if (linked->phase_ == kInside) {
    linked->tell([&](IGuiCollisionListener* listener) {
      listener->onLeave(linked, x, y);
      listener->onTouchEnd(linked);
    });
    linked->resetState();
  } else if (linked->phase_ == kOutside) {
    linked->hoverLeave(touch);
    linked->resetState();
  }
}

void CollisionNode::hoverLeave(const GuiTouch* touch) {
  const int32_t x = touch != nullptr ? touch->x : 0, y = touch != nullptr ? touch->y : 0;
  // onTouchEnd belongs to a touch that is down. Without a touch the listeners hear the leave at 0,
  // 0 and no touch end.
  const bool pressed = touch != nullptr && touch->pressed;
  tell([&](IGuiCollisionListener* listener) {
    listener->onHoverLeave(this, x, y);
    if (pressed) listener->onTouchEnd(this);
  });
}

void CollisionNode::insidePhase(const GuiTouch* touch) {
  if (touch == nullptr) {
    phase_ = kIdle;
    touch_ = nullptr;
    nutmeg::NmLogWarn("CollisionNode: phase error insideMovePhase() : %s", getName()->text);
    return;
  }
  const int32_t x = touch->x, y = touch->y;
  switch (touch->phase) {
    case kGuiTouchCancelled: cancelInteraction(); break;
    case kGuiTouchEnded:
      // Told before the reset because the reset clears kLongPressFired, which a listener can read
      // during onClick to recognise a click that ends a long press.
      releaseInside(touch);
      resetState();
      break;
    case kGuiTouchStationary:
    case kGuiTouchMoved: {
      // Sliding off ends the interaction for good. If the finger returns, the touch has to arrive
      // through receiveTouch again and, already moving, counts as a hover.
      if (!containsPoint(x, y)) {
        tell([&](IGuiCollisionListener* listener) {
          listener->onLeave(this, x, y);
          listener->onTouchEnd(this);
        });
        resetState();
        break;
      }
      tell([&](IGuiCollisionListener* listener) { listener->onMoveInside(this, x, y); });
      // A captured node gives no long press, however long the finger stays.
      if ((collisionFlags_ & kCaptured) == 0 && (collisionFlags_ & kLongPressArmed) != 0) {
        GuiManager* manager = getManager();
        const float fallback = manager != nullptr ? manager->getBuiltinIds()->longPressTime : 2.0f;
        // The node's own time is in tenths: 15 gives 1.5. Zero selects the manager's built-in
        // time, or 2.0 without a manager.
        const float threshold = longPressTenths_ != 0 ? float(longPressTenths_) / 10.0f : fallback;
        if (threshold <= pressTime_) {
          // Both flags change before the listeners are told, so that they already see the long
          // press as fired.
          collisionFlags2_ |= kLongPressFired;
          collisionFlags_ &= uint8_t(~kLongPressArmed);
          tell([&](IGuiCollisionListener* listener) { listener->onLongPress(this, x, y); });
        }
      }
      pressState_ = 2;
      break;
    }
    default:
      phase_ = kIdle;
      touch_ = nullptr;
      nutmeg::NmLogWarn("CollisionNode: phase error insideMovePhase() : %s", getName()->text);
      break;
  }
}

void CollisionNode::outsidePhase(const GuiTouch* touch) {
  if (touch == nullptr) {
    nutmeg::NmLogWarn("CollisionNode: phase error outsideMovePhase() : %s", getName()->text);
    return;
  }
  const int32_t x = touch->x, y = touch->y;
  switch (touch->phase) {
    case kGuiTouchCancelled: cancelInteraction(); break;
    case kGuiTouchEnded: {
      GuiManager* manager = getManager();
      const bool release = manager == nullptr || manager->getClickOrderOption() == 0;
      tell([&](IGuiCollisionListener* listener) {
        if (release) listener->onRelease(this, x, y);
        listener->onTouchEnd(this);
      });
      resetState();
      break;
    }
    case kGuiTouchStationary:
    case kGuiTouchMoved:
      // Despite the phase's name the touch lies over the node here: it came in without a press on
      // it. Once the point is off the rectangle, the hover ends.
      if (containsPoint(x, y)) {
        tell([&](IGuiCollisionListener* listener) { listener->onHoverMove(this, x, y); });
      } else {
        hoverLeave(touch);
        resetState();
      }
      break;
    default: nutmeg::NmLogWarn("CollisionNode: phase error outsideMovePhase() : %s", getName()->text); break;
  }
}

void CollisionNode::releaseInside(const GuiTouch* touch) {
  const int32_t x = touch->x, y = touch->y;
  // Both limits must hold. At a fit scale of 1.5 a touch with elapsed 0.4 and speed 1600 is a
  // flick, while one with speed 1400 is a plain tap.
  const bool flick = touch->elapsed <= kFlickTime && touch->speed >= kFlickSpeed * fitScale();
  // 64-bit differences keep the squares below from overflowing.
  const int64_t dx = int64_t(x) - touch->startX, dy = int64_t(y) - touch->startY;
  // The click sequence is the tap's.
  if (!flick || (collisionFlags_ & kFlickWithoutClick) == 0) tap(x, y);
  if (!flick) return;
  int32_t direction = 0;
  // The longer axis wins and a tie counts as vertical. With dx = 30 and dy = 40, 900 is less than
  // 1600, so the flick goes down.
  if (dx * dx > dy * dy)
    direction = dx > 0 ? kGuiFlickRight : kGuiFlickLeft;
  else
    direction = dy > 0 ? kGuiFlickDown : kGuiFlickUp;
  // Turns the angle so that up is 0 and it grows clockwise: right is 90, down 180, left 270. Up
  // and to the left, atan2 gives -135, plus 90 is -45, which the next line makes 315.
  float angle = float(std::atan2(double(dy), double(dx)) * 180.0 / 3.14159265358979323846 + 90.0);
  if (angle < 0.0f) angle += 360.0f;
  tell([&](IGuiCollisionListener* listener) {
    listener->onFlick(this, direction);
    listener->onFlickAngle(this, angle);
  });
}

// ---- capture ----

void CollisionNode::setCaptured(bool on) {
  // A repeated call must stop here: a second capture would otherwise save the enlarged rectangle
  // as the one to return to.
  if (((collisionFlags_ & kCaptured) != 0) == on) return;
  setCollisionFlag(kCaptured, on);
  GuiCollisionManager* manager = collisionManager();
  if (on) {
    if (manager != nullptr) manager->capture(this);
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    getPosition(x, y);
    getSize(w, h);
    // Position, size and the kFit flag are saved before any of them is changed below.
    savedRect_ = {x, y, w, h};
    savedFit_ = (flags() & kFit) != 0;
    GuiManager* owner = getManager();
    const float growth = owner != nullptr && owner->getOwnFontMode() != 0 ? 10.0f : 30.0f;
    float nw = w * growth, nh = h * growth;
    if (perspectiveApplies()) {
      nw = std::min(nw, kPerspectiveLimit);
      nh = std::min(nh, kPerspectiveLimit);
    }
    setFlags(flags() & ~kFit);
    // Half of the growth goes to each side, so the centre stays put. With x = 100, w = 40 and
    // growth 30, the width becomes 1200 and x becomes 100 - 580 = -480; the centre is 120 before
    // and after.
    setPosition(x - (nw - w) / 2.0f, y - (nh - h) / 2.0f);
    setSize(nw, nh);
  } else {
    if (manager != nullptr) manager->releaseCapture();
    setFlags(savedFit_ ? flags() | kFit : flags() & ~kFit);
    // The saved rectangle is put back as it was, so a position or size set during the capture is
    // lost.
    setPosition(savedRect_[0], savedRect_[1]);
    setSize(savedRect_[2], savedRect_[3]);
  }
}

}  // namespace mk::gui
