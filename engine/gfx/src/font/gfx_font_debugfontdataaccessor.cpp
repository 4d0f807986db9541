#include "zu/foundation/assert.h"
#include "zu/gfx/debugtext.h"

#include "engine/zvk/src/zvk_debugfont.h"

zuDebugFontDataAccessor::~zuDebugFontDataAccessor() = default;

void zuDebugFontDataAccessor::initialize(zuDevice* device) {
  zvkTextureData* font = nullptr;
  const zvkStatus es =
      device ? zvk::createDebugFontTexture(device->getZvkInstance(), false, &font) : zvkERROR_INVALID_ARGS;
  if (es != zvkSUCCESS || !font) {
    zuAssertionFailure("!es", __FILE__, __LINE__);
    return;
  }
  texture_ = zuGrab<zuTexture>(new zuTexture);
  texture_->createFromZvkTexture(device, font, false, false, "zuDebugFontDataAccessor.font");
  const zvk::DebugFont& info = zvk::debugFont();
  glyphs_ = info.glyphs;
  glyphCount_ = info.glyphCount;
  cellSize_ = info.cellSize;
  advance_ = info.advance;
  offset_ = info.screenOffset;
  index_.assign(0x10000, kNoGlyph);
  for (uint32_t i = glyphCount_; i-- > 0;)
    if (glyphs_[i].code <= 0xFFFF) index_[glyphs_[i].code] = uint16_t(i);
}

const zuDebugFontGlyph* zuDebugFontDataAccessor::findGlyph(uint16_t code) const {
  if (index_.empty() || index_[code] == kNoGlyph) return nullptr;
  return &glyphs_[index_[code]];
}

// The table's mask names the glyph's page; page k is channel k of the atlas (the draw queue's
// expanded texture stacks the pages in the same order).
uint32_t zuDebugFontDataAccessor::channelOf(const zuDebugFontGlyph& glyph) {
  return uint32_t(zvk::debugFontPageOffset(glyph.mask) * 4.0f + 0.5f);
}
