/*
 * Converts a range of picture rows into one of 13 pixel layouts. convertRows picks a row converter
 * from a table by mode, and the converter finds each row's planes and output through rowsAt. The
 * RGB converters add table entries scaled by 8192, shift the sum down and saturate it; the grey
 * and YUV ones copy samples unchanged. Calls share only the constant tables, so separate row
 * ranges can be converted independently.
 */
#include "mkmedia/src/theoraplayer/theoracolour.h"

#include <algorithm>
#include <cstring>

namespace mk::theora {

namespace {

ColourTables buildTables() {
  ColourTables t{};
  for (int i = 0; i < 256; ++i) {
    // Y 16 gives 0 and Y 235 gives 2088381, which is 254 after the shift by 13. Lower values go
    // negative and are left to the saturation table.
    t.y[i] = int32_t(double(i - 16) * 9535.988);
    t.crToRed[i] = int32_t(double(i - 128) * 13074.932);
    t.cbToGreen[i] = int32_t(double(i - 128) * 3203.572);
    // Both green tables grow with their chroma sample; their sum is subtracted from the luma term,
    // unlike the red and blue entries.
    t.crToGreen[i] = int32_t(double(i - 128) * 6660.596);
    t.cbToBlue[i] = int32_t(double(i - 128) * 16531.956);
  }
  // Entries 0 to 511 stand for negative values and give 0, 512 to 767 give 0 to 255, and the rest
  // give 255.
  for (int k = 0; k < 1024; ++k) t.saturate[k] = uint8_t(k < 512 ? 0 : k < 768 ? k - 512 : 255);
  return t;
}

struct Rows {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  uint8_t* out;
  int width;
};

Rows rowsAt(const Picture& p, uint8_t* out, int64_t outStride, int row) {
  // With chromaShiftY 1, luma rows 4 and 5 both read chroma row 2.
  const int crow = row >> p.chromaShiftY;
  return {p.plane[0].data + int64_t(row) * p.plane[0].stride, p.plane[1].data + int64_t(crow) * p.plane[1].stride,
          p.plane[2].data + int64_t(crow) * p.plane[2].stride, out + int64_t(row) * outStride, p.plane[0].width};
}

// R, G, B at byte offsets R, G, B of each Bpp-byte pixel.
template <int Bpp, int R, int G, int B>
void rgbRows(const Picture& p, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd) {
  const ColourTables& t = colourTables();
  // Points at the entry for value 0, so indices from -512 to 511 are valid.
  const uint8_t* sat = t.saturate + 512;
  const int sx = p.chromaShiftX;
  for (int row = rowBegin; row < rowEnd; ++row) {
    const Rows r = rowsAt(p, out, outStride, row);
    uint8_t* o = r.out;
    // Full-range corners reach past the table (Y 255 with Cb 255 gives blue 534 before saturation):
    // the index is held inside it.
    auto saturated = [sat](int32_t v) { return sat[std::clamp(v >> 13, -512, 511)]; };
    auto pixel = [&](int x, int red, int green, int blue) {
      const int32_t l = t.y[r.y[x]];
      // Only the three colour bytes are written; a pad byte keeps whatever the buffer held.
      o[R] = saturated(l + red);
      o[G] = saturated(l - green);
      o[B] = saturated(l + blue);
      o += Bpp;
    };
    if (sx == 1) {
      int x = 0;
      // Two neighbouring pixels share one chroma sample, so its table sums are worked out once per
      // pair.
      for (; x + 1 < r.width; x += 2) {
        const int cb = r.cb[x >> 1], cr = r.cr[x >> 1];
        const int red = t.crToRed[cr], green = t.cbToGreen[cb] + t.crToGreen[cr], blue = t.cbToBlue[cb];
        pixel(x, red, green, blue);
        pixel(x + 1, red, green, blue);
      }
      // An odd width leaves one pixel over: at width 5 the pairs start at 0 and 2, and pixel 4
      // uses chroma sample 2.
      if (x < r.width) {
        const int cb = r.cb[x >> 1], cr = r.cr[x >> 1];
        pixel(x, t.crToRed[cr], t.cbToGreen[cb] + t.crToGreen[cr], t.cbToBlue[cb]);
      }
    } else {
      for (int x = 0; x < r.width; ++x) {
        const int cb = r.cb[x >> sx], cr = r.cr[x >> sx];
        pixel(x, t.crToRed[cr], t.cbToGreen[cb] + t.crToGreen[cr], t.cbToBlue[cb]);
      }
    }
  }
}

void greyRows(const Picture& p, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd) {
  for (int row = rowBegin; row < rowEnd; ++row) {
    const Rows r = rowsAt(p, out, outStride, row);
    std::memcpy(r.out, r.y, size_t(r.width));
  }
}

// Y written three times from byte Off of each Bpp-byte pixel.
template <int Bpp, int Off>
void grey3Rows(const Picture& p, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd) {
  for (int row = rowBegin; row < rowEnd; ++row) {
    const Rows r = rowsAt(p, out, outStride, row);
    uint8_t* o = r.out + Off;
    for (int x = 0; x < r.width; ++x, o += Bpp) o[0] = o[1] = o[2] = r.y[x];
  }
}

// Y, Cb, Cr from byte Off of each Bpp-byte pixel.
template <int Bpp, int Off>
void yuvRows(const Picture& p, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd) {
  const int sx = p.chromaShiftX;
  for (int row = rowBegin; row < rowEnd; ++row) {
    const Rows r = rowsAt(p, out, outStride, row);
    uint8_t* o = r.out + Off;
    for (int x = 0; x < r.width; ++x, o += Bpp) {
      o[0] = r.y[x];
      o[1] = r.cb[x >> sx];
      o[2] = r.cr[x >> sx];
    }
  }
}

using RowConverter = void (*)(const Picture&, uint8_t*, int64_t, int, int);

// In the order of OutputMode, indexed by mode - 1: mode 5 takes rgbRows<4, 2, 1, 0>, which writes
// B, G, R and skips the fourth byte. A new mode needs its entry at the same place here and in
// kBytesPerPixel, whose value must equal the converter's pixel step.
constexpr RowConverter kConverters[kOutputModeCount] = {
    rgbRows<3, 0, 1, 2>, rgbRows<4, 0, 1, 2>, rgbRows<4, 1, 2, 3>,
    rgbRows<3, 2, 1, 0>, rgbRows<4, 2, 1, 0>, rgbRows<4, 3, 2, 1>,
    greyRows,            grey3Rows<3, 0>,     grey3Rows<4, 0>,     grey3Rows<4, 1>,
    yuvRows<3, 0>,       yuvRows<4, 0>,       yuvRows<4, 1>,
};

constexpr int kBytesPerPixel[kOutputModeCount] = {3, 4, 4, 3, 4, 4, 1, 3, 4, 4, 3, 4, 4};

}  // namespace

const ColourTables& colourTables() {
  // Built on the first call; the language makes concurrent first calls wait until the tables are
  // complete.
  static const ColourTables tables = buildTables();
  return tables;
}

int bytesPerPixel(int mode) {
  return mode >= 1 && mode <= kOutputModeCount ? kBytesPerPixel[mode - 1] : 0;
}

void convertRows(int mode, const Picture& picture, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd) {
  if (mode < 1 || mode > kOutputModeCount) return;
  // The range is cut to the picture, and an empty or reversed one converts nothing. Rows count
  // from the top of the picture, so a caller that splits the work passes the same out for each
  // part.
  if (rowBegin < 0) rowBegin = 0;
  if (rowEnd > picture.plane[0].height) rowEnd = picture.plane[0].height;
  kConverters[mode - 1](picture, out, outStride, rowBegin, rowEnd);
}

}  // namespace mk::theora
