#pragma once

#include "game/app/uiscreenmanager.h"

namespace brisk::game {

// The game's screen controllers by screen name ("fade", "title", "boot", "save", "option", ...); a
// name the game does not know gets the plain screen. The fade screen's controller is registered with
// the manager as its fader.
UiScreenManager::ScreenFactory gameScreenFactory();

}  // namespace brisk::game
