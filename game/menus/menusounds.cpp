/*
 * Sends a menu sound index to the sounds given by setMenuSounds, else to the game system's; with
 * neither, nothing plays.
 */
#include "game/menus/menusounds.h"

#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"

namespace brisk::game {

namespace {

SystemSounds* set_ = nullptr;

}  // namespace

void playMenuSound(int index) {
  GameSystem* game = GameSystem::get();
  SystemSounds* sounds = set_ != nullptr ? set_ : game != nullptr ? game->systemSounds() : nullptr;
  if (sounds != nullptr) sounds->play(index);
}

void setMenuSounds(SystemSounds* sounds) { set_ = sounds; }

}  // namespace brisk::game
