#pragma once

#include "game/menus/gamescreen.h"
#include "game/menus/soundoptionpanel.h"

namespace brisk::game {

// The option screen: its sound settings bound to "option_lt" but not one of the screen's widgets;
// the screen updates them.
class OptionScreen : public GameScreen {
public:
  explicit OptionScreen(UiScreenManager* manager)
      : GameScreen(manager, kButtonBehavior, kCaptions | kPcCaptions | kImageLabels, {"reset", "manual", "back"}) {}
  UiScreen* asOptionScreen() override { return this; }
  void update(float seconds) override { soundPanel_.update(seconds); }
  // The sound settings back to their defaults.
  void resetSoundSettings() { soundPanel_.resetDefaults(); }
  SoundOptionPanel& soundPanel() { return soundPanel_; }

protected:
  void bindWidgets() override { soundPanel_.bindInMenu(menu(), "option_lt"); }

private:
  SoundOptionPanel soundPanel_;
};

}  // namespace brisk::game
