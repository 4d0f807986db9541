#pragma once

#include <cstdint>

namespace nutmeg {
struct NmQID;
}

namespace mk::gui {

class GuiMenu;
class GuiManager;

// The application's callbacks from one GUI manager, in the order of their slots. Every callback does
// nothing by default; onTransitionRequest allows every transition.
class IGuiBehavior {
public:
  // A menu was loaded, registered and set up.
  virtual void onLoadedMenu(GuiMenu* /*menu*/) {}
  // A menu's setup ended, after its current layer definition was chosen.
  virtual void onMenuSetup(GuiMenu* /*menu*/) {}
  virtual void onMenuOpenStart(GuiMenu* /*menu*/, GuiManager* /*manager*/) {}
  virtual void onMenuCloseStart(GuiMenu* /*menu*/) {}
  virtual void onMenuOpened(GuiMenu* /*menu*/) {}
  virtual void onMenuClosed(GuiMenu* /*menu*/, GuiManager* /*manager*/) {}
  virtual void onMenuUpdateStart(GuiMenu* /*menu*/) {}
  virtual void onMenuUpdateEnd(GuiMenu* /*menu*/) {}
  virtual void onDrawStart(GuiMenu* /*menu*/) {}
  virtual void onDrawEnd(GuiMenu* /*menu*/) {}
  virtual void onMenuUnloaded(const nutmeg::NmQID& /*id*/) {}
  // Asked before a transition that may be refused: a non-zero answer refuses it.
  virtual int32_t onTransitionRequest(GuiMenu* /*menu*/, int32_t /*type*/, int32_t /*number*/) { return 0; }
  // A back request found no back button to press.
  virtual void onUnhandledBack() {}
  virtual ~IGuiBehavior() = default;
};

}  // namespace mk::gui
