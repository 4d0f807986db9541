// The draw queue's ready-made primitives: boxes, spheres, capsules, line segments with arrow heads,
// coordinate axes and text labels in the debug font. Each ends in the common path (addPrimitive).

#include <atomic>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "zu/foundation/log.h"
#include "zu/foundation/textencoder.h"
#include "zu/foundation/vectormath.h"
#include "engine/zvk/src/zvk_debugfont.h"
#include "engine/zvk/src/zvk_drawqueue_internal.h"

namespace zvk {

namespace {

constexpr uint16_t R = kRestartIndex;
constexpr int32_t kMaxCapsuleSpheres = 1024;

using V3 = ShapeGeometry::Point;

V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 scale(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 normalise(const V3& a) { return scale(a, 1.0f / zuLength(a)); }
V3 point(const zuVector& v) { return {v.x, v.y, v.z}; }

DrawQueue::Vertex vertex(const V3& p, const zvkColor& c) { return {p.x, p.y, p.z, 0.0f, 0.0f, c}; }

// Calls f(a, b, c) for each triangle of a list of triangle strips separated by restarts, in the
// winding of the strip (every second triangle's last two corners swapped).
template <class F>
void forEachStripTriangle(const uint16_t* indices, size_t count, F&& f) {
  // first and second hold the strip's latest two corners. The strip 1, 0, 3, 2 yields (1, 0, 3),
  // then with parity 1 (0, 2, 3).
  uint16_t first = 0, second = 0;
  int have = 0, parity = 0;
  for (size_t i = 0; i < count; ++i) {
    uint16_t index = indices[i];
    if (index == R) {
      // Parity restarts with the strip; carried over after an odd number of triangles, it would
      // flip the winding of the next strip.
      have = 0;
      parity = 0;
      continue;
    }
    if (have == 2) {
      if (parity == 0)
        f(first, second, index);
      else
        f(first, index, second);
      parity ^= 1;
      first = second;
      second = index;
    } else {
      (have == 0 ? first : second) = index;
      ++have;
    }
  }
}

ShapeGeometry buildShapes() {
  ShapeGeometry g;
  // The bits of a corner's index give its signs: 4 means x = -1, 2 means y = -1, 1 means z = -1.
  // The index lists below rely on this order.
  g.box = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  // Two strips of six triangles each: the first wraps the faces x = 1, y = -1, x = -1, the second
  // z = -1, y = 1, z = 1.
  g.boxSolid = {1, 0, 3, 2, 7, 6, 5, 4, R, 3, 7, 1, 5, 0, 4, 2, 6};
  // Line strips that pass each of the twelve edges exactly once: five, five, one and one.
  g.boxWire = {4, 0, 1, 3, 2, 0, R, 1, 5, 4, 6, 7, 5, R, 2, 6, R, 7, 3};

  // The icosahedron, each face split into four, every new point pushed out to the unit sphere.
  const float phi = 1.618034f;
  std::vector<V3> points = {{1, phi, 0},  {1, -phi, 0},  {-1, phi, 0},  {-1, -phi, 0}, {0, 1, phi}, {0, 1, -phi},
                            {0, -1, phi}, {0, -1, -phi}, {phi, 0, 1},   {-phi, 0, 1},  {phi, 0, -1}, {-phi, 0, -1}};
  for (V3& p : points) p = normalise(p);
  // Five strips of four triangles, each running from point 9 to the opposite point 10, make the 20
  // faces.
  const uint16_t base[] = {9, 4, 2, 0, 5, 10, R, 9, 6, 4, 8, 0, 10, R, 9, 3, 6, 1, 8, 10,
                           R, 9, 11, 3, 7, 1, 10, R, 9, 2, 11, 5, 7, 10};
  // Returns the index of an existing point within about 1e-5 before adding one, so two faces
  // sharing an edge share its midpoint. The edge set below compares indices and would hold doubles
  // otherwise.
  auto midpoint = [&points](uint16_t a, uint16_t b) {
    V3 m = normalise(scale(add(points[b], points[a]), 0.5f));
    for (size_t i = 0; i < points.size(); ++i) {
      V3 d = sub(points[i], m);
      if (zuDot(d, d) < 1e-10f) return uint16_t(i);
    }
    points.push_back(m);
    return uint16_t(points.size() - 1);
  };
  forEachStripTriangle(base, sizeof(base) / sizeof(base[0]), [&](uint16_t a, uint16_t b, uint16_t c) {
    uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    // The first strip gives three of the four small triangles, (a, ab, ca), (ab, bc, ca) and (ca,
    // bc, c); the second adds the one at b.
    g.sphereSolid.insert(g.sphereSolid.end(), {a, ab, ca, bc, c, R, ab, b, bc, R});
  });
  g.sphereSolid.pop_back();
  std::set<std::pair<uint16_t, uint16_t>> edges;   // (smaller, larger)
  forEachStripTriangle(g.sphereSolid.data(), g.sphereSolid.size(), [&edges](uint16_t a, uint16_t b, uint16_t c) {
    edges.insert(std::minmax(a, b));
    edges.insert(std::minmax(b, c));
    edges.insert(std::minmax(c, a));
  });
  for (auto [smaller, larger] : edges) g.sphereWire.insert(g.sphereWire.end(), {larger, smaller, R});
  g.sphereWire.pop_back();
  // 12 corners and 30 edge midpoints make 42 points. drawSphere reads kSphereVertexCount of them,
  // so the constant has to agree.
  g.sphere = std::move(points);
  return g;
}

// One character's quads: shadow first, then the main quad; `right` and `down` span one cell.
struct LabelFrame {
  V3 origin;   // top-left of the first main quad
  V3 right;    // one cell along the text
  V3 down;     // one cell down the glyph
  V3 shadow;   // shadow offset
};

}  // namespace

const ShapeGeometry& shapeGeometry() {
  static const ShapeGeometry geometry = buildShapes();
  return geometry;
}

void DrawQueue::drawBox(const zuMatrix& m, const zvkColor& color, bool solid) {
  const ShapeGeometry& g = shapeGeometry();
  Vertex v[8];
  for (int i = 0; i < 8; ++i) {
    const V3& c = g.box[i];
    // Row-vector convention: the axes are the matrix rows and m[12] to m[14] the translation.
    // Corners lie at -1 and 1, so unit axes give a box two units wide.
    V3 p{c.x * m.m[0] + c.y * m.m[4] + c.z * m.m[8] + m.m[12], c.x * m.m[1] + c.y * m.m[5] + c.z * m.m[9] + m.m[13],
         c.x * m.m[2] + c.y * m.m[6] + c.z * m.m[10] + m.m[14]};
    zvkColor shade = color;
    // Corners below the box centre in world space get half brightness, whatever the box's
    // rotation; alpha stays as given.
    if (solid && p.y < m.m[13]) shade = {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a};
    v[i] = vertex(p, shade);
  }
  if (solid)
    DrawQueueImpl::of(this)->addPrimitive(4, v, 8, g.boxSolid.data(), int32_t(g.boxSolid.size()), nullptr);
  else
    DrawQueueImpl::of(this)->addPrimitive(2, v, 8, g.boxWire.data(), int32_t(g.boxWire.size()), nullptr);
}

void DrawQueue::drawSphere(const zuVector& center, float radius, const zvkColor& color, bool solid) {
  const ShapeGeometry& g = shapeGeometry();
  Vertex v[ShapeGeometry::kSphereVertexCount];
  for (int i = 0; i < ShapeGeometry::kSphereVertexCount; ++i) {
    const V3& u = g.sphere[i];
    zvkColor shade = color;
    if (solid) {
      // A unit-sphere point is also its normal, so brightness runs from 1.0 at the top through
      // 0.75 at the equator to 0.5 at the bottom.
      float k = 0.75f + 0.25f * u.y;
      shade = {color.r * k, color.g * k, color.b * k, color.a};
    }
    v[i] = vertex(add(point(center), scale(u, radius)), shade);
  }
  const std::vector<uint16_t>& list = solid ? g.sphereSolid : g.sphereWire;
  DrawQueueImpl::of(this)->addPrimitive(solid ? 4 : 2, v, ShapeGeometry::kSphereVertexCount, list.data(),
                                        int32_t(list.size()), nullptr);
}

void DrawQueue::drawCapsule(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid) {
  // A radius that is not positive and finite would give no or endless spheres.
  if (!(radius > 0.0f) || !std::isfinite(radius)) return;
  float steps = std::trunc(zuLength(sub(point(b), point(a))) / radius);
  if (!std::isfinite(steps)) return;
  // Two spheres per whole radius of distance: length 5 with radius 2 gives n = 4, five spheres
  // 1.25 apart. The limit is applied as a float, before the cast, so a huge ratio can't overflow
  // int32_t. Past the limit the spheres just lie further apart.
  const int32_t n = int32_t(std::fmin(2.0f * steps, float(kMaxCapsuleSpheres - 1)));
  // The ends are less than one radius apart. Returning here also keeps the division by n below
  // from dividing by zero.
  if (n == 0) {
    drawSphere(a, radius, color, solid);
    return;
  }
  for (int32_t i = 0; i <= n; ++i) {
    float t = float(i) / float(n);
    V3 p = add(scale(point(a), 1.0f - t), scale(point(b), t));
    drawSphere({p.x, p.y, p.z, 1.0f}, radius, color, solid);
  }
}

void DrawQueue::drawCone(const zuVector&, const zuVector&, float, const zvkColor&, bool) {
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) zuLogWarn("<DrawQueue::drawCone> は未実装です");
}

void DrawQueue::drawCylinder(const zuVector&, const zuVector&, float, const zvkColor&, bool) {
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) zuLogWarn("<DrawQueue::drawCylinder> は未実装です");
}

