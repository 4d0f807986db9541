/*
 * Turns raw touch and mouse events into tracked touches that keep their identity, history and
 * motion between updates. setTouch() filters a batch through the gates and stores events as pool
 * records in incoming_; update() matches these to the records in active_, moves presses over and
 * returns the rest to the pool. A record in use sits in one of the two lists, and the 60 pool
 * records cover both at 30 each. The steps in update() depend on their order.
 */
#include "gui/input/guitouchmanager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "gui/core/guimanager.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// Widens to 64 bits before subtracting, since two 32-bit positions can differ by more than an
// int32_t holds.
int64_t squaredDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const int64_t dx = int64_t(ax) - bx, dy = int64_t(ay) - by;
  return dx * dx + dy * dy;
}

bool isOver(int32_t phase) { return phase == kGuiTouchEnded || phase == kGuiTouchCancelled; }

}  // namespace

// Direction comes from the whole way since the start point, while speed covers just the last few
// updates. A move of (30, -40) compares 1600 with 900, takes the vertical branch and returns up.
int32_t GuiTouch::getFlickDirection(float scale) const {
  if (elapsed > 0.5f || speed < 1000.0f * scale) return kGuiFlickNone;
  const int64_t dx = int64_t(x) - startX, dy = int64_t(y) - startY;
  if (dy * dy < dx * dx) return dx <= 0 ? kGuiFlickLeft : kGuiFlickRight;
  return dy <= 0 ? kGuiFlickUp : kGuiFlickDown;
}

// A full list refuses the touch; the record stays with the caller, who must free it.
bool GuiTouchList::append(GuiTouch* touch) {
  if (count >= kCapacity) return false;
  items[size_t(count++)] = touch;
  return true;
}

void GuiTouchList::removeAt(int32_t index) {
  if (index < 0 || index >= count) return;
  std::copy(items.begin() + index + 1, items.begin() + count, items.begin() + index);
  --count;
}

GuiTouchManager::GuiTouchManager(GuiManager* manager) : manager_(manager) {
  for (int32_t i = 0; i < kPoolSize; ++i) pool_[size_t(i)].id = i;
}

bool GuiTouchManager::multiTouch() const { return manager_ != nullptr && manager_->isMultiTouchAllowed() != 0; }

// With the lock on, finger counts going 1 to 2, 2 to 1 or staying at 2 are gated, while 0 to 2 and
// 1 to 1 pass.
bool GuiTouchManager::gated() const {
  if (disabled_ != 0) return true;
  return singleTouchLock_ != 0 &&
         ((previousTouchCount_ > 0 && touchCount_ > 1) || (previousTouchCount_ > 1 && touchCount_ > 0));
}

bool GuiTouchManager::passesGates(const GuiInputEvent& event) const {
  if (!gated()) return true;
  // An end or a cancel still reaches a press being tracked, so that nothing stays pressed or captured.
  if (event.kind != kGuiTouchEnded && event.kind != kGuiTouchCancelled) return false;
  return std::any_of(active_.begin(), active_.end(),
                     [](const GuiTouch* touch) { return touch->pressed && !isOver(touch->phase); });
}

// Does not mark the record as taken. addEvent() does that after its own checks, so an early return
// there loses no record.
GuiTouch* GuiTouchManager::takeFreeRecord() {
  for (GuiTouch& touch : pool_)
    if (touch.free) return &touch;
  return nullptr;
}

// The caller must also take the record out of its list, or the list would point at a record that
// takeFreeRecord() can hand out again.
void GuiTouchManager::freeRecord(GuiTouch* touch) {
  touch->free = true;
  touch->phase = 0;
  ++touch->generation;
}

void GuiTouchManager::addEvent(const GuiInputEvent& event) {
  GuiTouch* touch = takeFreeRecord();
  if (touch == nullptr) {
    nutmeg::NmLogError("GuiTouchManager::setTouch() ワークが足りない");
    return;
  }
  if (incoming_.count >= GuiTouchList::kCapacity) {
    nutmeg::NmLogError("GuiTouchManager::setTouch() more than %d events before an update: dropped",
                       GuiTouchList::kCapacity);
    return;
  }
  const int32_t x = event.x + offsetX_, y = event.y + offsetY_;
  // Saved across the reset below. A generation back at 0 could match one kept by an earlier
  // holder.
  const int32_t id = touch->id;
  const uint32_t generation = touch->generation;
  *touch = GuiTouch();
  touch->id = id;
  touch->generation = generation;
  touch->free = false;
  touch->phase = event.kind;
  touch->startX = touch->x = x;
  touch->startY = touch->y = y;
  touch->xHistory = {x, x, x};
  touch->yHistory = {y, y, y};
  incoming_.append(touch);
}

