#include "game/app/gameapplication.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/platform/tov/programentry.h"

int main(int argc, char** argv) {
  // The game registers its application object before the main frame exists.
  brisk::game::Application::instance();
  brisk::fw::setMainFrameMaker({&brisk::fw::frame::createRunnableMainFrame, &brisk::fw::frame::MainFrame::releaseInstance});
  return brisk::fw::startProgram(argc, argv);
}
