#pragma once

#include <memory>
#include <string>

#include "brisk/fw/frame/overlayparts.h"

namespace brisk::fw::frame {

// A full-screen waiting overlay: a dimmed backdrop and up to two marks (pictures that cycle through
// pattern cells, turn and blink), faded in after a delay and out after a delay, all set by one
// configuration file below the data root.
class WaitingMark {
public:
  struct Mark {
    overlay::MarkPicture picture;
    float scaledOffsetX = 0.0f, scaledOffsetY = 0.0f;
    float effectiveScale = 1.0f;
    overlay::PatternCycle pattern;
    float rotationTimer = 0.0f, angle = 0.0f;
    float blinkTimer = 0.0f, blinkFactor = 1.0f;
    float currentAlpha = 0.0f;
  };

  WaitingMark(const std::string& dataRoot, const std::string& configPath, int width, int height);

  // False when the configuration gives neither a backdrop nor a mark picture.
  bool hasSomethingToShow() const;
  // Hidden -> the delay before the fade-in.
  void start();
  void update(float dt);
  // Ends the mark: at once during the delay, after the fade-in when so configured, else by fading
  // out from the level reached.
  void end();
  void resize(int width, int height);
  void draw();

  int state() const { return fade_.state(); }
  float backAlpha() const { return backAlpha_; }
  float scale() const { return scale_; }
  const Mark& mark(int index) const { return marks_[index]; }

private:
  void applyScale();
  void animate(Mark& mark, float dt);

  overlay::OverlayScreen screen_;
  std::shared_ptr<OverlayTexture> backdrop_;
  float backAlphaMax_ = 0.0f;
  float scale_ = 1.0f;
  float backAlpha_ = 0.0f;
  overlay::FadeTimeline fade_;
  Mark marks_[2];
};

}  // namespace brisk::fw::frame
