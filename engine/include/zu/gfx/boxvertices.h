#pragma once

// The unit box every box drawer shares ("primitive.box.vertices"): the 36 corners of the 12 triangles
// of the cube from -0.5 to 0.5, each with its face's normal and a texture coordinate of 0 or 1, read by
// the box programs from a constant buffer by the vertex index. Seen from outside, each triangle runs
// counter-clockwise.

#include <cstdint>

#include "zu/gfx/deviceobject.h"

class zuConstantBuffer;
class zuDevice;

struct zuBoxVertex {
  float pos[4];   // w 1
  float normal[4];   // w 0
  float uv[4];   // zw 0
};
static_assert(sizeof(zuBoxVertex) == 48);

constexpr uint32_t zuBOX_VERTEX_COUNT = 36;
constexpr uint32_t zuBOX_VERTEX_TABLE_SIZE = zuBOX_VERTEX_COUNT * sizeof(zuBoxVertex);
static_assert(zuBOX_VERTEX_TABLE_SIZE == 1728);

// The table: six faces (+x, -x, +y, -y, +z, -z) of two triangles each.
const zuBoxVertex* zuBoxVertices();
// A constant buffer holding the table, named "primitive.box.vertices".
zuGrab<zuConstantBuffer> zuCreateBoxVertexTable(zuDevice* device);
