// Writes the draw queue's debug font as C++ source: the glyph table (Shift-JIS code, UTF-8 bytes,
// page mask, cell in the atlas) and each glyph's 16 × 16 one-bit bitmap, rendered with FreeType from
// three bitmap fonts: a 6 × 12 ASCII font for 0x20-0x7E, a 6 × 12 JIS X 0201 font for the half-width
// katakana 0xA1-0xDF and a 12 × 12 JIS X 0208 font for the double-byte characters. Each glyph lies
// two pixels in from the cell's top and left, as the text is drawn two pixels up and left of its pen
// and advances 12 pixels a double-byte character and 6 a single byte: the glyphs then meet without
// overlapping, and each one's shadow, a pixel right and down, stays inside its cell.
//
//   debugfont_gen <ascii.pcf.gz> <kana.pcf.gz> <kanji.pcf.gz> <output.cpp>
//
// Double-byte selection: every JIS X 0208 non-kanji (rows 1-8), every level-1 kanji (rows 16-47),
// then the first level-2 kanji in code order up to 3815 glyphs in all. A chosen character that a
// font lacks fails the run.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

#include "engine/foundation/src/foundation_cp932_table.inc"

constexpr int kGlyphCount = 3815;
constexpr int kCell = 16;
constexpr int kInset = 2;
constexpr int kCellsPerRow = 32;
constexpr int kCellsPerPage = kCellsPerRow * kCellsPerRow;
// The channel mask of each atlas page.
constexpr uint32_t kPageMasks[4] = {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu};

struct Glyph {
  uint32_t code;   // Shift-JIS: lead byte low, trail byte next
  uint32_t fontCode;
  int font;        // 0 ascii, 1 kana, 2 kanji
  uint16_t rows[kCell];
};

// JIS X 0208 row (1-94) of a Shift-JIS double-byte code.
int jisRow(uint8_t lead, uint8_t trail) {
  int base = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
  return base * 2 + 1 + (trail >= 0x9F ? 1 : 0);
}

uint32_t jisCode(uint8_t lead, uint8_t trail) {
  int row = jisRow(lead, trail);
  int cell = trail >= 0x9F ? trail - 0x9E : trail - 0x3F - (trail >= 0x80 ? 1 : 0);
  return uint32_t((row + 0x20) << 8 | (cell + 0x20));
}

// Packed UTF-8 of a double-byte code from the decoding rows; 0 when the code page has none (the rows
// hold the black square, itself 0x81A1, in unassigned cells).
uint32_t doubleByteUtf8(uint8_t lead, uint8_t trail) {
  constexpr uint32_t kBlackSquare = 0xA096E2;
  const int row = kSjisRowOfLead[lead];
  if (row < 0 || trail < 0x40 || trail == 0x7F || trail > 0xFC) return 0;
  const uint8_t* cell = kSjisRows[row][trail - 0x40];
  uint32_t packed = uint32_t(cell[0]) | uint32_t(cell[1]) << 8 | uint32_t(cell[2]) << 16;
  return packed != kBlackSquare || (lead == 0x81 && trail == 0xA1) ? packed : 0;
}

// Single bytes: ASCII as itself, half-width katakana 0xA1-0xDF as U+FF61-U+FF9F.
uint32_t utf8Of(uint32_t code) {
  if (code > 0xFF) return doubleByteUtf8(uint8_t(code), uint8_t(code >> 8));
  if (code < 0x80) return code;
  uint32_t cp = 0xFF61 + (code - 0xA1);
  return (0xE0 | cp >> 12) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
}

