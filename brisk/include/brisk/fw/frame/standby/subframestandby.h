#pragma once

#include <cstdint>
#include <string>

#include "brisk/fw/frame/framebase.h"
#include "gui/core/guibehavior.h"

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::standby {

// The first sub-frame: names the application's configuration section, brings up the GUI and the
// system dialogs, waits for a requested platform sign-in, sets the content client up once per
// process, applies the debug-log switch and connects the remote debug link when one is configured
// ("vadel_serial" and "vadel_hostname" in section "brisk").
class SubFrameStandby : public FrameBase, public mk::gui::IGuiBehavior {
public:
  explicit SubFrameStandby(MainFrame& frame) : frame_(frame) {}
  ~SubFrameStandby() override = default;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;

  void onLoadedMenu(mk::gui::GuiMenu* menu) override;

  // The content client's one-time set-up has run in this process (and the client was not shut down
  // since).
  static bool contentClientReady();
  // The main frame shut the content client down: the standby of a later main frame in this process
  // sets it up again.
  static void contentClientShutDown();

private:
  MainFrame& frame_;
  uint8_t updateStep_ = 0, initStep_ = 0, finalizeStep_ = 0;
  uint8_t debugLinkWanted_ = 0;
  int32_t dialogHandle_ = -1;
  std::string debugLinkSerial_, debugLinkHost_;
};

}  // namespace brisk::fw::frame::standby
