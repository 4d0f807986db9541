#pragma once

namespace brisk::game {

// Tells what the save service's repairs of the save data file cost: each repair and every entry it
// lost logged as an error (a play slot by its save slot number), and, once per process, the system
// dialog "save_repaired" when a repair lost anything. `told` says whether that dialog was asked for
// already and is set when it is.
void reportSaveDataRepairs(bool& told);

}  // namespace brisk::game
