#pragma once

#include "brisk/fw/frame/mainframe.h"
#include "gui/core/guimanager.h"

namespace brisk::fw {
struct GameEngineRect;
}

namespace brisk::fw::frame {

// What the sub-frames share of their GUI set-up: the framework's GUI manager (null while no GUI is
// set up, as without a window) and its root folder.
inline mk::gui::GuiManager* systemGui(MainFrame& frame) { return frame.guiManager(); }
inline std::string guiRoot(const MainFrame& frame) { return frame.dataRoot() + "/.brisk/gui"; }

// A viewport's width and height in whole pixels; a rectangle given right to left or bottom to top
// still has a positive size.
void viewportSize(const GameEngineRect& viewport, int& width, int& height);
// The game engine's viewport size (1 x 1 without an engine).
void systemGuiSize(MainFrame& frame, int& width, int& height);

// Starts the menu API and loads the dialog menu a framework sub-frame answers through, with the
// sub-frame as the GUI's behaviour. False while the menu API is not ready yet: ask again next frame.
bool openDialogMenu(MainFrame& frame, mk::gui::IGuiBehavior* behavior);

// The fades every sub-frame starts and ends with.
inline void fadeIn(MainFrame& frame) { frame.services().vfx->fadeFromBlack(0.0f); }
inline void fadeOut(MainFrame& frame) { frame.services().vfx->fadeToBlack(0.0f); }

}  // namespace brisk::fw::frame
