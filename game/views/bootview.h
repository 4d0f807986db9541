#pragma once

#include <cstdint>

#include "game/views/appview.h"

namespace brisk::game {

class BootScreen;
class CautionAreaController;
class UiScreenManager;

// The start-up cards: company, ages and caution, each faded in, held 2 s of frame time after its
// fade-in (or until it is tapped) and faded out, then the title.
class BootView : public AppView {
public:
  BootView(GameViewManager* manager, UiScreenManager* screens);

  int kind() const override { return 1; }
  void update(float seconds) override;
  // A key release goes to every card of the boot screen.
  void onInput9(int32_t key, int32_t second, bool* handled) override;

  int state() const { return state_; }
  BootScreen* screen() const { return screen_; }

  // Frame time is counted in engine ticks, 60000 a second.
  static constexpr int64_t kTicksPerSecond = 60000;
  static constexpr double kCardSeconds = 2.0;

private:
  // One frame of a card's wait; true when it ends (time up or tapped).
  bool cardWaitEnds(CautionAreaController& card, float seconds);

  UiScreenManager* screens_;
  BootScreen* screen_ = nullptr;
  int state_ = 0;
  int64_t ticks_ = 0;
};

}  // namespace brisk::game
