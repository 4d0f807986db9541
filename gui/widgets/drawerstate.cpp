/*
 * Turns touch reports into the horizontal place of a widget. onPress, onMoveInside and onTouchEnd
 * record the touch and choose phase_ without moving the widget; update then drags, slides or
 * glides it frame by frame according to that phase. A release goes through snap first, and only
 * when snap declines can it become a glide. Places are counted in widget widths, so a widget 300
 * wide rests at -300, 0 or 300, as far as the mode allows.
 */
#include "gui/widgets/drawerstate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/core/guimanager.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Past this share of the fit scale the press counts as a drag.
constexpr float kDragSlop = 30.0f;
// A single step this large (times the fit scale) drags at once.
constexpr float kLargeStep = 6.0f;
// Below 30 degrees from the vertical a drag is vertical, above 60 horizontal.
constexpr float kVerticalAngle = 0.5235988f;
constexpr float kHorizontalAngle = 1.0471976f;
constexpr float kGlideShare = 0.6f;
constexpr float kArrivedDistance = 0.2f;

}  // namespace

DrawerState::DrawerState(WidgetNode* widget, int32_t mode, const nutmeg::NmQID& targetTag, CollisionNode* collision)
    : widget_(widget), collision_(collision), targetTag_(targetTag), mode_(mode) {}

float DrawerState::widgetX() const {
  float x = 0.0f, y = 0.0f;
  widget_->getPosition(x, y);
  return x;
}

float DrawerState::widgetWidth() const {
  float w = 0.0f, h = 0.0f;
  widget_->getSize(w, h);
  return w;
}

void DrawerState::setWidgetX(float x) {
  float oldX = 0.0f, y = 0.0f;
  widget_->getPosition(oldX, y);
  widget_->setPosition(x, y);
}

float DrawerState::fitScale() const { return widget_->getLayer() != nullptr ? widget_->getLayer()->fitScale : 1.0f; }

// With w = 300 the bounds [w - span, lo] come to -300..300 for kSwipe, -300..0 for kClosesLeft and
// 0..300 for kClosesRight.
void DrawerState::range(float& lo, float& span) const {
  const float w = widgetWidth();
  lo = mode_ == kClosesLeft ? 0.0f : w;
  span = mode_ == kClosesRight ? w : 2.0f * w;
}

void DrawerState::showTargets(bool shown) {
  if (targetTag_.isEmpty()) return;
  // Collected anew on each call, so changes in the widget's tree since the last move are followed.
  tagged_.clear();
  widget_->collectByTag(tagged_, targetTag_);
  for (IGuiNode* node : tagged_) {
    GuiObject* object = node->getObject();
    if (object == nullptr) continue;
    if (shown)
      object->show();
    else
      object->hide();
  }
}

void DrawerState::notify(bool finished) {
  const float w = widgetWidth();
  // A widget of no width reports 0 instead of dividing by zero.
  const float ratio = w != 0.0f ? widgetX() / w : 0.0f;
  // Exactly one width off to either side counts as shut. The tagged nodes change before the
  // observer is told.
  showTargets(ratio != 1.0f && ratio != -1.0f);
  if (IGuiWidgetObserver* observer = widget_->observer()) observer->onDrawerMoved(widget_, ratio, 0, finished);
}

int32_t DrawerState::moveBy(float dx, float dy) {
  float lo = 0.0f, span = 0.0f;
  range(lo, span);
  const float x = widgetX();
  const float w = widgetWidth();
  // Cuts the step at the edge of the range: in kClosesLeft with w = 300 and x = -40, a dx of 60
  // becomes 40 and the widget stops at 0.
  const float step = dx > 0.0f ? std::min(dx, lo - x) : std::max(dx, w - span - x);
  // Also holds for a step too small to change x as a float. A glide ends on this -1.
  if (x + step == x) return -1;
  setWidgetX(x + step);
  notify(false);
  velocity_[0] = step;
  velocity_[1] = dy;
  return 1;
}

void DrawerState::setLocalVelocity(float x, float y, float w) {
  GuiNodeMatrix inverse{};
  GuiNode::invertAffineMatrix(*widget_->getWorldMatrix(), inverse);
  // A direction: the translation row does not apply.
  velocity_[0] = x * inverse[0] + y * inverse[4];
  velocity_[1] = x * inverse[1] + y * inverse[5];
  velocity_[2] = x * inverse[2] + y * inverse[6];
  velocity_[3] = w;
}

