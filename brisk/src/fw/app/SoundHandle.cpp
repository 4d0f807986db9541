#include "brisk/src/fw/app/SoundHandle.h"

#include <cstdio>
#include <iterator>

#include "brisk/fw/util/systemconfig.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw {

std::string soundCategoryName(int category) {
  static const char* const kNames[] = {"NA", "SE", "ENV", "MOVIE", "BGM", "VOICE"};
  if (category >= 0 && category < static_cast<int>(std::size(kNames))) return kNames[category];
  return "category(" + std::to_string(category) + ")";
}

bool SoundHandle::stopFlSound(float fadeSeconds) const {
  if (!sound || !sound->isActive()) return false;
  const util::SystemConfig& config = util::SystemConfig::main();
  if (config.getBool(config.appConfigSection().c_str(), "sound_play_log", true)) {
    const std::string line = "Stop sound [" + soundCategoryName(category) + "] path=\"" + path + "\"\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  sound->stop(fadeSeconds);
  return true;
}

}  // namespace brisk::fw
