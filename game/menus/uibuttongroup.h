#pragma once

// Button nodes whose events become hooks with the index of the raising button (a tab bar's buttons);
// unlike the button controllers it has no parts.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace brisk::game {

class UiButtonGroup : public UiNodeHandle, public mk::gui::IGuiButtonBehavior {
public:
  // Leaves every bound button.
  ~UiButtonGroup() override;

  // Registers with every bound button.
  void onBound() override;
  virtual void onClicked(uint8_t /*index*/, const nutmeg::NmQID* /*id*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onPressed(uint8_t /*index*/, const nutmeg::NmQID* /*id*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onPointerOver(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onPointerOut(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}

  // The buttons' events; a button that is not bound here is ignored.
  void onButtonClicked(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonDown(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonOver(mk::gui::GuiNode* button, int32_t x, int32_t y) override;
  void onButtonOut(mk::gui::GuiNode* button, int32_t x, int32_t y) override;
};

}  // namespace brisk::game
