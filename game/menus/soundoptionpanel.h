#pragma once

// The options screen's sound settings: four volume sliders, each showing a sound category's volume
// in percent and setting its categories live while it moves, and the "vision2" switch, which shows
// the inverse of the game's scroll setting and sets it.

#include <array>
#include <cstdint>
#include <functional>

#include "game/menus/uicontroller.h"
#include "game/menus/uislider.h"
#include "game/menus/uitogglebutton.h"

namespace brisk::game {

// A volume slider with what its moves do.
class SoundSlider : public UiSlider {
public:
  using Callback = std::function<void(int32_t percent, double value)>;

  explicit SoundSlider(Callback callback = {}) : callback_(std::move(callback)) {}
  // The percent shown, then the callback.
  void onValueChanged(int32_t index, int32_t percent, double value) override;

private:
  Callback callback_;
};

// The scroll switch: on means the scroll setting off.
class SoundOptionCheck : public UiCheckGroup {
public:
  void onChanged(uint8_t index, int32_t a, int32_t b) override;
};

class SoundOptionPanel : public UiController {
public:
  // One row of sliders: the categories it sets, the one it shows at its bind, its reset value.
  struct Row {
    const char* name;
    int categories[2];
    int categoryCount;
    int readCategory;
    double defaultValue;
  };
  static constexpr std::array<Row, 4> kRows{{
      {"bgm", {4, 3}, 2, 4, 0.3},
      {"voice", {5, 7}, 2, 5, 0.8},
      {"se", {6, 0}, 1, 6, 0.3},
      {"menu", {1, 0}, 1, 1, 0.5},
  }};

  SoundOptionPanel();

  // The sliders bound among the panel's nodes by their names (not as parts: they get no update or
  // keys from the panel), each showing its category's volume; "vision2" shows the inverse of the
  // scroll setting.
  void onBound() override;
  // The default volumes and the switch on (scroll off), applied as the player's moves would be.
  void resetDefaults();

  SoundSlider& slider(size_t index) { return sliders_[index]; }
  SoundOptionCheck& scrollSwitch() { return check_; }

private:
  std::array<SoundSlider, 4> sliders_;
  SoundOptionCheck check_;
};

}  // namespace brisk::game
