#pragma once

// The pages the in-game page pushes over itself: the system menu (with its options, save and load
// pages), the backlog, the playback controls' page (loaded with the others; nothing pushes it, the
// controls open without a page) and the question whether to go back to the title.

#include <cstdint>
#include <memory>

#include "game/menus/menupage.h"

namespace brisk::game {

class AdvMenuPage;
class BacklogScreen;
class ControlScreen;
class LoadPage;
class MainScreen;
class OptionPage;
class SavePage;

// While the system menu is out: its items open the go-to-title question, the options, the save page
// or the load page (which asks before it loads); the menu closing closes the page. When the test
// mode has a capture due, the page opens the save page for it and, once saved, closes the menu.
class SystemMenuPage : public MenuPage {
public:
  explicit SystemMenuPage(UiScreenManager* screens);
  ~SystemMenuPage() override;

  bool onLoad() override;
  bool onUnload() override;
  // The screens, then the menu's dimming group in ("in_s") or out ("out_s").
  void onOpen() override;
  void onClose() override;
  void onActiveChanged(bool active) override;
  void update(PageContext& context, float seconds) override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  // The "main" screen (an extra screen of this page), the "control" screen and the in-game page.
  void attach(MainScreen* main, ControlScreen* control, AdvMenuPage* owner);
  MainScreen* mainScreen() const { return main_; }
  OptionPage& optionPage() { return *option_; }
  SavePage& savePage() { return *save_; }
  LoadPage& loadPage() { return *load_; }

private:
  MainScreen* main_ = nullptr;
  ControlScreen* control_ = nullptr;
  AdvMenuPage* owner_ = nullptr;
  std::unique_ptr<OptionPage> option_;
  std::unique_ptr<SavePage> save_;
  std::unique_ptr<LoadPage> load_;
  uint8_t openStep_ = 0;
  // The menu was opened for the test mode's capture, which is saved yet.
  bool forCapture_ = false;
};

// The playback controls as a page: closes when the controls closed (at once in portrait, where they
// stay out).
class ControlPanelPage : public MenuPage {
public:
  using MenuPage::MenuPage;
  bool onLoad() override { return true; }
  void onActiveChanged(bool active) override;
  void update(PageContext& context, float seconds) override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  void attach(ControlScreen* control);

private:
  ControlScreen* control_ = nullptr;
};

// While the backlog is out; closes when the backlog closed.
class BacklogPage : public MenuPage {
public:
  using MenuPage::MenuPage;
  // The screens, then the backlog's dimming group in ("in_s"); out ("out_s") once closed.
  void onOpen() override;
  void onClosed() override;
  void update(PageContext& context, float seconds) override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  void attach(BacklogScreen* backlog, ControlScreen* control);

private:
  BacklogScreen* backlog_ = nullptr;
  ControlScreen* control_ = nullptr;
};

// "go_title": "ok" answers 2 (the view then leaves for the title), "back" or Escape close the page.
class GoTitlePage : public MenuPage {
public:
  static constexpr int32_t kKeyEscape = 256;
  static constexpr int kConfirmed = 2;

  using MenuPage::MenuPage;
  bool onLoad() override;
  // The screen shows and the window sound plays.
  void onOpen() override;
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  int result() const { return result_; }
  UiScreen* screen() const { return screen_; }

private:
  UiScreen* screen_ = nullptr;
  int result_ = 0;
  uint8_t openStep_ = 0;
};

}  // namespace brisk::game