bool render(FT_Face face, Glyph& g) {
  FT_UInt index = FT_Get_Char_Index(face, g.fontCode);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  int ascent = int(face->size->metrics.ascender >> 6);
  int top = kInset + ascent - face->glyph->bitmap_top;
  int left = kInset + face->glyph->bitmap_left;
  for (unsigned y = 0; y < b.rows; ++y) {
    int cy = top + int(y);
    if (cy < 0 || cy >= kCell) continue;
    for (unsigned x = 0; x < b.width; ++x) {
      int cx = left + int(x);
      if (cx < 0 || cx >= kCell) continue;
      bool on = b.pixel_mode == FT_PIXEL_MODE_MONO ? (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1
                                                   : b.buffer[y * b.pitch + x] >= 128;
      if (on) g.rows[cy] |= uint16_t(0x8000u >> cx);
    }
  }
  return true;
}

FT_Face openFont(FT_Library library, const char* path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) {
    std::fprintf(stderr, "debugfont_gen: cannot open %s\n", path);
    return nullptr;
  }
  if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
  // The fonts' own encodings (ASCII, JIS X 0201, JIS X 0208) are the codes looked up.
  if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  return face;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: debugfont_gen <ascii.pcf.gz> <kana.pcf.gz> <kanji.pcf.gz> <output.cpp>\n");
    return 2;
  }
  std::vector<Glyph> glyphs;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) glyphs.push_back({c, c, 0, {}});
  for (uint32_t c = 0xA1; c <= 0xDF; ++c) glyphs.push_back({c, c, 1, {}});
  // Double-byte codes of the code page in code order, by JIS X 0208 row.
  std::vector<std::pair<uint32_t, int>> doubles;
  for (uint32_t lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F || !doubleByteUtf8(uint8_t(lead), uint8_t(trail))) continue;
      int row = jisRow(uint8_t(lead), uint8_t(trail));
      if ((row >= 1 && row <= 8) || (row >= 16 && row <= 84)) doubles.push_back({lead << 8 | trail, row});
    }
  }
  for (auto [sjis, row] : doubles) {
    if (row > 47) continue;
    uint8_t lead = uint8_t(sjis >> 8), trail = uint8_t(sjis);
    glyphs.push_back({uint32_t(lead | trail << 8), jisCode(lead, trail), 2, {}});
  }
  for (auto [sjis, row] : doubles) {
    if (row <= 47 || glyphs.size() == size_t(kGlyphCount)) continue;
    uint8_t lead = uint8_t(sjis >> 8), trail = uint8_t(sjis);
    glyphs.push_back({uint32_t(lead | trail << 8), jisCode(lead, trail), 2, {}});
  }
  if (glyphs.size() != size_t(kGlyphCount)) {
    std::fprintf(stderr, "debugfont_gen: %zu glyphs chosen, %d expected\n", glyphs.size(), kGlyphCount);
    return 1;
  }

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1;
  FT_Face faces[3];
  for (int f = 0; f < 3; ++f) {
    faces[f] = openFont(library, argv[1 + f]);
    if (!faces[f]) return 1;
  }
  for (Glyph& g : glyphs) {
    if (!render(faces[g.font], g)) {
      std::fprintf(stderr, "debugfont_gen: no glyph for code 0x%04X (font code 0x%04X) in %s\n", g.code, g.fontCode,
                   argv[1 + g.font]);
      return 1;
    }
  }

  std::string out = "// Generated at build time by debugfont_gen from the shinonome bitmap fonts; do not edit.\n\n"
                    "#include \"engine/zvk/src/zvk_debugfont.h\"\n\nnamespace zvk {\n\n"
                    "const DebugFontGlyph kDebugFontGlyphs[kDebugFontGlyphCount] = {\n";
  char line[256];
  for (size_t i = 0; i < glyphs.size(); ++i) {
    int page = int(i) / kCellsPerPage, cell = int(i) % kCellsPerPage;
    int col = cell % kCellsPerRow, row = cell / kCellsPerRow;
    std::snprintf(line, sizeof(line), "  {0x%04Xu, 0x%08Xu, 0x%08Xu, %.5ff, %.5ff, %.5ff, %.5ff},\n", glyphs[i].code,
                  utf8Of(glyphs[i].code), kPageMasks[page], col / 32.0, row / 32.0, (col + 1) / 32.0,
                  (row + 1) / 32.0);
    out += line;
  }
  out += "};\n\nconst uint16_t kDebugFontBitmaps[kDebugFontGlyphCount][16] = {\n";
  for (const Glyph& g : glyphs) {
    out += "  {";
    for (int y = 0; y < kCell; ++y) {
      std::snprintf(line, sizeof(line), "0x%04X%s", g.rows[y], y + 1 < kCell ? ", " : "");
      out += line;
    }
    out += "},\n";
  }
  out += "};\n\n}  // namespace zvk\n";

  FILE* file = std::fopen(argv[4], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "debugfont_gen: cannot write %s\n", argv[4]);
    return 1;
  }
  for (FT_Face face : faces) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
