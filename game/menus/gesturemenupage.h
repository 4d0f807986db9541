#pragma once

#include <cstdint>

#include "game/menus/menupage.h"
#include "game/menus/touchgesture.h"

namespace brisk::game {

// A page that reads its touches as gestures (taps, two-finger taps, flicks): every touch the stack
// hands it goes to its recognizer, whose event the page reads in its update and then clears.
class GestureMenuPage : public MenuPage {
public:
  using MenuPage::MenuPage;

  void touchBegan(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) override;
  void touchMoved(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count) override;
  void touchEnded(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) override;
  void touchCancelled(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count,
                      uint8_t& handled) override;

protected:
  TouchGesture gesture_;
};

}  // namespace brisk::game