void DrawQueueImpl::drawLineSegmentImpl(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color) {
  const V3 pa = point(a), pb = point(b);
  const Vertex line[2] = {vertex(pa, color), vertex(pb, color)};
  addPrimitive(2, line, 2, nullptr, 0, nullptr);
  if (!arrow) return;
  const V3 eye = point(camera);
  const float e = zuLength(sub(eye, pb));
  // The head is 1/16 of the camera distance long, so it keeps about the same size on screen.
  const float f = e * 0.0625f;
  const float h = zuLength(sub(pa, pb));
  const V3 d = scale(sub(eye, pb), 1.0f / e);
  const V3 g = scale(sub(pa, pb), 1.0f / h);
  const float dg = zuDot(d, g);
  // Pointing at the camera (or undefined): no head.
  if (!(1.0f - dg * dg >= 0.01f)) return;
  // Full width while the head is at most half the line, then narrowing to nothing as f reaches h:
  // f = 0.75 h gives w = 0.1.
  const float w = 0.2f * std::fmin(std::fmax(2.0f - 2.0f * f / h, 0.0f), 1.0f);
  // Perpendicular to both line and view, so the flat head spreads sideways as the camera sees it.
  // The test above keeps the cross product away from zero.
  const V3 n = normalise(zuCross(d, g));
  const Vertex head[3] = {vertex(pb, color), vertex(add(pb, scale(sub(g, scale(n, w)), f)), color),
                          vertex(add(pb, scale(add(g, scale(n, w)), f)), color)};
  addPrimitive(4, head, 3, nullptr, 0, nullptr);
}

