#pragma once

#include <cstdint>

#include "game/menus/menupage.h"

namespace brisk::game {

// The saving notice: shows the screen "now_saving" while the save page writes a save, and counts the
// engine ticks (60,000 a second) it has been in front since its first update there. The count starts
// once and never again: the save page makes a new notice for each page it is.
class NowSavingPage : public MenuPage {
public:
  static constexpr int32_t kTicksPerSecond = 60000;

  explicit NowSavingPage(UiScreenManager* screens) : MenuPage(screens) {}

  // The first call opens the screen; later calls open nothing more.
  bool onLoad() override;
  void update(PageContext& context, float seconds) override;

  UiScreen* screen() const { return screen_; }
  int32_t elapsedTicks() const { return elapsed_; }
  bool hasStarted() const { return updateStep_ != 0; }

private:
  UiScreen* screen_ = nullptr;
  int32_t elapsed_ = 0;
  uint8_t loadStep_ = 0;
  uint8_t updateStep_ = 0;
};

}  // namespace brisk::game
