#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mk::sound {
class ISoundResourceProvider;
}

namespace brisk::fw::frame {

// The sound effects of the framework's dialogs and menus: slots 1 to 3, read whole from
// ".brisk/sound/se/01.kwd" to "03.kwd" under the data root and kept in memory (slot 0 stays empty).
constexpr int kSystemSoundSlots = 4;

// Reads every slot's file; a file that cannot be read leaves its slot empty.
void loadSystemSounds(const std::string& dataRoot);
// Plays slot 1 to 3 once (category 1). Nothing for another index, an empty slot, while the
// application is suspended, or when the slot was played less than 0.01 s ago.
void playSystemSound(int32_t index);
void releaseSystemSounds();
// The slot's sound data, null when empty.
std::shared_ptr<mk::sound::ISoundResourceProvider> systemSoundProvider(int32_t index);

// The running clock (seconds) that keeps a sound from repeating within 0.01 s: the menu layer's.
// Until one is set (or after an empty one), the steady clock of the process.
void setSystemSoundClock(std::function<double()> clock);

}  // namespace brisk::fw::frame
