#pragma once

#include <deque>
#include <string>

#include "brisk/fw/frame/overlayparts.h"

namespace brisk::fw::frame {

// A short effect where the player touches or clicks: every tap shows one instance of each configured
// picture at the tap, which animates (pattern cells, turn, growing scale, blink) and ends by itself.
class TapActionMark {
public:
  static constexpr size_t kMaxInstances = 24;

  struct Image {
    overlay::MarkPicture picture;
    float effectiveScale = 1.0f;
    float scaleBegin = 0.0f, scaleEnd = 0.0f, scaleSeconds = 0.0f;
  };
  struct Instance {
    int image = 0;
    float x = 0.0f, y = 0.0f;
    overlay::PatternCycle pattern;
    float rotationTimer = 0.0f, angle = 0.0f;
    float scaleTimer = 0.0f, currentScale = 1.0f;
    float blinkTimer = 0.0f, blinkFactor = 1.0f;
    float alpha = 1.0f;
  };

  TapActionMark(const std::string& dataRoot, const std::string& configPath, int width, int height);

  // False when neither picture could be loaded.
  bool hasSomethingToShow() const;
  void addTap(int32_t x, int32_t y);
  void update(float dt);
  void resize(int width, int height);
  // True when some instance would be drawn.
  bool isVisible() const;
  void draw();

  float scale() const { return scale_; }
  const Image& image(int index) const { return images_[index]; }
  const std::deque<Instance>& instances() const { return instances_; }

private:
  void applyScale();
  // Advances one instance; true when it has ended.
  bool advance(Instance& instance, float dt) const;

  overlay::OverlayScreen screen_;
  float scale_ = 1.0f;
  Image images_[2];
  std::deque<Instance> instances_;
  bool active_ = false;
};

}  // namespace brisk::fw::frame
