#pragma once

#include <cstdint>
#include <string>

#include "brisk/fw/frame/framebase.h"

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::logo {

// Names the window, opens the save database for the player, waits for the FL system data and, in
// the release environment, plays the logo movie of the starting orientation, which a touch or a
// turn of the screen skips.
class SubFrameLogo : public FrameBase {
public:
  explicit SubFrameLogo(MainFrame& frame) : frame_(frame) {}
  ~SubFrameLogo() override = default;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count, bool* handled) override;

  // The movie chosen at initialise; empty when none plays.
  const std::string& movieName() const { return movieName_; }

private:
  bool portrait() const;

  MainFrame& frame_;
  int32_t step_ = 0;
  uint8_t skipRequest_ = 0, movieShowing_ = 0, portraitAtStart_ = 0, initialized_ = 0;
  std::string movieName_;
};

// The window title: the application's display name for the language, a space and the version label.
std::string windowTitleFor(int language, const std::string& versionLabel);

}  // namespace brisk::fw::frame::logo
