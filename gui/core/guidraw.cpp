/*
 * Transforms a rectangle's corners on the CPU, rounds them and hands them to NmDwApi as a strip.
 * Textured, gradient and filled rectangles all end in drawQuad; the chip forms first turn a pixel
 * region into a texture rectangle and then go through drawTexturedRect. The outline and emitRect
 * use the same rounding but set no scissor. The gradient colours are file-wide state, while the
 * plain draw colour comes from the current draw environment. resampleImage stands apart and works
 * on pixel memory only.
 */
#include "gui/core/guidraw.h"

#include <cmath>
#include <cstring>

#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui::GuiDraw {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmDwVertex;

// Both start as opaque white and keep their values between calls, so a gradient drawn without a
// fresh setGradientColors uses the previous pair.
uint32_t gradientFirst_s = 0xFFFFFFFFu;
uint32_t gradientSecond_s = 0xFFFFFFFFu;

// (x, y, 0, 1) times the matrix, each of x, y and z rounded by adding 0.5 and truncating.
zuVector transformRounded(float x, float y, const float* m) {
  // The matrix's third row is left out because the input z is 0; elements 12 to 14 hold the
  // translation. With an identity matrix, x = 10.6 becomes 11 and 10.4 becomes 10.
  auto row = [&](int column) { return std::trunc(x * m[column] + y * m[4 + column] + m[12 + column] + 0.5f); };
  return {row(0), row(1), row(2), 1.0f};
}

// The corners (x0, y1), (x0, y0), (x1, y1), (x1, y0): a triangle strip.
void corners(const float* rect, const float* matrix, zuVector out[4]) {
  out[0] = transformRounded(rect[0], rect[3], matrix);
  out[1] = transformRounded(rect[0], rect[1], matrix);
  out[2] = transformRounded(rect[2], rect[3], matrix);
  out[3] = transformRounded(rect[2], rect[1], matrix);
}

// The red byte is the lowest: 0x80FF0000 gives r 0, g 0, b 255, a 128.
void setColor(NmDwVertex& vertex, uint32_t color) {
  vertex.r = uint8_t(color);
  vertex.g = uint8_t(color >> 8);
  vertex.b = uint8_t(color >> 16);
  vertex.a = uint8_t(color >> 24);
}

// Converts corners to an origin and a size: (10, 20, 110, 70) becomes 10, 20, 100, 50. Without a
// scissor it switches clipping off explicitly, so one left by an earlier draw does not cut this
// quad.
void applyScissor(const int32_t* scissor) {
  const bool on = scissor != nullptr && (scissor[0] | scissor[1] | scissor[2] | scissor[3]) != 0;
  if (on) {
    NmDwApi::setScissor(true, scissor[0], scissor[1], scissor[2] - scissor[0], scissor[3] - scissor[1]);
  } else {
    NmDwApi::setScissor(false, 0, 0, 0, 0);
  }
}

uint32_t drawColor() {
  const nutmeg::dw::NmDrawEnv* env = NmDwApi::getDrawEnv();
  // Opaque white when there is no draw environment.
  return env ? env->colorWord() : 0xFFFFFFFFu;
}

// One strip of the rectangle; the corners at y1 (0 and 2) take `colorY1`, those at y0 `colorY0`.
void drawQuad(nutmeg::dw::NmTexture* texture, const float* uv, const float* rect, const float* matrix,
              const int32_t* scissor, uint32_t colorY1, uint32_t colorY0) {
  zuVector points[4];
  corners(rect, matrix, points);
  // Follows the order of corners(): indices 0 and 2 lie at y1 and take uv[1], 1 and 3 lie at y0
  // and take uv[3]. With the unit rectangle, v is 1 at y1 and 0 at y0.
  const float u[4] = {uv[0], uv[0], uv[2], uv[2]};
  const float v[4] = {uv[1], uv[3], uv[1], uv[3]};
  NmDwVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i] = {points[i].x, points[i].y, points[i].z, u[i], v[i], 0, 0, 0, 0};
    setColor(vertices[i], i % 2 == 0 ? colorY1 : colorY0);
  }
  applyScissor(scissor);
  NmDwApi::drawTriStrip(vertices, 4, texture);
}

