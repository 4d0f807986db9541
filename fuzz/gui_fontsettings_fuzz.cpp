// Font settings ("font/Font.cfg" and its language variants) as the GUI font manager reads them through
// the GUI file layer: any bytes give registered labels and line spacings or a clean failure. The first
// byte picks the language; the rest is the settings file. Face files are either missing or a few bytes
// that are no font.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/gui_fuzz_support.h"
#include "gui/text/GuiFontManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzGuiFiles& files = fuzzGuiFiles();
  static FT_Library library = [] {
    FT_Library made = nullptr;
    FT_Init_FreeType(&made);
    fuzzGuiFiles().files["data/font/face.ttf"] = std::string("\0\1\0\0not a face", 14);
    return made;
  }();
  const int32_t language = data[0] % 13;
  const std::string settings(reinterpret_cast<const char*>(data + 1), size - 1);
  files.files["data/font/Font.cfg"] = settings;
  files.files["data/font/Font_us.cfg"] = settings;
  mk::gui::GuiFontManager fonts;
  fonts.library = library;
  fonts.hashLongIds = data[0] >> 7;
  fonts.loadFontSettings("data", language, [&files](const char* path) { return files.files.count(path) != 0; });
  fonts.clearFonts();
  return 0;
}
