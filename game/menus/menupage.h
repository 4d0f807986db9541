#pragma once

#include <cstdint>
#include <vector>

namespace brisk::game {

class MenuPage;
class PageStack;
class UiScreen;
class UiScreenManager;

// What a page may do during one call from its stack: push another page over itself, only while it
// is the front page (the top one, not closing).
struct PageContext {
  PageStack* stack = nullptr;
  bool inFront = false;
  bool pushed = false;

  // Pushes `page` on the stack when this call is in front; ignored otherwise.
  void push(MenuPage* page);
};

// One menu of the game: opens GUI screens through the screen manager, reacts to their buttons and
// to raw input, and may push further pages. A page is loaded once (polled), pushed and closed any
// number of times, and unloaded once before it is deleted. Screens are only referenced: the page
// holds one use of each screen it opened and gives it back at its unload.
class MenuPage {
public:
  enum LoadState : uint8_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
  enum CloseState : uint8_t { kNoClose = 0, kCloseRequested = 1, kClosing = 2 };
  enum Flag : uint8_t { kClosed = 1u << 0, kActive = 1u << 1, kSuspended = 1u << 2 };
  // The lock bit of a screen that a page holds while it is not active.
  static constexpr uint32_t kInputLockBit = 1u << 1;

  explicit MenuPage(UiScreenManager* screens);
  virtual ~MenuPage() = default;
  MenuPage(const MenuPage&) = delete;
  MenuPage& operator=(const MenuPage&) = delete;

  // Polled load and unload steps of the concrete page (true when done).
  virtual bool onLoad() { return true; }
  virtual bool onUnload() { return true; }
  // A closed page was pushed: every own screen shows with its open/close transition.
  virtual void onOpen();
  // The close starts: every own screen hides (at once when the page is suspended).
  virtual void onClose();
  virtual void onClosed() {}
  virtual void onActiveChanged(bool /*active*/) {}
  virtual void update(PageContext& /*context*/, float /*seconds*/) {}
  // Touch events carry one coordinate pair per touch, the first touch first; a page that consumed
  // the event sets `handled` to 1.
  virtual void touchBegan(PageContext& /*context*/, const int32_t* /*xs*/, const int32_t* /*ys*/, int32_t /*count*/,
                          uint8_t& /*handled*/) {}
  virtual void touchMoved(PageContext& /*context*/, const int32_t* /*xs*/, const int32_t* /*ys*/, int32_t /*count*/) {}
  virtual void touchEnded(PageContext& /*context*/, const int32_t* /*xs*/, const int32_t* /*ys*/, int32_t /*count*/,
                          uint8_t& /*handled*/) {}
  virtual void touchCancelled(PageContext& /*context*/, const int32_t* /*xs*/, const int32_t* /*ys*/,
                              int32_t /*count*/, uint8_t& /*handled*/) {}
  // A further pointer notification of the main frame, passed on as it came.
  virtual void pointerEvent(PageContext& /*context*/, int32_t /*a*/, int32_t /*b*/, uint64_t /*c*/, uint64_t /*d*/) {}
  // Keys in the main frame's numbering (Escape 256, Enter 257, keypad Enter 335, ...).
  virtual void keyDown(PageContext& /*context*/, int32_t /*key*/, uint32_t /*modifiers*/) {}
  virtual void keyUp(PageContext& /*context*/, int32_t /*key*/, uint32_t /*modifiers*/) {}
  virtual void draw() {}
  virtual void resume() {}
  virtual void wheel(PageContext& /*context*/, float /*delta*/, uint32_t /*word*/) {}

  // Opens the screen (not shown) through the screen manager and keeps it as an own screen; null when
  // its layout cannot be loaded (nothing is kept then).
  UiScreen* openScreen(const char* name);
  // A screen opened elsewhere that this page only enables and disables; null when already listed.
  UiScreen* addExtraScreen(UiScreen* screen);
  // A page loaded and unloaded with this one (owned by the concrete page that made it).
  void addChild(MenuPage* page) { children_.push_back(page); }

  // Polled until true: the page's own load step, then its screens open and its children loaded.
  bool load();
  // Polled until true: the page's own unload step, its children unloaded, its screens given back.
  bool unload();
  bool allScreensOpen() const;
  bool isClosing() const { return closeState_ == kClosing; }
  void setActive(bool active);
  // Shows the screens of a closed page; a page that is still open is left as it is.
  void prepareOpen();
  // Starts the close now when the page is active, else when it next becomes active.
  void requestClose();
  // Deaf but still drawn; a later close hides the screens at once.
  void suspend();
  // Polled until true: closes a suspended page and waits for the close to complete; true at once for
  // a page that is not suspended.
  bool finish();
  // The stack's call each frame: the pending close steps, then update.
  void step(PageContext& context, float seconds);

  uint8_t loadState() const { return loadState_; }
  uint8_t closeState() const { return closeState_; }
  uint8_t flags() const { return flags_; }
  bool isClosed() const { return (flags_ & kClosed) != 0; }
  bool isActive() const { return (flags_ & kActive) != 0; }
  bool isSuspended() const { return (flags_ & kSuspended) != 0; }
  const std::vector<UiScreen*>& screens() const { return screens_; }
  const std::vector<UiScreen*>& extraScreens() const { return extraScreens_; }
  const std::vector<MenuPage*>& children() const { return children_; }
  UiScreenManager* screenManager() const { return screenManager_; }

protected:
  // For pages whose screens come from elsewhere (and tests): a screen kept as an own screen.
  void adoptScreen(UiScreen* screen) { screens_.push_back(screen); }

private:
  void startClose();

  UiScreenManager* screenManager_;
  std::vector<UiScreen*> screens_;
  std::vector<UiScreen*> extraScreens_;
  std::vector<MenuPage*> children_;
  uint8_t loadState_ = kUnloaded;
  uint8_t closeState_ = kNoClose;
  uint8_t finishStep_ = 0;
  uint8_t flags_ = kClosed;
};

}  // namespace brisk::game
