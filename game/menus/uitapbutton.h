#pragma once

// The clickable items of the menus: the tap button shows its "tap" highlight while pressed, keeps the
// clicked button's id until its owner takes it, and can be pressed with a hot key; the select button
// adds a "select" highlight for the item the pointer or the keyboard selected.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

class UiTapButton : public UiButtonController {
public:
  enum State : uint8_t { kPressed = 1u << 0, kHeld = 1u << 1 };
  static constexpr int32_t kNoKey = -1;

  // Registers with the buttons, binds the "tap" part and hides it.
  void onBound() override;
  void onKeyDown(int32_t key) override;
  // A release of the hot key clicks with the first button's id, even when its press went unseen.
  void onKeyUp(int32_t key) override;
  void onClicked(uint8_t index, const nutmeg::NmQID* id, int32_t a, int32_t b) override;
  void onPressed(uint8_t index, const nutmeg::NmQID* id, int32_t a, int32_t b) override;
  void onPointerOut(uint8_t index, int32_t a, int32_t b) override;
  // The pressed look changed.
  virtual void onPressedChanged(bool /*pressed*/) {}

  // The pending click's id, cleared; the empty id when none is pending.
  nutmeg::NmQID takeClickedId();
  void setPressed(bool pressed);
  bool isPressed() const { return (state_ & kPressed) != 0; }
  bool isHeld() const { return (state_ & kHeld) != 0; }
  const nutmeg::NmQID& clickedId() const { return clickedId_; }
  UiPartHandle& tapPart() { return tap_; }

  // Written by the owner (the title menu gives its selected item Enter).
  int32_t hotKey = kNoKey;

private:
  // Pressed without held; shows the tap part.
  void pressLook();
  // Neither pressed nor held; hides the tap part.
  void releaseLook();

  UiPartHandle tap_;
  nutmeg::NmQID clickedId_;
  uint8_t state_ = 0;
};

class UiSelectButton : public UiTapButton {
public:
  // The tap button's bind, then the "select" part bound and hidden.
  void onBound() override;
  void onPointerOver(uint8_t index, int32_t a, int32_t b) override;
  // A selected item hides its select highlight while pressed.
  void onPressedChanged(bool pressed) override;

  // While pressed only the selected bit changes; the highlight follows at the release.
  void setSelected(bool selected);
  bool isSelected() const { return (selectFlags_ & kSelected) != 0; }
  UiPartHandle& selectPart() { return select_; }

protected:
  static constexpr uint8_t kSelected = 1u << 0;
  // Bit 0 the selected state; the toggle button keeps its own bits beside it.
  uint8_t selectFlags_ = 0;

private:
  UiPartHandle select_;
};

}  // namespace brisk::game
