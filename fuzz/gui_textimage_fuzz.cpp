// Text images: any bytes as a text (cut at its first invalid UTF-8 sequence, colour, end-of-colour and
// newline units included) laid out and rendered by the GUI font manager, with IPA P Gothic as the main
// face and DejaVu Sans second (or the other way round), the line-break rules on, and the size (-1 to
// 24 pixels), effect sizes, width, alignment, switches and flags taken from the first 12 bytes. The
// textures are made on a windowless instance (software GL).
//
//   export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
//   build-fuzz/bin/gui_textimage_fuzz -max_total_time=60 $(mktemp -d) fuzz/corpus/gui_textimage
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/gui_fuzz_support.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/text/GuiFontManager.h"

namespace {

struct Setup {
  std::string gothic, latin;
  mk::gui::GuiFontManager fonts;
  bool ready = false;

  Setup() {
    nutmeg::NmLogLevelThreshold = 1000;  // layer range and stroking lines would drown the run
    if (!fuzzDrawingReady()) return;
    gothic = read("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
    latin = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (gothic.empty() || latin.empty() || FT_Init_FreeType(&fonts.library) != 0) return;
    fonts.addFontFromMemory(nutmeg::NmQID("Gothic"), reinterpret_cast<const uint8_t*>(gothic.data()),
                            int32_t(gothic.size()));
    fonts.addFontFromMemory(nutmeg::NmQID("Latin"), reinterpret_cast<const uint8_t*>(latin.data()),
                            int32_t(latin.size()));
    fonts.setLineSpacing(nutmeg::NmQID("Gothic"), 1.25f);
    fonts.lineHeadChars = {0x3002, 0x3001, 0x300D, '.'};
    fonts.lineEndChars = {0x300C, '('};
    ready = fonts.faces.size() == 2;
  }
  static std::string read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

Setup& setup() {
  static Setup made;
  return made;
}

}  // namespace

// Faces and the windowless instance are made once before the first input (so that the leak check of
// each input does not count them).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = ::setup();
  if (!setup.ready || size < 12) return 0;
  mk::gui::GuiFontManager& fonts = setup.fonts;
  const uint8_t switches = data[6];
  fonts.ownFontMode = switches & 1;
  fonts.whiteGlyphs = (switches >> 1) & 1;
  fonts.logBufferErrors = (switches >> 2) & 1;
  fonts.lineSpacingOverride = float(data[7] % 4) * 0.5f;
  uint32_t flags = 0;
  std::memcpy(&flags, data + 8, 4);
  const bool latinFirst = (switches >> 6) & 1;
  const nutmeg::NmQID gothic("Gothic"), latin("Latin");
  const std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
  nutmeg::NmRefCounted<mk::gui::GuiTextImage> image = fonts.createTextImage(
      latinFirst ? latin : gothic, (switches >> 7) & 1 ? nutmeg::NmQID() : (latinFirst ? gothic : latin), text.c_str(),
      int32_t(data[0] % 26) - 1, data[1] % 5, data[2] % 5, data[3] % 5, int32_t(data[4]) * 2, data[5] % 9,
      (switches >> 3) & 1, (switches >> 4) & 1, 0, (switches >> 5) & 1, flags);
  if (image.get()) {
    int32_t w = 0, h = 0;
    image->getSize(&w, &h, true);
    (void)image->memoryUsage();
    (void)image->getTextHeight();
  }
  return 0;
}
