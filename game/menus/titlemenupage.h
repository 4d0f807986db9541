#pragma once

#include <cstdint>

#include "menus/menupage.h"

namespace brisk::game {

class TitleScreen;

// The title's page, until the menus bring the title menu: it opens the screen "title", lets its menu
// hear input once shown (the screen keeps it deaf with lock bit 1 until then) and asks for play on
// Enter or a click. The title view reads its play request, its flags, the view it chose and its quit
// state; nothing here chooses a view or quits yet.
class TitleMenuPage : public MenuPage {
public:
  // The play sub-object's flag byte.
  struct Play {
    static constexpr uint8_t kRequest = 1u << 0;
    uint8_t flags = 0;
  };
  static constexpr int kQuitRequested = 4;
  // Keys in the main frame's numbering.
  static constexpr int32_t kKeyEnter = 257, kKeyPadEnter = 335;

  explicit TitleMenuPage(UiScreenManager* screens) : MenuPage(screens) {}

  bool onLoad() override;
  void onOpen() override;
  void keyDown(PageContext& context, int32_t key, uint32_t modifiers) override;
  void touchEnded(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) override;

  // Reads and clears the play request.
  bool takePlayRequest();
  TitleScreen* screen() const { return screen_; }

  Play play;
  // The view the page chose when it closed or locked its screens (3 the gallery, ...); 0 none.
  int chosenViewId = 0;
  // kQuitRequested once the player asked to quit.
  int quitState = 0;

private:
  TitleScreen* screen_ = nullptr;
};

// The gallery's page, until the menus bring the gallery: it closes as soon as it is in front.
class GalleryPage : public MenuPage {
public:
  explicit GalleryPage(UiScreenManager* screens) : MenuPage(screens) {}
  void update(PageContext& context, float seconds) override;
};

}  // namespace brisk::game
