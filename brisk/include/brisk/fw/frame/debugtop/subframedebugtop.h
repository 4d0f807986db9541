#pragma once

#include <cstdint>

#include "brisk/fw/frame/framebase.h"

namespace brisk::fw::frame {
class MainFrame;
class DebugMenuTop;
}

namespace brisk::fw::frame::debugtop {

// Shows the debug menu top and ends with the entry the user picks (1 to 8). A menu top that cannot
// be made is logged and the sub-frame ends with 1 ("boot game").
class SubFrameDebugTop : public FrameBase {
public:
  explicit SubFrameDebugTop(MainFrame& frame) : frame_(frame) {}
  ~SubFrameDebugTop() override;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;

private:
  void removeMenuTop();

  MainFrame& frame_;
  DebugMenuTop* menuTop_ = nullptr;
  int32_t chosen_ = 0;
};

}  // namespace brisk::fw::frame::debugtop
