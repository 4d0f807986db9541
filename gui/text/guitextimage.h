#pragma once

// A rendered text: the text itself and up to three effect layers (outline, drop shadow, blur), each
// one texture, with the sizes text nodes place and clip it by. The font manager fills the layers
// glyph by glyph and builds the textures in one call; afterwards the image does not change.

#include <cstdint>

#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui {

class GuiTextImage : public nutmeg::NmRefCountedAttr {
public:
  enum EffectLayer : int32_t { kOutline = 0, kShadow = 1, kBlur = 2 };

  // Margin of the main layer on each side of the text area.
  static constexpr int32_t kMainMargin = 4;

  explicit GuiTextImage(bool white = false) : whiteGlyphs(white) {}
  // Frees the layer buffers still held.
  ~GuiTextImage() override;

  // Extra pixels (both sides together) of an effect layer of the size; 0 for a size of 0 or less.
  static int32_t outlinePadFor(int32_t size);
  static int32_t shadowPadFor(int32_t size);
  static int32_t blurPadFor(int32_t size);
  // The grey a partly covered pixel of the given coverage gets in a grey main layer.
  static uint8_t brightenedGrey(uint8_t coverage);
  // One blur pass over a grey-alpha layer of width x height pixels: an 11-pixel box along the rows,
  // then along the columns, grey 255. A new block (the caller frees it with freeBlock).
  static uint16_t* blurPass(const uint16_t* layer, int32_t width, int32_t height);
  static void freeBlock(void* block);

  // Records the area (height rounded up to even), the pads, the colour mode and the log switch, and
  // allocates the main layer and each effect layer of a size above 0, zeroed (a layer already there
  // is kept as it is).
  void prepareLayers(int32_t areaWidth, int32_t areaHeight, int32_t outlineSize, int32_t shadowSize,
                     int32_t blurSize, bool colored, bool logErrors);
  // ORs an 8-bit coverage bitmap (rows of `pitch` bytes) into the main layer with its top left at
  // (x, y) of the text area; `color` is 0x00BBGGRR (colour mode only). Rows outside the layer are
  // dropped.
  void drawGlyph(int32_t x, int32_t y, const uint8_t* bitmap, int32_t columns, int32_t rows, int32_t pitch,
                 uint32_t color);
  // The same into an effect layer with its pad.
  void drawEffectGlyph(EffectLayer layer, int32_t x, int32_t y, int32_t pad, const uint8_t* bitmap,
                       int32_t columns, int32_t rows, int32_t pitch);
  // Makes the textures of the main layer and of the layers asked for (the blur layer blurred twice
  // first) and frees every layer buffer. Nothing but the freeing for an empty area.
  void buildTextures(bool hasOutline, bool hasShadow, bool hasBlur);

  // Each layer as one textured quad with the area's top left at (x, y), in the colour (r, g, b, a),
  // through the matrix and the clip rectangle. Nothing for a layer without a texture.
  void drawText(float x, float y, const float* color, const float* matrix) const;
  void drawOutline(float x, float y, const float* color, const float* matrix) const;
  void drawBlur(float x, float y, const float* color, const float* matrix) const;
  void drawShadow(float x, float y, float offsetX, float offsetY, const float* color, const float* matrix) const;

  // The area, with the main layer's margin (4 more each) when asked for.
  void getSize(int32_t* outWidth, int32_t* outHeight, bool withMargin) const;
  // The layout's text height when asked for at layout and above 0, else the main texture's height
  // less its margins (0 without a main texture).
  float getTextHeight() const;
  // Bytes of the textures (bytes per pixel of each one's format times its size).
  int64_t memoryUsage() const;

  bool hasPixels() const { return width > 0 && height > 0; }
  void setScale(float x, float y) {
    scaleX = x;
    scaleY = y;
  }
  // (left, top, right, bottom) in screen pixels; all 0: no scissor.
  void setClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    clipRect[0] = left;
    clipRect[1] = top;
    clipRect[2] = right;
    clipRect[3] = bottom;
  }

  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> mainTexture;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> shadowTexture;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> outlineTexture;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> blurTexture;
  // The layers between prepareLayers and buildTextures: RGBA bytes in colour mode, otherwise 16-bit
  // grey (low byte) and alpha (high byte).
  uint32_t* mainColorPixels = nullptr;
  uint16_t* mainGreyPixels = nullptr;
  uint16_t* shadowPixels = nullptr;
  uint16_t* outlinePixels = nullptr;
  uint16_t* blurPixels = nullptr;
  // nutmeg pixel format of each texture; 8 = none.
  int32_t mainFormat = 8;
  int32_t shadowFormat = 8;
  int32_t outlineFormat = 8;
  int32_t blurFormat = 8;
  float textHeight = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t width = 0;
  int32_t height = 0;
  int32_t clipRect[4] = {0, 0, 0, 0};
  int32_t outlinePad = 0;
  int32_t shadowPad = 0;
  int32_t blurPad = 0;
  uint8_t whiteGlyphs = 0;
  uint8_t colorMode = 0;
  uint8_t useTextHeight = 0;
  uint8_t logBufferErrors = 0;

private:
  uint16_t*& effectPixels(EffectLayer layer);
  void drawLayer(const nutmeg::dw::NmTexture* texture, float margin, float x, float y, const float* color,
                 const float* matrix) const;
};

}  // namespace mk::gui
