#pragma once

#include <cstdint>

#include "brisk/fw/frame/framebase.h"
#include "gui/core/guibehavior.h"

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::application {

// The sub-frame in which the game runs; its menus go to the menu API.
class SubFrameApplication : public FrameBase, public mk::gui::IGuiBehavior {
public:
  explicit SubFrameApplication(MainFrame& frame) : frame_(frame) {}
  void onLoadedMenu(mk::gui::GuiMenu* menu) override;

protected:
  MainFrame& frame_;
};

// Runs the game's application object (registered with setApplication) and the FL runtime side by
// side: the set-up brings the GUI, the system dialogs and the game up; each update steps the menu
// API, the version checker and the dialog queue, then the game, then the FL runtime, whose exit code
// ends the sub-frame. A result of the game or of the services wins over the FL runtime's.
class SubFrameFLApplication final : public SubFrameApplication {
public:
  explicit SubFrameFLApplication(MainFrame& frame) : SubFrameApplication(frame) {}
  ~SubFrameFLApplication() override = default;

  int onInitialize(float frameTime) override;
  void onStart() override;
  void onStop() override;
  int onUpdate(float frameTime) override;
  void onDraw() override;
  void onDrawBackground() override;
  int onFinalize(float frameTime) override;
  int onResolutionChanging(int width, int height) override;
  int onResolutionChanged(int width, int height) override;
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count, bool* handled) override;
  void onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count, bool* handled) override;
  void onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count, bool* handled) override;
  void onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count, bool* handled) override;
  void onMouseMove(int32_t x, int32_t y, int32_t buttons, bool* handled) override;
  void onMouseWheel(float delta, bool* handled) override;
  void onMouseLeave(bool* handled) override;
  void onKeyDown(int32_t key, int32_t modifiers, bool* handled) override;
  void onKeyUp(int32_t key, int32_t modifiers, bool* handled) override;
  void onSuspend() override;
  void onResume() override;

private:
  int setUp();
  int tearDown();
  int updateServices(float frameTime);

  uint8_t setupStep_ = 0, teardownStep_ = 0;
  int32_t setupResult_ = 0;
  int32_t initState_ = 0, finalizeState_ = 0;
  int32_t result_ = 0;
  // Set by the first finalise poll: no FL runtime is made after it.
  bool finalizing_ = false;
};

}  // namespace brisk::fw::frame::application
