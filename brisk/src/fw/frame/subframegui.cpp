#include "brisk/fw/frame/subframegui.h"

#include <cmath>

#include "brisk/fw/gameengine.h"

namespace brisk::fw::frame {

void initializeSystemGui(MainFrame& frame) {
  GameEngineRect viewport{0.0f, 0.0f, 1.0f, 1.0f};
  if (IGameEngine* engine = frame.gameEngine()) engine->getViewport(viewport);
  const int width = int(std::fabs(viewport.right - viewport.left));
  const int height = int(std::fabs(viewport.bottom - viewport.top));
  if (mk::gui::GuiManager* gui = systemGui(frame)) gui->initialize(guiRoot(frame).c_str(), width, height);
}

}  // namespace brisk::fw::frame
