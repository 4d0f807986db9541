#pragma once

// Input streams for the menu fuzzers: the bytes read as events a user could give a view (a key
// pressed or released, one to three touches beginning, moving, ending or cancelled, the wheel, the
// pointer), each followed by up to three frames. An event reaches the view as the application's
// listeners hand it over and the GUI's touch manager as the window layer does.
#include <cstddef>
#include <cstdint>

#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "game/views/appview.h"

namespace brisk::game::fuzzing {

struct MenuEvent {
  enum Kind : uint8_t { kKeyDown, kKeyUp, kTouchBegan, kTouchMoved, kTouchEnded, kTouchCancelled, kWheel, kPointer };
  Kind kind = kKeyDown;
  int32_t key = 0;
  int32_t count = 1;  // fingers, 1 to 3
  int32_t xs[3] = {}, ys[3] = {};
  float wheel = 0.0f;
  int32_t buttons = 0;
  int frames = 1;  // 1 to 4
};

// The keys the menus know (Space, A, Escape, Enter, the arrows, keypad Enter, left Control) and two
// they do not.
inline constexpr int32_t kMenuKeys[] = {32, 65, 256, 257, 262, 263, 264, 265, 335, 341, 13, 0};

class MenuEventReader {
public:
  MenuEventReader(const uint8_t* data, size_t size, int32_t width, int32_t height)
      : data_(data), size_(size), width_(width), height_(height) {}

  bool more() const { return at_ < size_; }
  // The next event; coordinates reach 100 past each edge of the window.
  MenuEvent next() {
    MenuEvent event;
    const uint8_t op = byte();
    event.kind = MenuEvent::Kind(op % 8);
    event.frames = 1 + (op >> 6);
    event.key = kMenuKeys[byte() % (sizeof kMenuKeys / sizeof kMenuKeys[0])];
    event.count = 1 + byte() % 3;
    for (int i = 0; i < 3; ++i) {
      event.xs[i] = coordinate(width_);
      event.ys[i] = coordinate(height_);
    }
    event.wheel = float(int8_t(byte())) / 8.0f;
    event.buttons = byte() & 3;
    return event;
  }

private:
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t coordinate(int32_t range) {
    const uint32_t high = byte();
    return int32_t((high << 8 | byte()) % uint32_t(range + 200)) - 100;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  int32_t width_, height_;
};

// The event to the view and to the GUI's touch manager (touches, the pointer as a hover, the wheel
// and keys).
inline void deliverMenuEvent(AppView& view, mk::gui::GuiManager* gui, const MenuEvent& event) {
  bool handled = false;
  mk::gui::GuiTouchManager* touches = gui != nullptr ? gui->getTouchManager() : nullptr;
  const auto touch = [&](int32_t phase, int32_t count) {
    if (touches == nullptr) return;
    mk::gui::GuiInputEvent records[3];
    for (int32_t i = 0; i < count; ++i) records[i] = {event.xs[i], event.ys[i], i, phase};
    touches->setTouch(records, count);
    touches->setTouchCount(phase == mk::gui::kGuiTouchEnded || phase == mk::gui::kGuiTouchCancelled ? 0 : count);
  };
  switch (event.kind) {
    case MenuEvent::kKeyDown:
      view.onInput8(event.key, 0, &handled);
      if (touches != nullptr) touches->setKeyDown(event.key);
      break;
    case MenuEvent::kKeyUp:
      view.onInput9(event.key, 0, &handled);
      if (touches != nullptr) touches->setKeyUp(event.key);
      break;
    case MenuEvent::kTouchBegan:
      view.onInput0(event.xs, event.ys, event.count);
      touch(mk::gui::kGuiTouchBegan, event.count);
      break;
    case MenuEvent::kTouchMoved:
      view.onInput3(event.xs, event.ys, event.count);
      touch(mk::gui::kGuiTouchMoved, event.count);
      break;
    case MenuEvent::kTouchEnded:
      view.onInput1(event.xs, event.ys, event.count);
      touch(mk::gui::kGuiTouchEnded, event.count);
      break;
    case MenuEvent::kTouchCancelled:
      view.onInput2(event.xs, event.ys, event.count);
      touch(mk::gui::kGuiTouchCancelled, event.count);
      break;
    case MenuEvent::kWheel:
      view.onInput5(event.wheel, &handled);
      if (touches != nullptr) touches->setMouseWheel(event.wheel);
      break;
    case MenuEvent::kPointer:
      view.onInput4(event.xs[0], event.ys[0], event.buttons);
      touch(mk::gui::kGuiTouchHoverBegan, 1);
      break;
  }
}

}  // namespace brisk::game::fuzzing
