/*
 * Runs one tinted sheet's alpha: a fade call sets colour, starting alpha and clock, then update
 * advances them until the elapsed time reaches the duration.
 */
#include "game/menus/fadescreen.h"

namespace brisk::game {

void FadeScreen::setAlpha(float alpha) {
  alpha_ = alpha;
  panel_.fadePart().setAlpha(alpha);
}

void FadeScreen::fadeIn(float seconds, float red, float green, float blue) {
  panel_.fadePart().setColor(red, green, blue);
  setAlpha(1.0f);
  elapsed_ = 0.0f;
  fadingIn_ = 1;
  duration_ = seconds;
  if (seconds != 0.0f) {
    panel_.fadePart().show();
  } else {
    panel_.fadePart().hide();
  }
}

void FadeScreen::fadeOut(float seconds, float red, float green, float blue) {
  panel_.fadePart().setColor(red, green, blue);
  setAlpha(0.0f);
  panel_.fadePart().show();
  duration_ = seconds;
  elapsed_ = 0.0f;
  fadingIn_ = 0;
}

void FadeScreen::update(float seconds) {
  // A duration of 0 leaves here at once, so the division below never has a zero divisor.
  if (elapsed_ >= duration_) return;
  elapsed_ += seconds;
  const float progress = elapsed_ / duration_;
  // Half a second into a two-second fade, progress is 0.25: alpha is 0.75 fading in, 0.25 fading
  // out.
  setAlpha(fadingIn_ != 0 ? 1.0f - progress : progress);
  if (elapsed_ >= duration_ && fadingIn_ != 0) panel_.fadePart().hide();
}

}  // namespace brisk::game
