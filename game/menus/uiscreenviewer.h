#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/menus/uicontroller.h"

struct zvkTextureData;

namespace brisk::game {

// Follows the touches over its collision nodes: a drag of two fingers (its steps once it went past
// 30 layout units along an axis), and a two-finger tap (two fingers lifted without such a drag),
// latched until its owner reads it.
class UiTwoFingerTracker : public UiEventController {
public:
  // Travel past this many layout units (divided by the GUI's scale) makes a drag.
  static constexpr float kDragUnits = 30.0f;

  void onTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;
  void onTouchMoved(int32_t x, int32_t y, int32_t touchCount) override;
  void onTouchEnded(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;
  void onTouchCancelled(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;

  bool isDragging() const { return dragging_ != 0; }
  bool isActive() const { return active_; }
  int32_t touchCount() const { return touchCount_; }
  // The last step of the drag, kept until it is taken.
  int32_t stepX() const { return stepX_; }
  int32_t stepY() const { return stepY_; }
  void takeSteps() { stepX_ = stepY_ = 0; }
  // The tap latch: whether it changed since it was last cleared, and its value (1 a two-finger tap,
  // 0 a cancelled gesture).
  bool tapChanged() const { return tapChanged_; }
  uint8_t tapValue() const { return tapValue_; }
  void clearTap() { tapChanged_ = false; }

private:
  int32_t lastX_ = 0, lastY_ = 0;
  int32_t travelX_ = 0, travelY_ = 0;
  int32_t stepX_ = 0, stepY_ = 0;
  uint8_t dragging_ = 0;
  int32_t startX_ = 0, startY_ = 0;
  int8_t touchCount_ = 0;
  bool active_ = false;
  uint8_t tapValue_ = 0;
  bool tapChanged_ = false;
};

// Shows the game screen's picture, a 1280 x 750 texture ("qel_screen") that the scene is drawn
// into, in its "outer" image nodes fitted to the window, and, when scrolling is on, pans the part
// of it that a window of another shape shows, by two-finger drags over its "col" nodes. The texture
// is cleared on request and read back for the save slots' thumbnails.
class UiScreenViewer : public UiContainerController {
public:
  static constexpr uint32_t kTextureWidth = 1280, kTextureHeight = 750;
  static constexpr size_t kTextureBytes = size_t(kTextureWidth) * kTextureHeight * 4;
  // The picture in layout units: 1920 wide, 1125 (1920 x 0.5859375) high; 843.75 in portrait.
  static constexpr float kPictureWidth = 1920.0f, kPictureHeight = 1125.0f;
  static constexpr float kPictureAspect = 1.7066667f, kHeightShare = 0.5859375f;
  static constexpr float kPortraitHeight = 843.75f;

  UiScreenViewer() = default;
  ~UiScreenViewer() override;

  // Binds "col" and "outer", then makes a new texture (the old one goes) and shows it.
  void onBound() override;
  void update(double seconds) override;

  // Makes the texture anew (the old one destroyed after the replacement) and gives it to the
  // "outer" nodes; without a graphics device the texture stays null.
  void createScreenTexture();
  // Clears the texture to transparent black; returns once the clear has run on the GPU.
  void clearScreenTexture();
  // The texture's pixels, rows from the top, 8-bit red, green, blue and alpha; empty without a
  // texture or when the read fails.
  std::vector<uint8_t> readScreenTexture() const;
  static std::array<uint32_t, 2> screenTextureSize() { return {kTextureWidth, kTextureHeight}; }
  zvkTextureData* texture() const { return texture_; }

  // The scene's centre in pixels of the 1920-wide picture; the pan starts again from it.
  void setCentre(int16_t x, int16_t y);
  bool isDragging() const { return col_.isDragging(); }
  UiTwoFingerTracker& tracker() { return col_; }
  UiPartHandle& outer() { return outer_; }

  std::array<float, 2> centre() const { return centre_; }
  std::array<float, 2> panOffset() const { return pan_; }
  bool pannedHorizontally() const { return pannedHorizontally_ != 0; }
  bool canPan() const { return canPan_ != 0; }
  // The picture's part the outer nodes show: left, top, right, bottom in texture coordinates.
  std::array<float, 4> shownRegion() const { return region_; }

private:
  void showRegion(float left, float top, float right, float bottom);

  UiPartHandle outer_;
  UiTwoFingerTracker col_;
  zvkTextureData* texture_ = nullptr;
  std::array<float, 2> portraitOffset_{};
  std::array<float, 2> pan_{};
  std::array<float, 2> centre_{};
  uint8_t pannedHorizontally_ = 0;
  uint8_t canPan_ = 0;
  std::array<float, 4> region_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace brisk::game
