#pragma once

// The boot menu of the development environment: the boot choices, and while the remote debug link's
// direct socket is open the port and the machine's IPv4 addresses KRV needs to reach the game.

#include <string>
#include <vector>

#include "brisk/fw/debug/debugwindow.h"

namespace brisk::fw::debug {

class DebugMenuTop final : public DebugWindowBase, public frame::DebugMenuTop {
public:
  // The boot choices, numbered from 1 in this order.
  static constexpr const char* kItems[] = {"boot game",         "boot dev", "boot dev nodbg",
                                           "boot dev localize", "boot stg", "boot rel",
                                           "game pad config"};
  static constexpr uint32_t kLinkColour = 0xFFC0C0A0u;

  // Builds the list and logs the network adapters (their addresses too while they are up).
  DebugMenuTop(const DebugMenuEnvironment* environment, int16_t x = 0, int16_t y = 0);

  void onSelect(int) override {}
  int getRowCount() const override { return 0; }
  int getWidestText() const override { return 0; }
  // Draws the list and the link block: the choice (1 to 7), or 0 while nothing is chosen.
  int update() override;
  int poll() override { return update(); }

  DebugWindowList* list() const { return static_cast<DebugWindowList*>(child_); }
  const std::vector<std::string>& ipTexts() const { return ipTexts_; }
  // Where the link block stood at the last update.
  int32_t linkX() const { return linkX_; }
  int32_t linkY() const { return linkY_; }

private:
  void collectAddresses();

  std::vector<std::string> ipTexts_;
  int32_t linkX_ = 0, linkY_ = 0;
};

}  // namespace brisk::fw::debug
