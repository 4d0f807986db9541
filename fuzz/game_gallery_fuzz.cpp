// The gallery list ("gallery.json") and one gallery entry read from any bytes: a text that is not
// valid JSON must give no flags and an entry of defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "app/gamedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> flags;
  const bool valid = brisk::game::readGalleryFlags(text, flags);
  if (!valid && !flags.empty()) __builtin_trap();
  brisk::game::GalleryEntry entry;
  if (!brisk::game::GalleryEntry::fromJson(text, entry) && (!entry.label.empty() || !entry.flag.empty() || entry.x != 0))
    __builtin_trap();
  volatile size_t total = entry.label.size() + entry.flag.size() + entry.asset.size() + size_t(entry.w) + size_t(entry.h);
  for (const std::string& flag : flags) total = total + flag.size();
  (void)total;
  return 0;
}
