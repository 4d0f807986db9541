/*
 * Collects the glyph bitmaps of one text in pixel layers in memory, turns the layers into textures
 * and draws those as rectangles. prepareLayers must come first, since it fixes the size and
 * paddings from which the later steps compute their offsets; then the glyphs are drawn in, and
 * buildTextures makes the textures and frees the pixels. After that the glyph methods find no
 * layer and return. The main layer holds colour or grey pixels, the effect layers grey ones with a
 * padding of their own, and drawing subtracts the margin again so that all layers line up on the
 * same text origin.
 */
#include "gui/text/guitextimage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/core/guidraw.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

namespace {

using nutmeg::NmMemoryObjectAttr;
using nutmeg::dw::NmTexture;

// The blur averages 2 * 5 + 1 = 11 pixels, and blurPass spells out the weight 1/11 on its own.
// Both have to change together, or the blur alters the overall opacity.
constexpr int32_t kBlurRadius = 5;

// "The font buffer calculation is invalid" (main layer) and "the shadow/outline font buffer
// calculation is invalid" (effect layers).
constexpr char kMainRowError[] = "フォント生成用バッファ計算が不正です。%d/%d %d > %d %d";
constexpr char kEffectRowError[] = "影/アウトラインフォント生成用バッファ計算が不正です。%d/%d %d > %d %d";

// Maps coverage to a brighter grey along a quarter sine wave: 0 stays 0, 128 becomes 180 and 255
// stays 255. It is computed once, on first use.
const std::array<uint8_t, 256>& brightenTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> made{};
    for (int c = 0; c < 256; ++c) made[size_t(c)] = uint8_t(int(255.0 * std::sin(double(c) * M_PI / 510.0)));
    return made;
  }();
  return table;
}

// The zeroes matter because glyphs are combined into the layers with OR. The block belongs to the
// caller and goes back through freeBlock, which uses the matching operator delete.
template <typename Pixel>
Pixel* allocateZeroed(int64_t count) {
  if (count <= 0) return nullptr;
  auto* block = static_cast<Pixel*>(NmMemoryObjectAttr::operator new(size_t(count) * sizeof(Pixel)));
  if (block) std::memset(block, 0, size_t(count) * sizeof(Pixel));
  return block;
}

// The two extras keep the result even, so that pad / 2 is an exact margin on both sides. Outline
// sizes 3 and 4 both give 16; shadow size 3 gives 8 and size 4 gives 12.
int32_t evenPad(int32_t size, int32_t evenExtra, int32_t oddExtra) {
  if (size <= 0) return 0;
  return 2 * size + (size % 2 == 0 ? evenExtra : oddExtra);
}

// The alpha of a blurred pixel: the integer part of its sum, at most 255.
uint16_t blurredPixel(float sum) { return uint16_t((std::min(uint32_t(sum), 255u) << 8) | 0xFF); }

}  // namespace

GuiTextImage::~GuiTextImage() {
  // The pointers are still set here when the image goes away before buildTextures, which otherwise
  // frees them and sets them to null.
  freeBlock(mainColorPixels);
  freeBlock(mainGreyPixels);
  freeBlock(shadowPixels);
  freeBlock(outlinePixels);
  freeBlock(blurPixels);
}

int32_t GuiTextImage::outlinePadFor(int32_t size) { return evenPad(size, 8, 10); }
int32_t GuiTextImage::shadowPadFor(int32_t size) { return evenPad(size, 4, 2); }
int32_t GuiTextImage::blurPadFor(int32_t size) { return evenPad(size, 4, 2); }

uint8_t GuiTextImage::brightenedGrey(uint8_t coverage) { return brightenTable()[coverage]; }

void GuiTextImage::freeBlock(void* block) {
  if (block) NmMemoryObjectAttr::operator delete(block);
}

