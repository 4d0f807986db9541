#pragma once

#include "game/app/uiscreenmanager.h"
#include "game/menus/gamescreen.h"
#include "game/menus/uicontroller.h"

namespace brisk::game {

// The fader's controller: its part "fade", the sheet the fade screen tints, fades and shows.
class UiFadePanel : public UiController {
public:
  void onBound() override { addPart(&fade_, "fade"); }
  UiPartHandle& fadePart() { return fade_; }

private:
  UiPartHandle fade_;
};

// The full-screen fade: one sheet over the whole screen whose alpha runs from 1 to 0 (in) or from 0
// to 1 (out) over the fade's duration, in the screen's fixed update steps. The progress is not
// clamped: the last step may overshoot by part of a step.
class FadeScreen : public GameScreen, public UiScreenFader {
public:
  explicit FadeScreen(UiScreenManager* manager) : GameScreen(manager, 0, 0) {}

  // From opaque to clear; a duration of 0 hides the sheet at once.
  void fadeIn(float seconds, float red, float green, float blue) override;
  // From clear to opaque; a duration of 0 leaves the sheet shown at alpha 0 (the fade never runs).
  void fadeOut(float seconds, float red, float green, float blue) override;
  bool isFading() const override { return elapsed_ < duration_; }
  // Advances the running fade (in place of the panel's update).
  void update(float seconds) override;

  UiFadePanel& panel() { return panel_; }
  float elapsed() const { return elapsed_; }
  float duration() const { return duration_; }
  bool isFadingIn() const { return fadingIn_ != 0; }
  float alpha() const { return alpha_; }

protected:
  void bindWidgets() override { bindWidget(&panel_, "FADE_0000"); }

private:
  void setAlpha(float alpha);

  UiFadePanel panel_;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  uint8_t fadingIn_ = 0;
  float alpha_ = 0.0f;
};

}  // namespace brisk::game
