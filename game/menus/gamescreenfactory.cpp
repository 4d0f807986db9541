/*
 * Creates the controller that belongs to a screen id. The returned factory walks one table from
 * the top, forms an id from each name and calls the function beside the first that matches. The
 * fade entry does more than construct: it also hands its screen to the manager.
 */
#include "game/menus/gamescreenfactory.h"

#include "game/menus/fadescreen.h"
#include "game/menus/gamescreen.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/optionscreen.h"
#include "game/menus/positionscreen.h"
#include "game/scene/message/adv_message_window.h"

namespace brisk::game {

namespace {

// Each instantiation has the same signature, so it fits the table as a plain function pointer.
template <typename Screen>
UiScreen* make(UiScreenManager* manager) {
  return new Screen(manager);
}

UiScreen* makeFade(UiScreenManager* manager) {
  auto* fade = new FadeScreen(manager);
  // One object fills both arguments; without a manager it is still created, only not registered.
  if (manager != nullptr) manager->setFadeScreen(fade, fade);
  return fade;
}

const struct {
  const char* name;
  UiScreen* (*make)(UiScreenManager*);
} kScreens[] = {
    {"fade", makeFade},
    {"title", make<TitleScreen>},
    {"main", make<MainScreen>},
    {"control", make<ControlScreen>},
    {"backlog", make<BacklogScreen>},
    {"save", make<SaveScreen>},
    {"load", make<LoadScreen>},
    {"gallery", make<GalleryScreen>},
    {"cgviewer", make<CgViewerScreen>},
    {"boot", make<BootScreen>},
    {"manual", make<ManualScreen>},
    {"screen", make<PositionScreen>},
    {"go_title", make<GoTitleDialog>},
    {"now_saving", make<ProgressDialog>},
    {"now_loading", make<ProgressDialog>},
    {"query_saving", make<QuestionDialog>},
    {"query_loading", make<QuestionDialog>},
    {"option", make<OptionScreen>},
    {"adv_msg_wnd", make<AdvMessageWindow>},
};

}  // namespace

UiScreenManager::ScreenFactory gameScreenFactory() {
  return [](const nutmeg::NmQID& id, UiScreenManager* manager) -> UiScreen* {
    for (const auto& screen : kScreens) {
      // Table names become ids through the manager when there is one, else directly from the text.
      const nutmeg::NmQID name = manager != nullptr ? manager->screenId(screen.name) : nutmeg::NmQID(screen.name);
      if (name == id) return screen.make(manager);
    }
    return new UiScreen(manager);
  };
}

}  // namespace brisk::game
