#include <SDL2/SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/stringutil.h"
#include "platform/os/debug.h"

namespace brisk::fw {
namespace {

// A box can be shown only from the main thread of a process that has a display and a real video
// driver (tests run with the offscreen one).
bool canShowMessageBox() {
  if (gettid() != getpid()) return false;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

}  // namespace

void reportAssertion(const char* file, int line, const char* message, const char* expression) {
  if (!frame::debugSwitch()) return;
  char expressionPart[256] = "";
  if (expression) {
    const int n = std::snprintf(expressionPart, sizeof expressionPart, "expr: %s\n", expression);
    // A cut expression still ends its part with a line feed.
    if (n >= int(sizeof expressionPart)) expressionPart[sizeof expressionPart - 2] = '\n';
  }
  char messagePart[512] = "";
  if (message) std::snprintf(messagePart, sizeof messagePart, "\n%s", message);
  char text[992];
  std::snprintf(text, sizeof text, "%s%s(%d)%s", expressionPart, file ? file : "", line, messagePart);

  std::fprintf(stderr, "<brisk assertion failed>\n%s\n", text);
  std::fflush(stderr);
  if (canShowMessageBox())
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "brisk assertion failed", text, nullptr);
  // Stop in the debugger only when one is attached: without one the trap would end the process.
  if (frame::debugSwitch() && platform::os::debuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace brisk::fw
