#pragma once

// Invisible collision areas of the menus: the touch area records where it was clicked and pressed
// (or a key stood in for the click) until its owner reads it; the hover area only hears the pointer;
// the hold area follows a held key and records a click or the key's release.

#include <cstdint>
#include <optional>

#include "game/menus/uicontroller.h"

namespace brisk::game {

class UiTouchArea : public UiEventController {
public:
  struct Record {
    uint8_t index = 0;
    int32_t x = 0, y = 0;
  };
  static constexpr int32_t kNoKey = -1;

  void onNodeClicked(uint8_t index, int32_t x, int32_t y) override;
  void onNodePressed(uint8_t index, int32_t x, int32_t y) override;
  // A release of the key code stands for a click of node 0 at (0, 0).
  void onKeyUp(int32_t key) override;

  // The records, cleared as they are read.
  std::optional<Record> takeClick();
  std::optional<Record> takePress();
  void setAreaEnabled(bool enabled) { areaEnabled_ = enabled; }
  bool areaEnabled() const { return areaEnabled_; }

  int32_t keyCode = kNoKey;

private:
  bool accepts() const { return areaEnabled_ && isEnabled(); }

  std::optional<Record> click_;
  std::optional<Record> press_;
  bool areaEnabled_ = true;
};

// Hears hovers only: its nodes take no presses and let the nodes below them have them.
class UiHoverArea : public UiTouchArea {
public:
  void onBound() override;
};

class UiHoldArea : public UiEventController {
public:
  static constexpr int32_t kNoKey = -1;

  void onNodeClicked(uint8_t index, int32_t x, int32_t y) override;
  void onKeyDown(int32_t key) override;
  // The result is set even when the key's press was not seen.
  void onKeyUp(int32_t key) override;
  virtual void onHeldChanged(bool /*held*/) {}

  // The result, cleared as it is read.
  std::optional<uint8_t> takeResult();
  bool isHeld() const { return held_; }

  int32_t keyCode = kNoKey;

private:
  std::optional<uint8_t> result_;
  bool held_ = false;
};

}  // namespace brisk::game
