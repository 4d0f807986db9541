#pragma once

#include <array>

#include "menus/gamescreen.h"
#include "menus/uicontroller.h"

namespace brisk::game {

// The option list's values: four volume sliders (background music, voice, sound effects, system
// sounds) and its on/off switch.
class UiOptionList : public UiController {
public:
  std::array<float, 4> sliders{};
  bool switchOn = false;
};

// The option screen: its list is bound but not one of the screen's widgets; the screen updates it.
class OptionScreen : public GameScreen {
public:
  // The system data's volume defaults (30, 80, 30 and 50 percent) and the switch on.
  static constexpr std::array<float, 4> kDefaultVolumes{0.3f, 0.8f, 0.3f, 0.5f};

  explicit OptionScreen(UiScreenManager* manager)
      : GameScreen(manager, kButtonBehavior, kCaptions | kPcCaptions | kImageLabels, {"reset", "manual", "back"}) {}
  UiScreen* asOptionScreen() override { return this; }
  void update(float seconds) override { optionList_.update(seconds); }
  void resetToDefaults();
  UiOptionList& optionList() { return optionList_; }

protected:
  void bindWidgets() override { optionList_.bindInMenu(menu(), "option_lt"); }

private:
  UiOptionList optionList_;
};

}  // namespace brisk::game
