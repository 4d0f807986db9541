#pragma once

#include <cstdint>

// Colour conversion of decoded Y'CbCr pictures into the pixel layouts a clip can ask for. The
// arithmetic is fixed point over tables (no floating point per pixel); the chroma planes may be
// subsampled 2x2 (4:2:0), 2x1 (4:2:2) or not at all (4:4:4).
namespace mk::theora {

// Output modes: the pixel layout of a frame buffer.
enum OutputMode : int {
  kOutputRgb = 1,   // R, G, B
  kOutputRgbx,      // R, G, B, pad
  kOutputXrgb,      // pad, R, G, B
  kOutputBgr,       // B, G, R
  kOutputBgrx,      // B, G, R, pad
  kOutputXbgr,      // pad, B, G, R
  kOutputGrey,      // Y
  kOutputGrey3,     // Y, Y, Y
  kOutputGrey3x,    // Y, Y, Y, pad
  kOutputXgrey3,    // pad, Y, Y, Y
  kOutputYuv,       // Y, U, V
  kOutputYuvx,      // Y, U, V, pad
  kOutputXyuv,      // pad, Y, U, V
};
constexpr int kOutputModeCount = 13;

// Bytes per pixel of a mode; 0 for a value that is no mode.
int bytesPerPixel(int mode);

// True for the modes that write R, G, B in that order (1 to 3): the ones the conversion pool splits.
inline bool isRgbMode(int mode) { return mode >= kOutputRgb && mode <= kOutputXrgb; }

struct PicturePlane {
  const uint8_t* data = nullptr;
  int stride = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
};

// A decoded picture: Y, Cb, Cr planes. Chroma sample (x >> chromaShiftX, y >> chromaShiftY) serves
// luma pixel (x, y).
struct Picture {
  PicturePlane plane[3];
  int chromaShiftX = 1;
  int chromaShiftY = 1;
};

// The fixed-point tables (value = (i - offset) x coefficient x 8192, truncated toward zero) and the
// saturation table: a channel value v scaled by 8192 comes out as saturate[(v >> 13) + 512].
struct ColourTables {
  int32_t y[256];
  int32_t crToRed[256];
  int32_t cbToGreen[256];
  int32_t crToGreen[256];
  int32_t cbToBlue[256];
  uint8_t saturate[1024];
};
const ColourTables& colourTables();

// Converts rows [rowBegin, rowEnd) of the luma plane's rows into out (row r at out + r x outStride).
// Each row writes luma width pixels.
void convertRows(int mode, const Picture& picture, uint8_t* out, int64_t outStride, int rowBegin, int rowEnd);

}  // namespace mk::theora
