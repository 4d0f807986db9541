#pragma once

#include <cstdint>

#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::frame {

class MainFrame;

// The base of the main frame and of the sub-frames it runs. Every long operation is polled once per
// frame: 0 not done yet, above 0 done, below 0 failed. Frames form a chain main frame -> running
// sub-frame -> its child; walks over the frames go down the whole chain.
//
// The bookkeeping bytes are written by the main frame's sub-frame driver and read back by its update;
// a frame only reads them (finishRequested it may also set, to end itself).
class FrameBase : public nutmeg::NmMemoryObjectAttr {
public:
  FrameBase() = default;
  virtual ~FrameBase() = default;

  virtual bool isPaused() const { return paused != 0; }
  virtual int onInitialize(float frameTime) = 0;
  virtual void onStart() {}
  virtual void onStop() {}
  // 0 keep running, above 0 finished with that result, below 0 failed.
  virtual int onUpdate(float frameTime) = 0;
  // After the game engine's draw.
  virtual void onDraw() {}
  // Before the game engine's draw.
  virtual void onDrawBackground() {}
  virtual int onFinalize(float frameTime) = 0;
  // Asks a running sub-frame to cut its long work short (the patch sub-frame aborts its transfers).
  virtual void onCancel() {}
  virtual void onLeave() {}
  // Called on a frame right after its new child's onStart.
  virtual void onChildStarted() {}
  // The two halves of a resolution change, each polled until non-zero.
  virtual int onResolutionChanging(int /*oldWidth*/, int /*oldHeight*/) { return 1; }
  virtual int onResolutionChanged(int /*newWidth*/, int /*newHeight*/) { return 1; }
  // Input: a frame that consumes the event sets *handled, which stops it going further.
  virtual void onTouchesBegan(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/, bool* /*handled*/) {}
  virtual void onTouchesEnded(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/, bool* /*handled*/) {}
  virtual void onTouchesCancelled(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/, bool* /*handled*/) {}
  virtual void onTouchesMoved(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/, bool* /*handled*/) {}
  virtual void onMouseMove(int32_t /*x*/, int32_t /*y*/, int32_t /*buttons*/, bool* /*handled*/) {}
  virtual void onMouseWheel(float /*delta*/, bool* /*handled*/) {}
  virtual void onMouseEnter(bool* /*handled*/) {}
  virtual void onMouseLeave(bool* /*handled*/) {}
  virtual void onKeyDown(int32_t /*key*/, int32_t /*modifiers*/, bool* /*handled*/) {}
  virtual void onKeyUp(int32_t /*key*/, int32_t /*modifiers*/, bool* /*handled*/) {}
  virtual void onChar(int32_t /*character*/, bool* /*handled*/) {}
  virtual void onNotify() {}
  virtual void onSuspend() {}
  virtual void onResume() {}

  // The last frame of the chain that starts here (this frame when it has no child).
  FrameBase* lastInChain() {
    FrameBase* frame = this;
    while (frame->child) frame = frame->child;
    return frame;
  }

  // A framework sub-frame's own screens through the main frame's framework GUI manager while the
  // game's GUI does not run: the manager initialised under "<data root>/.brisk/gui" at the game
  // engine's viewport size (long ids hashed, instant orientation switching off until restoreGui), and
  // given back (no behaviour, terminated, the switch as it was). Without a manager nothing but the
  // viewport query happens.
  void setupGui(MainFrame& main);
  void restoreGui(MainFrame& main);

  FrameBase* parent = nullptr;
  FrameBase* child = nullptr;
  int32_t runStep = 0;
  int32_t createStep = 0;
  int32_t destroyStep = 0;
  int32_t result = 0;
  uint8_t started = 0;          // the driver finished this frame's initialise; consumed by the update
  uint8_t leaving = 0;          // this frame's update ended; consumed by the update
  uint8_t finishRequested = 0;  // asks the frame to finish (on the main frame: quit)
  uint8_t paused = 0;           // copied each frame from the main frame's isPaused

private:
  uint8_t savedInstantOrientation_ = 0;
};

// The kinds of sub-frame the main frame runs, in their start order.
enum class SubFrameKind : int32_t {
  Standby = 0,
  DebugTop = 1,
  Logo = 2,
  DownloadObb = 3,
  Patch = 4,
  Application = 5,
  GeTest = 6,
  PadConfig = 7,
};
constexpr int kSubFrameKindCount = 8;

// The label of a kind in the main frame's debug line ("DEBUG-STANDBY" ...); "" for another value.
const char* subFrameLabel(int32_t kind);

}  // namespace brisk::fw::frame
