#include "brisk/fw/io/hid/hidsys.h"

#include <algorithm>
#include <memory>

namespace brisk::fw::io::hid {
namespace {

std::unique_ptr<HidSys>& theInstance() {
  static std::unique_ptr<HidSys> instance;
  return instance;
}

bool mergesPoints(int32_t kind) {
  return kind == kHidTouchesBegan || kind == kHidTouchesEnded || kind == kHidTouchesCancelled;
}

}  // namespace

HidSys* HidSys::create() {
  if (!theInstance()) theInstance() = std::make_unique<HidSys>();
  return theInstance().get();
}

void HidSys::destroy() { theInstance().reset(); }
HidSys* HidSys::instance() { return theInstance().get(); }

void HidSys::addCallback(IHidSysCallback* callback) { callbacks_.push_back(callback); }

void HidSys::removeCallback(IHidSysCallback* callback) {
  auto at = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (at != callbacks_.end()) callbacks_.erase(at);
}

HidEvent* HidSys::newestLocked() {
  if (count_ == 0) return nullptr;
  return &ring_[(write_ + kRingSize - 1) & kRingMask];
}

HidEvent* HidSys::appendLocked(int32_t kind) {
  const int next = (write_ + 1) & kRingMask;
  if (next == read_) return nullptr;  // full: the ring keeps one slot free
  // Built in its slot: a record assembled elsewhere and copied in costs more than the rest of a push.
  HidEvent* event = &ring_[write_];
  *event = HidEvent{};
  event->kind = kind;
  write_ = next;
  ++count_;
  return event;
}

void HidSys::appendPointsLocked(int32_t kind, int32_t x, int32_t y, bool twoFingers) {
  HidEvent* event = appendLocked(kind);
  if (!event) return;
  if (twoFingers) {
    event->count = 2;
    event->x[0] = x - 1;
    event->y[0] = y - 1;
    event->x[1] = x + 1;
    event->y[1] = y + 1;
  } else {
    event->count = 1;
    event->x[0] = x;
    event->y[0] = y;
  }
}

void HidSys::pushButton(int32_t bit, bool down, int32_t x, int32_t y) {
  std::lock_guard<std::mutex> guard(lock_);
  if (down) {
    if (buttons_ & bit) return;  // already down: nothing at all
    buttons_ |= bit;
  } else {
    buttons_ &= ~bit;
  }
  lastX_ = x;
  lastY_ = y;
  appendPointsLocked(down ? kHidTouchesBegan : kHidTouchesEnded, x, y, bit == kRightButton);
}

void HidSys::pushLeftButtonDown(int32_t x, int32_t y) { pushButton(kLeftButton, true, x, y); }
void HidSys::pushLeftButtonUp(int32_t x, int32_t y) { pushButton(kLeftButton, false, x, y); }
void HidSys::pushRightButtonDown(int32_t x, int32_t y) { pushButton(kRightButton, true, x, y); }
void HidSys::pushRightButtonUp(int32_t x, int32_t y) { pushButton(kRightButton, false, x, y); }

void HidSys::pushMouseMove(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* newest = newestLocked();
      newest && (newest->kind == kHidTouchesMoved || newest->kind == kHidMouseMove)) {
    // Moves between two frames fold into the newest one.
    for (int i = 0; i < newest->count; ++i) {
      newest->x[i] = x;
      newest->y[i] = y;
    }
    if (newest->kind == kHidMouseMove) {
      lastX_ = x;
      lastY_ = y;
      // A drag queued its touch move just before the pointer move: it follows too, so the drag
      // ends where the pointer does.
      if (count_ >= 2) {
        HidEvent& before = ring_[(write_ + kRingSize - 2) & kRingMask];
        if (before.kind == kHidTouchesMoved) {
          for (int i = 0; i < before.count; ++i) {
            before.x[i] = x;
            before.y[i] = y;
          }
        }
      }
    }
    return;
  }
  if (x == lastX_ && y == lastY_) return;
  if (buttons_ & kRightButton) {
    appendPointsLocked(kHidTouchesMoved, x, y, true);
  } else if (buttons_ & kLeftButton) {
    appendPointsLocked(kHidTouchesMoved, x, y, false);
  }
  if (HidEvent* move = appendLocked(kHidMouseMove)) {
    move->count = 1;
    move->x[0] = x;
    move->y[0] = y;
    move->buttons = buttons_;
  }
  lastX_ = x;
  lastY_ = y;
}