void DrawQueue::drawSpatialAxes(const zuMatrix& m) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  const V3 origin{m.m[12], m.m[13], m.m[14]};
  // 1/64 of the camera distance, so the axes keep their apparent size. The matrix rows aren't
  // normalised, so any scale in them still shows in the line lengths.
  const float l = zuLength(sub(origin, point(q->camera))) * 0.015625f;
  const zvkColor colors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    V3 end = add(origin, scale({m.m[axis * 4], m.m[axis * 4 + 1], m.m[axis * 4 + 2]}, l));
    q->drawLineSegmentImpl({origin.x, origin.y, origin.z, 1.0f}, {end.x, end.y, end.z, 1.0f}, true, colors[axis]);
  }
}

namespace {

// Queues the shadow and main quads of each character of `text` along the frame.
void drawLabel(DrawQueueImpl& q, const char* text, const LabelFrame& frame, const zvkColor& color) {
  const zvkColor black{0, 0, 0, 1};
  V3 at = frame.origin;
  uint32_t code = 0;
  for (const char* p = zuTextEncoder::decodeSJISChar(&code, text); code != 0;
       p = zuTextEncoder::decodeSJISChar(&code, p)) {
    const DebugFontGlyph* glyph = findDebugFontGlyph(code);
    if (glyph) {
      const float offset = debugFontPageOffset(glyph->mask);
      // Glyph v coordinates are shrunk to a quarter of the texture height, then moved by the
      // offset that comes from the glyph's mask.
      const float v0 = 0.25f * glyph->v0 + offset, v1 = 0.25f * glyph->v1 + offset;
      for (int pass = 0; pass < 2; ++pass) {
        const V3 tl = pass == 0 ? add(at, frame.shadow) : at;
        const zvkColor& c = pass == 0 ? black : color;
        const V3 tr = add(tl, frame.right), bl = add(tl, frame.down), br = add(tr, frame.down);
        const DrawQueue::Vertex quad[4] = {{tl.x, tl.y, tl.z, glyph->u0, v0, c},
                                           {tr.x, tr.y, tr.z, glyph->u1, v0, c},
                                           {bl.x, bl.y, bl.z, glyph->u0, v1, c},
                                           {br.x, br.y, br.z, glyph->u1, v1, c}};
        q.addPrimitive(4, quad, 4, nullptr, 0, q.fontTexture);
      }
    }
    // Codes above 255 advance a full cell, others half a cell, though the quad is a full cell wide
    // in both cases. A character without a glyph still takes its space.
    at = add(at, scale(frame.right, code > 255 ? 1.0f : 0.5f));
  }
}

// Sets state on the queue that neither label function restores. Both call it before their null
// check, so even a null text changes the state.
void labelState(DrawQueueImpl& q) {
  q.setBlendFunc(DrawQueue::BLEND_ALPHA);
  q.setDepthState(DrawQueue::DEPTH_TEST);
}

}  // namespace

