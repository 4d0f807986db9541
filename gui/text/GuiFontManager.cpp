/*
 * Keeps FreeType faces under 16-byte labels and turns strings into text images with them. Faces
 * come from a settings file, a single font file or memory, and each label may also have a line
 * spacing factor. An image is made in two passes over the same UTF-16 units: the first measures
 * and cuts them into line records, the second replays the records and draws effects and glyphs
 * into the image's layers. Fonts have to be registered before an image is asked for, and the
 * line-break characters have to be loaded before wrapping can respect them.
 */
#include "gui/text/GuiFontManager.h"

#include <tinyxml2.h>
#include <utf8.h>

#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/core/guifontstream.h"
#include "gui/core/guiid.h"
#include "gui/core/guilanguage.h"
#include "gui/core/guixml.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// The units of the longest valid UTF-8 prefix of the text.
void appendUtf16(const char* text, std::vector<uint16_t>& out) {
  // A null text adds nothing, which covers an XML element without text, for which GetText()
  // returns null.
  if (!text) return;
  const char* end = text + std::strlen(text);
  const char* valid = utf8::find_invalid(text, end);
  // A character above U+FFFF becomes two units, and createTextImage measures, counts and loads
  // each unit on its own.
  utf8::utf8to16(text, valid, std::back_inserter(out));
}

// The text of an element whose first child is text; otherwise empty.
std::string leadingText(const tinyxml2::XMLElement* element) {
  const tinyxml2::XMLNode* first = element->FirstChild();
  const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
  return text && text->Value() ? text->Value() : "";
}

// The root element of a font file read through the file layer; null, logged, when the file cannot be
// read or has no root element.
const tinyxml2::XMLElement* loadFontXml(tinyxml2::XMLDocument& document, const std::string& path) {
  // The returned element belongs to the caller's document and is valid only as long as that
  // document lives.
  const tinyxml2::XMLError error = guiLoadXml(document, path.c_str());
  if (error != tinyxml2::XML_SUCCESS) {
    nutmeg::NmLogInfo("font error %d : %s", static_cast<int>(error), path.c_str());
    return nullptr;
  }
  const tinyxml2::XMLElement* root = document.RootElement();
  if (!root) nutmeg::NmLogError("\"%s\"を読み込めませんでした", path.c_str());
  return root;
}

}  // namespace

// Orders labels by their 16 bytes taken as two integers, so the order need not be alphabetical.
// Bytes after the terminator count too: two labels are the same key only when all 16 bytes agree.
bool GuiFontManager::QidLess::operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const {
  uint64_t x[2], y[2];
  std::memcpy(x, a.text, 16);
  std::memcpy(y, b.text, 16);
  return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
}

// FreeType destroys a library's remaining faces along with the library, so the library must still
// be open when this runs.
GuiFontManager::~GuiFontManager() { clearFonts(); }

void GuiFontManager::addFont(const nutmeg::NmQID& label, const char* path) {
  // The first registration of a label wins; to replace a font, remove it first.
  if (hasFont(label)) return;
  FT_Face face = nullptr;
  if (!library || guiOpenFace(library, path, 0, &face) != 0) {
    nutmeg::NmLogWarn("%s, 未解決のファイルパス ファイルの読み込みに失敗しました。", path);
    return;
  }
  // A failure here is only logged, and the face is stored all the same.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) nutmeg::NmLogWarn("%s, charamapをUnicode変換できません。", path);
  faces[label] = face;
  nutmeg::NmLogInfo("create font from file [%s]:%s", label.text, path);
}

