#pragma once

#include <cstdint>
#include <functional>

#include "brisk/fw/platform/tov/windowlayer.h"

namespace brisk::fw::tovwrap {

// What the window's event hooks reach of the main frame.
class IWindowInputTarget {
public:
  virtual ~IWindowInputTarget() = default;
  // The main frame has finished its initialise.
  virtual bool isReady() const = 0;
  // brisk.config's debug_mode.
  virtual bool debugMode() const = 0;
  // The screen-orientation setting: 0 free, 1 landscape, 2 portrait.
  virtual int orientation() const = 0;
  // The main frame's input gate is open.
  virtual bool isInputAccepted() const = 0;
  // Raw input; actions 1 press, 0 release.
  virtual void inputKey(int action, int key, int mods) = 0;
  virtual void inputMousePosition(int x, int y) = 0;
  virtual void inputMouseButton(int button, bool down) = 0;
  virtual void inputWheel(float delta) = 0;
  // Into the input event queue.
  virtual void pushChar(int32_t character) = 0;
  virtual void pushMouseInside(bool inside) = 0;
  virtual void onResolutionUpdated(int width, int height) = 0;
  virtual void onSuspend() = 0;
  virtual void onResume() = 0;
};

// The shell's event hooks: sizes, scale factors and the window placement kept here; input handed to
// the main frame `target` returns (null: none yet); F1 and F2 as debugging aids (below).
void installShellHooks(std::function<IWindowInputTarget*()> target);

// F1 with debug_mode: the client takes the next aspect ratio of the cycle 16:9, 199:139, 4:3, 21:9,
// 19.5:9, 2:1 (portrait: the same ratios standing); the message names the new ratio.
struct AspectChange {
  int width = 0, height = 0;
  const char* message = "";
};
AspectChange nextAspectRatio(int width, int height, int orientation);

// The window layer of the program's run: this window with its key tables, monitors and placement
// (in the work folder; none without one), the shell's hooks over the process-wide main frame (or
// the target `setWindowInputTarget` gives), the message pump, and the render thread's injected
// keys, cursor test and placement save.
WindowLayer gameWindowLayer();
void setWindowInputTarget(std::function<IWindowInputTarget*()> target);

}  // namespace brisk::fw::tovwrap