void GuiTouchManager::setTouch(const GuiInputEvent* events, int32_t count) {
  if (!multiTouch() && manager_ != nullptr && manager_->getCancelOnMultiTouch() != 0 && touchCount_ > 1) {
    manager_->cancelMultiTouchDrags();
    // The touches go back to the pool at once; whoever still holds one sees its generation changed
    // and cancels its interaction.
    for (GuiTouch* touch : active_) freeRecord(touch);
    active_.clear();
    return;
  }
  if (events == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const GuiInputEvent& event = events[i];
    if (!passesGates(event)) continue;
    if (event.kind == 7) {
      // Kept without the offset, which is added where the position enters a touch; adding it here
      // too would count it twice.
      mouseX_ = event.x;
      mouseY_ = event.y;
      mouseMoved_ = 1;
      continue;
    }
    addEvent(event);
  }
}

void GuiTouchManager::update(float dt) {
  // The negated test also turns away NaN. Incoming events and mouseMoved_ then wait for the next
  // update.
  if (!(dt >= FLT_MIN)) return;

  // 1. The hover touch follows the mouse.
  if (mouseMode_ != 0) {
    // Goes through setTouch() so that the gates and the offset apply to the hover too; step 6
    // adopts the record.
    if (hoverPending_ != 0 && active_.count == 0) {
      const GuiInputEvent hover{mouseX_, mouseY_, 0, kGuiTouchHoverBegan};
      setTouch(&hover, 1);
    }
    if (active_.count == 1) {
      GuiTouch* touch = active_.items[0];
      if (mouseMoved_ != 0) {
        touch->x = mouseX_ + offsetX_;
        touch->y = mouseY_ + offsetY_;
        touch->pointerMoved = true;
        if (touch->phase == kGuiTouchStationary)
          touch->phase = kGuiTouchMoved;
        else if (touch->phase == kGuiTouchHoverBegan)
          touch->phase = kGuiTouchStationary;
      } else {
        touch->pointerMoved = false;
      }
    }
  }

  // 2. Histories.
  for (GuiTouch* touch : active_) {
    touch->timeHistory = {touch->elapsed, touch->timeHistory[0], touch->timeHistory[1]};
    touch->xHistory = {touch->x, touch->xHistory[0], touch->xHistory[1]};
    touch->yHistory = {touch->y, touch->yHistory[0], touch->yHistory[1]};
    // A touch moved by the pointer in step 1 is not marked, or step 4 would set it back to
    // stationary.
    if (!touch->pointerMoved) touch->unmatched = true;
  }

  // 3. Events to touches, nearest first.
  if (multiTouch()) {
    // Each event picks a touch. One that ends here takes no further event, and a moved one is
    // measured from its new position. With touches at x 0 and 100, an event at 30 gives 900
    // against 4900 and goes to the first.
    for (GuiTouch* event : incoming_) {
      if (event->phase == kGuiTouchBegan) continue;
      GuiTouch* nearest = nullptr;
      int64_t best = 0;
      for (GuiTouch* touch : active_) {
        if (isOver(touch->phase)) continue;
        const int64_t d = squaredDistance(touch->x, touch->y, event->x, event->y);
        if (nearest == nullptr || d < best) {
          nearest = touch;
          best = d;
        }
      }
      if (nearest == nullptr) continue;
      nearest->phase = event->phase;
      nearest->x = event->x;
      nearest->y = event->y;
      nearest->unmatched = false;
    }
  } else {
    // Here each touch picks an event, so one event may drive several touches.
    for (GuiTouch* touch : active_) {
      if (isOver(touch->phase)) continue;
      GuiTouch* nearest = nullptr;
      int64_t best = 0;
      for (GuiTouch* event : incoming_) {
        if (event->phase == kGuiTouchBegan) continue;
        const int64_t d = squaredDistance(touch->x, touch->y, event->x, event->y);
        if (nearest == nullptr || d < best) {
          nearest = event;
          best = d;
        }
      }
      if (nearest == nullptr) continue;
      touch->phase = nearest->phase;
      touch->x = nearest->x;
      touch->y = nearest->y;
      touch->unmatched = false;
    }
  }

  // 4 and 5. Touches without an event rest; those that ended or were cancelled before go.
  for (int32_t i = 0; i < active_.count;) {
    GuiTouch* touch = active_.items[size_t(i)];
    bool remove = false;
    if (touch->unmatched) {
      // Matching skips ended and cancelled touches, so those marked in step 2 arrive here
      // unmatched and are removed. A phase outside the enum becomes a cancel first and goes later.
      switch (touch->phase) {
        case kGuiTouchEnded:
        case kGuiTouchCancelled: remove = true; break;
        case kGuiTouchBegan:
        case kGuiTouchStationary:
        case kGuiTouchMoved:
        case kGuiTouchHoverBegan: touch->phase = kGuiTouchStationary; break;
        default: touch->phase = kGuiTouchCancelled; break;
      }
      touch->unmatched = false;
    }
    if (remove) {
      freeRecord(touch);
      // The next touch has moved into this slot, so i must not advance.
      active_.removeAt(i);
    } else {
      ++i;
    }
  }

  // 6. The hover touch comes and goes.
  bool adopted = false;
  if (mouseMode_ != 0) {
    const int32_t d = active_.count, n = incoming_.count;
    if (d == 0 && n == 1 && incoming_.items[0]->phase == kGuiTouchHoverBegan && hoverPending_ != 0) {
      GuiTouch* hover = incoming_.items[0];
      hover->pressed = false;
      active_.append(hover);
      hoverPending_ = 0;
      adopted = true;
    } else if (d == 1 && n == 1 && incoming_.items[0]->phase == kGuiTouchEnded) {
      // A hover is due again after the release, but step 1 waits until the ended touch has left
      // the list.
      hoverPending_ = 1;
    }
    if (hoverPending_ == 0 && d == 0 && n == 0) hoverPending_ = 1;
  }

  // 7. Presses join the active list; every other event record goes back to the pool.
  if (!adopted) {
    for (GuiTouch* record : incoming_) {
      if (record->phase != kGuiTouchBegan) {
        freeRecord(record);
        continue;
      }
      // In mouse mode a press replaces the one tracked touch, such as the hover, whose holder sees
      // the generation change.
      if (mouseMode_ != 0 && active_.count == 1) {
        freeRecord(active_.items[0]);
        active_.clear();
      }
      record->pressed = true;
      if (!active_.append(record)) {
        nutmeg::NmLogError("GuiTouchManager::update() more than %d touches: a press is dropped",
                           GuiTouchList::kCapacity);
        freeRecord(record);
      }
    }
  }
  // Drops only the pointers: by now each record is either in active_ or back in the pool.
  incoming_.clear();

  // 8. Motion.
  for (GuiTouch* touch : active_) {
    touch->elapsed += dt;
    if (touch->updateCount == 0) {
      touch->speed = 0.0f;
      touch->windowDirX = touch->windowDirY = 0.0f;
    } else {
      // Speed spans up to three updates: k is 0 on the second update, 1 on the third and 2 from
      // then on. If the second update takes 0.02 s and moves x from 100 to 110, the speed is 10 /
      // 0.02 = 500.
      const size_t k = size_t(std::min(touch->updateCount - 1, 2));
      const float dx = float(int64_t(touch->x) - touch->xHistory[k]);
      const float dy = float(int64_t(touch->y) - touch->yHistory[k]);
      const float length = std::sqrt(dx * dx + dy * dy);
      touch->speed = length / (touch->elapsed - touch->timeHistory[k]);
      if (length > FLT_MIN) {
        touch->windowDirX = dx / length;
        touch->windowDirY = dy / length;
      } else {
        touch->windowDirX = touch->windowDirY = 0.0f;
      }
    }
    const float sx = float(int64_t(touch->x) - touch->xHistory[0]);
    const float sy = float(int64_t(touch->y) - touch->yHistory[0]);
    const float step = std::sqrt(sx * sx + sy * sy);
    touch->stepDistance = step;
    touch->pathLength += step;
    if (step > FLT_MIN) {
      touch->stepDirX = sx / step;
      touch->stepDirY = sy / step;
    } else {
      touch->stepDirX = touch->stepDirY = 0.0f;
    }
    touch->stepAbsDx = std::fabs(sx);
    touch->stepAbsDy = std::fabs(sy);
    ++touch->updateCount;
  }

  // 9.
  mouseMoved_ = 0;
}

