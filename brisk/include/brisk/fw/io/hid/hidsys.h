#pragma once

#include <bitset>
#include <cstdint>
#include <mutex>
#include <vector>

namespace brisk::fw::io::hid {

enum HidEventKind : int32_t {
  kHidMerged = 0,  // folded into an earlier event during a drain
  kHidTouchesBegan = 1,
  kHidTouchesEnded = 2,
  kHidTouchesMoved = 3,
  kHidTouchesCancelled = 4,
  kHidMouseMove = 5,
  kHidWheel = 6,
  kHidMouseEnter = 7,
  kHidMouseLeave = 8,
  kHidKeyDown = 9,
  kHidKeyUp = 10,
  kHidChar = 11,
};

// One queued input event. Fields a kind does not use are 0.
struct HidEvent {
  int32_t kind;
  int32_t count;  // points, 0 to 3
  int32_t x[3];
  int32_t y[3];
  float time;     // seconds; bounds one drain
  float wheel;
  int32_t buttons;  // MouseMove: bit 0 left, bit 1 right held
  int32_t key;
  int32_t modifiers;  // 1 shift, 2 control, 4 alt, 8 system key
  int32_t character;
};

// The listener of drained input, called on the thread that runs HidSys::update.
class IHidSysCallback {
public:
  virtual void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count) = 0;
  virtual void onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count) = 0;
  virtual void onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count) = 0;
  virtual void onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count) = 0;
  virtual void onMouseMove(int32_t x, int32_t y, int32_t buttons) = 0;
  virtual void onMouseWheel(float wheel) = 0;
  virtual void onMouseEnter() = 0;
  virtual void onMouseLeave() = 0;
  virtual void onKeyDown(int32_t key, int32_t modifiers) = 0;
  virtual void onKeyUp(int32_t key, int32_t modifiers) = 0;
  virtual void onChar(int32_t character) = 0;
  virtual ~IHidSysCallback() = default;
};

// Carries pointer, wheel, key and character input from the window's thread to the frame update.
// Producers (any thread) append fixed-size records to a ring of 64 under a mutex; one update per frame
// drains it, merges touches and wheel turns, and hands every event in order to the listeners. The
// mouse is a touch device here: the left button is a one-finger touch, the right a two-finger one.
//
// A ring found full (63 events) at a drain is thrown away: the listeners get one cancel without
// points and then a key-up for every key they saw go down and not up, so no key stays stuck.
class HidSys {
public:
  static constexpr int kRingSize = 64;
  static constexpr int kMaxActiveTouches = 3;
  static constexpr float kDrainWindow = 1.0f / 15.0f;

  // The process-wide queue.
  static HidSys* create();  // when none exists
  static void destroy();
  static HidSys* instance();

  HidSys() = default;
  HidSys(const HidSys&) = delete;
  HidSys& operator=(const HidSys&) = delete;

  // Listeners are not owned; a pointer may be added more than once. Render thread only.
  void addCallback(IHidSysCallback* callback);
  void removeCallback(IHidSysCallback* callback);  // the first equal entry

  // Producers, any thread.
  void pushLeftButtonDown(int32_t x, int32_t y);
  void pushLeftButtonUp(int32_t x, int32_t y);
  void pushRightButtonDown(int32_t x, int32_t y);
  void pushRightButtonUp(int32_t x, int32_t y);
  void pushMouseMove(int32_t x, int32_t y);
  void pushMousePosition();
  void pushWheel(float delta);
  void pushMouseInside(bool inside);
  void pushKeyDown(int32_t key, int32_t modifiers);
  void pushKeyUp(int32_t key, int32_t modifiers);
  void pushChar(int32_t character);
  void pushTouchesCancel(const float* x, const float* y, float time);
  // Ends a touch that was in progress when its receiver went away: the newest queued touch end takes
  // the pointer's position, or (when the newest event is another and a button still holds a touch
  // down) one touch end at the pointer's position is appended while the ring has room.
  void postTouchEnd();

  // Once per frame, on the render thread.
  void update();

  // Active touches (render thread). Slot 0 follows the pointer while none is active.
  int32_t activeTouchCount() const { return activeCount_; }
  int32_t activeX(int slot) const { return activeX_[slot]; }
  int32_t activeY(int slot) const { return activeY_[slot]; }

private:
  static constexpr int32_t kLeftButton = 1, kRightButton = 2;
  static constexpr int kRingMask = kRingSize - 1;
  static_assert((kRingSize & kRingMask) == 0, "the ring's indices wrap by masking");
  // A touch for the left button (one finger) or the right (two fingers around the point).
  void pushButton(int32_t bit, bool down, int32_t x, int32_t y);
  HidEvent* newestLocked();
  // The next slot, zeroed and of the given kind; null when the ring is full.
  HidEvent* appendLocked(int32_t kind);
  void appendPointsLocked(int32_t kind, int32_t x, int32_t y, bool twoFingers);
  void dispatch(const HidEvent& event);
  void trackTouches(const HidEvent& event);
  int nearestTouch(int32_t x, int32_t y) const;
  void releaseHeldKeys();

  std::mutex lock_;
  HidEvent ring_[kRingSize] = {};
  int read_ = 0, write_ = 0;
  uint16_t count_ = 0;
  int32_t buttons_ = 0;
  int32_t lastX_ = 0, lastY_ = 0;

  int32_t activeCount_ = 0;
  int32_t activeX_[kMaxActiveTouches] = {};
  int32_t activeY_[kMaxActiveTouches] = {};
  std::vector<IHidSysCallback*> callbacks_;
  // Keys the listeners got a key-down for and no key-up yet (window key codes 0-511).
  std::bitset<512> keysDown_;
};

}  // namespace brisk::fw::io::hid