// FreeType reads from the caller's buffer without copying it, so data must stay alive and
// unchanged until the face is closed by removeFont, clearFonts or the destructor.
void GuiFontManager::addFontFromMemory(const nutmeg::NmQID& label, const uint8_t* data, int32_t size) {
  if (hasFont(label)) return;
  FT_Face face = nullptr;
  if (!library || FT_New_Memory_Face(library, data, size, 0, &face) != 0) {
    nutmeg::NmLogWarn("%s, フォントが生成できませんでした。", label.text);
    return;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    nutmeg::NmLogWarn("%s, charamapをUnicode変換できません。", label.text);
  faces[label] = face;
  nutmeg::NmLogInfo("create font from memory [%s]", label.text);
}

// Closes the face but leaves the label's line spacing factor in place.
void GuiFontManager::removeFont(const nutmeg::NmQID& label) {
  auto found = faces.find(label);
  if (found == faces.end()) return;
  FT_Done_Face(found->second);
  faces.erase(found);
}

void GuiFontManager::clearFonts() {
  for (auto& entry : faces) FT_Done_Face(entry.second);
  faces.clear();
}

// emplace does not overwrite, so the first factor set for a label stays and later calls for it
// change nothing.
void GuiFontManager::setLineSpacing(const nutmeg::NmQID& label, float factor) { lineSpacings.emplace(label, factor); }

// Chooses one settings file and registers its fonts. Font.cfg is used for language 0, without a
// probe, or when no candidate exists. Otherwise the file with the language's code is tried first,
// then Font_us.cfg unless the language is 1.
void GuiFontManager::loadFontSettings(const char* dataRoot, int32_t language, const FileExistsProbe& fileExists) {
  const std::string folder = std::string(dataRoot ? dataRoot : "") + "/font/";
  std::string path = folder + "Font.cfg";
  if (fileExists && language != 0) {
    std::vector<std::string> choices;
    if (const char* code = guiLanguageCode(language)) choices.push_back(folder + "Font_" + code + ".cfg");
    if (language != 1) choices.push_back(folder + "Font_us.cfg");
    for (const std::string& choice : choices) {
      if (fileExists(choice.c_str())) {
        path = choice;
        break;
      }
    }
  }

  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement* root = loadFontXml(document, path);
  if (!root) return;
  const tinyxml2::XMLElement* list = root->FirstChildElement("FontParamList");
  if (!list) return;

  int registered = 0;
  // Only the first entry is looked up by name; the siblings after it are taken whatever their
  // element name.
  for (const tinyxml2::XMLElement* entry = list->FirstChildElement("FontParam"); entry;
       entry = entry->NextSiblingElement()) {
    std::string label, file, lineBreak;
    // Fields may come in any order, and a repeated one overwrites the earlier value.
    for (const tinyxml2::XMLElement* field = entry->FirstChildElement(); field; field = field->NextSiblingElement()) {
      const char* name = field->Name();
      if (std::strcmp(name, "Label") == 0) {
        label = leadingText(field);
      } else if (std::strcmp(name, "File") == 0) {
        file = leadingText(field);
      } else if (std::strcmp(name, "LineBreak") == 0) {
        lineBreak = leadingText(field);
      }
    }
    // An entry without a label or file is passed over silently; a missing LineBreak is allowed.
    if (label.empty() || file.empty()) continue;
    if (label.size() > kMaxLabelLength) {
      nutmeg::NmLogWarn("[mkgui] font label over %d characters, entry skipped: %s (%s)", int(kMaxLabelLength),
                        label.c_str(), path.c_str());
      continue;
    }
    if (file.size() > kMaxFileLength) {
      nutmeg::NmLogWarn("[mkgui] font file name over %d characters, entry skipped: %s (%s)", int(kMaxFileLength),
                        file.c_str(), path.c_str());
      continue;
    }
    const nutmeg::NmQID id = guiMakeId(label.c_str(), hashLongIds != 0);
    addFont(id, (folder + file).c_str());
    // A missing or non-numeric LineBreak gives 0 from atof, which the next line replaces with the
    // default factor.
    const float factor = static_cast<float>(std::atof(lineBreak.c_str()));
    setLineSpacing(id, factor != 0.0f ? factor : kDefaultLineSpacing);
    // Counts entries whose label has a face afterwards, so a label that was already registered
    // counts as well.
    registered += hasFont(id);
  }
  if (registered == 0) nutmeg::NmLogError("\"%s\"にフォントファイルの指定がありません", path.c_str());
}

namespace {

// "Last character ... added width corrected": the last glyph's ink reaches past its advance.
constexpr char kLastGlyphWidened[] = "ravov 末尾文字=0x%02X 追加幅 補正 addWidth=%d addWidthByBitmap=%d";

// A face at the size set, and its ascent in whole pixels.
struct SizedFace {
  FT_Face face = nullptr;
  int32_t ascent = 0;
};

// The face must already have its pixel size set. Scalable faces scale the design ascender and
// round: at 20 pixels, 1000 units per em and an ascender of 880 this is 17.6 + 0.5, cut to 18.
// Faces without an em size use the 26.6 metric instead.
int32_t faceAscent(FT_Face face) {
  if (face->units_per_EM == 0) return int32_t(face->size->metrics.ascender / 64);
  return int32_t(double(face->size->metrics.y_ppem) / double(face->units_per_EM) * double(face->ascender) + 0.5);
}

// A colour character's value: 0-9, a-f and A-F as hexadecimal digits, anything else as F.
uint32_t hexValue(uint16_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
  if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
  return 15;
}

// RRGGBB as 0x00BBGGRR.
uint32_t parseColor(const uint16_t* six) {
  uint32_t color = 0;
  // Each pair lands one byte higher than the one before: "FF8000" gives FF, 80 << 8 and 00 << 16,
  // together 0x0080FF. The caller must supply six readable units.
  for (int pair = 0; pair < 3; ++pair) color |= (hexValue(six[2 * pair]) * 16 + hexValue(six[2 * pair + 1])) << (8 * pair);
  return color;
}

bool contains(const std::vector<uint16_t>& list, uint16_t unit) {
  return std::find(list.begin(), list.end(), unit) != list.end();
}

// Loads a unit's glyph into the slot of the main face or, when the main face has none for it, of the
// second face (whose glyph 0 then stands for a character no face has), with bold and italic applied.
struct GlyphLoader {
  SizedFace main;
  SizedFace second;
  FT_Int32 loadFlags = 0;
  bool bold = false;
  bool italic = false;

  // The face whose slot holds the glyph; a null face when FreeType could not load it.
  SizedFace load(uint16_t unit) const {
    // The glyph lives in the face's single slot, so the next load from the same face overwrites
    // it; callers must finish with it first.
    SizedFace used = main;
    FT_UInt index = FT_Get_Char_Index(main.face, unit);
    if (index == 0 && second.face) {
      used = second;
      index = FT_Get_Char_Index(second.face, unit);
    }
    if (FT_Load_Glyph(used.face, index, loadFlags) != 0) return {};
    // Emboldening also widens the slot's advance. Measuring and drawing both go through load(), so
    // both see the widened value.
    if (bold) FT_GlyphSlot_Embolden(used.face->glyph);
    if (italic) FT_GlyphSlot_Oblique(used.face->glyph);
    return used;
  }
};

// An 8-bit coverage view of a FreeType bitmap, top row first: grey bitmaps as they are, one-bit ones
// expanded to 0 and 255. Empty (no rows) for other pixel modes.
struct Coverage {
  // Owns nothing: rows points into the FreeType bitmap or the caller's scratch buffer, and is
  // valid only until that glyph is freed or replaced or the scratch is reused.
  const uint8_t* rows = nullptr;
  int32_t columns = 0;
  int32_t count = 0;
  int32_t pitch = 0;
};

Coverage coverageOf(const FT_Bitmap& bitmap, std::vector<uint8_t>& scratch) {
  Coverage out;
  if (!bitmap.buffer || bitmap.rows == 0 || bitmap.width == 0) return out;
  const int32_t columns = int32_t(bitmap.width), count = int32_t(bitmap.rows);
  const int32_t pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0) return {bitmap.buffer, columns, count, pitch};
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return out;
  scratch.assign(size_t(columns) * size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    // With a negative pitch the stored rows are read backwards: three rows are taken as 2, 1, 0,
    // so the result is top row first.
    const uint8_t* row = bitmap.buffer + int64_t(bitmap.pitch < 0 ? count - 1 - i : i) * pitch;
    uint8_t* to = &scratch[size_t(i) * size_t(columns)];
    // One-bit rows hold eight pixels a byte with the leftmost in the highest bit: column 10 is
    // byte 1, shifted right by 5.
    for (int32_t j = 0; j < columns; ++j)
      to[j] = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? row[j] : ((row[j / 8] >> (7 - j % 8)) & 1) ? 255 : 0;
  }
  return {scratch.data(), columns, count, columns};
}

// The FreeType stroker of one effect layer: round caps and joins, the layer's size as radius.
class EffectStroker {
public:
  // A size of 0 or less, or a failed creation, leaves no stroker, and border() then returns an
  // error. The radius is in 1/64 pixels, so size 3 is passed as 192.
  EffectStroker(FT_Library library, int32_t size) {
    if (size <= 0 || FT_Stroker_New(library, &stroker_) != 0) {
      stroker_ = nullptr;
      return;
    }
    FT_Stroker_Set(stroker_, FT_Fixed(double(size) * 64.0), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  }
  ~EffectStroker() {
    if (stroker_) FT_Stroker_Done(stroker_);
  }
  // A copy would release the same stroker a second time.
  EffectStroker(const EffectStroker&) = delete;
  EffectStroker& operator=(const EffectStroker&) = delete;

  // The outer border of the slot's glyph as an 8-bit bitmap glyph (the caller frees it with
  // FT_Done_Glyph); FreeType's error otherwise, with nothing to free.
  FT_Error border(FT_GlyphSlot slot, FT_Glyph* out) const {
    *out = nullptr;
    if (!stroker_) return FT_Err_Invalid_Argument;
    FT_Glyph glyph = nullptr;
    // Takes a copy of the slot's glyph, so the slot's outline is left intact for the other effects
    // and for the glyph itself.
    FT_Error error = FT_Get_Glyph(slot, &glyph);
    if (error) return error;
    FT_Glyph stroked = glyph;
    // Not destroying the source: on every outcome this function knows which glyph it still holds.
    error = FT_Glyph_StrokeBorder(&stroked, stroker_, 0, 0);
    if (!error) {
      FT_Done_Glyph(glyph);
      glyph = stroked;
      // On success the stroked outline is destroyed and replaced by the bitmap; on failure glyph
      // still holds the outline, which is freed below.
      error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    }
    if (error) {
      FT_Done_Glyph(glyph);
      return error;
    }
    *out = glyph;
    return 0;
  }

private:
  FT_Stroker stroker_ = nullptr;
};

}  // namespace

// Both passes must count units alike, since the second relies on each record's count to know where
// a line ends. Returns an empty reference for an unknown font or an unusable size. The member
// lines is working storage, rebuilt by each call.
nutmeg::NmRefCounted<GuiTextImage> GuiFontManager::createTextImage(
    const nutmeg::NmQID& font, const nutmeg::NmQID& secondFont, const char* text, int32_t size, int32_t outline,
    int32_t shadow, int32_t blur, int32_t maxWidth, int32_t alignment, uint8_t fixedPitch, uint8_t wrap,
    int32_t /*unused*/, uint8_t useLineSpacing, uint32_t flags) {
  auto found = faces.find(font);
  if (found == faces.end()) return {};
  // The pixel size is state of the shared face, so it is set again for every image.
  if (size < 1 || FT_Set_Pixel_Sizes(found->second, 0, FT_UInt(size)) != 0) {
    nutmeg::NmLogWarn("[mkgui] no text image at size %d", size);
    return {};
  }
  GlyphLoader loader;
  loader.main = {found->second, faceAscent(found->second)};
  if (!secondFont.isEmpty()) {
    auto second = faces.find(secondFont);
    // An unknown or unsizable second font is ignored, and the main face is used alone.
    if (second != faces.end() && FT_Set_Pixel_Sizes(second->second, 0, FT_UInt(size)) == 0)
      loader.second = {second->second, faceAscent(second->second)};
  }
  loader.loadFlags = ownFontMode ? FT_LOAD_NO_BITMAP : FT_LOAD_FORCE_AUTOHINT;
  loader.bold = (flags & kBold) != 0;
  loader.italic = (flags & kItalic) != 0;

  nutmeg::NmRefCounted<GuiTextImage> image(new GuiTextImage(ownFontMode != 0 || whiteGlyphs != 0));
  const FT_Size_Metrics& metrics = found->second->size->metrics;
  const float startTextHeight = float(metrics.ascender - metrics.descender) / 64.0f;

  lines.clear();
  std::vector<uint16_t> units;
  appendUtf16(text, units);
  const int32_t n = int32_t(units.size());
  // A colour unit with its six characters; one with fewer after it is an ordinary character.
  auto isColorMarker = [&](int32_t i) { return units[size_t(i)] == kColorUnit && n - i - 1 >= 6; };

  const bool spacing = useLineSpacing != 0 && ownFontMode == 0;
  int32_t lineHeight = size + 2;
  if (spacing) {
    auto factor = lineSpacings.find(font);
    float s = factor != lineSpacings.end() && factor->second != 0.0f ? factor->second : kDefaultLineSpacing;
    if ((flags & kUseSpacingOverride) && lineSpacingOverride > 0.0f) s = lineSpacingOverride;
    // The product is cut to whole pixels: size 20 with factor 1.25 gives 25. The override, when
    // flagged and positive, goes before the font's own factor.
    lineHeight = int32_t(float(size) * s);
  }
  const bool rules = (flags & kRulesOff) == 0;
  const bool measureOnly = (flags & kMeasureOnly) != 0;
  // When set, every character measures at least size + 2 pixels wide; it is off only for
  // kProportional outside own-font mode.
  const bool minimumAdvance = !(ownFontMode == 0 && (flags & kProportional));

  // Measure: lines by newlines and, with wrapping, by the maximum width and the line-break rules.
  LineRecord line;
  int32_t y = 0, breaks = 0, widest = 0;
  bool lineEmpty = true, overhang = false;
  auto finishLine = [&] {
    // A line without units gets no record, yet its height still moves y down, as for a newline at
    // the very start.
    if (line.count > 0) lines.push_back({line.count, 0, y, line.width, line.height});
    y += line.height;
    line = {};
  };
  auto wrapBreak = [&] {
    if (spacing) line.height = std::max(line.height, lineHeight);
    finishLine();
    ++breaks;
  };
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t unit = units[size_t(i)];
    if (isColorMarker(i)) {
      // Together with the loop's own increment this skips seven units: the marker and its six
      // digits.
      i += 6;
      continue;
    }
    if (unit == kColorEndUnit) continue;
    if (unit == kNewLineUnit) {
      // Without spacing, a line that has characters keeps the height of its tallest glyph; only an
      // empty one needs lineHeight to take up room.
      if (spacing || lineEmpty) line.height = lineHeight;
      finishLine();
      ++breaks;
      // The newline is counted as the first unit of the line it opens: "ab", newline, "cd" gives
      // counts 2 and 3. The drawing pass counts it the same way.
      line.count = 1;
      lineEmpty = true;
      continue;
    }
    const SizedFace used = loader.load(unit);
    int32_t advance = 0, glyphHeight = 0;
    if (used.face) {
      const FT_GlyphSlot slot = used.face->glyph;
      advance = int32_t(slot->advance.x >> 6);
      if (fixedPitch) {
        advance = std::max(advance, size + 2);
      } else if (i == n - 1) {
        // Only the text's last unit is widened to its ink, as nothing follows to give it room:
        // advance 10 with ink ending at 12 becomes 12.
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(slot, &glyph) == 0) {
          FT_BBox box;
          FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
          FT_Done_Glyph(glyph);
          if (advance < box.xMax) {
            nutmeg::NmLogDebug(kLastGlyphWidened, unit, advance, int(box.xMax));
            advance = int32_t(box.xMax);
          }
        }
      }
      // Adds the gap between ascent and glyph top to the glyph's height, plus 2: height 20, ascent
      // 18 and bearing 14 give 26, which at size 20 exceeds the floor of 22.
      glyphHeight = int32_t(slot->metrics.height / 64) + std::abs(used.ascent - int32_t(slot->metrics.horiBearingY / 64)) + 2;
    }
    glyphHeight = std::max(glyphHeight, measureOnly ? lineHeight : size + 2);
    if (minimumAdvance) advance = std::max(advance, size + 2);
    if (wrap) {
      if (line.width + advance > maxWidth) {
        // One line-head character may hang over the edge instead of starting a line. With maxWidth
        // 100, width 96 and advance 22 it stretches the line to 118, and the next character then
        // breaks.
        if (rules && !overhang && contains(lineHeadChars, unit)) {
          overhang = true;
        } else {
          wrapBreak();
          overhang = false;
        }
      } else if (i != n - 1 && rules && contains(lineEndChars, unit)) {
        // The same glyph's advance stands for the character that has to follow it on the line.
        if (units[size_t(i + 1)] == kNewLineUnit || line.width + advance + advance > maxWidth) wrapBreak();
      }
    }
    line.height = std::max(line.height, glyphHeight);
    line.width += advance;
    ++line.count;
    widest = std::max(widest, line.width);
    lineEmpty = false;
  }
  if (line.count > 0) lines.push_back({line.count, 0, y, line.width, line.height});
  // The last line is recorded without finishLine, so y is still its top and its height has to be
  // added here.
  const int32_t totalHeight = y + line.height;

  for (LineRecord& record : lines) {
    // Lines are placed within the widest line, not within maxWidth: for widths 60 and 100 the
    // shorter starts at 20 when centred and at 40 when right-aligned. Other alignments leave x at
    // 0.
    if (alignment == 1 || alignment == 4 || alignment == 7) {
      record.x = (widest - record.width) / 2;
    } else if (alignment == 2 || alignment == 5 || alignment == 8) {
      record.x = widest - record.width;
    }
  }

  if (measureOnly) {
    image->width = widest;
    image->height = totalHeight;
    return image;
  }

  // Counts line steps rather than glyph heights: a start height of 24 with two breaks of 25 gives
  // 74.
  image->textHeight = startTextHeight + float(breaks) * float(lineHeight);
  image->useTextHeight = (flags & kReportTextHeight) ? 1 : 0;
  const int32_t widestPad = std::max({GuiTextImage::outlinePadFor(outline), GuiTextImage::shadowPadFor(shadow),
                                      GuiTextImage::blurPadFor(blur), 2 * GuiTextImage::kMainMargin});
  // The sums are done in 64 bits so that a huge text cannot overflow them, and the + 1 leaves room
  // for rounding an odd height up to even.
  if (int64_t(widest) + widestPad > kTextureSideLimit || int64_t(totalHeight) + 1 + widestPad > kTextureSideLimit) {
    // No texture of the layers' size can be made: the image keeps its size and has no layers.
    nutmeg::NmLogWarn("[mkgui] text image %d x %d is too large for its textures", widest, totalHeight);
    image->width = widest;
    image->height = totalHeight + (totalHeight % 2);
    return image;
  }
  image->prepareLayers(widest, totalHeight, outline, shadow, blur, (flags & kColored) != 0, logBufferErrors != 0);

  // Render: each line's units from where the previous one stopped, colour units on the way.
  const struct {
    GuiTextImage::EffectLayer layer;
    int32_t size;
    int32_t pad;
    const char* error;
  } effects[] = {
      {GuiTextImage::kOutline, outline, image->outlinePad, "outline error code:%d character:%x"},
      {GuiTextImage::kShadow, shadow, image->shadowPad, "dropshadow error code:%d character:%x"},
      {GuiTextImage::kBlur, blur, image->blurPad, "blur error code:%d character:%x"},
  };
  // Must stay in the same order as effects, because one index picks from both.
  const EffectStroker strokers[] = {{library, outline}, {library, shadow}, {library, blur}};
  std::vector<uint8_t> scratch;
  uint32_t color = 0xFFFFFF, restoreColor = 0xFFFFFF;
  bool markerSeen = false;
  // Runs on through all lines without being reset; each record only says how many counted units to
  // take from here.
  int32_t at = 0;
  for (const LineRecord& record : lines) {
    int32_t penX = record.x, counted = 0;
    const int32_t top = record.y;
    while (counted < record.count && at < n) {
      const uint16_t unit = units[size_t(at)];
      if (isColorMarker(at)) {
        color = parseColor(&units[size_t(at + 1)]);
        // An end unit goes back to the first marker's colour, not to white: after red, then blue,
        // the end unit gives red.
        if (!markerSeen) restoreColor = color;
        markerSeen = true;
        at += 7;
        continue;
      }
      ++at;
      if (unit == kColorEndUnit) {
        color = restoreColor;
        continue;
      }
      // Counted before the newline and null-face tests, because the measuring pass counted those
      // units too.
      ++counted;
      if (unit == kNewLineUnit) continue;
      const SizedFace used = loader.load(unit);
      if (!used.face) continue;
      const FT_GlyphSlot slot = used.face->glyph;
      // Effects come before the glyph itself, since FT_Render_Glyph turns the slot's outline into
      // a bitmap, which can no longer be stroked.
      for (size_t e = 0; e < 3; ++e) {
        if (effects[e].size <= 0) continue;
        FT_Glyph glyph = nullptr;
        if (const FT_Error error = strokers[e].border(slot, &glyph)) {
          nutmeg::NmLogWarn(effects[e].error, int(error), unsigned(unit));
          continue;
        }
        const FT_BitmapGlyph bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const Coverage cover = coverageOf(bitmap->bitmap, scratch);
        // top + ascent is the baseline, and the bitmap's top is measured upwards from it: 0 + 18 -
        // 14 puts the first row at 4. The glyph is freed only after this, as cover may point into
        // it.
        image->drawEffectGlyph(effects[e].layer, penX + bitmap->left, top + used.ascent - bitmap->top, effects[e].pad,
                               cover.rows, cover.columns, cover.count, cover.pitch);
        FT_Done_Glyph(glyph);
      }
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const Coverage cover = coverageOf(slot->bitmap, scratch);
        image->drawGlyph(penX + slot->bitmap_left, top + used.ascent - slot->bitmap_top, cover.rows, cover.columns,
                         cover.count, cover.pitch, color);
      }
      int32_t advance = int32_t(slot->advance.x >> 6);
      if (fixedPitch) advance = std::max(advance, size + 2);
      penX += advance;
    }
  }
  // Called once all lines are drawn into the layers.
  image->buildTextures(outline > 0, shadow > 0, blur > 0);
  return image;
}

void GuiFontManager::loadProhibitedChars(const char* dataRoot) {
  // Both lists are emptied first, so after a failed read wrapping goes on without any line-break
  // characters.
  lineHeadChars.clear();
  lineEndChars.clear();
  const std::string path = std::string(dataRoot ? dataRoot : "") + "/font/prohibited.xml";
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement* root = loadFontXml(document, path);
  if (!root) return;
  if (const tinyxml2::XMLElement* head = root->FirstChildElement("linehead")) appendUtf16(head->GetText(), lineHeadChars);
  nutmeg::NmLogDebug("linehad %d", static_cast<int>(lineHeadChars.size()));
  if (const tinyxml2::XMLElement* bottom = root->FirstChildElement("linebottom"))
    appendUtf16(bottom->GetText(), lineEndChars);
  nutmeg::NmLogDebug("linebottom %d", static_cast<int>(lineEndChars.size()));
}

}  // namespace mk::gui