// A box blur in two steps, along the rows and then down the columns. The result is a new block
// owned by the caller, and the input stays the caller's too; null comes back for an empty area, a
// null layer or a failed allocation.
uint16_t* GuiTextImage::blurPass(const uint16_t* layer, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  auto* result = static_cast<uint16_t*>(NmMemoryObjectAttr::operator new(size_t(w) * size_t(h) * 2));
  if (!result || !layer) {
    freeBlock(result);
    return nullptr;
  }
  // Each pixel's sum is taken tap by tap from the first (left, top) to the last, a whole row at a
  // time in blocks of 8 pixels (rows padded to a multiple of 8), which the compiler turns into vector
  // adds without changing any pixel's order of addition.
  static const float kWeight = 1.0f / 11.0f;
  constexpr int32_t kTaps = 2 * kBlurRadius + 1;
  constexpr size_t kBlock = 8;
  // A width of 13 gives a stride of 16. The extra columns are summed along but not written to the
  // result.
  const size_t width = size_t(w), stride = (width + kBlock - 1) / kBlock * kBlock;
  // Pixels sit kBlurRadius places in, with zeroes on both sides, so that the area outside the
  // layer counts as transparent. The length also covers the last tap, which reads from offset 10
  // for a whole stride.
  std::vector<float> row(stride + 2 * kBlurRadius, 0.0f), sums(stride);
  // The row pass's alphas, weighted, with kBlurRadius rows of 0 above and below.
  std::vector<float> across((size_t(h) + 2 * kBlurRadius) * stride, 0.0f);
  auto addTap = [&sums, stride](const float* tap) {
    // __restrict promises that the sums do not overlap the taps, which holds because row, across
    // and sums are separate vectors.
    float* __restrict sum = sums.data();
    for (size_t x = 0; x < stride; x += kBlock) {
      for (size_t j = 0; j < kBlock; ++j) sum[x + j] += tap[x + j];
    }
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* in = layer + size_t(y) * width;
    for (size_t x = 0; x < width; ++x) row[x + kBlurRadius] = float(in[x] >> 8) * kWeight;
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int32_t k = 0; k < kTaps; ++k) addTap(row.data() + k);
    float* out = &across[(size_t(y) + kBlurRadius) * stride];
    // The row result is cut to a whole alpha before the column pass, so the two passes are not
    // equal to one 11 by 11 sum. A lone pixel of 255 becomes 23 across its row and then 2 in the
    // columns.
    for (size_t x = 0; x < width; ++x) out[x] = float(blurredPixel(sums[x]) >> 8) * kWeight;
  }
  for (int32_t y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    // The border rows shift the index by kBlurRadius, so rows y to y + 10 of `across` are the
    // layer's rows y - 5 to y + 5.
    for (int32_t k = 0; k < kTaps; ++k) addTap(&across[(size_t(y) + size_t(k)) * stride]);
    uint16_t* out = result + size_t(y) * width;
    for (size_t x = 0; x < width; ++x) out[x] = blurredPixel(sums[x]);
  }
  return result;
}

uint16_t*& GuiTextImage::effectPixels(EffectLayer layer) {
  return layer == kOutline ? outlinePixels : layer == kShadow ? shadowPixels : blurPixels;
}

void GuiTextImage::prepareLayers(int32_t areaWidth, int32_t areaHeight, int32_t outlineSize, int32_t shadowSize,
                                 int32_t blurSize, bool colored, bool logErrors) {
  width = areaWidth;
  // An odd height grows by one, 31 to 32, and all later offsets and sizes use the rounded value.
  height = areaHeight + (areaHeight % 2 != 0 ? 1 : 0);
  outlinePad = outlinePadFor(outlineSize);
  shadowPad = shadowPadFor(shadowSize);
  blurPad = blurPadFor(blurSize);
  colorMode = colored ? 1 : 0;
  logBufferErrors = logErrors ? 1 : 0;
  const int64_t mainCount = int64_t(width + 2 * kMainMargin) * int64_t(height + 2 * kMainMargin);
  if (colorMode) {
    if (!mainColorPixels) mainColorPixels = allocateZeroed<uint32_t>(mainCount);
  } else if (!mainGreyPixels) {
    mainGreyPixels = allocateZeroed<uint16_t>(mainCount);
  }
  const struct {
    EffectLayer layer;
    int32_t pad;
  } effects[] = {{kOutline, outlinePad}, {kShadow, shadowPad}, {kBlur, blurPad}};
  for (const auto& effect : effects) {
    uint16_t*& pixels = effectPixels(effect.layer);
    // A size of 0 has a padding of 0 and gets no layer, which drawEffectGlyph and buildTextures
    // take as a sign to skip the effect.
    if (effect.pad > 0 && !pixels)
      pixels = allocateZeroed<uint16_t>(int64_t(width + effect.pad) * int64_t(height + effect.pad));
  }
}