void drawRegion(nutmeg::dw::NmTexture* source, const float* region, const float* rect, const float* matrix,
                const int32_t* scissor, bool flipped) {
  if (source == nullptr) return;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> held(source);  // kept for the length of the call
  float uv[4];
  // The v values are swapped because uv[1] belongs to y1. For a 256 x 128 texture, the region (0,
  // 0, 64, 32) gives uv (0, 0.25, 0.25, 0).
  if (region != nullptr && (region[0] != 0 || region[1] != 0 || region[2] != 0 || region[3] != 0)) {
    const float width = source->width(), height = source->height();
    uv[0] = region[0] / width;
    uv[1] = region[3] / height;
    uv[2] = region[2] / width;
    uv[3] = region[1] / height;
  } else {
    std::memcpy(uv, unitUvRect(), sizeof uv);
  }
  // Mirrors v for bottom-up rows: the pair 0.25 and 0 becomes 0.75 and 1, the same region counted
  // from the other end.
  if (flipped) {
    uv[1] = 1.0f - uv[1];
    uv[3] = 1.0f - uv[3];
  }
  drawTexturedRect(source, uv, rect, matrix, scissor);
}

}  // namespace

const float* unitUvRect() {
  static const float unit[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  return unit;
}

void drawTexturedRect(nutmeg::dw::NmTexture* texture, const float* uv, const float* rect, const float* matrix,
                      const int32_t* scissor) {
  const uint32_t color = drawColor();
  drawQuad(texture, uv, rect, matrix, scissor, color, color);
}

void setGradientColors(uint32_t first, uint32_t second) {
  gradientFirst_s = first;
  gradientSecond_s = second;
}

void drawGradientRect(nutmeg::dw::NmTexture* texture, const float* uv, const float* rect, const float* matrix,
                      const int32_t* scissor) {
  drawQuad(texture, uv, rect, matrix, scissor, gradientFirst_s, gradientSecond_s);
}

void drawChip(nutmeg::dw::NmTexture* source, const float* region, const float* rect, const float* matrix,
              const int32_t* scissor) {
  drawRegion(source, region, rect, matrix, scissor, false);
}

void drawChipFlipped(nutmeg::dw::NmTexture* source, const float* region, const float* rect, const float* matrix,
                     const int32_t* scissor) {
  drawRegion(source, region, rect, matrix, scissor, true);
}

void fillRect(const float* rect, const float* matrix, uint32_t color, const int32_t* scissor) {
  static const float none[4] = {0, 0, 0, 0};
  // Without a texture the coordinates carry no meaning, but drawQuad reads all four, so zeros are
  // passed.
  drawQuad(nullptr, none, rect, matrix, scissor, color, color);
}

void drawRectOutline(const float* rect, const float* matrix, uint32_t color) {
  // The fifth point repeats the first, which closes the strip.
  const float xs[5] = {rect[0], rect[0], rect[2], rect[2], rect[0]};
  const float ys[5] = {rect[3], rect[1], rect[1], rect[3], rect[3]};
  zuVector points[5];
  for (int i = 0; i < 5; ++i) points[i] = transformRounded(xs[i], ys[i], matrix);
  NmDwApi::drawLineStrip(points, 5, color);
}

void emitRect(const float* rect, const float* matrix, void* context, RectCallback callback) {
  zuVector points[4];
  corners(rect, matrix, points);
  callback(context, points, 4);
}

void resampleImage(const void* source, int32_t sourceWidth, int32_t sourceHeight, void* destination,
                   int32_t destinationWidth, int32_t destinationHeight, int32_t bytesPerPixel) {
  if (bytesPerPixel != 4 && bytesPerPixel != 2) return;
  if (destinationWidth <= 0 || destinationHeight <= 0) return;
  const auto* from = static_cast<const unsigned char*>(source);
  auto* to = static_cast<unsigned char*>(destination);
  // Each destination pixel takes the source pixel at its scaled index, rounded down: 4 columns
  // shrunk to 2 pick columns 0 and 2, and 2 stretched to 4 pick 0, 0, 1, 1. Both images must be
  // tightly packed, as the row offset is the width times the pixel size.
  const float rowScale = float(sourceHeight) / float(destinationHeight);
  for (int32_t i = 0; i < destinationHeight; ++i) {
    const int32_t sourceRow = int32_t(rowScale * float(i));
    for (int32_t j = 0; j < destinationWidth; ++j) {
      const int32_t sourceColumn = int32_t(float(j) * float(sourceWidth) / float(destinationWidth));
      std::memcpy(to + (size_t(i) * size_t(destinationWidth) + size_t(j)) * size_t(bytesPerPixel),
                  from + (size_t(sourceRow) * size_t(sourceWidth) + size_t(sourceColumn)) * size_t(bytesPerPixel),
                  size_t(bytesPerPixel));
    }
  }
}

}  // namespace mk::gui::GuiDraw
