#pragma once

#include <cstdint>
#include <memory>

#include "game/menus/gesturemenupage.h"
#include "game/menus/menupage.h"
#include "game/menus/smallmenupages.h"
#include "game/menus/touchgesture.h"

namespace brisk::game {

class LoadPage;
class OptionScreen;
class TitleScreen;

// The options page: the sound settings of the screen "option" and its "reset", "manual" and "back"
// buttons. Leaving it ("back", a two-finger tap or Escape) saves the system data, so the volumes and
// the scroll setting set on it are kept.
class OptionPage : public GestureMenuPage {
public:
  static constexpr int32_t kKeyEscape = 256;

  explicit OptionPage(UiScreenManager* screens) : GestureMenuPage(screens), manual_(screens) {}

  bool onLoad() override;
  // The screen hides; the cancel sound plays.
  void onClose() override;
  // Every frame, in front or not (a two-finger tap under the manual closes the page after it).
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  OptionScreen* screen() const { return screen_; }
  ManualPage& manualPage() { return manual_; }

private:
  // Queues the system data's save and asks for the close.
  void leave();

  ManualPage manual_;
  OptionScreen* screen_ = nullptr;
  uint8_t openStep_ = 0;
};

// The title's page: the screen "title" and its menu, whose items start a new game ("start"), open the
// options or the load page over the title, choose the gallery or open the game's official web page
// (the setting "official_url" of the application's section in brisk.config; without one the item
// only plays its sound). The title view reads the view the page chose, its flags and the load page's
// loaded flag. The page stays on the stack for the whole title; after "start" or "gallery" it is
// suspended (drawn, deaf) until the view finishes it.
class TitlePage : public MenuPage {
public:
  // The play sub-object's flag byte; nothing here sets it (a choice suspends the page instead).
  struct Play {
    static constexpr uint8_t kRequest = 1u << 0;
    uint8_t flags = 0;
  };
  static constexpr int kQuitRequested = 4;
  static constexpr int kGalleryView = 3, kPlayView = 4;
  static constexpr char kOfficialUrlKey[] = "official_url";

  explicit TitlePage(UiScreenManager* screens);
  ~TitlePage() override;

  bool onLoad() override;
  // The screens show; the title screen's start lock goes, so its menu hears input.
  void onOpen() override;
  // Acts on the item the menu reported this frame, only in front and not suspended.
  void update(PageContext& context, float seconds) override;
  // To the title menu, as they come.
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  // Reads and clears the play request.
  bool takePlayRequest();
  TitleScreen* screen() const { return screen_; }
  OptionPage& optionPage() { return *option_; }
  LoadPage& loadPage() { return *load_; }

  Play play;
  // The view the page chose (3 the gallery, 4 play); 0 none.
  int chosenViewId = 0;
  // kQuitRequested once the player asked to quit; the menu has no such item, the window's close quits.
  int quitState = 0;

private:
  std::unique_ptr<OptionPage> option_;
  std::unique_ptr<LoadPage> load_;
  TitleScreen* screen_ = nullptr;
  uint8_t openStep_ = 0;
};

}  // namespace brisk::game