void GuiTextImage::drawGlyph(int32_t x, int32_t y, const uint8_t* bitmap, int32_t columns, int32_t rows, int32_t pitch,
                             uint32_t color) {
  if (!bitmap || (colorMode ? !mainColorPixels : !mainGreyPixels)) return;
  const int64_t stride = int64_t(width) + 2 * kMainMargin;
  const int64_t layerSize = stride * (int64_t(height) + 2 * kMainMargin);
  const std::array<uint8_t, 256>& grey = brightenTable();
  for (int32_t i = 0; i < rows; ++i) {
    // x and y count from the text's own corner, so they may be negative as far as the margin
    // reaches.
    const int64_t start = (int64_t(y) + kMainMargin + i) * stride + (int64_t(x) + kMainMargin);
    if (start < 0 || start + columns > layerSize) {
      if (logBufferErrors) nutmeg::NmLogWarn(kMainRowError, i, rows, int(start + columns), int(layerSize), int(start));
      continue;
    }
    // The pitch is the distance in bytes between bitmap rows and may differ from the number of
    // columns.
    const uint8_t* row = bitmap + int64_t(i) * pitch;
    if (colorMode) {
      uint32_t* out = mainColorPixels + start;
      // The colour belongs in the low 24 bits, as the top byte takes the coverage. It is written
      // at zero coverage too, so where the boxes of two glyphs overlap their colours merge:
      // 0x0000FF and 0x00FF00 give 0x00FFFF.
      for (int32_t j = 0; j < columns; ++j) out[j] |= color | (uint32_t(row[j]) << 24);
    } else if (whiteGlyphs) {
      uint16_t* out = mainGreyPixels + start;
      for (int32_t j = 0; j < columns; ++j) out[j] |= uint16_t(row[j] * 256 + 255);
    } else {
      uint16_t* out = mainGreyPixels + start;
      // Alpha is in the high byte and grey in the low one: coverage 128 gives 0x80B4 here and
      // 0x80FF in the white case. OR keeps overlapping glyphs from overflowing a byte.
      for (int32_t j = 0; j < columns; ++j) out[j] |= uint16_t((row[j] << 8) | grey[row[j]]);
    }
  }
}

void GuiTextImage::drawEffectGlyph(EffectLayer layer, int32_t x, int32_t y, int32_t pad, const uint8_t* bitmap,
                                   int32_t columns, int32_t rows, int32_t pitch) {
  uint16_t* pixels = effectPixels(layer);
  if (!bitmap || !pixels) return;
  // `pad` has to be the padding the layer was allocated with, because the row stride follows from
  // it; another value would skew the glyph.
  const int64_t stride = int64_t(width) + pad;
  const int64_t layerSize = stride * (int64_t(height) + pad);
  for (int32_t i = 0; i < rows; ++i) {
    const int64_t start = (int64_t(y) + pad / 2 + i) * stride + (int64_t(x) + pad / 2);
    if (start < 0 || start + columns > layerSize) {
      if (logBufferErrors)
        nutmeg::NmLogWarn(kEffectRowError, i, rows, int(start + columns), int(layerSize), int(start));
      continue;
    }
    const uint8_t* row = bitmap + int64_t(i) * pitch;
    uint16_t* out = pixels + start;
    if (whiteGlyphs) {
      for (int32_t j = 0; j < columns; ++j) out[j] |= uint16_t(row[j] * 256 + 255);
    } else {
      // Multiplying by 257 copies the coverage into both bytes, 0x80 to 0x8080. The blur reads
      // just the alpha byte and sets the other to 255.
      for (int32_t j = 0; j < columns; ++j) out[j] |= uint16_t(row[j] * 257);
    }
  }
}

void GuiTextImage::buildTextures(bool hasOutline, bool hasShadow, bool hasBlur) {
  if (width != 0 && height != 0) {
    const int32_t mainFormatWanted = colorMode ? nutmeg::dw::NmPixelRGBA8 : nutmeg::dw::NmPixelLA8;
    const void* mainPixels = colorMode ? static_cast<const void*>(mainColorPixels) : mainGreyPixels;
    if (mainPixels) {
      mainTexture = NmTexture::create(mainFormatWanted, width + 2 * kMainMargin, height + 2 * kMainMargin, mainPixels,
                                      true, false);
      mainFormat = mainFormatWanted;
    }
    auto effect = [this](nutmeg::NmRefCounted<NmTexture>& texture, int32_t& format, const uint16_t* pixels,
                         int32_t pad) {
      if (!pixels) return;
      texture = NmTexture::create(nutmeg::dw::NmPixelLA8, width + pad, height + pad, pixels, true, false);
      format = nutmeg::dw::NmPixelLA8;
    };
    if (hasOutline) effect(outlineTexture, outlineFormat, outlinePixels, outlinePad);
    if (hasShadow) effect(shadowTexture, shadowFormat, shadowPixels, shadowPad);
    if (hasBlur && blurPixels) {
      // The second pass smooths the flat result of the first. Each returns a new block, so the old
      // one is freed before the pointer is replaced. If the first fails, the second receives null
      // and returns null, and no blur texture is made.
      for (int pass = 0; pass < 2; ++pass) {
        uint16_t* blurred = blurPass(blurPixels, width + blurPad, height + blurPad);
        freeBlock(blurPixels);
        blurPixels = blurred;
      }
      effect(blurTexture, blurFormat, blurPixels, blurPad);
    }
  }
  // The pixels go even when no texture was made from them, for an empty text or an effect whose
  // flag is off.
  for (void** block : {reinterpret_cast<void**>(&mainColorPixels), reinterpret_cast<void**>(&mainGreyPixels),
                       reinterpret_cast<void**>(&shadowPixels), reinterpret_cast<void**>(&outlinePixels),
                       reinterpret_cast<void**>(&blurPixels)}) {
    freeBlock(*block);
    *block = nullptr;
  }
}

