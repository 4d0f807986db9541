#pragma once

// The menu sounds the pages play, by their index among the game's system sounds.

namespace brisk::game {

enum MenuSound : int {
  kSoundCancel = 0,
  kSoundEnter01 = 1,
  kSoundEnter02 = 2,
  kSoundListRotation = 3,
  kSoundMenu = 4,
  kSoundWindow = 5,
};

class SystemSounds;

// Plays the sound at volume 1 through the menu sounds set, else the game system's; nothing while the
// game is silent.
void playMenuSound(int index);
// The sounds for pages hosted without a game system (null: the game system's again).
void setMenuSounds(SystemSounds* sounds);

}  // namespace brisk::game
