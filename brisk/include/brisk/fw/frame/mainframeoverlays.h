#pragma once

#include <memory>
#include <string>

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

class DrawCursor;
class TapActionMark;
class WaitingMark;

// The main frame's overlays: the waiting mark ("root/system/waiting.config"), the networking mark
// ("root/system/networking.config", when the main configuration asks for it), the tap action mark
// ("root/system/tapaction.config") and the drawn cursor ("root/system/cursor.config"). Each is
// dropped right after loading when its configuration gives it nothing to show.
class ShellOverlays final : public Overlays {
public:
  static constexpr const char* kWaitingConfig = "root/system/waiting.config";
  static constexpr const char* kNetworkingConfig = "root/system/networking.config";
  static constexpr const char* kTapActionConfig = "root/system/tapaction.config";
  static constexpr const char* kCursorConfig = "root/system/cursor.config";

  ShellOverlays();
  ~ShellOverlays() override;

  bool load(const std::string& dataRoot, int width, int height, bool networkingMark) override;
  bool cursorConfigured() const override;
  std::shared_ptr<mk::gui::GuiCursor> cursor() const override;
  void update(float frameTime) override;
  void touchesBegan(const int32_t* x, const int32_t* y, int32_t count) override;
  void drawMarks() override;
  void drawTapAction() override;
  void beginWaiting() override;
  void endWaiting() override;
  void resize(int width, int height) override;
  void release() override;

  WaitingMark* waitingMark() const { return waiting_.get(); }
  WaitingMark* networkingMark() const { return networking_.get(); }
  TapActionMark* tapActionMark() const { return tap_.get(); }
  DrawCursor* drawCursor() const { return cursor_.get(); }
  int waitingRequests() const { return waitingRequests_; }

private:
  std::unique_ptr<WaitingMark> waiting_;
  std::unique_ptr<WaitingMark> networking_;
  std::unique_ptr<TapActionMark> tap_;
  std::shared_ptr<DrawCursor> cursor_;
  int waitingRequests_ = 0;
};

}  // namespace brisk::fw::frame