void GuiTextImage::drawLayer(const NmTexture* texture, float margin, float x, float y, const float* color,
                             const float* matrix) const {
  if (!texture) return;
  // As many floats are read from `color` as the environment's colour holds.
  if (nutmeg::dw::NmDrawEnv* env = nutmeg::NmDwApi::getDrawEnv()) std::memcpy(env->color, color, sizeof(env->color));
  // x and y name the corner of the text, not of the texture. With a margin of 8, a scale of 2 and
  // x = 100, the rectangle starts at 84.
  const float left = x - margin * scaleX, top = y - margin * scaleY;
  const float rect[4] = {left, top, left + float(texture->width()) * scaleX, top + float(texture->height()) * scaleY};
  GuiDraw::drawTexturedRect(const_cast<NmTexture*>(texture), GuiDraw::unitUvRect(), rect, matrix, clipRect);
}

void GuiTextImage::drawText(float x, float y, const float* color, const float* matrix) const {
  drawLayer(mainTexture.get(), float(kMainMargin), x, y, color, matrix);
}

void GuiTextImage::drawOutline(float x, float y, const float* color, const float* matrix) const {
  // Half the padding is also the offset drawEffectGlyph adds, so the outline falls in place around
  // the main text.
  drawLayer(outlineTexture.get(), float(outlinePad / 2), x, y, color, matrix);
}

void GuiTextImage::drawBlur(float x, float y, const float* color, const float* matrix) const {
  drawLayer(blurTexture.get(), float(blurPad / 2), x, y, color, matrix);
}

void GuiTextImage::drawShadow(float x, float y, float offsetX, float offsetY, const float* color,
                              const float* matrix) const {
  // The offset is in unscaled text pixels and scales with the text: 3 at a scale of 0.5 moves the
  // shadow by 1.5.
  drawLayer(shadowTexture.get(), float(shadowPad / 2), x + offsetX * scaleX, y + offsetY * scaleY, color, matrix);
}

void GuiTextImage::getSize(int32_t* outWidth, int32_t* outHeight, bool withMargin) const {
  // The sizes are unscaled, and the height is the one rounded up to even.
  const int32_t extra = withMargin ? kMainMargin : 0;
  if (outWidth) *outWidth = width + extra;
  if (outHeight) *outHeight = height + extra;
}

float GuiTextImage::getTextHeight() const {
  // A height set from outside counts when it is switched on and positive. Otherwise the texture's
  // height without its margins is used, which is 0 until buildTextures has made the main texture.
  if (useTextHeight && textHeight > 0.0f) return textHeight;
  return mainTexture.get() ? float(mainTexture->height() - 2 * kMainMargin) : 0.0f;
}

int64_t GuiTextImage::memoryUsage() const {
  int64_t total = 0;
  const struct {
    const NmTexture* texture;
    int32_t format;
  } layers[] = {{mainTexture.get(), mainFormat},
                {shadowTexture.get(), shadowFormat},
                {outlineTexture.get(), outlineFormat},
                {blurTexture.get(), blurFormat}};
  for (const auto& layer : layers) {
    // Layers without a texture add nothing, and pixel blocks still waiting for buildTextures are
    // not counted.
    if (layer.texture)
      total += int64_t(nutmeg::dw::NmPixelBytes(layer.format)) * layer.texture->width() * layer.texture->height();
  }
  return total;
}

}  // namespace mk::gui
