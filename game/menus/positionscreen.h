#pragma once

#include <cstdint>

#include "game/menus/gamescreen.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uiscreenviewer.h"

namespace brisk::game {

class MenuPage;

// The message window's hidden-by-user flag, which the screen-position screen sets while its scroll
// icons show and gives back afterwards.
class MessageWindowHiding {
public:
  virtual bool isHiddenByUser() const = 0;
  virtual void setHiddenByUser(bool hidden) = 0;

protected:
  ~MessageWindowHiding() = default;
};

// The screen capture's scroll state as the screen reads it: whether scrolling is on, whether the icons
// are the landscape (left-right) ones, and whether the capture can scroll now.
class UiScreenCapture : public UiController {
public:
  bool scrollEnabled = false;
  bool landscapeIcons = false;
  virtual bool canScroll() const { return scrollable; }
  bool scrollable = false;
};

// The play screen's capture: the screen picture's viewer, the part "screen" (its texture, its pan and
// the two-finger tracker whose tap the in-game page reads). It can scroll while its flag says so or
// the picture can be panned.
class ScreenViewController : public UiScreenCapture {
public:
  void onBound() override { addPart(&viewer_, "screen"); }
  bool canScroll() const override { return scrollable || viewer_.canPan(); }
  UiScreenViewer& viewer() { return viewer_; }

private:
  UiScreenViewer viewer_;
};

// The screen-position screen: while the capture can scroll, its scroll icons show and the message
// window is hidden; when scrolling ends the icons hide again and the window's own flag comes back.
class PositionScreen : public GameScreen {
public:
  explicit PositionScreen(UiScreenManager* manager) : GameScreen(manager, 0, 0) {}
  UiScreen* asPositionScreen() override { return this; }
  void update(float seconds) override;

  void setMenuPage(MenuPage* page) { menuPage_ = page; }
  MenuPage* menuPage() const { return menuPage_; }
  // The window whose hidden flag the icons borrow; none leaves the flag alone.
  void setMessageWindow(MessageWindowHiding* window) { window_ = window; }
  ScreenViewController& capture() { return capture_; }
  UiController& iconDown() { return iconDown_; }
  UiController& iconUp() { return iconUp_; }
  UiController& iconLeftRight() { return iconLeftRight_; }
  uint8_t iconState() const { return iconState_; }

protected:
  void bindWidgets() override;

private:
  bool scrolling() const { return capture_.scrollEnabled && capture_.canScroll(); }

  MenuPage* menuPage_ = nullptr;
  MessageWindowHiding* window_ = nullptr;
  ScreenViewController capture_;
  UiController iconDown_;
  UiController iconUp_;
  UiController iconLeftRight_;
  uint8_t savedHidden_ = 0;
  uint8_t iconState_ = 0;
};

}  // namespace brisk::game
