#pragma once

#include <cstdint>

namespace brisk::fw::io {

// The keyboard keys that input bindings can name: 89 slots (0, 19 and 85 have no key).
constexpr int kKeySlotCount = 89;

// Bits of a slot's state byte.
enum KeyStateBit : uint8_t {
  kKeyHeld = 0x01,
  kKeyPressed = 0x02,   // since the last end of frame
  kKeyReleased = 0x04,  // since the last end of frame
  kKeyRepeat = 0x08,    // repeat pulse of this update
  kKeyTracked = 0x80,   // a key event the repeat step has not yet retired
};

// The slot of a window key code (printable keys by their ASCII upper-case code, others from 256);
// 0 for keys that no binding can name and for codes outside 0-350.
int keyStateSlot(int32_t keyCode);

struct KeyRepeat {
  float initialDelay = 0.25f;
  float repeatInterval = 0.1f;
  float countdown = 0.0f;
};

// Key events write `live`; the pad manager's per-frame update derives the repeat pulses and
// publishes `live` into `published`, which bindings read.
struct KeyStateTable {
  uint8_t published[kKeySlotCount] = {};
  uint8_t live[kKeySlotCount] = {};
  uint8_t lastHeld[kKeySlotCount] = {};  // bit 0: the repeat step has taken the press over
  KeyRepeat repeat[kKeySlotCount];
  uint8_t publishedActivity = 0;
  uint8_t liveActivity = 0;

  // A key event of a window key code; keys without a slot leave the table unchanged.
  void onKey(int32_t keyCode, bool down);
  // The per-frame repeat step and publication.
  void update(float dt);
  // The end of a frame: pressed and released bits and the activity flag start afresh.
  void endFrame();
  void clear();
};

}  // namespace brisk::fw::io
