/*
 * Moves a knob between stops and keeps the selected stop, its page and the listeners in step.
 * onSetup gathers track, stops and pages from the children, so it must run before input has an
 * effect. Clicks and knob drags only set state_ and a target; onLateUpdate does the sliding and
 * ends it in setSelectedIndex, the one place where the selection changes. A click goes straight to
 * kAnimating, while a drag passes through kDragged and kReleased first.
 */
#include "gui/widgets/magneticslidercomponentnode.h"

#include <algorithm>
#include <cmath>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

namespace {

constexpr float kSliderHalfPi = 1.57079632679489661923f;

}  // namespace

MagneticSliderComponentNode::MagneticSliderComponentNode(GuiLayer* layer, GuiNode* parent)
    : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
}

MagneticSliderComponentNode::~MagneticSliderComponentNode() { forget(); }

// Undoes the registrations of onSetup, so that a repeated set-up does not start from old stops and
// pages. The knob_ and track_ pointers stay; onSetup looks for the track again itself.
void MagneticSliderComponentNode::forget() {
  // Knob, track and stops are children: alive while the slider is.
  if (knob_ != nullptr) knob_->removeBehavior(this);
  if (track_ != nullptr) track_->removeListener(this);
  for (CollisionNode* stop : stops_) stop->removeListener(this);
  stops_.clear();
  pages_.clear();
}

const GuiElement* MagneticSliderComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  if (GuiNode* found = widgetKeyChild(this, element, "ButtonName")) knob_ = found->asButtonComponentNode();
  if (track_ == nullptr) {
    GuiObjectFactory* factory = GuiSystem::objectFactory();
    GuiNode* made = factory != nullptr ? factory->createCollisionNode(getLayer(), this) : nullptr;
    track_ = made != nullptr ? made->asCollisionNode() : nullptr;
    if (track_ != nullptr) {
      float w = 0.0f, h = 0.0f;
      getSize(w, h);
      track_->setPosition(0.0f, 0.0f);
      track_->setSize(w, h);
      // Under every other child: the knob and the stops are hit first.
      addChild(track_);
      track_->moveToFirst();
    } else {
      delete made;
    }
  }
  return stop;
}

GuiNode* MagneticSliderComponentNode::clone(GuiNode* parent) {
  MagneticSliderComponentNode* copy = new MagneticSliderComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void MagneticSliderComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  MagneticSliderComponentNode* from = source != nullptr ? source->asMagneticSliderComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  forget();
  GuiNode* knob = sameNamedChild(this, from->knob_);
  knob_ = knob != nullptr ? knob->asButtonComponentNode() : nullptr;
}

void MagneticSliderComponentNode::onSetup() {
  forget();
  track_ = nullptr;
  for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    const bool named = !child->getName()->isEmpty();
    // The track is told from the stops by its empty name; an unnamed child that is no collision
    // node leaves track_ null, and the search goes on.
    if (track_ == nullptr && !named) track_ = child->asCollisionNode();
    // Child order sets the indexes: stop i goes with page i. The first and last stops also give
    // the knob's range, so the stops must run from left to right.
    if (child->getType() == CollisionNode::kType && named) stops_.push_back(child->asCollisionNode());
    if (child->getType() == 10) pages_.push_back(child->asComponentNode());
  }
  // On the first set-up selectedIndex_ is still -1, so page 0 plays its label and the listeners
  // hear index 0. On a later one with index 0 still selected, only the knob is put back.
  setSelectedIndex(0, true);
  if (!stops_.empty()) {
    minX_ = stopX(0);
    maxX_ = stopX(int32_t(stops_.size()) - 1);
  }
  if (knob_ != nullptr) knob_->addBehavior(this);
  if (track_ != nullptr) track_->addListener(this);
  for (CollisionNode* stop : stops_) stop->addListener(this);
}