void HidSys::pushMousePosition() {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* newest = newestLocked(); newest && newest->kind == kHidMouseMove) {
    for (int i = 0; i < newest->count; ++i) {
      newest->x[i] = lastX_;
      newest->y[i] = lastY_;
    }
    return;
  }
  if (HidEvent* move = appendLocked(kHidMouseMove)) {
    move->count = 1;
    move->x[0] = lastX_;
    move->y[0] = lastY_;
  }
}

void HidSys::pushWheel(float delta) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* event = appendLocked(kHidWheel)) event->wheel = delta;
}

void HidSys::pushMouseInside(bool inside) {
  std::lock_guard<std::mutex> guard(lock_);
  appendLocked(inside ? kHidMouseEnter : kHidMouseLeave);
}

void HidSys::pushKeyDown(int32_t key, int32_t modifiers) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* event = appendLocked(kHidKeyDown)) {
    event->key = key;
    event->modifiers = modifiers;
  }
}

void HidSys::pushKeyUp(int32_t key, int32_t modifiers) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* event = appendLocked(kHidKeyUp)) {
    event->key = key;
    event->modifiers = modifiers;
  }
}

void HidSys::pushChar(int32_t character) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* event = appendLocked(kHidChar)) event->character = character;
}

void HidSys::pushTouchesCancel(const float* x, const float* y, float time) {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* event = appendLocked(kHidTouchesCancelled)) {
    event->count = 1;
    event->x[0] = static_cast<int32_t>(*x);
    event->y[0] = static_cast<int32_t>(*y);
    event->time = time;
  }
}

void HidSys::postTouchEnd() {
  std::lock_guard<std::mutex> guard(lock_);
  if (HidEvent* newest = newestLocked(); newest && newest->kind == kHidTouchesEnded) {
    for (int i = 0; i < newest->count; ++i) {
      newest->x[i] = lastX_;
      newest->y[i] = lastY_;
    }
    return;
  }
  // A touch is under way only while a button holds it down: once its own end is queued or delivered
  // there is nothing left to end, and a further end would reach the receivers for a touch that never
  // began (a gesture counting its fingers would then miss the next two-finger tap).
  if (buttons_ == 0) return;
  appendPointsLocked(kHidTouchesEnded, lastX_, lastY_, false);
}

void HidSys::update() {
  HidEvent batch[kRingSize];
  int batchCount = 0;
  bool reset = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == kRingSize - 1) {
      read_ = write_ = 0;
      count_ = 0;
      reset = true;
    } else if (count_ > 0) {
      const float windowEnd = ring_[read_].time + kDrainWindow;
      while (count_ > 0) {
        const HidEvent& event = ring_[read_];
        if (batchCount > 0 && event.time > windowEnd) break;
        batch[batchCount++] = event;
        read_ = (read_ + 1) & kRingMask;
        --count_;
      }
    }
  }
  if (callbacks_.empty()) return;
  if (reset) {
    activeCount_ = 0;
    for (IHidSysCallback* callback : callbacks_) callback->onTouchesCancelled(nullptr, nullptr, 0);
    releaseHeldKeys();
    return;
  }
  for (int i = 0; i < batchCount; ++i) {
    HidEvent& event = batch[i];
    if (event.kind == kHidMerged) continue;
    if (mergesPoints(event.kind)) {
      for (int j = i + 1; j < batchCount && batch[j].kind == event.kind; ++j) {
        HidEvent& later = batch[j];
        if (event.count + later.count >= 3) continue;
        for (int p = 0; p < later.count; ++p) {
          event.x[event.count] = later.x[p];
          event.y[event.count] = later.y[p];
          ++event.count;
        }
        later.kind = kHidMerged;
      }
    } else if (event.kind == kHidWheel) {
      for (int j = i + 1; j < batchCount && batch[j].kind == kHidWheel; ++j) {
        event.wheel += batch[j].wheel;
        batch[j].kind = kHidMerged;
      }
    }
    dispatch(event);
    if (event.kind <= kHidMouseMove) trackTouches(event);  // keys, characters and the wheel move no touch
  }
}

