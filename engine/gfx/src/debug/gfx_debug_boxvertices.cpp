/*
 * Builds the 36 vertices of a unit box centred on the origin once, on first use, and hands them
 * out either as a CPU array or as the initial contents of a new constant buffer.
 */
#include "zu/gfx/boxvertices.h"

#include "zu/gfx/buffer.h"
#include "zu/gfx/device.h"

namespace {

struct Table {
  zuBoxVertex vertices[zuBOX_VERTEX_COUNT];

  Table() {
    // Per face: the outward normal and two axes across it with u x v = n, so corners taken in the
    // order (-,-), (+,-), (+,+) run counter-clockwise seen from outside.
    static constexpr float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static constexpr float kAcross[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
      const float* n = kNormals[f];
      const float* u = kAcross[f];
      // With n = (1, 0, 0) and u = (0, 0, -1) this n x u gives v = (0, 1, 0), and corner (-1, -1)
      // lands at (0.5, -0.5, 0.5).
      const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
      for (int c = 0; c < 6; ++c) {
        zuBoxVertex& out = vertices[f * 6 + c];
        for (int k = 0; k < 3; ++k) {
          out.pos[k] = 0.5f * (n[k] + kCorners[c][0] * u[k] + kCorners[c][1] * v[k]);
          out.normal[k] = n[k];
        }
        out.pos[3] = 1.0f, out.normal[3] = 0.0f;
        out.uv[0] = kCorners[c][0] > 0 ? 1.0f : 0.0f;
        // The second coordinate runs against v: a corner at v = +1 gets 0, one at -1 gets 1.
        out.uv[1] = kCorners[c][1] > 0 ? 0.0f : 1.0f;
        out.uv[2] = out.uv[3] = 0.0f;
      }
    }
  }
};

}  // namespace

const zuBoxVertex* zuBoxVertices() {
  static const Table table;
  return table.vertices;
}

zuGrab<zuConstantBuffer> zuCreateBoxVertexTable(zuDevice* device) {
  const zuBufferInitData init{zuBoxVertices()};
  return device->createConstantBuffer(zuBOX_VERTEX_TABLE_SIZE, &init, "primitive.box.vertices");
}