void GuiTouchManager::resetTouches() {
  active_.clear();
  incoming_.clear();
  for (GuiTouch& touch : pool_)
    if (!touch.free) freeRecord(&touch);
}

int32_t GuiTouchManager::freeCount() const {
  return int32_t(std::count_if(pool_.begin(), pool_.end(), [](const GuiTouch& touch) { return touch.free; }));
}

// Having no manager counts as input being on. Reading does not clear the value; clearFrameValues()
// does.
float GuiTouchManager::getMouseWheel() const {
  return manager_ == nullptr || manager_->isKeyPadInputEnabled() != 0 ? wheel_ : 0.0f;
}

uint32_t GuiTouchManager::getPadHold() const {
  return manager_ == nullptr || manager_->isKeyPadInputEnabled() != 0 ? padHold_ : 0;
}

uint32_t GuiTouchManager::getPadPress() const {
  return manager_ == nullptr || manager_->isKeyPadInputEnabled() != 0 ? padPress_ : 0;
}

uint32_t GuiTouchManager::getPadRelease() const {
  return manager_ == nullptr || manager_->isKeyPadInputEnabled() != 0 ? padRelease_ : 0;
}

uint32_t GuiTouchManager::getPadRepeat() const {
  return manager_ == nullptr || manager_->isKeyPadInputEnabled() != 0 ? padRepeat_ : 0;
}

}  // namespace mk::gui
