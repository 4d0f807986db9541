#pragma once

#include <cstdint>

namespace mk::gui {

// The two-letter code of a GUI language index, which textures and font settings append to their
// file names: 1 "us", 2 "en", 3 "fr", 4 "it", 5 "de", 6 "es", 7 "ko", 8 "ch", 9 "ck", 10 "ru", 11 "zh".
// Null for 0 (Japanese, the base files) and any other index.
const char* guiLanguageCode(int32_t language);

}  // namespace mk::gui
