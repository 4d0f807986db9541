#pragma once

#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::frame {

// What the sub-frames share of their GUI set-up: the system GUI manager and its root folder.
inline GuiManager& systemGui(MainFrame& frame) { return frame.services().gui->systemManager(); }
inline std::string guiRoot(const MainFrame& frame) { return frame.dataRoot() + "/.brisk/gui"; }

// Initialises the system GUI manager under the GUI root, sized by the game engine's viewport (a
// 1 x 1 rectangle when there is no engine).
void initializeSystemGui(MainFrame& frame);

// The fades every sub-frame starts and ends with.
inline void fadeIn(MainFrame& frame) { frame.services().vfx->fadeFromBlack(0.0f); }
inline void fadeOut(MainFrame& frame) { frame.services().vfx->fadeToBlack(0.0f); }

}  // namespace brisk::fw::frame
