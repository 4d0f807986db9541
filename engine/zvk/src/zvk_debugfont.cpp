/*
 * Unpacks one-bit glyph rows into an atlas whose four texel bytes are separate pages, and makes
 * the font texture from it. A glyph's index in the table fixes its page and cell, so table and
 * bitmaps must keep the same order. The plain texture uploads those bytes unchanged; the expanded
 * one turns each page into alpha, stacked in the order debugFontPageOffset assumes.
 */
#include "engine/zvk/src/zvk_debugfont.h"

#include <memory>
#include <mutex>
#include <vector>

namespace zvk {

namespace {

constexpr uint32_t kCellsPerRow = 32;
constexpr uint32_t kCellsPerPage = kCellsPerRow * kCellsPerRow;
constexpr uint32_t kAtlasBytes = kDebugFontAtlasSize * kDebugFontAtlasSize * 4;

}  // namespace

const DebugFont& debugFont() {
  static const DebugFont font{kDebugFontGlyphs, kDebugFontGlyphCount, 16, 12, -2.0f};
  return font;
}

const uint8_t* debugFontAtlas() {
  // Built once even under concurrent first calls; the static keeps ownership, so callers must not
  // free the pointer.
  static const std::unique_ptr<uint8_t[]> atlas = [] {
    std::unique_ptr<uint8_t[]> texels(new uint8_t[kAtlasBytes]());
    for (uint32_t i = 0; i < kDebugFontGlyphCount; ++i) {
      // Glyph 1100 gives page 1, cell 76, hence x0 = 192 and y0 = 32. Past 4096 glyphs, page would
      // reach 4 and spill into the neighbouring texel.
      const uint32_t page = i / kCellsPerPage, cell = i % kCellsPerPage;
      const uint32_t x0 = cell % kCellsPerRow * 16, y0 = cell / kCellsPerRow * 16;
      for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
          if (kDebugFontBitmaps[i][y] & (0x8000u >> x))
            texels[((y0 + y) * kDebugFontAtlasSize + x0 + x) * 4 + page] = 255;
        }
      }
    }
    return texels;
  }();
  return atlas.get();
}

const DebugFontGlyph* findDebugFontGlyph(uint32_t code) {
  const DebugFontGlyph* fallback = nullptr;
  for (const DebugFontGlyph& g : kDebugFontGlyphs) {
    if (g.code == code) return &g;
    // Only remembered, so an exact match later in the table still wins.
    if (g.code == kDebugFontFallbackCode) fallback = &g;
  }
  return fallback;
}

// Byte n of the mask selects page (n + 3) % 4, so the lowest byte means page 3.
float debugFontPageOffset(uint32_t mask) {
  switch (mask) {
    case 0x0000FF00u: return 0.0f;
    case 0x00FF0000u: return 0.25f;
    case 0xFF000000u: return 0.5f;
    case 0x000000FFu: return 0.75f;
    default: return 0.25f;
  }
}

zvkStatus createDebugFontTexture(zvkInstanceData* instance, bool expand, zvkTextureData** result) {
  const uint8_t* atlas = debugFontAtlas();
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE,
                            {zvkTEXTURE_DESC_CODE, zvkFormat::R8G8B8A8_UNORM,
                             {kDebugFontAtlasSize, kDebugFontAtlasSize, 1}, 1, 1, 0, 1},
                            kAtlasBytes,
                            atlas,
                            "zvk.debugFornt"};
  if (!expand) return zvkCreateTexture(instance, &args, result);
  std::vector<uint8_t> pages(size_t(kAtlasBytes) * 4);
  uint8_t* out = pages.data();
  // Page k fills rows 512k to 512k + 511.
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t t = 0; t < kDebugFontAtlasSize * kDebugFontAtlasSize; ++t, out += 4) {
      out[0] = out[1] = out[2] = 255;
      out[3] = atlas[t * 4 + k];
    }
  }
  args.desc.extent.height = kDebugFontAtlasSize * 4;
  args.dataSize = kAtlasBytes * 4;
  args.data = pages.data();
  return zvkCreateTexture(instance, &args, result);
}

}  // namespace zvk
