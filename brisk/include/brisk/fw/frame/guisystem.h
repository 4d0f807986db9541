#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mk::gui {
class IGuiBehavior;
}

namespace brisk::fw::frame {

// One input point in the layout the GUI's touch manager takes: the value is the key code for key
// events, the character for character input, the wheel delta's float bits for the wheel, else 0.
struct GuiInputPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  int32_t kind = 0;  // GuiInputKind
};

// The pointer position the GUI hovers over while a pad drives the cursor.
struct GuiMouseRecord {
  float x = 0.0f;
  float y = 0.0f;
};

// One GUI manager (a layer of menus with its own settings), made by the GUI system for a caller.
// Until the GUI core exists every operation does nothing.
class GuiManager {
public:
  virtual ~GuiManager() = default;
  virtual void setLowTexture(bool /*low*/) {}
  virtual void initialize(const std::string& /*rootPath*/, int /*width*/, int /*height*/) {}
  virtual void terminate() {}
  // Borrowed; null detaches the behaviour.
  virtual void setBehavior(mk::gui::IGuiBehavior* /*behavior*/) {}
  virtual void loadMenu(const char* /*name*/) {}
  virtual void setHashLongIds(bool /*on*/) {}
  virtual void setDebugTextEnabled(bool /*on*/) {}
  virtual void printDebugText(uint32_t /*colour*/, const char* /*text*/) {}
  virtual void clearDebugText() {}
  virtual uint32_t getDebugTextColor() const { return 0xFFFFFFFFu; }
};

// What the main frame calls of the GUI system for input and drawing, its one manager and the draw
// viewport. The GUI core is not part of this program yet: every operation does nothing here, and a
// GUI that exists overrides them.
class GuiSystem {
public:
  virtual ~GuiSystem() = default;

  // Creates and initialises the system, with its language, root folder and offscreen target (on
  // while a drawn cursor is configured), and its one manager with the shell's layout settings.
  virtual void setUp(int /*language*/, const std::string& /*rootPath*/, bool /*offscreenTarget*/) {}
  virtual void setOffscreenTarget(bool /*enable*/) {}
  // Passes -1 (before the engine's background), 0, 2, 3 and 4.
  virtual void draw(int /*pass*/) {}
  virtual void setDrawViewport(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  // Records the draw queue's primitives so far.
  virtual void flush() {}
  virtual void drawOffscreenAndPresent() {}
  virtual void setScreenRect(int /*width*/, int /*height*/, int /*x*/, int /*y*/) {}
  // Destroys the manager and finalises the system.
  virtual void tearDown() {}
  // A further manager for a caller, or null when the system makes none; handed back through
  // destroyManager.
  virtual GuiManager* createManager(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) { return nullptr; }
  virtual void destroyManager(GuiManager* /*manager*/) {}
  // The manager of the system menus, which the sub-frames load their menus into.
  virtual GuiManager& systemManager() { return systemManager_; }

  virtual void setCollisionMode(bool /*cursorInside*/) {}
  virtual void setTouchCount(int32_t /*count*/) {}
  virtual bool isTransitionBusy() const { return false; }
  virtual void setTouch(const GuiInputPoint* /*points*/, int32_t /*count*/) {}
  virtual void setMouseWheel(float /*delta*/) {}
  virtual void setKeyDown(int32_t /*key*/) {}
  virtual void setKeyUp(int32_t /*key*/) {}
  virtual void setCharInput(int32_t /*character*/) {}
  virtual void setPadHold(int32_t /*mask*/) {}
  virtual void setPadPress(int32_t /*mask*/) {}
  virtual void setPadRelease(int32_t /*mask*/) {}
  virtual void setPadRepeat(int32_t /*mask*/) {}
  virtual void mouseHover(const GuiMouseRecord& /*mouse*/) {}
  virtual void mouseLeave() {}
  virtual void update(float /*frameTime*/) {}
  // Shows a web page over the game; the completion runs when the page is closed.
  virtual void openWebView(const std::string& /*url*/, std::function<void()> /*completion*/) {}

private:
  GuiManager systemManager_;
};

}  // namespace brisk::fw::frame
