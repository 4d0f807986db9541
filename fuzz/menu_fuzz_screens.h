#pragma once

// What the menu fuzz targets stand on: a windowless engine instance over the demo's data root (built by
// the build), the GUI with the demo's layouts and the game's screens, made once for the process; and
// the page-stack rule every frame of theirs is checked against.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "game/app/uiscreenmanager.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "game/menus/gamescreenfactory.h"
#include "game/menus/menupage.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game::fuzzing {

struct MenuFuzzScreens {
  static constexpr int32_t kWidth = 1280, kHeight = 720;

  tovInstanceData* instance = nullptr;
  mk::gui::GuiSystem* gui = nullptr;
  std::unique_ptr<UiScreenManager> screens;

  // The engine (handed to the adventure player) and the screens; false when the engine refuses.
  bool make() {
    const std::filesystem::path assets = std::filesystem::path(DEMO_DATA_DIR) / "root" / "assets";
    static const std::string workspace = assets.string();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = workspace.c_str();
    args.width = kWidth;
    args.height = kHeight;
    args.asyncLoaderWorkers = 2;
    if (tovCreateInstance(&args, &instance) != tovSUCCESS) return false;
    tov::Instance::castTo(instance)->setImageDecoder(
        zuCallback<tov::ImageDecoderSignature>(&brisk::fw::tovwrap::decodeImage));
    AdvPlayer::setEngineInstance(instance);
    gui = new mk::gui::GuiSystem;
    gui->initialize();
    UiScreenManager::GuiManagerSource source{[this] { return gui->createManager(); },
                                             [this](mk::gui::GuiManager* made) { gui->destroyManager(&made); }};
    screens = std::make_unique<UiScreenManager>(source, gameScreenFactory());
    screens->initialize((assets / "data" / "gui").string().c_str(), kWidth, kHeight);
    screens->getGuiManager()->setScreenRect(kWidth, kHeight, 0, 0);
    return true;
  }
};

// No two of the pages active at once, and an active one only as the stack's top; traps otherwise.
inline void checkOnePageActive(std::initializer_list<const MenuPage*> pages, const MenuPage* top) {
  int active = 0;
  for (const MenuPage* page : pages) {
    if (!page->isActive()) continue;
    ++active;
    if (page != top) __builtin_trap();
  }
  if (active > 1) __builtin_trap();
}

}  // namespace brisk::game::fuzzing
