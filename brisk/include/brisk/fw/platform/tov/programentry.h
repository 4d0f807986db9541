#pragma once

#include <functional>
#include <memory>

namespace brisk::fw::frame {
class IRunnableMainFrame;
}

// The game program's run: folders, log sink, window and engine, the main frame driven once per
// engine frame by a behaviour on the render thread, the message loop on the main thread, and the
// teardown in a fixed order.
namespace brisk::fw {

// Process statuses: 0 after a quit; 1 when the folders, the window or the engine cannot start, or
// the main frame ends in failure (its error line goes to standard error).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// Start flag of the main frame: no window, no GUI, no pads, no engine drawing.
constexpr int kMainFrameWindowless = 4;

// How the run makes and drops the process-wide main frame. Until the main frame installs its own,
// an idle frame stands in: it is initialised at once and runs until asked to quit.
struct MainFrameMaker {
  std::function<std::shared_ptr<frame::IRunnableMainFrame>(int width, int height, int flags)> create;
  std::function<void()> release;
};
void setMainFrameMaker(MainFrameMaker maker);

// The lock file in the work folder that one start of the program holds while it runs.
constexpr const char* kWorkFolderLockName = "instance.lock";

// The process entry: folders, the work folder's lock (a second start in the same folder ends at once
// with kExitFailed and a line on standard error), runMain, then the exit page. Returns the process
// status.
int startProgram(int argc, char** argv);
// Start-up, main loop and shutdown; returns the process status.
int runMain(int argc, char** argv);

// Window and engine start-up: 0, -1 when the window or the engine instance cannot be made, -4 when
// the GUI drawing layer cannot start on the engine.
int initGraphics();
// One frame step of the main frame (render thread, or the main thread windowless): initialise until
// done, then update; true once the main frame has finished.
bool stepMainFrame();
// The main frame's draw after the engine's.
void drawMainFrame();

// The window and the engine instance exist.
bool windowReady();
// The main frame's initialisation has completed.
bool mainFrameReady();
// The framebuffer size the main frame was created with (and that the window reports since).
int framebufferWidth();
int framebufferHeight();
void setFramebufferSize(int width, int height);

}  // namespace brisk::fw
