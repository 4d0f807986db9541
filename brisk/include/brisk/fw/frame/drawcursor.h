#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/overlayparts.h"
#include "gui/core/guicursor.h"

namespace brisk::fw::frame {

// The pointer picture the GUI draws: pictures with pattern cells and blink, looping motion
// animations with easing and a turn, a normal and a wait mode that each pick a picture and an
// animation, and a backdrop faded in and out after delays. The fade state, the screen size the
// cursors draw at and the backdrop texture are one for the whole process.
class DrawCursor final : public mk::gui::GuiCursor {
public:
  struct Image {
    std::shared_ptr<OverlayTexture> texture;  // null: never drawn
    int offsetX = 0, offsetY = 0;
    int textureWidth = 0, textureHeight = 0;
    float baseScale = 1.0f, alphaMax = 1.0f;
    overlay::CellGrid grid;
    float patternSeconds = 0.0f;
    float blinkSeconds = 0.0f, blinkBegin = 0.0f, blinkEnd = 0.0f;
    float scaledOffsetX = 0.0f, scaledOffsetY = 0.0f, effectiveScale = 1.0f;
    float blinkTimer = 0.0f, blinkFactor = 1.0f;
    float currentAlpha = 0.0f;
  };
  struct MoveKey {
    float seconds = 0.0f, x = 0.0f, y = 0.0f;
    int easing = -1;
  };
  struct RotateKey {
    float seconds = 0.0f;
    bool inverse = false;
  };
  struct Animation {
    std::vector<MoveKey> moves;
    std::vector<RotateKey> rotations;
    float moveSeconds = 0.0f, rotateSeconds = 0.0f;
  };

  DrawCursor() : fade_(&sharedFadeState()) {}
  ~DrawCursor() override = default;

  // Reads the configuration below the root and takes the screen size.
  void setup(const char* configPath, const char* rootPath, int32_t width, uint32_t height) override;
  // True when there is a backdrop or a picture to show.
  bool isShown() const override;
  bool isVisible() const override;
  void show(bool immediately) override;
  void hide(bool immediately) override;
  void onScreenSize(int32_t width, int32_t height) override;
  void update(float seconds) override;
  void draw() override;
  void setPosition(const float* point) override;
  void setNormalAnimation() override { mode_ = 0; }
  void setWaitAnimation() override { mode_ = 1; }
  std::array<float, 4> getOffset() const override;

  // Releases what the cursors share (the backdrop texture) and hides them.
  static void releaseShared();
  // Easing of a move key for a fraction 0..1: 1 sine in, 2 sine out, 3 sine in and out, else linear.
  static float ease(int type, float fraction);

  int fadeState() const { return fade_.state(); }
  int mode() const { return mode_; }
  float scale() const { return scale_; }
  float backAlpha() const { return backAlpha_; }
  float motionX() const { return motionX_; }
  float motionY() const { return motionY_; }
  float angle() const { return angle_; }
  int patternIndex() const { return pattern_.index; }
  const std::vector<Image>& images() const { return images_; }
  const std::vector<Animation>& animations() const { return animations_; }

private:
  static int& sharedFadeState();
  void applyScale(int width, int height);
  Image* currentImage();
  const Image* currentImage() const;
  void animate(float dt);

  std::string baseDirectory_;
  std::string configPath_;
  int baseWidth_ = 0, baseHeight_ = 0;
  int hotSpotX_ = 0, hotSpotY_ = 0;
  float backAlphaMax_ = 0.0f;
  int createdWidth_ = 0, createdHeight_ = 0;
  int scaledWidth_ = -1, scaledHeight_ = -1;  // the size the scale was computed for
  float scale_ = 1.0f;
  float backAlpha_ = 0.0f;
  overlay::FadeTimeline fade_;
  float motionX_ = 0.0f, motionY_ = 0.0f;
  overlay::PatternCycle pattern_;
  float moveTimer_ = 0.0f, rotationTimer_ = 0.0f, angle_ = 0.0f;
  std::vector<Image> images_;
  std::vector<Animation> animations_;
  int mode_ = 0;
  int imageOfMode_[2] = {0, 0};
  int animationOfMode_[2] = {-1, -1};
  float translationX_ = 0.0f, translationY_ = 0.0f;
};

}  // namespace brisk::fw::frame
