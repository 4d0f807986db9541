#pragma once

// A card of the start-up screen ("boot"): its "col" area ends the card on a click, or on Enter as it
// is released; the result waits until the boot view takes it.

#include <cstdint>
#include <optional>

#include "game/menus/uicontroller.h"
#include "game/menus/uitoucharea.h"

namespace brisk::game {

class CautionAreaController : public UiController {
public:
  static constexpr int32_t kKeyEnter = 257;

  // Adds "col", answering Enter.
  void onBound() override;
  // The children, then a click or Enter on "col" becomes the result (1).
  void update(double seconds) override;

  // The result, cleared as it is read.
  std::optional<uint8_t> takeResult();
  UiHoldArea& area() { return col_; }

private:
  UiHoldArea col_;
  std::optional<uint8_t> result_;
};

}  // namespace brisk::game
