#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/renderqueue.h"

namespace {

struct Clip {
  float x, y, z, w;
};

// p (w taken as 1) times the row-vector matrix m.
Clip transform(const float* m, const float p[3]) {
  Clip c;
  c.x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  c.y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  c.z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
  c.w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  return c;
}



// v scaled to `length`; a zero vector stays zero.
void scaleTo(float* v, float length) {
  const float l = std::sqrt(zuDot3(v, v));
  const float k = l > 0 ? length / l : 0.0f;
  v[0] *= k, v[1] *= k, v[2] *= k;
}

// Both values below lo or both above hi: the segment between them misses lo..hi.
bool bothOutside(float a, float b, float lo, float hi) { return (a < lo && b < lo) || (a > hi && b > hi); }

}  // namespace

zuCullingView::zuCullingView() { std::memcpy(matrix_, zu::sg::zuMatrix::identity().m, sizeof matrix_); }

void zuCullingView::set(const zu::sg::zuMatrix& matrix, const float* position, const float* aim, uint32_t layerMask) {
  std::memcpy(matrix_, matrix.m, sizeof matrix_);
  position_[0] = position[0], position_[1] = position[1], position_[2] = position[2], position_[3] = 1.0f;
  float d[3] = {aim[0] - position[0], aim[1] - position[1], aim[2] - position[2]};
  scaleTo(d, 1.0f);
  direction_[0] = d[0], direction_[1] = d[1], direction_[2] = d[2], direction_[3] = 0.0f;
  layerMask_ = layerMask;
  enabled_ = 1;
}

bool zuCullingView::isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const {
  if (layer > 31) {
    zuLogError("<DEBUG_ASSERT> layerNum < 32");
    layer %= 32;
  }
  if (!enabled_) return false;
  if (!(layerMask_ & (1u << layer))) return true;
  if (!(radius > 0)) return false;
  return useClipTest ? clipTestCulls(centre, radius) : distanceTestCulls(centre, radius);
}

bool zuCullingView::distanceTestCulls(const float* centre, float radius) const {
  const float d[3] = {position_[0] - centre[0], position_[1] - centre[1], position_[2] - centre[2]};
  if (zuDot3(d, d) < radius * radius) return false;   // the viewer is inside the sphere
  // The offset from the centre towards the viewing axis, and the sphere point nearest to the axis.
  const float along = zuDot3(direction_, d);
  float e[3] = {d[0] - along * direction_[0], d[1] - along * direction_[1], d[2] - along * direction_[2]};
  const float l = std::sqrt(zuDot3(e, e));
  if (l > 0) e[0] /= l, e[1] /= l, e[2] /= l;
  const float reach = l < radius ? l : radius;
  const float p[3] = {centre[0] + reach * e[0], centre[1] + reach * e[1], centre[2] + reach * e[2]};
  const Clip c = transform(matrix_, p);
  if (c.z < 0) return true;
  const float x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
  return x < -1 || x > 1 || y < -1 || y > 1 || z > 1;
}

bool zuCullingView::clipTestCulls(const float* centre, float radius) const {
  // Three axes through the centre, each the sphere's diameter long: along the view, then two across it.
  const float r[3] = {direction_[0] * radius, direction_[1] * radius, direction_[2] * radius};
  const auto ends = [&](const float* axis, Clip* a, Clip* b) {
    const float lo[3] = {centre[0] - axis[0], centre[1] - axis[1], centre[2] - axis[2]};
    const float hi[3] = {centre[0] + axis[0], centre[1] + axis[1], centre[2] + axis[2]};
    *a = transform(matrix_, lo);
    *b = transform(matrix_, hi);
  };
  Clip a, b;
  ends(r, &a, &b);
  if (bothOutside(a.z, b.z, 0.0f, 1.0f)) return true;

  const float up[3] = {std::fabs(direction_[1]) > 0.99999f ? 1.0f : 0.0f,
                       std::fabs(direction_[1]) > 0.99999f ? 0.0f : 1.0f, 0.0f};
  float s[3];
  zuCross3(r, up, s);
  scaleTo(s, radius);
  ends(s, &a, &b);
  if (bothOutside(a.x, b.x, -1.0f, 1.0f)) return true;

  float t[3];
  zuCross3(s, r, t);
  scaleTo(t, radius);
  ends(t, &a, &b);
  return bothOutside(a.y, b.y, -1.0f, 1.0f);
}
