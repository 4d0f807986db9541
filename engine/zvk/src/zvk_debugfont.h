#pragma once

// The built-in debug font: a 16-pixel bitmap font for Shift-JIS text (the 158 single-byte characters
// and 3657 double-byte ones) as a glyph table and a 512 × 512 atlas of four one-byte pages, each a
// 32 × 32 grid of 16 × 16 cells. The draw queue's labels use it; the data is generated at build time.

#include <cstdint>

#include "zu/zvk/zvk.h"

namespace zvk {

inline constexpr uint32_t kDebugFontGlyphCount = 3815;
inline constexpr uint32_t kDebugFontAtlasSize = 512;
inline constexpr uint32_t kDebugFontFallbackCode = 0xA181;   // the double-byte black square

struct DebugFontGlyph {
  uint32_t code;   // Shift-JIS: a single byte, or lead byte in bits 0-7 and trail byte in bits 8-15
  uint32_t utf8;   // the character's UTF-8 bytes, first byte lowest
  uint32_t mask;   // names the glyph's page (debugFontPageOffset)
  float u0, v0, u1, v1;   // the glyph's cell in its page
};
static_assert(sizeof(DebugFontGlyph) == 28);

struct DebugFont {
  const DebugFontGlyph* glyphs;
  uint32_t glyphCount;
  uint32_t cellSize;       // 16
  uint32_t advance;        // 12: the pen step of a double-byte character (single-byte: half)
  float screenOffset;      // -2.0: where a screen label's first cell starts, relative to its position
};

// Generated data: the table and each glyph's rows (bit 15 = leftmost texel).
extern const DebugFontGlyph kDebugFontGlyphs[kDebugFontGlyphCount];
extern const uint16_t kDebugFontBitmaps[kDebugFontGlyphCount][16];

const DebugFont& debugFont();
// The 512 × 512 atlas, 4 bytes per texel, byte k of a texel belonging to page k; built on first use.
const uint8_t* debugFontAtlas();
// The glyph of a code, else the fallback glyph, else null (linear search).
const DebugFontGlyph* findDebugFontGlyph(uint32_t code);
// Page k of the expanded font texture lies at v = 0.25 k: 0 for mask 0x0000FF00, 0.25 for
// 0x00FF0000, 0.5 for 0xFF000000, 0.75 for 0x000000FF, 0.25 for any other mask.
float debugFontPageOffset(uint32_t mask);
// The font texture: the atlas itself (512 × 512), or with `expand` its four pages stacked into a
// 512 × 2048 texture of (255, 255, 255, page value) texels.
zvkStatus createDebugFontTexture(zvkInstanceData* instance, bool expand, zvkTextureData** result);

}  // namespace zvk
