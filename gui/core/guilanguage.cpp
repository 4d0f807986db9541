/*
 * Maps a language index to its code through a table in which the position is the index.
 */
#include "gui/core/guilanguage.h"

namespace mk::gui {

const char* guiLanguageCode(int32_t language) {
  static constexpr const char* kCodes[] = {nullptr, "us", "en", "fr", "it", "de", "es", "ko", "ch", "ck", "ru", "zh"};
  if (language < 0 || language >= int32_t(sizeof kCodes / sizeof kCodes[0])) return nullptr;
  return kCodes[language];
}

}  // namespace mk::gui
