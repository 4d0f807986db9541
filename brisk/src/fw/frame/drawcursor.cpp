/*
 * Draws an animated cursor image over an optional full-screen backdrop. setup reads images,
 * animations and fade times from a config file; update then advances the fade, picture pattern,
 * blink, movement and rotation, and draw combines the results. mode_ selects which image and which
 * animation are in use. Screen size, backdrop and fade state are shared by all cursors, while
 * scale and timers belong to each one.
 */
#include "brisk/fw/frame/drawcursor.h"

#include <algorithm>
#include <cmath>

#include "gui/core/guiease.h"

namespace brisk::fw::frame {

using overlay::FadeTimeline;
using overlay::OverlayConfig;
using overlay::alphaByte;
using overlay::blinkFactor;
using overlay::cellGrid;
using overlay::createBackdropTexture;
using overlay::drawCell;
using overlay::drawFullScreen;
using overlay::loadPngTexture;
using overlay::nonNegative;
using overlay::positiveOrOne;
using overlay::screenScale;
using overlay::trimDirectory;
using overlay::turnAngle;
using overlay::wrapPeriod;

namespace {

struct SharedCursorState {
  int fadeState = 0;
  int width = 0, height = 0;
  std::shared_ptr<OverlayTexture> backdrop;
};

SharedCursorState& shared() {
  static SharedCursorState state;
  return state;
}

std::string numbered(const char* prefix, int index, const char* rest) {
  return prefix + std::to_string(index) + rest;
}

}  // namespace

int& DrawCursor::sharedFadeState() { return shared().fadeState; }

// The backdrop is made again only by a later setup, so a cursor drawn after this has none.
void DrawCursor::releaseShared() {
  shared().backdrop.reset();
  shared().fadeState = 0;
  shared().width = shared().height = 0;
}

float DrawCursor::ease(int type, float f) { return mk::gui::GuiEase(type, 0.0f, 1.0f, f); }

// Entries are appended to images_ and animations_ without clearing them, so the config's indices
// match only on an object that was not set up before. If the config does not load, both lists gain
// nothing and only the screen size is applied.
void DrawCursor::setup(const char* configPath, const char* rootPath, int32_t width, uint32_t height) {
  baseDirectory_ = trimDirectory(rootPath ? rootPath : "");
  configPath_ = configPath ? configPath : "";
  createdWidth_ = std::max(width, 0);
  // Clamped before the cast, because a height above the int range would turn negative.
  createdHeight_ = int(std::min<uint32_t>(height, 0x7FFFFFFF));
  const OverlayConfig config(baseDirectory_, configPath_, "Cursor");
  if (config.loaded()) {
    baseWidth_ = config.getInt("base_screen_width");
    baseHeight_ = config.getInt("base_screen_height");
    fade_.settings.fadeIn = config.getFloat("fade_in_sec");
    fade_.settings.fadeOut = config.getFloat("fade_out_sec");
    fade_.settings.fadeInDelay = config.getFloat("fade_in_delay_sec");
    fade_.settings.fadeOutDelay = config.getFloat("fade_out_delay_sec");
    fade_.settings.fadeInComplete = config.getBool("fade_in_complete");
    backAlphaMax_ = config.getFloat("back_alpha_max");
    hotSpotX_ = config.getInt("base_cursor_offset_x");
    hotSpotY_ = config.getInt("base_cursor_offset_y");
    imageOfMode_[0] = config.getInt("normal_texture");
    imageOfMode_[1] = config.getInt("wait_texture");
    animationOfMode_[0] = config.getInt("normal_animation", -1);
    animationOfMode_[1] = config.getInt("wait_animation", -1);
    if (!shared().backdrop) shared().backdrop = createBackdropTexture();

    const int imageCount = std::max(config.getInt("cursor_img_num"), 0);
    for (int i = 0; i < imageCount; ++i) {
      Image image;
      // Builds names such as "image0_texture"; the animation keys below follow suit, as in
      // "anim0_move1_sec".
      const auto key = [i](const char* name) { return numbered("image", i, "_") + name; };
      image.texture = loadPngTexture(baseDirectory_, config.getString(key("texture")));
      if (image.texture) {
        image.textureWidth = image.texture->width();
        image.textureHeight = image.texture->height();
        image.offsetX = config.getInt(key("offset_x"));
        image.offsetY = config.getInt(key("offset_y"));
        image.baseScale = positiveOrOne(config.getFloat(key("base_scale")));
        const float alphaMax = config.getFloat(key("alpha_max"));
        // A maximum outside the range above 0 up to 1 counts as missing and becomes fully opaque.
        image.alphaMax = alphaMax > 0.0f && alphaMax <= 1.0f ? alphaMax : 1.0f;
        image.grid = cellGrid(image.textureWidth, image.textureHeight, config.getInt(key("pattern_width")),
                              config.getInt(key("pattern_height")), config.getInt(key("patterns")));
        image.patternSeconds = config.getFloat(key("pattern_sec"));
        image.blinkSeconds = nonNegative(config.getFloat(key("blink_sec")));
        image.blinkBegin = config.getFloat(key("blink_alpha_begin"));
        image.blinkEnd = config.getFloat(key("blink_alpha_end"));
      }
      // Added even when the texture failed to load, so that normal_texture and wait_texture still
      // index the right entry. draw skips an image without a texture.
      images_.push_back(std::move(image));
    }

    const int animationCount = std::max(config.getInt("cursor_anm_num"), 0);
    for (int i = 0; i < animationCount; ++i) {
      Animation animation;
      const std::string prefix = numbered("anim", i, "");
      const int moves = config.getInt(prefix + "_move_num");
      for (int j = 0; j < moves; ++j) {
        const std::string key = prefix + numbered("_move", j, "_");
        MoveKey move;
        move.seconds = config.getFloat(key + "sec");
        move.x = config.getFloat(key + "x");
        move.y = config.getFloat(key + "y");
        move.easing = config.getInt(key + "type", -1);
        animation.moveSeconds += move.seconds;
        animation.moves.push_back(move);
      }
      const int rotations = config.getInt(prefix + "_rotate_num");
      for (int j = 0; j < rotations; ++j) {
        const std::string key = prefix + numbered("_rotate", j, "_");
        RotateKey rotate;
        rotate.seconds = config.getFloat(key + "sec");
        rotate.inverse = config.getBool(key + "inverse");
        animation.rotateSeconds += rotate.seconds;
        animation.rotations.push_back(rotate);
      }
      // An animation without a positive total is emptied, so animate can take a non-empty move
      // list as proof that its period is above zero. Written as a negation, the test also catches
      // NaN.
      if (!(animation.moveSeconds > 0.0f)) animation.moves.clear();
      if (!(animation.rotateSeconds > 0.0f)) animation.rotations.clear();
      animations_.push_back(std::move(animation));
    }
  }
  // Called directly because onScreenSize skips the scaling when the size is unchanged, and the
  // images just loaded have no scaled values yet. The second call then records the size in the
  // shared state.
  applyScale(createdWidth_, createdHeight_);
  onScreenSize(createdWidth_, createdHeight_);
}

// Tells whether there is anything to show at all, whatever the fade is doing; isVisible asks
// whether something has a non-zero alpha right now.
bool DrawCursor::isShown() const {
  return backAlphaMax_ != 0.0f ||
         std::any_of(images_.begin(), images_.end(), [](const Image& image) { return image.texture != nullptr; });
}

bool DrawCursor::isVisible() const {
  return backAlpha_ != 0.0f ||
         std::any_of(images_.begin(), images_.end(), [](const Image& image) { return image.currentAlpha != 0.0f; });
}

void DrawCursor::show(bool immediately) { fade_.fadeIn(immediately); }

void DrawCursor::hide(bool immediately) { fade_.fadeOut(immediately); }

// The configured offsets stay unscaled and the scaled ones are worked out afresh from them, so
// repeated size changes do not build up rounding errors.
void DrawCursor::applyScale(int width, int height) {
  scaledWidth_ = width;
  scaledHeight_ = height;
  scale_ = screenScale(baseWidth_, baseHeight_, width, height);
  for (Image& image : images_) {
    image.scaledOffsetX = float(image.offsetX) * scale_;
    image.scaledOffsetY = float(image.offsetY) * scale_;
    image.effectiveScale = image.baseScale * scale_;
  }
}

void DrawCursor::onScreenSize(int32_t width, int32_t height) {
  shared().width = width;
  shared().height = height;
  if (width != scaledWidth_ || height != scaledHeight_) applyScale(width, height);
}

// Gives null when the mode's index is negative or past the loaded images, so a bad config value
// leads to no cursor picture. mode_ itself is not checked and must be a valid index.
DrawCursor::Image* DrawCursor::currentImage() {
  const int index = imageOfMode_[mode_];
  return index >= 0 && size_t(index) < images_.size() ? &images_[size_t(index)] : nullptr;
}

const DrawCursor::Image* DrawCursor::currentImage() const {
  // The cast is harmless because the other overload changes nothing; the result becomes const
  // again on return.
  return const_cast<DrawCursor*>(this)->currentImage();
}

void DrawCursor::update(float seconds) {
  const FadeTimeline::Step step = fade_.advance(seconds);
  // Restarting comes before the advance below, so the first step of a new showing already counts
  // towards the pattern and rotation.
  if (step.restartAnimations) {
    pattern_.reset();
    rotationTimer_ = angle_ = 0.0f;
  }
  if (step.setLevel) {
    backAlpha_ = step.level * backAlphaMax_;
    // Every image gets the level, not just the current one, so a mode change in the middle of a
    // fade continues at the same strength.
    for (Image& image : images_) image.currentAlpha = step.level * image.alphaMax;
  }
  if (step.animate) {
    if (Image* image = currentImage()) {
      pattern_.advance(step.dt, image->patternSeconds, image->grid.count);
      // A blink period of 0 means no blinking; the test also keeps a zero period away from
      // wrapPeriod.
      if (image->blinkSeconds != 0.0f) {
        image->blinkTimer = wrapPeriod(image->blinkTimer + step.dt, image->blinkSeconds);
        image->blinkFactor = blinkFactor(image->blinkTimer, image->blinkSeconds, image->blinkBegin, image->blinkEnd);
      }
      image->scaledOffsetX = float(image->offsetX) * scale_;
      image->scaledOffsetY = float(image->offsetY) * scale_;
    }
  }
  animate(step.dt);
}

void DrawCursor::animate(float dt) {
  // Cleared first so that a mode without an animation, or without moves, puts the cursor back at
  // its resting place.
  motionX_ = motionY_ = 0.0f;
  const int index = animationOfMode_[mode_];
  if (index < 0 || size_t(index) >= animations_.size()) return;
  const Animation& animation = animations_[size_t(index)];
  if (!animation.moves.empty()) {
    // Each key moves on from where the last one ended. With keys of 1 s by (10, 0) and 2 s by (0,
    // 20) and the timer at 2, the first key is used up, 1 s remains of the second, and linear
    // easing at 0.5 gives (10, 10) before scaling.
    moveTimer_ = wrapPeriod(moveTimer_ + dt, animation.moveSeconds);
    float remaining = moveTimer_;
    float fromX = 0.0f, fromY = 0.0f;
    float toX = 0.0f, toY = 0.0f;  // past every key (rounding): the animation's end
    float eased = 0.0f;
    bool found = false;
    for (const MoveKey& move : animation.moves) {
      // At the exact end of a key the time still belongs to that key, at fraction 1, which is the
      // same point where the next one starts.
      if (move.seconds >= remaining) {
        // A key of no length counts as passed.
        eased = ease(move.easing, move.seconds > 0.0f ? remaining / move.seconds : 1.0f);
        toX = fromX + move.x;
        toY = fromY + move.y;
        found = true;
        break;
      }
      remaining -= move.seconds;
      fromX += move.x;
      fromY += move.y;
    }
    if (!found) toX = fromX, toY = fromY;
    motionX_ = (fromX + (toX - fromX) * eased) * scale_;
    motionY_ = (fromY + (toY - fromY) * eased) * scale_;
  }
  // The period is the first key's own length. It is tested because the total can be positive
  // through a later key while this one is 0.
  if (!animation.rotations.empty() && animation.rotations.front().seconds != 0.0f) {
    const RotateKey& rotate = animation.rotations.front();
    rotationTimer_ = wrapPeriod(rotationTimer_ + dt, rotate.seconds);
    angle_ = turnAngle(rotationTimer_, rotate.seconds, rotate.inverse);
  }
}

void DrawCursor::draw() {
  if (!isVisible()) return;
  OverlayPainter& painter = overlayPainter();
  const int width = shared().width, height = shared().height;
  CursorDrawBracket::prepare2D(painter, width, height);
  // The backdrop is drawn first so that the cursor lies on top of it.
  if (backAlpha_ != 0.0f) drawFullScreen(painter, shared().backdrop.get(), width, height, alphaByte(backAlpha_));
  if (const Image* image = currentImage()) {
    // Fade and blink multiply: a level of 0.5 with a blink factor of 0.5 draws at a quarter.
    const float alpha = image->currentAlpha * image->blinkFactor;
    if (image->texture && alpha > 0.0f) {
      drawCell(painter, image->texture.get(), image->grid, pattern_.index,
               float(width) * 0.5f + image->scaledOffsetX + motionX_ + translationX_,
               float(height) * 0.5f + image->scaledOffsetY + motionY_ + translationY_,
               float(image->grid.width) * image->effectiveScale, float(image->grid.height) * image->effectiveScale,
               angle_, alphaByte(alpha));
    }
  }
  CursorDrawBracket::resetScissor(painter);
}

// Stores the point as a distance from the centre, which draw adds back: at width 1280, x 100 is
// kept as -540 and drawn at 640 - 540 = 100. The shared size must be set beforehand, and after a
// size change the cursor keeps its distance from the centre, not its pixel position.
void DrawCursor::setPosition(const float* point) {
  if (!point) return;
  translationX_ = point[0] - float(shared().width) * 0.5f;
  translationY_ = point[1] - float(shared().height) * 0.5f;
}

// The hot spot as configured, without scale_ applied, so a caller that needs screen pixels has to
// scale it.
std::array<float, 4> DrawCursor::getOffset() const { return {float(hotSpotX_), float(hotSpotY_), 0.0f, 1.0f}; }

}  // namespace brisk::fw::frame
