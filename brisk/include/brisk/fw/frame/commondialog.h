#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

class OverlayTexture;

// A typed text handed back through a callback: idle (0), waiting for the platform's answer (1),
// delivering (2). A request of a kind other than 1 is answered -30002.
struct TextInputRequest {
  static constexpr int32_t kUnsupportedKind = -30002;

  // One frame of the request.
  void update();

  uint8_t state = 0;
  uint8_t created = 1;
  int32_t result = 0;
  std::string text;
  std::function<void(int32_t)> callback;
  int32_t kind = 0;
};

// The main frame's common dialog: one menu-API dialog whose answer goes to a callback (the main
// frame's mode 1), or a full-screen overlay while an outside screen has the focus (mode 2), and the
// text-input request beside it. No version check runs through it (the version check is a service of
// its own), so a tap or a suspension is not noted and there is no quality override.
class FrameCommonDialog : public CommonDialog {
public:
  FrameCommonDialog() = default;
  ~FrameCommonDialog() override;

  // Start-up: no handle, no callback, the overlay reset and (unless the main frame runs without
  // GUI) its 8 x 8 texture made.
  void clearPending() override;
  void noteTap() override {}
  void noteSuspend(int64_t) override {}
  void resumeCheck() override {}
  void qualityOverride(int& count, int& level) const override { count = level = 0; }
  // Every frame: the text-input request.
  void stateStep() override { textInput_.update(); }
  // While the main frame's mode is 1: an answered dialog is closed and its result handed over.
  void openStep() override;
  bool isOpen() const override { return handle_ != 0; }
  int state() const override { return overlayState_; }
  // The overlay's object, function, counter and text are dropped and its state goes back to idle.
  void reset() override;
  // While the overlay state is 1: a half-transparent black quad over the screen rectangle.
  void draw() override;
  // The FL runtime's shutdown with mode 1: the dialog is closed (a missing handle is reported).
  void close() override;
  // The main frame's shutdown: the dialog asked to close, then the overlay's pieces released.
  void closeAndRelease() override;
  void setScreenRect(int x, int y, int width, int height) override;

  // Hands the answer of a menu-API dialog to the callback; the main frame's mode becomes 1.
  void open(int32_t handle, std::function<void(int32_t)> callback);
  // The overlay is drawn from now on (state 1) until finish() (state 2) lets the main frame reset it.
  void showOverlay(std::function<void()> function, const std::string& text);
  void finishOverlay() { overlayState_ = 2; }
  TextInputRequest& textInput() { return textInput_; }
  int32_t handle() const { return handle_; }
  bool hasOverlayTexture() const { return overlayTexture_ != nullptr; }

private:
  int32_t handle_ = 0;
  std::function<void(int32_t)> callback_;
  std::function<void()> overlayFunction_;
  int32_t overlayCounter_ = 0;
  std::string overlayText_;
  int32_t overlayState_ = 0;
  std::shared_ptr<OverlayTexture> overlayTexture_;
  int screenX_ = 0, screenY_ = 0, screenWidth_ = 0, screenHeight_ = 0;
  TextInputRequest textInput_;
};

}  // namespace brisk::fw::frame
