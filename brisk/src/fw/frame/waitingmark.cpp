/*
 * Shows up to two animated pictures around the middle of the screen over a full-screen backdrop,
 * all fading on one shared timeline. The constructor loads the settings, start and end drive the
 * timeline, and update turns each timeline step into alphas, pattern frames, angles and blink
 * factors. draw only reads that stored state, so what appears is what the last update left.
 * Geometry that depends on the screen size is kept precomputed and is refreshed by resize.
 */
#include "brisk/fw/frame/waitingmark.h"

#include <algorithm>

namespace brisk::fw::frame {

using overlay::FadeTimeline;
using overlay::MarkPicture;
using overlay::OverlayConfig;
using overlay::alphaByte;
using overlay::blinkFactor;
using overlay::createBackdropTexture;
using overlay::drawCell;
using overlay::drawFullScreen;
using overlay::nonNegative;
using overlay::readMarkPicture;
using overlay::turnAngle;
using overlay::wrapPeriod;

WaitingMark::WaitingMark(const std::string& dataRoot, const std::string& configPath, int width, int height)
    : screen_(dataRoot, configPath, width, height) {
  const OverlayConfig config(screen_.baseDirectory, screen_.configPath, "WaitingMark");
  if (config.loaded()) {
    screen_.readBaseSize(config);
    fade_.settings.fadeIn = nonNegative(config.getFloat("fade_in_sec"));
    fade_.settings.fadeOut = nonNegative(config.getFloat("fade_out_sec"));
    fade_.settings.fadeInDelay = nonNegative(config.getFloat("fade_in_delay_sec"));
    fade_.settings.fadeOutDelay = nonNegative(config.getFloat("fade_out_delay_sec"));
    fade_.settings.fadeInComplete = config.getBool("fade_in_complete");
    backdrop_ = createBackdropTexture();
    backAlphaMax_ = config.getFloat("back_alpha_max");
    for (int i = 0; i < 2; ++i) marks_[i].picture = readMarkPicture(config, screen_.baseDirectory, i);
  }
  // Runs even when the configuration failed to load, so scale_ is set either way. It has to follow
  // the picture loading, because marks without a texture are skipped.
  applyScale();
}

bool WaitingMark::hasSomethingToShow() const {
  // Tests the configured maximum and the textures, not the current alphas, so the answer does not
  // change while the mark fades.
  return backAlphaMax_ != 0.0f || marks_[0].picture.texture || marks_[1].picture.texture;
}

void WaitingMark::applyScale() {
  scale_ = screen_.scale();
  for (Mark& mark : marks_) {
    if (!mark.picture.texture) continue;
    // Computed from the picture's own values and not from the last scaled ones, so repeated
    // resizes do not compound. An offset of 100 at scale 0.5 gives 50.
    mark.scaledOffsetX = float(mark.picture.offsetX) * scale_;
    mark.scaledOffsetY = float(mark.picture.offsetY) * scale_;
    mark.effectiveScale = mark.picture.scale * scale_;
  }
}

void WaitingMark::resize(int width, int height) {
  screen_.width = width;
  screen_.height = height;
  applyScale();
}

void WaitingMark::start() { fade_.start(); }

void WaitingMark::end() { fade_.fadeOut(false); }

void WaitingMark::update(float dt) {
  const FadeTimeline::Step step = fade_.advance(dt);
  if (step.restartAnimations) {
    for (Mark& mark : marks_) {
      mark.pattern.reset();
      mark.rotationTimer = mark.angle = 0.0f;
      mark.blinkTimer = 0.0f;
      // A picture with no blink period never has this factor updated, so 1 leaves its alpha
      // unchanged.
      mark.blinkFactor = 1.0f;
    }
  }
  if (step.setLevel) {
    // A level of 0.5 with a maximum of 0.8 gives 0.4. Without setLevel the previous alphas stay in
    // force.
    backAlpha_ = step.level * backAlphaMax_;
    for (Mark& mark : marks_) mark.currentAlpha = step.level * mark.picture.alphaMax;
  }
  if (!step.animate) return;
  // Uses the time reported by the timeline step, which need not be the dt passed to update.
  for (Mark& mark : marks_) animate(mark, step.dt);
}

void WaitingMark::animate(Mark& mark, float dt) {
  const MarkPicture& picture = mark.picture;
  mark.pattern.advance(dt, picture.patternSeconds, picture.grid.count);
  // A period of 0 switches the rotation off and keeps 0 from reaching the wrap and angle helpers
  // as a period; blinking below works the same way.
  if (picture.rotationSeconds != 0.0f) {
    mark.rotationTimer = wrapPeriod(mark.rotationTimer + dt, picture.rotationSeconds);
    mark.angle = turnAngle(mark.rotationTimer, picture.rotationSeconds, picture.rotationInverse);
  }
  if (picture.blinkSeconds != 0.0f) {
    mark.blinkTimer = wrapPeriod(mark.blinkTimer + dt, picture.blinkSeconds);
    mark.blinkFactor = blinkFactor(mark.blinkTimer, picture.blinkSeconds, picture.blinkBegin, picture.blinkEnd);
  }
}

void WaitingMark::draw() {
  // Leaves before prepare2D, so the scissor reset at the end is skipped only when nothing was
  // prepared.
  if (backAlpha_ == 0.0f && marks_[0].currentAlpha == 0.0f && marks_[1].currentAlpha == 0.0f) return;
  OverlayPainter& painter = overlayPainter();
  CursorDrawBracket::prepare2D(painter, screen_.width, screen_.height);
  if (backAlpha_ != 0.0f)
    drawFullScreen(painter, backdrop_.get(), screen_.width, screen_.height, alphaByte(backAlpha_));
  for (const Mark& mark : marks_) {
    const MarkPicture& picture = mark.picture;
    const float alpha = mark.currentAlpha * mark.blinkFactor;
    // The blink factor can bring the product to 0 while the fade is fully in; the cell is then
    // skipped for this frame.
    if (!picture.texture || alpha == 0.0f) continue;
    drawCell(painter, picture.texture.get(), picture.grid, mark.pattern.index,
             float(screen_.width) * 0.5f + mark.scaledOffsetX, float(screen_.height) * 0.5f + mark.scaledOffsetY,
             float(picture.grid.width) * mark.effectiveScale, float(picture.grid.height) * mark.effectiveScale,
             mark.angle, alphaByte(alpha));
  }
  CursorDrawBracket::resetScissor(painter);
}

}  // namespace brisk::fw::frame
