// The movie subtitle reader: any document (the first byte chooses the language index, 0 to 12) read
// as the subtitle file; a read that fails leaves no lines, and the subtitle dialog's line search runs
// over whatever lines came out at times before, between and after them, staying inside the list.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/movie/movieplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int language = data[0] % 13;
  const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<brisk::fw::menu::SubtitleEntry> entries;
  const bool ok = brisk::fw::parseSubtitles(document, language, entries);
  if (!ok && !entries.empty()) std::abort();
  brisk::fw::menu::MenuObject object(brisk::fw::menu::kSubtitleMenu, 1);
  object.subtitles = entries;
  const float probes[] = {-1.0f, 0.0f, 0.5f, 3.0f, 1e9f, -1e9f, std::nanf("")};
  for (const float t : probes) {
    object.openTime = t;
    const int32_t index = object.findSubtitleEntry();
    if (index < 0 || (!entries.empty() && size_t(index) >= entries.size()) || (entries.empty() && index != 0))
      std::abort();
    object.subtitleIndex = index;
    object.updateSubtitle();  // no menu: nothing is shown
  }
  return 0;
}