void DrawerState::onPress() {
  if (touchActive_) return;
  // Catching a slide stops it but leaves snapPending_ set, so a release without a drag lets snap
  // start the slide again. dragStep clears the flag once a drag has a direction.
  if (settling_) {
    settling_ = false;
    phase_ = kIdle;
  } else {
    snapPending_ = false;
  }
  widget_->getPosition(pressPosition_[0], pressPosition_[1]);
  float tx = 0.0f, ty = 0.0f;
  collision_->getTouchPosition(&tx, &ty);
  pressPoint_ = {int16_t(tx), int16_t(ty)};
  touchActive_ = true;
  captured_ = false;
  moved_ = false;
  buttonCollisions_.clear();
  GuiManager* manager = widget_->getManager();
  if (manager == nullptr || manager->getCollisionManager() == nullptr) return;
  // Takes each registered collision node whose parent is a button, wherever it lies.
  for (CollisionNode* node : manager->getCollisionManager()->nodes()) {
    GuiNode* parent = node->getParent();
    if (parent != nullptr && parent->asButtonComponentNode() != nullptr) buttonCollisions_.push_back(node);
  }
}

void DrawerState::onMoveInside() {
  if (settling_ || !touchActive_) return;
  const float s = fitScale();
  float dx = 0.0f, dy = 0.0f, tx = 0.0f, ty = 0.0f;
  collision_->getTouchStepDirection(&dx, &dy);
  collision_->getTouchPosition(&tx, &ty);
  const float d = collision_->getTouchStepAbsDx();
  // At a fit scale of 2 the finger must get more than 60 away sideways, or make a single step
  // above 12. moved_ stays set until the touch ends or reset, so slow steps after that, even back
  // to the press point, still drag.
  if (!moved_ && !captured_ && std::fabs(tx - float(pressPoint_[0])) > kDragSlop * s) moved_ = true;
  if (moved_ || d > kLargeStep * s) {
    phase_ = kDragging;
    // The capture is taken once per touch and given back by onTouchEnd or reset. The buttons drop
    // their pressed look at the same moment, since the press is now a drag.
    if (!captured_) {
      captured_ = true;
      collision_->setCaptured(true);
      // Only buttons still registered are looked at: one may have gone since the press.
      GuiManager* manager = widget_->getManager();
      GuiCollisionManager* collisions = manager != nullptr ? manager->getCollisionManager() : nullptr;
      for (CollisionNode* node : buttonCollisions_) {
        if (collisions == nullptr || !collisions->isRegistered(node) || node->getParent() == nullptr) continue;
        if (ButtonComponentNode* button = node->getParent()->asButtonComponentNode()) button->dropPressedLook();
      }
    }
  } else {
    phase_ = kIdle;
  }
  setLocalVelocity(d * dx, d * dy, d);
}

int32_t DrawerState::dragStep() {
  float x = velocity_[0], y = velocity_[1];
  const float z = velocity_[2];
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return 0;
  // The angle is measured from the vertical with the signs dropped: (1, 4) gives 14 degrees and
  // loses x, (4, 1) gives 76 and loses y, (3, 4) gives 37 and keeps both.
  const float angle = std::atan2(std::fabs(x) / length, std::fabs(y) / length);
  if (angle < kVerticalAngle) x = 0.0f;
  if (angle > kHorizontalAngle) y = 0.0f;
  if (x == 0.0f && y == 0.0f) return 0;
  snapPending_ = false;
  return moveBy(x, y);
}

void DrawerState::onTouchEnd() {
  if (settling_ || !touchActive_) return;
  touchActive_ = false;
  moved_ = false;
  const float s = fitScale();
  // The top release speed is 50 * 30 = 1500 at a fit scale of 1, and 50 without a layer.
  const float limit = speedLimitFactor_ * (widget_->getLayer() != nullptr ? s * 30.0f : 1.0f);
  float wx = 0.0f, wy = 0.0f;
  collision_->getTouchWindowDirection(&wx, &wy);
  // Replaces the velocity of the last step, so a glide follows the touch's window direction.
  setLocalVelocity(wx, wy, 1.0f);
  releaseSpeed_ = std::min(collision_->getTouchSpeed(), limit);
  const bool wasCaptured = captured_;
  if (captured_) {
    captured_ = false;
    collision_->setCaptured(false);
  }
  // A glide is left for a captured touch that snap declines: the widget stands where it was
  // pressed with no slide pending, or it has no width.
  if (!snap() && wasCaptured) phase_ = kGliding;
}

