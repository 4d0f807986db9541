#pragma once

#include <vector>

namespace mk::gui {
class GuiFontManager;
}

namespace brisk::flcore {

// One font (or rule set) to register when the runtime starts. Every field may be null.
struct fl_font_entry {
  const char* source = nullptr;         // resident block of an embedded font
  const char* embedName = nullptr;      // name of the embedded font
  const char* fileName = nullptr;       // name of a font file
  const char* filePath = nullptr;       // the file, under the work directory
  const char* ruleDirectory = nullptr;  // folder (under the work directory) of "/font/prohibited.xml"
};

// The FL runtime's own font store: a GUI font manager of its own with a FreeType library, in
// own-font mode, with the fonts of the font list. Frame thread only.
class fl_font_manager {
public:
  static void initialize();
  static void finalize();

  // The fonts registered at the next initialize (empty unless filled before).
  static std::vector<fl_font_entry>& fontList();
  // The font creator; null before initialize and after finalize.
  static mk::gui::GuiFontManager* fontCreator();
};

}  // namespace brisk::flcore
