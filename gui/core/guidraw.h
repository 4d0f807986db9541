#pragma once

// Quad and rectangle drawing on top of the nutmeg drawing layer, and a nearest-neighbour resampler.
//
// Rectangles are (x0, y0, x1, y1) in the space of the 4 x 4 matrix they are drawn with (row vector
// times matrix). A texture rectangle is (uA, vA, uB, vB): (uA, vA) belongs to the corner (x0, y1) and
// (uB, vB) to (x1, y0). A scissor is (x0, y0, x1, y1) in screen pixels; all zero (or null) is none.

#include <cstdint>

#include "zu/foundation/vector.h"

namespace nutmeg::dw {
class NmTexture;
}

namespace mk::gui::GuiDraw {

// (0, 1, 1, 0): the whole texture, upright, with v = 0 at y0.
const float* unitUvRect();

void drawTexturedRect(nutmeg::dw::NmTexture* texture, const float* uv, const float* rect, const float* matrix,
                      const int32_t* scissor);

// The two colours (0xAABBGGRR) of drawGradientRect: the corners at y1 take the first, those at y0 the
// second. Set before each call by whoever draws a gradient.
void setGradientColors(uint32_t first, uint32_t second);
// As drawTexturedRect with the gradient colours in place of the draw colour.
void drawGradientRect(nutmeg::dw::NmTexture* texture, const float* uv, const float* rect, const float* matrix,
                      const int32_t* scissor);

// A region (x0, y0, x1, y1 in texture pixels; all zero: the whole texture) of a chip's texture. Nothing
// for a null texture. The flipped form is for textures stored bottom-up.
void drawChip(nutmeg::dw::NmTexture* source, const float* region, const float* rect, const float* matrix,
              const int32_t* scissor);
void drawChipFlipped(nutmeg::dw::NmTexture* source, const float* region, const float* rect, const float* matrix,
                     const int32_t* scissor);

// An untextured quad in one colour.
void fillRect(const float* rect, const float* matrix, uint32_t color, const int32_t* scissor);
// A closed outline: one line strip of five points from (x0, y1) round the rectangle and back.
void drawRectOutline(const float* rect, const float* matrix, uint32_t color);

// Hands the four transformed corners (rounded, w = 1) to the callback instead of drawing them, in the
// order (x0, y1), (x0, y0), (x1, y1), (x1, y0).
using RectCallback = void (*)(void* context, const zuVector* vertices, int32_t count);
void emitRect(const float* rect, const float* matrix, void* context, RectCallback callback);

// Nearest-neighbour scaling of 4- or 2-byte pixels (other sizes do nothing).
void resampleImage(const void* source, int32_t sourceWidth, int32_t sourceHeight, void* destination,
                   int32_t destinationWidth, int32_t destinationHeight, int32_t bytesPerPixel);

}  // namespace mk::gui::GuiDraw