void DrawQueueImpl::drawTextLabelImpl(const zuVector& position, const char* text, float size, const zvkColor& color) {
  labelState(*this);
  if (!text) return;
  const float cell = 16.0f * size;
  const float offset = debugFont().screenOffset;
  // y grows downwards here, and position is the text's top-left corner. Size 2 gives cells of 32
  // with the shadow 2 right and 2 down.
  LabelFrame frame{{position.x + offset, position.y + offset, position.z}, {cell, 0, 0}, {0, cell, 0},
                   {cell / 16.0f, cell / 16.0f, 0}};
  drawLabel(*this, text, frame, color);
}

void DrawQueueImpl::drawTextLabel3DImpl(const zuVector& position, const char* text, float size,
                                        const zvkColor& color) {
  labelState(*this);
  if (!text) return;
  const float* m = viewProjection;
  const float Z = position.x * m[2] + position.y * m[6] + position.z * m[10] + m[14];
  const float W = position.x * m[3] + position.y * m[7] + position.z * m[11] + m[15];
  // Z above W lies past the end of the clip-space depth range. Written negated, the first test
  // rejects NaN as well.
  if (!(W >= Z) || W > 1000.0f || std::isnan(W) || std::isnan(Z)) return;
  // The factors by which a world position feeds clip x and y. They point along the screen's right
  // and up in world space, so the quads face the camera.
  const V3 rightAxis{m[0], m[4], m[8]}, upAxis{m[1], m[5], m[9]};
  const V3 right = normalise(rightAxis), up = normalise(upAxis);
  float width = 0.0f;
  uint32_t code = 0;
  // Has to use the same advances as drawLabel, or the text would sit off centre.
  for (const char* p = zuTextEncoder::decodeSJISChar(&code, text); code != 0 && code != 10;
       p = zuTextEncoder::decodeSJISChar(&code, p))
    width += code > 255 ? 1.0f : 0.5f;
  // Multiplying by W cancels the perspective divide: a cell always spans 0.1 * size of the -1 to 1
  // clip range, 1/20 of the view height at size 1.
  const float s = W * 0.1f / zuLength(upAxis) * size;
  // Centred sideways on position and hanging below it: "AB" is one cell wide and starts half a
  // cell to the left.
  const V3 topLeft = sub(point(position), scale(right, s * width / 2.0f));
  LabelFrame frame{topLeft, scale(right, s), scale(up, -s), sub(scale(right, s / 16.0f), scale(up, s / 16.0f))};
  drawLabel(*this, text, frame, color);
}

}  // namespace zvk