void MagneticSliderComponentNode::addBehavior(IGuiMagneticSliderBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void MagneticSliderComponentNode::removeBehavior(IGuiMagneticSliderBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

float MagneticSliderComponentNode::stopX(int32_t index) const {
  float x = 0.0f, y = 0.0f;
  stops_[size_t(index)]->getPosition(x, y);
  return x;
}

float MagneticSliderComponentNode::knobX() const {
  float x = 0.0f, y = 0.0f;
  knob_->getPosition(x, y);
  return x;
}

void MagneticSliderComponentNode::setKnobX(float x) {
  float oldX = 0.0f, y = 0.0f;
  knob_->getPosition(oldX, y);
  knob_->setPosition(x, y);
}

void MagneticSliderComponentNode::setSelectedIndex(int32_t index, bool immediate) {
  if (index < 0 || size_t(index) >= stops_.size()) return;
  if (knob_ != nullptr) {
    float x = 0.0f, y = 0.0f;
    stops_[size_t(index)]->getPosition(x, y);
    knob_->setPosition(x, y);
  }
  // The knob is placed before this test, so a knob dragged away and released near its old stop
  // returns there without labels or calls.
  if (index == selectedIndex_) return;
  GuiManager* manager = getManager();
  if (const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr) {
    const auto page = [this](int32_t i) -> ComponentNode* {
      return i >= 0 && size_t(i) < pages_.size() ? pages_[size_t(i)] : nullptr;
    };
    if (ComponentNode* now = page(index)) now->playLabel(immediate ? ids->select : ids->selectStart);
    if (ComponentNode* before = page(selectedIndex_)) before->playLabel(immediate ? ids->off : ids->offStart);
  }
  // Stored before the calls, so a listener that asks for selectedIndex() gets the new value.
  selectedIndex_ = index;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSliderSelected(this, index);
}

// Selected 0 gives 1, and anything else gives 0. With a single stop already selected, 1 is out of
// range and the result is -1.
int32_t MagneticSliderComponentNode::toggledTarget() const {
  const int32_t target = selectedIndex_ == 0 ? 1 : 0;
  return size_t(target) < stops_.size() ? target : -1;
}

void MagneticSliderComponentNode::onClick(CollisionNode* node, int32_t x, int32_t y) {
  if (state_ != kIdle || node == nullptr || knob_ == nullptr || stops_.empty()) return;
  duration_ = kClickTime;
  elapsed_ = 0.0f;
  int32_t target = -1;
  if (stops_.size() < 3) {
    target = toggledTarget();
  } else if (node != track_) {
    auto found = std::find(stops_.begin(), stops_.end(), node);
    if (found != stops_.end()) target = int32_t(found - stops_.begin());
  } else {
    // The click point in the track's space; the nearest stop centre (the first of equal ones).
    GuiNodeMatrix inverse{};
    GuiNode::invertAffineMatrix(*track_->getWorldMatrix(), inverse);
    // The track sits at the slider's origin, so lx compares with the stops' positions. Stops 20
    // wide at 0, 100 and 200 have centres 10, 110 and 210; a click at 60 is 50 from the first two,
    // and the strict comparison keeps index 0.
    const float lx = float(x) * inverse[0] + float(y) * inverse[4] + inverse[12];
    float best = 0.0f;
    for (size_t i = 0; i < stops_.size(); ++i) {
      float sx = 0.0f, sy = 0.0f, w = 0.0f, h = 0.0f;
      stops_[i]->getPosition(sx, sy);
      stops_[i]->getSize(w, h);
      const float distance = std::fabs(sx + w / 2.0f - lx);
      if (target < 0 || distance < best) {
        target = int32_t(i);
        best = distance;
      }
    }
  }
  clickKnobX_ = knobX();
  if (target < 0 || target == selectedIndex_) return;
  targetIndex_ = target;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSliderMoveStart(this);
  state_ = kAnimating;
}

void MagneticSliderComponentNode::onButtonDown(GuiNode* button, const nutmeg::NmQID*, int32_t x, int32_t y) {
  if (button != knob_ || knob_ == nullptr) return;
  if (CollisionNode* collision = knob_->collision()) collision->setCaptured(true);
  lastX_ = float(x);
  lastY_ = float(y);
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSliderKnobPressed(this);
}

void MagneticSliderComponentNode::onButtonMove(GuiNode* button, int32_t x, int32_t y) {
  if (button != knob_ || knob_ == nullptr) return;
  const float mx = float(x) - lastX_, my = float(y) - lastY_;
  GuiNodeMatrix inverse{};
  GuiNode::invertAffineMatrix(*getWorldMatrix(), inverse);
  // A movement has no origin, so the inverse's translation is left out: on a slider scaled by 2, a
  // drag of 10 moves the knob by 5. The step is added to the clamped position, so a knob held at
  // its limit moves back as soon as the drag turns.
  const float dx = mx * inverse[0] + my * inverse[4];
  setKnobX(std::min(std::max(knobX() + dx, minX_), maxX_));
  lastX_ = float(x);
  lastY_ = float(y);
  state_ = kDragged;
}

void MagneticSliderComponentNode::onButtonTouchEnd(GuiNode* button) {
  if (button != knob_ || knob_ == nullptr) return;
  if (CollisionNode* collision = knob_->collision()) collision->setCaptured(false);
  // Set even without a move in between, so pressing and releasing the knob also starts a snap,
  // chosen in the next late update.
  state_ = kReleased;
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSliderKnobReleased(this);
}

void MagneticSliderComponentNode::onLateUpdate(float dt) {
  if (knob_ == nullptr || stops_.empty()) return;
  if (state_ == kAnimating) {
    animate(dt);
  } else if (state_ == kReleased) {
    duration_ = kSnapTime;
    elapsed_ = 0.0f;
    int32_t target = -1;
    if (stops_.size() < 3) {
      target = toggledTarget();
    } else {
      const float x = knobX();
      float best = 0.0f;
      for (size_t i = 0; i < stops_.size(); ++i) {
        // Positions are compared here, not centres as in onClick, because a selected knob stands
        // exactly at its stop's position.
        const float distance = std::fabs(stopX(int32_t(i)) - x);
        if (target < 0 || distance < best) {
          target = int32_t(i);
          best = distance;
        }
      }
    }
    if (target < 0) {
      state_ = kIdle;
      return;
    }
    targetIndex_ = target;
    state_ = kAnimating;
    animate(dt);
  }
}

void MagneticSliderComponentNode::animate(float dt) {
  elapsed_ += dt;
  const float t = elapsed_ / duration_;
  // Going idle first lets listeners called by setSelectedIndex find the slider at rest. That call
  // also puts the knob exactly on the stop.
  if (t > 1.0f) {
    state_ = kIdle;
    setSelectedIndex(targetIndex_, false);
    return;
  }
  const float x = knobX();
  // Each update covers a share of the distance still left, not of the whole slide. From 0 to 100
  // in 0.15 s with updates of 0.05: sin(30°) gives 50, then sin(60°) of the remaining 50 gives
  // about 93.3.
  setKnobX(x + (stopX(targetIndex_) - x) * std::sin(t * kSliderHalfPi));
}

}  // namespace mk::gui
