// The line-break rule file ("font/prohibited.xml") as the GUI font manager reads it: any bytes give
// rule lists or a clean failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/file.h"
#include "text/GuiFontManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    char folder[] = "/tmp/gui_prohibited_fuzz.XXXXXX";
    const std::string made = mkdtemp(folder) ? folder : "/tmp";
    platform::os::createDirectories(made + "/font");
    return made;
  }();
  FILE* file = platform::os::openFile(root + "/font/prohibited.xml", "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  mk::gui::GuiFontManager fonts;
  fonts.loadProhibitedChars(root.c_str());
  return 0;
}
