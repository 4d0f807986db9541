#pragma once

// The picture of a gallery replay ("cgviewer"): the scene's screen picture in "screen", and "col",
// the area whose clicks ask the replay for its next line. The frame flag is set again at each of the
// controller's updates; the owning screen clears it when it takes a click, so it hands on at most one
// click an update.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "game/menus/uiscreenviewer.h"
#include "game/menus/uitoucharea.h"

namespace brisk::game {

class CgViewerController : public UiController {
public:
  // Adds "screen" and "col".
  void onBound() override;
  // Sets the frame flag and nothing else: the parts get no update through it.
  void update(double seconds) override;

  UiScreenViewer& viewer() { return screen_; }
  UiTouchArea& area() { return col_; }
  bool frameFlag() const { return frameFlag_ != 0; }
  void clearFrameFlag() { frameFlag_ = 0; }

private:
  UiScreenViewer screen_;
  UiTouchArea col_;
  uint8_t frameFlag_ = 1;
};

}  // namespace brisk::game
