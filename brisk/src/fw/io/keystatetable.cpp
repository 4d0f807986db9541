#include "brisk/fw/io/keystatetable.h"

#include <array>
#include <cstddef>

namespace brisk::fw::io {
namespace {

// Window key codes up to 350 to their slots.
constexpr std::array<uint8_t, 351> makeSlotTable() {
  std::array<uint8_t, 351> table{};
  table[259] = 1;   // backspace
  table[258] = 2;   // tab
  table[257] = 3;   // enter
  table[335] = 3;   // keypad enter
  table[340] = 4;   // shift
  table[344] = 4;
  table[341] = 5;   // control
  table[345] = 5;
  table[342] = 6;   // alt
  table[346] = 6;
  table[284] = 7;   // pause
  table[280] = 8;   // caps lock
  table[256] = 9;   // escape
  table[32] = 10;   // space
  table[266] = 11;  // page up
  table[267] = 12;  // page down
  table[269] = 13;  // end
  table[268] = 14;  // home
  table[263] = 15;  // left
  table[265] = 16;  // up
  table[262] = 17;  // right
  table[264] = 18;  // down
  table[260] = 20;  // insert
  table[261] = 21;  // delete
  for (int i = 0; i < 10; ++i) table[48 + i] = uint8_t(22 + i);    // digits
  for (int i = 0; i < 26; ++i) table[65 + i] = uint8_t(32 + i);    // letters
  for (int i = 0; i < 10; ++i) table[320 + i] = uint8_t(58 + i);   // keypad digits
  table[332] = 68;  // keypad multiply
  table[334] = 69;  // keypad add
  table[333] = 70;  // keypad subtract
  table[330] = 71;  // keypad decimal
  table[331] = 72;  // keypad divide
  for (int i = 0; i < 12; ++i) table[290 + i] = uint8_t(73 + i);   // F1-F12
  table[281] = 86;  // scroll lock
  table[59] = 87;   // semicolon
  table[61] = 88;   // equals
  return table;
}

constexpr std::array<uint8_t, 351> kSlots = makeSlotTable();

}  // namespace

int keyStateSlot(int32_t keyCode) {
  if (keyCode < 0 || keyCode > 350) return 0;
  return kSlots[std::size_t(keyCode)];
}

void KeyStateTable::onKey(int32_t keyCode, bool down) {
  const int slot = keyStateSlot(keyCode);
  if (slot == 0) return;
  liveActivity = 1;
  lastHeld[slot] = live[slot] & kKeyTracked;
  live[slot] |= kKeyTracked;
  if (down) {
    if (!(live[slot] & kKeyHeld)) live[slot] |= kKeyPressed;
    live[slot] |= kKeyHeld;
  } else {
    live[slot] = uint8_t((live[slot] & ~kKeyHeld) | kKeyReleased);
  }
}

void KeyStateTable::update(float dt) {
  for (int slot = 0; slot < kKeySlotCount; ++slot) {
    uint8_t& state = live[slot];
    if (!(state & kKeyTracked)) continue;
    bool pulse = false;
    if (state & kKeyHeld) {
      KeyRepeat& timer = repeat[slot];
      if (!(lastHeld[slot] & kKeyHeld)) {
        lastHeld[slot] = state & ~kKeyTracked;
        timer.countdown = timer.initialDelay;
        pulse = true;
      } else {
        timer.countdown -= dt;
        if (timer.countdown <= 0.0f) {
          timer.countdown = timer.repeatInterval;
          pulse = true;
        }
      }
    } else {
      state &= ~kKeyTracked;
    }
    if (pulse) {
      state |= kKeyRepeat;
      liveActivity = 1;
    } else {
      state &= ~kKeyRepeat;
    }
  }
  for (int slot = 0; slot < kKeySlotCount; ++slot) published[slot] = live[slot];
  publishedActivity = liveActivity;
}

void KeyStateTable::endFrame() {
  for (uint8_t& state : live) state &= ~(kKeyPressed | kKeyReleased);
  liveActivity = 0;
}

void KeyStateTable::clear() {
  for (int slot = 0; slot < kKeySlotCount; ++slot) {
    published[slot] = live[slot] = lastHeld[slot] = 0;
    repeat[slot].countdown = 0.0f;
  }
  publishedActivity = liveActivity = 0;
}

}  // namespace brisk::fw::io
