#pragma once

// The shell's screen-level effects: the fade every sub-frame starts and ends with (a black overlay,
// or an effect object of the scene world shown for the length of the fade) and the full-screen
// picture the patch screen shows while it downloads. One instance per process; render thread only.

#include <cstdint>

#include "brisk/fw/frame/mainframeservices.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmqid.h"

namespace nutmeg::dw {
class NmTexture;
}

namespace brisk::fw::vfx {

class VfxManager final : public frame::VfxManager {
 public:
  VfxManager();
  ~VfxManager() override;

  // The process's instance while one exists.
  static VfxManager* instance();

  // Start a fade of `length` seconds to or from black. A non-null object identifier makes that
  // effect of the world do the fade (it is played and shown until the fade ends) in place of the
  // black overlay.
  void fadeToBlack(float length, const nutmeg::NmQID& object);
  void fadeFromBlack(float length, const nutmeg::NmQID& object);
  void fadeToBlack(float length) override { fadeToBlack(length, nutmeg::NmQID()); }
  void fadeFromBlack(float length) override { fadeFromBlack(length, nutmeg::NmQID()); }

  // Loads a PNG or WebP picture (chosen by the path's extension, in any case); a file that cannot be
  // read or decoded keeps the previous picture.
  void loadPicture(const char* path, float alpha);
  void releasePicture();
  void setPictureShown(bool shown) { pictureShown_ = shown; }
  bool showBackground(const std::string& path, float opacity) override {
    loadPicture(path.c_str(), opacity);
    pictureShown_ = hasPicture();
    return pictureShown_;
  }
  void hideBackground() override {
    pictureShown_ = false;
    releasePicture();
  }
  bool pictureShown() const { return pictureShown_; }
  bool hasPicture() const { return picture_.get() != nullptr; }
  float pictureAlpha() const { return pictureAlpha_; }

  float fadeLevel() const { return fadeLevel_; }
  int32_t viewportOffsetX() const { return viewportX_; }
  int32_t viewportOffsetY() const { return viewportY_; }
  std::array<int32_t, 2> viewportOffset() const override { return {viewportX_, viewportY_}; }

  // The main frame's calls.
  void setWorld(frame::World* world) override { world_ = world; }
  void setScreenSize(int width, int height) override;
  void update(float frameTime) override;
  // The engine's effect pass: nothing in the program switches it on.
  bool enabled() const override { return false; }
  void drawPicture() override;
  void clearFrameFlag() override {}
  bool backdropOn() const override { return false; }
  void drawBackdrop() override {}
  void drawEngineVfx(IGameEngine&) override {}
  void drawFade() override;
  void releaseContexts() override {}

  // Where drawPicture puts a w x h picture on a W x H screen: inside it, centred, aspect kept.
  struct Placement {
    float x, y, width, height;
  };
  static Placement letterbox(float screenWidth, float screenHeight, float pictureWidth, float pictureHeight);

 private:
  void startFade(float length, const nutmeg::NmQID& object, bool fromBlack);

  float elapsed_ = 1.0f;
  float length_ = 1.0f;
  float fadeLevel_ = 0.0f;
  bool fromBlack_ = true;
  nutmeg::NmQID fadeObject_;
  frame::World* world_ = nullptr;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> picture_;
  float pictureAlpha_ = 1.0f;
  bool pictureShown_ = false;
  int32_t viewportX_ = 0, viewportY_ = 0;
  int32_t width_ = 1280, height_ = 720;
};

}  // namespace brisk::fw::vfx
