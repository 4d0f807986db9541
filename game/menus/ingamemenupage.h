#pragma once

#include <array>
#include <cstdint>

#include "menus/menupage.h"
#include "menus/uiscreenviewer.h"

namespace brisk::game {

class AdvMessageWindow;
class AdventureView;

// The adventure view's base page. Until the in-game menus exist it has no screens and opens nothing:
// its save/load sub-page never decides a load and its go-to-title page never confirms (callers and
// tests may still set those flags, as the menus will), while the scenario-sound pause, resume and stop
// and the screen picture ("qel_screen", with the scene's centre) already do what the view relies on.
// The picture's texture is made when the page loads; the frame shown is copied into it when a save
// asks for it (captureShownFrame), and the saves' thumbnails are read from it.
//
// While it is the front page, Enter, keypad Enter, Space and the pad's decide button page the message
// on as a tap on the message box does (an action the box already holds for this frame, a choice
// clicked or a button pressed, is left to it). In mouse-pad mode the pad's buttons are clicks already.
class InGameMenuPage : public MenuPage {
public:
  // Keys in the main frame's numbering; the pad's decide bit as the GUI reads it.
  static constexpr int32_t kKeyEnter = 257, kKeyPadEnter = 335, kKeySpace = 32;
  static constexpr int32_t kPadDecide = 0x20;

  // The save/load sub-page's flags: bit 0 of `flags` is closed, bit 0 of `loadFlags` a decided load.
  struct SaveLoadPage {
    uint8_t flags = MenuPage::kClosed;
    uint8_t loadFlags = 0;
    bool isClosed() const { return (flags & MenuPage::kClosed) != 0; }
    bool isLoadDecided() const { return (loadFlags & 1u) != 0; }
  };
  explicit InGameMenuPage(UiScreenManager* screens) : MenuPage(screens) {}

  bool onLoad() override;
  void update(PageContext& context, float seconds) override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;

  void setView(AdventureView* view) { view_ = view; }
  AdventureView* view() const { return view_; }
  void setMessageWindow(AdvMessageWindow* window) { messageWindow_ = window; }
  AdvMessageWindow* messageWindow() const { return messageWindow_; }

  // The scenario's sound categories (4, 3, 6, 5): paused once, resumed only when paused, and every
  // sound of them stopped at volume 0 with the categories running again.
  void pauseScenarioSound();
  void resumeScenarioSound();
  void stopScenarioSounds();
  bool isScenarioSoundPaused() const { return soundPaused_; }

  SaveLoadPage& saveLoadPage() { return saveLoad_; }
  // Closes the save/load sub-page (its inner page and list go with it).
  void closeSaveLoadPage() { saveLoad_.flags |= MenuPage::kClosed; }
  // Non-zero once the user confirmed going back to the title.
  int goToTitleConfirmed() const { return goToTitle_; }
  void setGoToTitleConfirmed(int value) { goToTitle_ = value; }

  UiScreenViewer& screenViewer() { return screenViewer_; }
  // A new centre resets the pan.
  void setCaptureCentre(int16_t x, int16_t y) { screenViewer_.setCentre(x, y); }
  void clearCapture() { screenViewer_.clearScreenTexture(); }
  // Copies the frame last shown in the window into the screen picture, stretched to its size
  // (nearest pixel); false when there is no picture, no frame or the copy failed.
  bool captureShownFrame();

  // The sound categories of the scenario, in the order they are paused, resumed and stopped.
  static constexpr std::array<int, 4> kScenarioCategories = {4, 3, 6, 5};

private:
  // The message box's tap action, unless the box holds another for this frame.
  void pageOn();

  AdventureView* view_ = nullptr;
  AdvMessageWindow* messageWindow_ = nullptr;
  bool soundPaused_ = false;
  SaveLoadPage saveLoad_;
  int goToTitle_ = 0;
  UiScreenViewer screenViewer_;
};

}  // namespace brisk::game
