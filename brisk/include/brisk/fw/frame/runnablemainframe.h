#pragma once

#include <cstdint>
#include <functional>

namespace brisk::fw::frame {

// The main frame as the program's run drives it: polled once per engine frame by the engine
// behaviour on the render thread (initialise, then update and draw), finalised on the main thread
// after the message loop. The polled operations answer 0 while in progress, above 0 when done and
// below 0 on failure.
class IRunnableMainFrame {
public:
  virtual ~IRunnableMainFrame() = default;

  virtual int onInitialize(float frameTime) = 0;
  // 0 while running; otherwise the frame has finished with that result (-11304 after a quit request).
  virtual int onUpdate(float frameTime) = 0;
  // Before the draws: the GUI's viewport offset follows the effect layer's.
  virtual void applyGuiViewportOffset() {}
  virtual void onDraw() = 0;
  virtual void onPostDraw() = 0;
  virtual int onFinalize(float frameTime) = 0;
  virtual void onResolutionUpdated(int width, int height) = 0;

  // Asks the frame to finish (its quit request); it tears its work down through its own steps.
  virtual void requestQuit() = 0;
  // The status the program ends with once the frame has finished without failure: 0 unless a quit
  // request named another.
  virtual int exitStatus() const { return 0; }
  // Steady clock at the start of the engine frame's late update (ns); the frame-time measure after
  // the draw counts from it.
  virtual void setFrameStartStamp(int64_t nanoseconds) = 0;
  virtual void measureFrameTime() = 0;
  virtual void setCursorInside(bool inside) = 0;
  // Keys fed as if typed (action, key, modifiers), for the remote key hook.
  using KeyInjection = std::function<void(int action, int key, int mods)>;
  virtual void setKeyInjectionHook(KeyInjection hook) = 0;
  // The program's command line; argc of 0 or below empties it.
  virtual void setCommandLine(int argc, char** argv) = 0;
};

// The result with which the main frame reports that it finished after a quit request.
constexpr int kQuitResult = -11304;

}  // namespace brisk::fw::frame
