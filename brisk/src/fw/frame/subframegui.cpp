/*
 * Sets the system GUI up for a sub-frame and puts it back afterwards, sizing it from the engine's
 * viewport. setupGui and restoreGui belong together, as the second restores the orientation switch
 * the first saved.
 */
#include "brisk/fw/frame/subframegui.h"

#include <cmath>

#include "brisk/fw/gameengine.h"

namespace brisk::fw::frame {

void viewportSize(const GameEngineRect& viewport, int& width, int& height) {
  // fabs lets either edge come first, and the cast drops fractions: 1279.9 becomes 1279.
  width = int(std::fabs(viewport.right - viewport.left));
  height = int(std::fabs(viewport.bottom - viewport.top));
}

void systemGuiSize(MainFrame& frame, int& width, int& height) {
  // Without an engine the GUI gets a size of 1 by 1.
  GameEngineRect viewport{0.0f, 0.0f, 1.0f, 1.0f};
  if (IGameEngine* engine = frame.gameEngine()) engine->getViewport(viewport);
  viewportSize(viewport, width, height);
}

void FrameBase::setupGui(MainFrame& main) {
  const std::string root = guiRoot(main);
  int width = 0, height = 0;
  systemGuiSize(main, width, height);
  mk::gui::GuiManager* gui = systemGui(main);
  if (gui == nullptr) return;
  gui->setHashLongIds(1);
  savedInstantOrientation_ = gui->getInstantOrientationSwitch();
  gui->setInstantOrientationSwitch(0);
  gui->initialize(root.c_str(), width, height);
}

void FrameBase::restoreGui(MainFrame& main) {
  mk::gui::GuiManager* gui = systemGui(main);
  if (gui == nullptr) return;
  // Detached before terminate, so that the shutdown cannot call back into the sub-frame.
  gui->setBehavior(nullptr);
  gui->terminate();
  gui->setInstantOrientationSwitch(savedInstantOrientation_);
}

bool openDialogMenu(MainFrame& frame, mk::gui::IGuiBehavior* behavior) {
  if (!frame.services().menuApi->initialize()) return false;
  if (mk::gui::GuiManager* gui = systemGui(frame)) {
    // Set before loadMenu, so the behavior is in place when the menu reports that it has loaded.
    gui->setBehavior(behavior);
    gui->loadMenu("dialog.xml");
  }
  return true;
}

}  // namespace brisk::fw::frame
