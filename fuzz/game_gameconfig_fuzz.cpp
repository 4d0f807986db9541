// The game configuration ("config.json") read from any bytes: a text that is not valid JSON must give
// the empty record.
#include <cstdint>
#include <string>

#include "game/app/gamedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  brisk::game::GameConfig config;
  const bool valid = brisk::game::readGameConfig(text, config);
  if (!valid && (!config.start.empty() || !config.gallery.empty() || !config.lastChapterId.isEmpty()))
    __builtin_trap();
  volatile size_t total = config.start.size() + config.gallery.size();
  (void)total;
  return 0;
}
