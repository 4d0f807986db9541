/*
 * Shows a short animation where a tap lands. Each tap adds one instance per loaded picture, update
 * moves the instances' pattern, rotation, scale and blink on and removes those that have ended,
 * and draw paints the rest. The picture settings come from the configuration and are shared, while
 * each instance keeps its own timers and position.
 */
#include "brisk/fw/frame/tapactionmark.h"

#include <algorithm>
#include <cmath>

namespace brisk::fw::frame {

using overlay::MarkPicture;
using overlay::OverlayConfig;
using overlay::alphaByte;
using overlay::blinkFactor;
using overlay::drawCell;
using overlay::kHalfPi;
using overlay::markKey;
using overlay::nonNegative;
using overlay::readMarkPicture;
using overlay::turnAngle;
using overlay::wrapPeriod;

TapActionMark::TapActionMark(const std::string& dataRoot, const std::string& configPath, int width, int height)
    : screen_(dataRoot, configPath, width, height) {
  const OverlayConfig config(screen_.baseDirectory, screen_.configPath, "TapActionMark");
  if (config.loaded()) {
    screen_.readBaseSize(config);
    for (int i = 0; i < 2; ++i) {
      Image& image = images_[i];
      image.picture = readMarkPicture(config, screen_.baseDirectory, i);
      image.scaleBegin = config.getFloat(markKey(i, "scale_begin"));
      image.scaleEnd = config.getFloat(markKey(i, "scale_end"));
      image.scaleSeconds = nonNegative(config.getFloat(markKey(i, "scale_sec")));
    }
  }
  // Runs after the pictures are read, because it multiplies their configured scales.
  applyScale();
}

bool TapActionMark::hasSomethingToShow() const { return images_[0].picture.texture || images_[1].picture.texture; }

void TapActionMark::applyScale() {
  scale_ = screen_.scale();
  for (Image& image : images_)
    if (image.picture.texture) image.effectiveScale = image.picture.scale * scale_;
}

void TapActionMark::resize(int width, int height) {
  screen_.width = width;
  screen_.height = height;
  applyScale();
}

void TapActionMark::addTap(int32_t x, int32_t y) {
  active_ = true;
  // A tap adds up to two instances, so the two oldest make room for them.
  if (instances_.size() >= kMaxInstances) instances_.erase(instances_.begin(), instances_.begin() + 2);
  for (int i = 0; i < 2; ++i) {
    const MarkPicture& picture = images_[i].picture;
    // A picture that could not be loaded shows nothing; its instance would never end either.
    if (!picture.texture) continue;
    Instance instance;
    instance.image = i;
    instance.x = float(picture.offsetX + x);
    instance.y = float(picture.offsetY + y);
    instance.alpha = picture.alphaMax;
    instances_.push_back(instance);
  }
}

// Tells whether the instance has finished: the first of pattern, rotation or scale to complete
// ends it, even if the others are still running. A period of 0 switches rotation, scale or blink
// off, and blinking by itself does not end an instance.
bool TapActionMark::advance(Instance& instance, float dt) const {
  const Image& image = images_[instance.image];
  const MarkPicture& picture = image.picture;
  bool ended = false;
  if (instance.pattern.advance(dt, picture.patternSeconds, picture.grid.count) > 0) ended = true;
  if (picture.rotationSeconds != 0.0f) {
    instance.rotationTimer += dt;
    if (instance.rotationTimer >= picture.rotationSeconds) {
      instance.rotationTimer = wrapPeriod(instance.rotationTimer, picture.rotationSeconds);
      ended = true;
    }
    instance.angle = turnAngle(instance.rotationTimer, picture.rotationSeconds, picture.rotationInverse);
  }
  if (image.scaleSeconds != 0.0f) {
    instance.scaleTimer += dt;
    // Grows along a quarter sine, fast at first and then slowing down. From 0.5 to 1.5 in 0.4 s,
    // the scale after 0.2 s is sin(45 degrees) * 1.0 + 0.5, about 1.21; once the time is up it is
    // exactly scaleEnd.
    instance.currentScale =
        instance.scaleTimer >= image.scaleSeconds
            ? image.scaleEnd
            : std::sin(instance.scaleTimer / image.scaleSeconds * kHalfPi) * (image.scaleEnd - image.scaleBegin) +
                  image.scaleBegin;
    if (instance.currentScale >= image.scaleEnd) ended = true;
  }
  if (picture.blinkSeconds != 0.0f) {
    instance.blinkTimer = wrapPeriod(instance.blinkTimer + dt, picture.blinkSeconds);
    instance.blinkFactor = blinkFactor(instance.blinkTimer, picture.blinkSeconds, picture.blinkBegin, picture.blinkEnd);
  }
  return ended;
}

void TapActionMark::update(float dt) {
  if (!active_) {
    // While inactive, leftover marks are dropped rather than frozen; addTap makes the mark active
    // again.
    instances_.clear();
    return;
  }
  for (auto it = instances_.begin(); it != instances_.end();) {
    if (advance(*it, dt))
      it = instances_.erase(it);
    else
      ++it;
  }
}

// Uses the same product as draw, so an instance whose blink factor is 0 at the moment does not
// count.
bool TapActionMark::isVisible() const {
  return std::any_of(instances_.begin(), instances_.end(), [](const Instance& instance) {
    return instance.alpha * instance.blinkFactor != 0.0f;
  });
}

void TapActionMark::draw() {
  OverlayPainter& painter = overlayPainter();
  CursorDrawBracket::prepare2D(painter, screen_.width, screen_.height);
  for (const Instance& instance : instances_) {
    const Image& image = images_[instance.image];
    const float alpha = instance.alpha * instance.blinkFactor;
    if (!image.picture.texture || alpha == 0.0f) continue;
    // A cell 64 wide with picture scale 0.5, screen scale 2 and current scale 1.5 is drawn 64 *
    // 1.0 * 1.5 = 96 wide.
    const float size = image.effectiveScale * instance.currentScale;
    drawCell(painter, image.picture.texture.get(), image.picture.grid, instance.pattern.index, instance.x, instance.y,
             float(image.picture.grid.width) * size, float(image.picture.grid.height) * size, instance.angle,
             alphaByte(alpha));
  }
  CursorDrawBracket::resetScissor(painter);
}

}  // namespace brisk::fw::frame
