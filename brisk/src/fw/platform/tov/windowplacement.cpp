/*
 * Remembers the game window's size and position between runs in a small text file in the work
 * folder. loadWindowPlacement creates the state and has to come first, since moves, sizes and
 * saves are ignored without it. Move and size events mark the state as changed, and
 * saveWindowPlacement, called repeatedly, writes it once the changes have settled.
 * restoreWindowPlacement moves the window back if a monitor still shows enough of it. The free
 * functions guard the shared state with one mutex.
 */
#include "brisk/fw/platform/tov/windowplacement.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include <SDL2/SDL_video.h>

#include <memory>
#include <mutex>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"

namespace brisk::fw {
namespace {

// One signed decimal number after optional white space; false (nothing consumed) when there is none
// or it does not fit 32 bits.
bool readNumber(const char* text, size_t length, size_t& at, int32_t& value) {
  size_t p = at;
  while (p < length && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  bool negative = false;
  if (p < length && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  const size_t digits = p;
  int64_t number = 0;
  while (p < length && text[p] >= '0' && text[p] <= '9') {
    number = number * 10 + (text[p++] - '0');
    // Stops a long row of digits before it can overflow 64 bits. The bound is one above INT32_MAX
    // so that -2147483648 still gets through to the range check below.
    if (number > int64_t(INT32_MAX) + 1) return false;
  }
  if (p == digits) return false;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = int32_t(number);
  at = p;
  return true;
}

}  // namespace

// Reads width, height, x and y in that order; after the first number that fails, the remaining
// fields become 0. Only the size decides the result, so "800 600" is accepted with position 0, 0.
bool parseWindowPlacement(const char* text, size_t length, WindowPlacement& placement) {
  int32_t* fields[4] = {&placement.width, &placement.height, &placement.x, &placement.y};
  size_t at = 0;
  bool reading = true;
  for (int32_t* field : fields) {
    int32_t value = 0;
    reading = reading && readNumber(text, length, at, value);
    *field = reading ? value : 0;
  }
  return placement.width > 0 && placement.height > 0;
}

std::string formatWindowPlacement(const WindowPlacement& placement) {
  // Four numbers of up to 11 characters, a newline after each and the terminator come to 49 bytes,
  // so nothing is cut.
  char text[64];
  std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n", placement.width, placement.height, placement.x, placement.y);
  return text;
}

// True means that the file could be read, not that its content was usable. With unusable content
// placement_ keeps the size set before, and loaded_ is set all the same.
bool WindowPlacementState::load() {
  const std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(path_.c_str());
  if (!file) return false;
  loaded_ = true;
  WindowPlacement read;
  if (parseWindowPlacement(reinterpret_cast<const char*>(file->data()), size_t(file->size()), read)) {
    placement_ = read;
    logPrintf("load window size %d %d pos %d %d", read.width, read.height, read.x, read.y);
  }
  return true;
}

// Picks the first monitor that holds the window's top left corner, at least 10 below the monitor's
// top edge, and shows at least half of the width and of the height. On a monitor from x 0 to 1920,
// a window 1000 wide at x 1500 shows 420, or 0.42, and is refused; at x 1400 it shows 0.52 and
// passes.
std::optional<WindowPlacement> WindowPlacementState::restoreTarget(const std::vector<MonitorArea>& monitors) const {
  const WindowPlacement& p = placement_;
  if (!loaded_ || p.width <= 0 || p.height <= 0) return std::nullopt;
  for (const MonitorArea& m : monitors) {
    // Summed in 64 bits, because the placement comes from a file and may lie close to the int32_t
    // limits.
    const int64_t right = int64_t(m.x) + m.width, bottom = int64_t(m.y) + m.height;
    if (p.x < m.x || p.x >= right || p.y < int64_t(m.y) + 10 || p.y >= bottom) continue;
    const float inX = float(std::min<int64_t>(right, int64_t(p.x) + p.width) - p.x) / float(p.width);
    const float inY = float(std::min<int64_t>(bottom, int64_t(p.y) + p.height) - p.y) / float(p.height);
    if (inX < 0.5f || inY < 0.5f) continue;
    logPrintf("restore window(pos %d %d size %d %d) in monitor(\"%s\" pos %d %d size %d %d)", p.x, p.y, p.width,
              p.height, m.name.c_str(), m.x, m.y, m.width, m.height);
    return p;
  }
  return std::nullopt;
}

void WindowPlacementState::onWindowMove(int32_t x, int32_t y, int64_t now) {
  logPrintf("move window %d %d", x, y);
  // Until restoreWindowPlacement turns tracking on, moves are ignored, so the position a new
  // window happens to get does not overwrite the loaded one. Sizes are recorded from the start.
  if (!tracking_) return;
  placement_.x = x;
  placement_.y = y;
  dirty_ = true;
  lastChange_ = now;
}

void WindowPlacementState::onWindowSize(int32_t width, int32_t height, int64_t now) {
  logPrintf("change window %d %d", width, height);
  placement_.width = width;
  placement_.height = height;
  dirty_ = true;
  lastChange_ = now;
}

// Each recorded change restarts the delay, so a long drag leads to one write after it has ended.
// The mark is cleared before the checks, so a skipped or failed write waits for the next change.
bool WindowPlacementState::saveIfDue(int64_t now) {
  if (!dirty_ || now - lastChange_ < kSaveDelayNs) return false;
  dirty_ = false;
  const WindowPlacement& p = placement_;
  if (p.width <= 0 || p.height <= 0) return false;  // minimised: nothing worth keeping
  const std::string text = formatWindowPlacement(p);
  if (util::FileUtil::writeFile(path_.c_str(), text.data(), int64_t(text.size()), 0600) < 0) return false;
  logPrintf("save window size %d %d pos %d %d", p.width, p.height, p.x, p.y);
  return true;
}

}  // namespace brisk::fw

// ---- the placement of the game's window ---------------------------------------------------------

namespace brisk::fw {
namespace {

int64_t placementSteadyNow() { return platform::os::performanceCounter(); }

struct PlacementGlobals {
  std::mutex mutex;  // moves and sizes arrive on the main thread, the save runs on the render thread
  std::unique_ptr<WindowPlacementState> state;
  int64_t (*clock)() = placementSteadyNow;
};

// Allocated once and not freed, so the mutex still exists for threads and static destructors that
// run while the process exits.
PlacementGlobals& placementGlobals() {
  static PlacementGlobals* globals = new PlacementGlobals;
  return *globals;
}

}  // namespace

void loadWindowPlacement(const std::string& workDirectory, int& width, int& height) {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  g.state = std::make_unique<WindowPlacementState>(workDirectory + "/.win.bin");
  // Set before loading, so the state has a size even if the file is missing or unusable. In that
  // case width and height come back as they were given.
  g.state->setSize(width, height);
  if (g.state->load()) {
    width = g.state->placement().width;
    height = g.state->placement().height;
  }
}

// A change that has not been written yet is dropped with the state.
void releaseWindowPlacement() {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  g.state.reset();
}

bool windowPlacementLoaded() {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  return g.state && g.state->loaded();
}

WindowPlacement windowPlacement() {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  return g.state ? g.state->placement() : WindowPlacement{};
}

void restoreWindowPlacement() {
  PlacementGlobals& g = placementGlobals();
  // The target is worked out under the lock but applied after it is released: setWindowPosition at
  // the end takes the same mutex, which is not recursive, and would block for good.
  std::optional<WindowPlacement> target;
  {
    std::lock_guard<std::mutex> hold(g.mutex);
    if (!g.state) return;
    // Turned on before the window is moved, so that this move is recorded too.
    g.state->setTracking(true);
    std::vector<MonitorArea> areas;
    for (const tovwrap::MonitorRecord& m : tovwrap::monitors()) areas.push_back(m.area);
    target = g.state->restoreTarget(areas);
  }
  if (target) {
    tovwrap::setWindowPos(target->x, target->y);
    return;
  }
  // No monitor fits, so the window stays where it is and its present position replaces the saved
  // one; without a window that is 0, 0.
  int x = 0, y = 0;
  if (platform::window::Window* w = tovwrap::window()) SDL_GetWindowPosition(w->sdlWindow(), &x, &y);
  setWindowPosition(x, y);
}

void setWindowPosition(int x, int y) {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  if (g.state) g.state->onWindowMove(x, y, g.clock());
}

void recordWindowSize(int width, int height) {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  if (g.state) g.state->onWindowSize(width, height, g.clock());
}

bool saveWindowPlacement() {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  return g.state && g.state->saveIfDue(g.clock());
}

// Null brings the default clock back. The save delay is a difference between two readings, so a
// swap after a recorded change would compare times from different clocks.
void setPlacementClock(int64_t (*clock)()) {
  PlacementGlobals& g = placementGlobals();
  std::lock_guard<std::mutex> hold(g.mutex);
  g.clock = clock ? clock : placementSteadyNow;
}

}  // namespace brisk::fw