void HidSys::dispatch(const HidEvent& event) {
  switch (event.kind) {
    case kHidKeyDown:
      if (event.key >= 0 && size_t(event.key) < keysDown_.size()) keysDown_.set(size_t(event.key));
      break;
    case kHidKeyUp:
      if (event.key >= 0 && size_t(event.key) < keysDown_.size()) keysDown_.reset(size_t(event.key));
      break;
    default:
      break;
  }
  for (IHidSysCallback* callback : callbacks_) {
    switch (event.kind) {
      case kHidTouchesBegan: callback->onTouchesBegan(event.x, event.y, event.count); break;
      case kHidTouchesEnded: callback->onTouchesEnded(event.x, event.y, event.count); break;
      case kHidTouchesMoved: callback->onTouchesMoved(event.x, event.y, event.count); break;
      case kHidTouchesCancelled: callback->onTouchesCancelled(event.x, event.y, event.count); break;
      case kHidMouseMove: callback->onMouseMove(event.x[0], event.y[0], event.buttons); break;
      case kHidWheel: callback->onMouseWheel(event.wheel); break;
      case kHidMouseEnter: callback->onMouseEnter(); break;
      case kHidMouseLeave: callback->onMouseLeave(); break;
      case kHidKeyDown: callback->onKeyDown(event.key, event.modifiers); break;
      case kHidKeyUp: callback->onKeyUp(event.key, event.modifiers); break;
      case kHidChar: callback->onChar(event.character); break;
      default: break;
    }
  }
}

int HidSys::nearestTouch(int32_t x, int32_t y) const {
  int best = -1;
  int64_t bestDistance = 0;
  for (int slot = 0; slot < activeCount_; ++slot) {
    const int64_t dx = int64_t(activeX_[slot]) - x, dy = int64_t(activeY_[slot]) - y;
    const int64_t distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = slot;
      bestDistance = distance;
    }
  }
  return best;
}

void HidSys::trackTouches(const HidEvent& event) {
  switch (event.kind) {
    case kHidTouchesBegan:
      for (int p = 0; p < event.count && activeCount_ < kMaxActiveTouches; ++p) {
        activeX_[activeCount_] = event.x[p];
        activeY_[activeCount_] = event.y[p];
        ++activeCount_;
      }
      break;
    case kHidTouchesEnded:
    case kHidTouchesCancelled:
      for (int p = 0; p < event.count; ++p) {
        const int slot = nearestTouch(event.x[p], event.y[p]);
        if (slot < 0) continue;
        for (int s = slot; s + 1 < activeCount_; ++s) {
          activeX_[s] = activeX_[s + 1];
          activeY_[s] = activeY_[s + 1];
        }
        --activeCount_;
      }
      break;
    case kHidTouchesMoved:
    case kHidMouseMove: {
      const int points = event.kind == kHidMouseMove ? 1 : event.count;
      for (int p = 0; p < points; ++p) {
        const int slot = activeCount_ > 0 ? nearestTouch(event.x[p], event.y[p]) : 0;
        activeX_[slot] = event.x[p];
        activeY_[slot] = event.y[p];
      }
      break;
    }
    default:
      break;
  }
}

void HidSys::releaseHeldKeys() {
  for (size_t key = 0; key < keysDown_.size(); ++key) {
    if (!keysDown_.test(key)) continue;
    keysDown_.reset(key);
    for (IHidSysCallback* callback : callbacks_) callback->onKeyUp(int32_t(key), 0);
  }
}

}  // namespace brisk::fw::io::hid
