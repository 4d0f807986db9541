#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisk::fw {

// The window placement file ".win.bin" of the work folder: client width, height, x and y as decimal
// numbers, each on its own line (x and y may be negative).
struct WindowPlacement {
  int32_t width = 0, height = 0, x = 0, y = 0;
};

// Reads the four numbers, skipping white space between them; from the first that is missing or no
// number on, the values read 0. Sizes that are not above 0 make the file's values unusable (false).
bool parseWindowPlacement(const char* text, size_t length, WindowPlacement& placement);
std::string formatWindowPlacement(const WindowPlacement& placement);

// A display's area on the desktop, as the monitor list gives it.
struct MonitorArea {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The placement of the one window: loaded before the window exists, restored on a monitor that shows
// it, recorded as the window moves and resizes, and saved half a second after the last change.
class WindowPlacementState {
public:
  static constexpr int64_t kSaveDelayNs = 500'000'000;

  explicit WindowPlacementState(std::string path) : path_(std::move(path)) {}

  // Reads the file; usable values replace the size and position. True when the file opened.
  bool load();
  bool loaded() const { return loaded_; }
  // The position to restore: the saved one when a monitor (in list order) holds its top-left corner,
  // at least 10 pixels below the monitor's top, and at least half of the window each way.
  std::optional<WindowPlacement> restoreTarget(const std::vector<MonitorArea>& monitors) const;

  void setTracking(bool on) { tracking_ = on; }
  void setSize(int32_t width, int32_t height) {
    placement_.width = width;
    placement_.height = height;
  }
  // Events of the window (times from a steady clock, nanoseconds).
  void onWindowMove(int32_t x, int32_t y, int64_t now);
  void onWindowSize(int32_t width, int32_t height, int64_t now);
  // Writes the file when changed and more than half a second has passed; true when written.
  bool saveIfDue(int64_t now);

  const WindowPlacement& placement() const { return placement_; }
  bool dirty() const { return dirty_; }

private:
  std::string path_;
  WindowPlacement placement_;
  bool loaded_ = false;
  bool tracking_ = false;
  bool dirty_ = false;
  int64_t lastChange_ = 0;
};

}  // namespace brisk::fw
