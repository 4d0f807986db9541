#pragma once

// Widgets of two-state settings: the toggle button, a select button whose selected state is its on
// state and whose check nodes can follow it (or its inverse), and the check group, which keeps the
// check state of several nodes that stand for one setting in step.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "game/menus/uitapbutton.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace brisk::game {

class UiToggleButton : public UiSelectButton {
public:
  // The select button's bind, then the check states synchronised with off.
  void onBound() override;
  // A click flips the on state after the select button's handling.
  void onClicked(uint8_t index, const nutmeg::NmQID* id, int32_t a, int32_t b) override;
  // Hovering shows the pressed look; leaving takes it away (the check states are left alone).
  void onPointerOver(uint8_t index, int32_t a, int32_t b) override;
  void onPointerOut(uint8_t index, int32_t a, int32_t b) override;
  // While on, the select highlight hides while pressed; the check states follow the pressed look.
  void onPressedChanged(bool pressed) override;

  // Nothing when unchanged; else the select part follows (unless pressed) and so do the check states.
  void setOn(bool on);
  bool isOn() const { return isSelected(); }
  // The bound nodes' check states follow the on state (inverted with `inverse`).
  void setCheckSync(bool sync, bool inverse);

private:
  static constexpr uint8_t kSync = 1u << 1, kInverse = 1u << 2, kSuppressSync = 1u << 3;
  void syncChecks(bool on);
};

// Every node of the group shows the state the player gave one of them; each node's report reaches
// onChanged once, with its index, the state it left (a) and the state it took (b).
class UiCheckGroup : public UiContainerController, public mk::gui::IGuiButtonBehavior {
public:
  // Leaves every bound node's check part.
  ~UiCheckGroup() override;

  // Listens to every bound node's check part.
  void onBound() override;
  virtual void onChanged(uint8_t /*index*/, int32_t /*a*/, int32_t /*b*/) {}

  // A check part changed its state.
  void onButtonToggled(mk::gui::GuiNode* button, bool down) override;
  // The name of the part of a check node that shows it checked: shown while the check is down.
  static constexpr const char* kCheckedMarkName = "on";

private:
  // Each bound node's checked mark follows its check state.
  void showCheckedMarks();
  bool busy_ = false;
};

}  // namespace brisk::game
