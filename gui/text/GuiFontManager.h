#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {

// The FreeType faces of the GUI by label, the line-break rule lists, and the layout and rendering of
// texts into text images. The owner creates the FreeType library into `library` before adding fonts
// and ends it after the manager has released its faces (clearFonts, or the manager's destruction).
class GuiFontManager : public nutmeg::NmMemoryObjectAttr {
public:
  // One laid-out line: its units (glyphs and the newline that began it), its x offset within the
  // widest line, its top, width and height in pixels.
  struct LineRecord {
    int32_t count = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const LineRecord&) const = default;
  };

  // Flags of createTextImage.
  enum TextFlags : uint32_t {
    kItalic = 1u << 0,
    kBold = 1u << 1,
    kProportional = 1u << 26,
    kUseSpacingOverride = 1u << 27,
    kReportTextHeight = 1u << 28,
    kColored = 1u << 29,
    kMeasureOnly = 1u << 30,
    kRulesOff = 1u << 31,
  };
  // Control units of a text: a colour (followed by six hexadecimal characters RRGGBB), the end of a
  // colour, a new line.
  static constexpr uint16_t kColorUnit = 0x02;
  static constexpr uint16_t kColorEndUnit = 0x03;
  static constexpr uint16_t kNewLineUnit = 0x0A;
  struct QidLess {
    bool operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const;
  };

  // Answers whether a file exists under the path (the manager's probe through its file access).
  using FileExistsProbe = std::function<bool(const char*)>;

  // Settings entries whose label or file name is longer than this are skipped.
  static constexpr size_t kMaxLabelLength = 15;
  static constexpr size_t kMaxFileLength = 127;
  // Line spacing of a label without one of its own.
  static constexpr float kDefaultLineSpacing = 1.5f;
  // The largest side of a text image's layers (the side of a texture).
  static constexpr int64_t kTextureSideLimit = 0xFFFF;

  GuiFontManager() { lines.reserve(10); }
  // Releases the faces still registered (the FreeType library stays the owner's).
  virtual ~GuiFontManager();

  // Opens the face through the GUI file layer (the installed file access, font files read once). A
  // label already registered is left as it is. Failures are logged and register nothing (a face
  // without a Unicode map is kept).
  void addFont(const nutmeg::NmQID& label, const char* path);
  // As addFont over a memory block, which must outlive the face.
  void addFontFromMemory(const nutmeg::NmQID& label, const uint8_t* data, int32_t size);
  // Releases the face of one label.
  void removeFont(const nutmeg::NmQID& label);
  // Releases every face and empties the map (the line spacings stay).
  void clearFonts();
  // The label's line-spacing factor, unless it has one already (the first value wins).
  void setLineSpacing(const nutmeg::NmQID& label, float factor);
  // Reads the font settings of the language from "<dataRoot>/font/": "Font_<code>.cfg" when the probe
  // confirms it, else "Font_us.cfg" (for languages other than "us"), else "Font.cfg"; without a probe,
  // or for language 0, "Font.cfg". Each entry with a label and a file registers its face and line
  // spacing; the first entry of a label wins.
  void loadFontSettings(const char* dataRoot, int32_t language, const FileExistsProbe& fileExists);
  // The text laid out and rendered with the main font (the second one for glyphs the main one lacks);
  // empty when the main font is not registered or the size is below 1. `unused` is not read. The
  // layout's line records stay in `lines` until the next call.
  nutmeg::NmRefCounted<GuiTextImage> createTextImage(const nutmeg::NmQID& font, const nutmeg::NmQID& secondFont,
                                                     const char* text, int32_t size, int32_t outline, int32_t shadow,
                                                     int32_t blur, int32_t maxWidth, int32_t alignment,
                                                     uint8_t fixedPitch, uint8_t wrap, int32_t unused,
                                                     uint8_t useLineSpacing, uint32_t flags);
  // Reads "<dataRoot>/font/prohibited.xml": the characters that may not begin a line ("linehead")
  // and may not end one ("linebottom"), as UTF-16 units.
  void loadProhibitedChars(const char* dataRoot);

  bool hasFont(const nutmeg::NmQID& label) const { return faces.count(label) != 0; }

  FT_Library library = nullptr;
  std::map<nutmeg::NmQID, FT_Face, QidLess> faces;
  std::map<nutmeg::NmQID, float, QidLess> lineSpacings;
  std::vector<LineRecord> lines;
  std::vector<uint16_t> lineHeadChars;
  std::vector<uint16_t> lineEndChars;
  // Replaces the per-label line spacing when a text asks for it; 0 = none.
  float lineSpacingOverride = 0.0f;
  uint8_t ownFontMode = 0;
  // Labels read from the settings follow the manager's id rule.
  uint8_t hashLongIds = 0;
  // Grey layers are rendered white (to be tinted); with ownFontMode the same.
  uint8_t whiteGlyphs = 0;
  // Glyph rows that fall outside their layer are logged.
  uint8_t logBufferErrors = 0;

};

}  // namespace mk::gui
