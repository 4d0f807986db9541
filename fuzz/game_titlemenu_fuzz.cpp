// Arbitrary streams of input into the title view's page stack over the demo (the demo's data root and
// layouts built by the build, a windowless engine, the title page with its options, manual and load
// pages): key presses and releases, touches of one to three fingers, the wheel and the pointer, each
// followed by up to four frames. After every frame at most one page is active, and only the stack's
// top; at the end of a stream the stack, asked to close, empties, and the next stream has a new view.
//   build-fuzz/bin/game_titlemenu_fuzz -max_total_time=60 $(mktemp -d) fuzz/corpus/game_titlemenu
#include <cstdint>
#include <memory>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "fuzz/menu_event_stream.h"
#include "fuzz/menu_fuzz_screens.h"
#include "game/menus/loadpage.h"
#include "game/menus/titlepage.h"
#include "game/player/adv_player.h"
#include "game/views/titleview.h"

namespace {

using namespace brisk::game;

constexpr float kFrame = 1.0f / 60.0f;

struct Game : fuzzing::MenuFuzzScreens {
  std::unique_ptr<TitleView> view;

  bool make() { return MenuFuzzScreens::make() && open(); }
  // A new title view, shown and hearing input.
  bool open() {
    view.reset();
    view = std::make_unique<TitleView>(nullptr, screens.get());
    for (int i = 0; i < 3000 && view->state() != 4; ++i) frame();
    return view->state() == 4;
  }
  void frame() {
    view->update(kFrame);
    screens->getGuiManager()->update(kFrame);
  }
  // No two of the title's pages active at once, and an active one on top.
  void checkOneActive() const {
    TitlePage& title = view->page();
    LoadPage& load = title.loadPage();
    fuzzing::checkOnePageActive({&title, &title.optionPage(), &title.optionPage().manualPage(), &load,
                                 &load.nowLoadingPage(), &load.confirmPage()},
                                view->pages().top());
  }
};

// Made once and never destroyed: the GUI's own objects of static life may be gone before it at exit.
Game& game() {
  static Game* made = new Game;
  static const bool ready = made->make();
  if (!ready) __builtin_trap();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Game& g = game();
  if (g.view->state() != 4 && !g.open()) __builtin_trap();
  TitleView& view = *g.view;
  fuzzing::MenuEventReader in(data, size, Game::kWidth, Game::kHeight);
  for (int events = 0; in.more() && events < 64; ++events) {
    const fuzzing::MenuEvent event = in.next();
    fuzzing::deliverMenuEvent(view, g.screens->getGuiManager(), event);
    for (int frames = 0; frames < event.frames; ++frames) {
      g.frame();
      g.checkOneActive();
    }
  }
  // A choice that left the title (play or the gallery) ends with the page finished: the next stream
  // has a new view.
  if (view.state() != 4) return 0;
  view.pages().closeAll();
  for (int i = 0; i < 600 && view.pages().size() != 0; ++i) g.frame();
  if (view.pages().size() != 0) __builtin_trap();
  if (!g.open()) __builtin_trap();
  return 0;
}
