// The line-break rule file ("font/prohibited.xml") as the GUI font manager reads it through the GUI
// file layer: any bytes give rule lists or a clean failure.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/gui_fuzz_support.h"
#include "gui/text/GuiFontManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzGuiFiles& files = fuzzGuiFiles();
  files.files["data/font/prohibited.xml"].assign(reinterpret_cast<const char*>(data), size);
  mk::gui::GuiFontManager fonts;
  fonts.loadProhibitedChars("data");
  return 0;
}
