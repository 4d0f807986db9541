#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/menus/menupage.h"
#include "game/menus/swipedetector.h"
#include "game/menus/uiscreenviewer.h"

namespace brisk::game {

class AdvMessageWindow;
class AdvPlayer;
class AdventureView;
class BacklogPage;
class BacklogScreen;
class ControlPanelPage;
class ControlScreen;
class GoTitlePage;
class MainScreen;
class PositionScreen;
class SystemMenuPage;

// The adventure view's in-game page, in front while the story plays. It owns the input of play: keys
// and touches advance the text, hide and show the message window and switch auto and skip; Right,
// a swipe to the left or a two-finger tap open the system menu ("main"), Left, a swipe to the right or
// the wheel the backlog ("backlog"), Down or a swipe up (in landscape) the playback controls
// ("control"). The system menu and the backlog are pages of their own pushed over this one while they
// are open; the playback controls open without a page. No menu opens while another panel is out or a
// scripted autoplay runs.
//
// It pauses the scenario's sound categories (4, 3, 6, 5) while a menu is open, but only while the
// script does not record its position (an autoplay or timed passage): in ordinary play music and
// voices go on under the menus. Before a saved game is applied the scenario's sounds are stopped.
//
// The screen picture ("qel_screen") is the play screen's ("screen"), or the page's own when that
// screen has no layout: it holds the scene's centre, is cleared at an in-game load and takes the
// frame shown as the system menu is asked in (captureShownFrame), so that a save made under the menu
// gets the play as the player saw it, without the menus, for its thumbnail.
class AdvMenuPage : public MenuPage {
public:
  enum State : uint8_t {
    kNotLoaded = 0,
    kLoading = 1,
    kIdle = 2,
    kOpenControl = 3,
    kOpenBacklog = 4,
    kOpenSystemMenu = 5,
  };
  // Keys in the main frame's numbering.
  static constexpr int32_t kKeySpace = 32, kKeyA = 65, kKeyEscape = 256, kKeyEnter = 257, kKeyRight = 262,
                           kKeyLeft = 263, kKeyDown = 264, kKeyUp = 265, kKeyPadEnter = 335, kKeyLeftControl = 341;
  // The pad's decide bit as the GUI reads it.
  static constexpr uint32_t kPadDecide = 0x20;
  // The message window's input lock while the page is not in front.
  static constexpr uint32_t kWindowInputBit = 1u << 1;
  // The sound categories of the scenario, in the order they are paused, resumed and stopped.
  static constexpr std::array<int, 4> kScenarioCategories = {4, 3, 6, 5};

  explicit AdvMenuPage(UiScreenManager* screens);
  // The paused sounds stopped first.
  ~AdvMenuPage() override;

  bool onLoad() override;
  void onActiveChanged(bool active) override;
  void update(PageContext& context, float seconds) override;
  void touchBegan(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) override;
  void touchMoved(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count) override;
  void touchEnded(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) override;
  void touchCancelled(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count,
                      uint8_t& handled) override;
  void pointerEvent(PageContext& context, int32_t a, int32_t b, uint64_t c, uint64_t d) override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;
  void wheel(PageContext& context, float delta, uint32_t word) override;

  void setView(AdventureView* view) { view_ = view; }
  AdventureView* view() const { return view_; }
  AdvPlayer* player() const;
  void setMessageWindow(AdvMessageWindow* window) { messageWindow_ = window; }
  AdvMessageWindow* messageWindow() const { return messageWindow_; }

  // Both the system menu and the backlog are in, the page is idle and no scripted autoplay runs.
  bool canOpenMenu() const;
  // On a wide window, the playback controls are shown (or opening or closing): their focus takes
  // Right and Left.
  bool playbackControlsOut() const;
  bool isNotAutoplaying() const;
  // Each asks its panel to open (only a hidden panel starts); true when it did.
  bool openSystemMenu();
  bool openControlPanel();
  bool openBacklog();
  // The mode given, the other one off.
  void setAutoMode(bool on);
  void setSkipMode(bool on);
  // Landscape only: the message window hidden or shown again by the player; auto and both skips off.
  void toggleMessageWindow();
  // The GUI's orientation (landscape without a GUI).
  static bool isLandscape();

  void pauseSounds();
  void resumeSounds();
  // Every sound of the scenario's categories silenced and stopped, the categories running again.
  void stopPausedSounds();
  bool isSoundPaused() const { return soundPaused_; }

  // Sets the pages over this one closing and the panels in at once (the view's in-game load).
  void closeMenus();
  // Set once a slot was loaded through the system menu; the view reads and clears it.
  bool takeLoaded();
  // 2 once the player confirmed going back to the title.
  int goToTitleResult() const;

  uint8_t state() const { return state_; }
  SwipeDetector& swipe() { return swipe_; }
  MainScreen* mainScreen() const { return main_; }
  ControlScreen* controlScreen() const { return control_; }
  BacklogScreen* backlogScreen() const { return backlog_; }
  PositionScreen* playScreen() const { return play_; }
  SystemMenuPage& systemMenuPage() { return *systemMenu_; }
  ControlPanelPage& controlPage() { return *controlPage_; }
  BacklogPage& backlogPage() { return *backlogPage_; }
  GoTitlePage& goTitlePage() { return *goTitle_; }

  UiScreenViewer& screenViewer();
  // A new centre resets the pan.
  void setCaptureCentre(int16_t x, int16_t y) { screenViewer().setCentre(x, y); }
  void clearCapture() { screenViewer().clearScreenTexture(); }
  // Copies the frame last shown in the window into the screen picture, stretched to its size
  // (nearest pixel); false when there is no picture, no frame or the copy failed.
  bool captureShownFrame();
  // The picture holds the frame shown as the system menu was asked in; false once this page is in
  // front again.
  bool hasMenuPicture() const { return menuPicture_; }

private:
  // The key is down already (a held key's repeats act once).
  bool isHeld(int32_t key) const;
  void setHeld(int32_t key, bool held);
  void passKeyToPanels(int32_t key, bool down);
  // Enter: the message window back when the player hid it, else the text advances.
  void enterPressed();
  void wireScreens();
  bool captureDue() const;
  // Reads and clears the swipe; one that may open its panel now starts the panel's drag (the page
  // follows at its next update). False when there was none.
  bool takeSwipe();
  // A swipe in the direction may pull its panel in now (up only in landscape).
  bool swipeMayOpen(int32_t direction) const;

  SwipeDetector swipe_;
  AdventureView* view_ = nullptr;
  MainScreen* main_ = nullptr;
  ControlScreen* control_ = nullptr;
  BacklogScreen* backlog_ = nullptr;
  PositionScreen* play_ = nullptr;
  AdvMessageWindow* messageWindow_ = nullptr;
  std::unique_ptr<SystemMenuPage> systemMenu_;
  std::unique_ptr<ControlPanelPage> controlPage_;
  std::unique_ptr<BacklogPage> backlogPage_;
  std::unique_ptr<GoTitlePage> goTitle_;
  // The picture when the play screen has none.
  UiScreenViewer ownViewer_;
  bool soundPaused_ = false;
  bool menuPicture_ = false;
  uint8_t state_ = kNotLoaded;
  bool heldA_ = false;
  bool heldControl_ = false;
};

}  // namespace brisk::game
