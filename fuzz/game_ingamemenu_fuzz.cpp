// Arbitrary streams of input into the adventure view's page stack over the demo in play (the demo's
// data root and layouts built by the build, a windowless engine, the real player on the demo's first
// script): key presses and releases, touches of one to three fingers, the wheel and the pointer, each
// followed by up to three frames. After every frame at most one page of the in-game menus is active;
// at the end the menus close and the stack, asked to close, empties, and play goes on with the next
// stream.
//   build-fuzz/bin/game_ingamemenu_fuzz -max_total_time=60 $(mktemp -d) fuzz/corpus/game_ingamemenu
#include <cstdint>
#include <memory>
#include <vector>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "game/menus/advmenupage.h"
#include "game/menus/ingamepages.h"
#include "game/menus/loadpage.h"
#include "game/menus/savepage.h"
#include "game/menus/titlepage.h"
#include "fuzz/menu_event_stream.h"
#include "fuzz/menu_fuzz_screens.h"
#include "game/player/adv_player.h"
#include "game/views/advview.h"

namespace {

using namespace brisk::game;

constexpr float kFrame = 1.0f / 60.0f;

struct Game : fuzzing::MenuFuzzScreens {
  std::unique_ptr<AdventureView> view;

  bool make() {
    if (!MenuFuzzScreens::make()) return false;
    setAdvLogWriter([](int32_t, const char*) {});
    return play();
  }
  // A new adventure view in play on the demo's first script.
  bool play() {
    view.reset();
    view = std::make_unique<AdventureView>(nullptr, screens.get());
    view->setTickSource([] { return int64_t(1000); });
    for (int i = 0; i < 3000 && view->state() != 11; ++i) frame();
    if (view->state() != 11 || view->player() == nullptr) return false;
    view->player()->loadScriptRelative("demo/scr/demo01.xml", true);
    for (int i = 0; i < 300 && !view->player()->isWaitingForReader(); ++i) frame();
    return true;
  }
  void frame() {
    view->update(kFrame);
    screens->getGuiManager()->update(kFrame);
  }
  // The pages of the in-game menus: a page is active only as the stack's top, so no two are.
  void checkOneActive() {
    AdvMenuPage* page = view->menuPage();
    if (page == nullptr) return;
    SystemMenuPage& menu = page->systemMenuPage();
    fuzzing::checkOnePageActive({page, &menu, &page->backlogPage(), &page->controlPage(), &page->goTitlePage(),
                                 &menu.savePage(), &menu.savePage().savingPage(), &menu.savePage().confirmPage(),
                                 &menu.loadPage(), &menu.loadPage().nowLoadingPage(), &menu.loadPage().confirmPage(),
                                 &menu.optionPage(), &menu.optionPage().manualPage()},
                                view->pages().top());
  }
};

// Made once and kept for the process: the GUI and the engine outlive every stream.
Game& game() {
  static Game* made = new Game;
  static const bool ready = made->make();
  if (!ready) __builtin_trap();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Game& g = game();
  if (g.view->state() != 11 && !g.play()) __builtin_trap();
  AdventureView& view = *g.view;
  fuzzing::MenuEventReader in(data, size, Game::kWidth, Game::kHeight);
  for (int events = 0; in.more() && events < 64 && view.state() == 11; ++events) {
    // To the view alone, as the application's listeners hand input over.
    const fuzzing::MenuEvent event = in.next();
    fuzzing::deliverMenuEvent(view, nullptr, event);
    for (int frame = 0; frame < event.frames; ++frame) {
      g.frame();
      g.checkOneActive();
    }
  }
  if (view.state() != 11) return 0;  // on its way to the title: the next stream plays a new view
  // Every menu closed, the stack emptied, then play goes on with the in-game page alone.
  if (AdvMenuPage* page = view.menuPage()) page->closeMenus();
  view.pages().closeAll();
  for (int i = 0; i < 600 && view.pages().size() != 0; ++i) g.frame();
  if (view.pages().size() != 0) __builtin_trap();
  view.pages().push(view.menuPage());
  g.frame();
  return 0;
}