// Picks the rest place from the way covered since the press. In kClosesLeft with w = 300 and a
// press at 0, a release at -100 goes back to 0 and one at -200 goes on to -300, while a left flick
// leads to -300 from both.
bool DrawerState::snap() {
  const float x = widgetX();
  const float w = widgetWidth();
  const int32_t flick = collision_->getFlickDirection();
  const int32_t f = flick == kGuiFlickRight || flick == kGuiFlickLeft ? flick : 0;
  float lo = 0.0f, span = 0.0f;
  range(lo, span);
  // A swipe has three rest places, so the bounds are first shifted to the part in question. With w
  // = 300 and a drag from 0 to 100, a right flick gets lo = 300 and ends at 300; without one lo is
  // 0 and the widget falls back to 0.
  if (mode_ == kSwipe) {
    if (x >= w / 2.0f) {
      lo = w;
      span = w;
    } else if (f == kGuiFlickRight) {
      lo = w;
      span = 2.0f * w;
    } else {
      lo = 0.0f;
      span = 2.0f * w;
    }
  }
  const bool atEnd = (mode_ == kSwipe || mode_ == kClosesLeft) && x == -w;
  if (x == pressPosition_[0] && !snapPending_) return false;
  // A widget of no width has no steps to snap to.
  if (w <= 0.0f) return false;
  const float delta = x - pressPosition_[0];
  bool restart = false;
  float target = settleTarget_;
  if (x > lo) {
    target = lo;
  } else if (x < -(span - w)) {
    const float n = std::trunc((span - w) / w);
    target = lo - n * w;
  } else if (snapPending_) {
    restart = true;
  } else {
    float k = 0.0f;
    if (f == 0)
      k = std::fabs(delta) <= w / 2.0f ? 0.0f : (atEnd ? 0.0f : std::trunc(std::fabs(delta) / w) + 1.0f);
    else
      k = atEnd ? 0.0f : 1.0f;
    float m = k * w;
    // n counts the whole widths between lo and x. For a move to the right it is one too few to
    // name the place the drag came from, hence the added one: from -300 to -100 with lo = 0, n is
    // 1 and m is 300, so the target is 0; to -200, m is 0 and the target is -300 again.
    float n = std::trunc(std::fabs(x - lo) / w);
    if (delta <= 0.0f)
      m = -m;
    else
      n += 1.0f;
    target = lo - n * w + m;
  }
  // A restart keeps the old settleTarget_ and only sets the clock back.
  if (restart) {
    settleTime_ = 0.0f;
  } else {
    target = std::clamp(target, -(lo + span - w), lo);
    settleTarget_ = target;
    // Already at rest: true keeps onTouchEnd from starting a glide, and without a slide the
    // observer gets no finished notice.
    if (x == target) {
      phase_ = kIdle;
      snapPending_ = false;
      return true;
    }
    settleTime_ = 0.0f;
  }
  snapPending_ = true;
  settling_ = true;
  phase_ = kSettling;
  return true;
}

void DrawerState::endSettle() {
  phase_ = kIdle;
  snapPending_ = false;
  settling_ = false;
}

void DrawerState::update(float dt) {
  switch (phase_) {
    case kDragging: dragStep(); break;
    case kSettling: {
      // Taken before dt is added, so the first frame of a slide has t = 0 and leaves the widget in
      // place.
      float t = settleTime_ / kSettleTime;
      settleTime_ += dt;
      const float x = widgetX();
      const bool ended = t > 1.0f || std::fabs(settleTarget_ - x) <= kArrivedDistance;
      if (ended) {
        // With t at 1 the sine is 1 and this step covers all that is left. The state is cleared
        // before notify, so the observer already finds the drawer idle.
        t = 1.0f;
        endSettle();
      }
      // The sine applies to the distance still left, not to the whole way: at t = 0.5 one frame
      // covers about 71 percent of it, so the slide can arrive before kSettleTime is over.
      setWidgetX(x + std::sin(t * kPi / 2.0f) * (settleTarget_ - x));
      notify(false);
      if (ended) notify(true);
      break;
    }
    case kGliding: {
      const float k = widget_->getLayer() != nullptr ? fitScale() * 30.0f : 1.0f;
      const float length =
          std::sqrt(velocity_[0] * velocity_[0] + velocity_[1] * velocity_[1] + velocity_[2] * velocity_[2]);
      bool goesOn = false;
      // A release without a direction has nowhere to glide.
      if (length > 0.0f) {
        // Leaves a bare direction, because this frame's step length comes from releaseSpeed_ * dt
        // and not from the last step.
        for (float& v : velocity_) v /= length;
        // At a fit scale of 1 the speed falls by 70 * 0.6 * 30 = 1260 a second, so a release at
        // 1500 glides for about 1.2 seconds.
        if (releaseSpeed_ > FLT_MIN) releaseSpeed_ += decelerationFactor_ * kGlideShare * k * dt;
        if (releaseSpeed_ > 0.0f) {
          for (float& v : velocity_) v *= releaseSpeed_ * dt;
          goesOn = dragStep() != -1;
        }
      }
      if (!goesOn) {
        releaseSpeed_ = 0.0f;
        phase_ = kIdle;
        velocity_ = {};
      }
      break;
    }
    default: break;
  }
}

void DrawerState::reset() {
  settleTime_ = 0.0f;
  if (settling_) {
    settling_ = false;
    phase_ = kIdle;
  }
  // Forgets a caught slide too, so a later release cannot resume it.
  snapPending_ = false;
  touchActive_ = false;
  moved_ = false;
  if (captured_) {
    captured_ = false;
    collision_->setCaptured(false);
  }
}

}  // namespace mk::gui
