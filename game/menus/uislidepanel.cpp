/*
 * Runs a panel's sliding as a state machine that update steps once a frame. A position is a share
 * of each node's own size, 0 in place and 1 out of view, found by going from from_ to to_ as
 * progress_ falls from 1 to 0. Requests only change the state, and the next update acts on it;
 * openNow and closeNow move the panel at once. Both ways of opening lead through kEntering, which
 * enables the content, and both ways of closing end in closeFinished.
 */
#include "game/menus/uislidepanel.h"

#include "game/app/uiscreenmanager.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "gui/core/guimanager.h"
#include "game/menus/swipedetector.h"
#include "gui/nodes/guinode.h"

namespace brisk::game {

using mk::gui::GuiNode;

int32_t UiSlidePanel::orientation() {
  const UiScreenManager* screens = UiScreenManager::instance();
  const mk::gui::GuiManager* gui = screens != nullptr ? screens->getGuiManager() : nullptr;
  return gui != nullptr ? gui->isLandscape() : 1;
}

void UiSlidePanel::setSlide(float sign, int32_t direction, int32_t swipeDirection) {
  sign_ = sign;
  direction_ = direction;
  swipeDirection_ = swipeDirection;
}

void UiSlidePanel::apply() {
  // Progress 1 gives from_ and 0 gives to_. Opening (1 to 0) at progress 0.7 with sign -1 and a
  // width of 400 puts the node at -280.
  const float share = (to_ - (to_ - from_) * progress_) * sign_;
  for (GuiNode* node : nodes()) {
    float w = 0.0f, h = 0.0f;
    node->getSize(w, h);
    if (vertical()) {
      node->setPositionOffset(0.0f, h * share);
    } else if (horizontal()) {
      node->setPositionOffset(w * share, 0.0f);
    }
  }
}

bool UiSlidePanel::settle() {
  // Works per call, not by elapsed time. From 1 it takes 13 calls: 0.7 to the 12th is about
  // 0.0138, to the 13th about 0.0097, which is below the stop and snaps to 0.
  progress_ *= kSettleFactor;
  if (progress_ < kSettleStop) progress_ = 0.0f;
  apply();
  return progress_ == 0.0f;
}

float UiSlidePanel::nodeSize() const {
  float w = 0.0f, h = 0.0f;
  if (vertical()) {
    if (GuiNode* node = nodeAt(0)) node->getSize(w, h);
    return h;
  }
  if (horizontal()) {
    if (GuiNode* node = nodeAt(1)) node->getSize(w, h);
    return w;
  }
  return 0.0f;
}

bool UiSlidePanel::dragFollow() {
  const int32_t index = orientation();
  // Without a detector or a node for this orientation the drag ends with progress_ unchanged;
  // update then picks the end by that value.
  if (index < 0 || size_t(index) >= nodes().size() || swipe_ == nullptr) return true;
  GuiNode* node = nodes()[size_t(index)];
  float w = 0.0f, h = 0.0f;
  node->getSize(w, h);
  const std::pair<float, float> base = size_t(index) < baseOffsets_.size() ? baseOffsets_[size_t(index)] : std::pair{0.0f, 0.0f};
  const float distance = float(swipe_->dragDelta());
  // The base offset is where the node stood when the drag began, out of view. With a height of
  // 400, a base of 400 and a drag of -100, d is 0.75 and the node sits at 300.
  const float d = vertical() ? (distance + base.second) / h : (distance + base.first) / w;
  progress_ = sign_ * d;
  // Also a node without size (NaN) ends the travel.
  if (!(progress_ > 0.0f)) {
    progress_ = 0.0f;
    apply();
    return true;
  }
  if (progress_ > 1.0f) {
    progress_ = 1.0f;
    apply();
    return true;
  }
  apply();
  return false;
}

void UiSlidePanel::setContentEnabled(bool enabled) {
  if (content_ != nullptr) content_->setEnabled(enabled);
}

void UiSlidePanel::onBound() {
  baseOffsets_.resize(nodes().size(), std::pair{0.0f, 0.0f});
  // From 0 with progress 1 is the place in view, and the first update enables the content.
  state_ = kEntering;
  sign_ = 1.0f;
  progress_ = 1.0f;
  from_ = 0.0f;
  to_ = 1.0f;
  apply();
}

void UiSlidePanel::startClosed() {
  state_ = kHidden;
  progress_ = 0.0f;
  from_ = 0.0f;
  to_ = 1.0f;
  apply();
}

bool UiSlidePanel::requestOpen() {
  if (state_ != kHidden) return false;
  state_ = kOpenRequested;
  return true;
}

void UiSlidePanel::finishOpening() {
  from_ = 1.0f;
  to_ = 0.0f;
  progress_ = 0.0f;
  apply();
  // Back through kEntering, so the next update enables the content and captures the swipe. The old
  // closed_ change is dropped, so a reader does not take it for a new one.
  state_ = kEntering;
  moving_.set(0);
  closed_.changed = false;
  onOpened();
}

void UiSlidePanel::openNow() {
  if (state_ == kHidden) finishOpening();
}

void UiSlidePanel::requestClose() {
  if (state_ != kShownIdle) return;
  // With the flag cleared, a request made in portrait is dropped, not kept for later.
  if ((flags_ & kCloseInAnyOrientation) != 0 || orientation() != 0) state_ = kCloseRequested;
}

void UiSlidePanel::closeNow() { closeFinished(); }

void UiSlidePanel::beginDragOpen() {
  if (state_ != kHidden) return;
  clearLatches();
  if (content_ != nullptr) {
    // A request left from the last showing would otherwise close the panel as soon as it is idle.
    content_->closeRequest.changed = false;
    content_->secondRequest.changed = false;
  }
  state_ = kDragStart;
}

void UiSlidePanel::clearLatches() {
  moving_.changed = false;
  opened_.changed = false;
  closed_.changed = false;
}

void UiSlidePanel::releaseSwipe() {
  if (swipe_ != nullptr) swipe_->release(this);
}

void UiSlidePanel::closeFinished() {
  to_ = 1.0f;
  from_ = 0.0f;
  progress_ = 0.0f;
  apply();
  state_ = kHidden;
  moving_.set(0);
  closed_.set(1);
  setContentEnabled(false);
  releaseSwipe();
  onClosed();
  // Left for the next update in kHidden, which posts the touch end.
  flags_ |= kTouchEndPending;
}

void UiSlidePanel::update(double seconds) {
  UiController::update(seconds);
  for (;;) {
    switch (state_) {
      case kEntering:
        setContentEnabled(true);
        if (canCaptureSwipe() && swipe_ != nullptr) swipe_->capture(this);
        state_ = kShownIdle;
        continue;
      case kShownIdle:
        // The request is consumed even when kContentClosesPanel is off, and then has no effect.
        if (content_ != nullptr && content_->closeRequest.take()) {
          if ((flags_ & kContentClosesPanel) != 0) requestClose();
        } else {
          onShownIdle(content_);
        }
        return;
      case kHidden:
        // The direction is compared first, so a swipe meant for another side is not taken here.
        if (swipe_ != nullptr && swipe_->swipeDirection() == swipeDirection_ && swipe_->takeSwipe()) {
          beginDragOpen();
          continue;
        }
        if ((flags_ & kTouchEndPending) != 0) {
          // A touch that was under way when the panel closed is ended where the pointer is.
          flags_ &= uint8_t(~kTouchEndPending);
          if (fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance()) hid->postTouchEnd();
        }
        return;
      case kOpenRequested:
        from_ = 1.0f;
        to_ = 0.0f;
        progress_ = 1.0f;
        onOpenStarted();
        state_ = kOpening;
        // Runs kOpening in the same frame, so the first visible step is already at 0.7.
        continue;
      case kOpening:
        if (settle()) {
          // Set before finishOpening, so the onOpened hook already finds the latch changed.
          opened_.set(1);
          finishOpening();
        } else {
          moving_.set(1);
        }
        return;
      case kCloseRequested:
        from_ = 0.0f;
        to_ = 1.0f;
        progress_ = 1.0f;
        onCloseStarted();
        setContentEnabled(false);
        state_ = kClosing;
        continue;
      case kClosing:
        if (settle()) {
          closed_.set(1);
          closeFinished();
        } else {
          moving_.set(1);
        }
        return;
      case kDragStart: {
        from_ = 1.0f;
        to_ = 0.0f;
        progress_ = 1.0f;
        // The nodes must stand out of view before their offsets are read below, as dragFollow
        // measures the drag from there.
        apply();
        const std::vector<GuiNode*>& bound = nodes();
        for (size_t i = 0; i < bound.size() && i < baseOffsets_.size(); ++i)
          bound[i]->getPositionOffset(baseOffsets_[i].first, baseOffsets_[i].second);
        moving_.set(1);
        opened_.set(0);
        onOpenStarted();
        state_ = kDragging;
        continue;
      }
      case kDragging: {
        if (swipe_ == nullptr) {
          closeFinished();
          return;
        }
        bool released = swipe_->takeDraggingChanged();
        // Asks again after finishPendingDrag, so a drag that it ends is handled in this frame.
        if (!released && swipe_->finishPendingDrag()) released = swipe_->takeDraggingChanged();
        if (released && !swipe_->dragging()) {
          // The finger lifted: a flick decides, or else the side of the halfway mark.
          bool open = false;
          if (swipe_->takeFlick()) {
            // A flick against the sign opens: towards smaller coordinates for +1, towards larger
            // ones for -1.
            open = swipe_->flickDistance() * sign_ < 0.0f;
          } else {
            // With a size of 400 and sign +1, a drag of -200 opens the panel and one of -199
            // closes it.
            open = !(float(swipe_->dragDelta()) * sign_ + nodeSize() * 0.5f > 0.0f);
          }
          if (open) {
            // The ends are those of the drag, so settling goes on from the current progress.
            from_ = 1.0f;
            to_ = 0.0f;
            state_ = kOpening;
          } else {
            // Swapping the ends needs the progress mirrored to keep the panel where it is: 0.75
            // becomes 0.25, and 1 - 0.25 is again a share of 0.75.
            progress_ = 1.0f - progress_;
            from_ = 0.0f;
            to_ = 1.0f;
            state_ = kClosing;
          }
          return;
        }
        if (dragFollow()) {
          swipe_->cancelDrag();
          // Progress 0 means the panel was dragged fully into place; at the other end it closes.
          if (progress_ == 0.0f) {
            state_ = kEntering;
            moving_.set(0);
            opened_.set(1);
            onOpened();
          } else {
            closed_.set(1);
            closeFinished();
          }
        }
        return;
      }
      default:
        return;
    }
  }
}

}  // namespace brisk::game
