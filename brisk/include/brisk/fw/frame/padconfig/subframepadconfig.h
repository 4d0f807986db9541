#pragma once

#include <cstdint>

#include "brisk/fw/frame/framebase.h"
#include "gui/core/guibehavior.h"

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::padconfig {

// Shows the system menu that assigns the game pad's buttons and ends at the update after the player
// closed it. A menu that cannot be made is logged and the sub-frame ends at its first update.
class SubFramePadConfig : public FrameBase, public mk::gui::IGuiBehavior {
public:
  explicit SubFramePadConfig(MainFrame& frame) : frame_(frame) {}
  ~SubFramePadConfig() override = default;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;
  void onLoadedMenu(mk::gui::GuiMenu* menu) override;

private:
  MainFrame& frame_;
  uint8_t initStep_ = 0, finalizeStep_ = 0;
};

}  // namespace brisk::fw::frame::padconfig
