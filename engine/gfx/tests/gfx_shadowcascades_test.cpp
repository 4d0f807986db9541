// The sun's shadow cascades: the split table, the crop matrix, the light view, cascade matrices and
// slice bounds against a double-precision evaluation, the vertical light, degenerate boxes, the four
// culling views, the shadow block for each filter type, freezing, the kept cascades, and the drawing
// of each cascade's queue set into its layer with its 96-byte block.

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

using zu::sg::zuMatrix;

// Checks the cascade fitting on the CPU, then the set-up and drawing on a device, through one
// derived pass that makes protected members public so that tests can set inputs and call single
// steps. The CPU tests build a pass with cpuPass(), run computeShadowMatrices_ through fit() and
// mostly compare it with reference(), which repeats the maths in doubles. The device tests share a
// fixture whose setUp() fills the shadow block and the draw context; drawMaps() then takes that
// block, so the two run in this order. The cascades expected there come from fit() on the same
// pass, so those tests check what is done with the fitted numbers.
class CascadePass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::bufferCaptureEnabled_;
  using zuPBRRenderingPass::computeShadowMatrices_;
  using zuPBRRenderingPass::computeSliceBounds_;
  using zuPBRRenderingPass::currentRenderPath_;
  using zuPBRRenderingPass::fieldOfView_;
  using zuPBRRenderingPass::height_;
  using zuPBRRenderingPass::renderPaths_;
  using zuPBRRenderingPass::renderShadowMaps_;
  using zuPBRRenderingPass::setupShadowCascades_;
  using zuPBRRenderingPass::shadowFilterType_;
  using zuPBRRenderingPass::shadowsEnabled_;
  using zuPBRRenderingPass::singleShadowMap_;
  using zuPBRRenderingPass::softShadowExponentScale_;
  using zuPBRRenderingPass::softShadowMipBase_;
  using zuPBRRenderingPass::viewCulling_;
  using zuPBRRenderingPass::viewKind_;
  using zuPBRRenderingPass::width_;
  using zuPBRRenderingPass::zFar_;
  using zuPBRRenderingPass::zNear_;
};

// The light is the direction in which it shines, from the sun towards the scene, and need not have
// unit length. The points lo and hi are opposite corners of the scene's axis-aligned box.
struct Scene {
  std::array<float, 3> eye, aim, up, light, lo, hi;
};

// Writes the first view of the path only. The light direction goes in unnormalized, so a test that
// needs the unit vector divides by the length itself.
void place(zuPBRRenderPath& path, const Scene& s) {
  zuPBRPathView& view = path.views_[0];
  for (int c = 0; c < 3; ++c) {
    view.eye[c] = s.eye[c], view.aim[c] = s.aim[c], view.up[c] = s.up[c];
    path.lightDirection_[c] = s.light[c];
    path.sceneMin_[c] = s.lo[c], path.sceneMax_[c] = s.hi[c];
  }
}

// A pass with one path and the camera values the cascades read, no device.
std::unique_ptr<CascadePass> cpuPass(const Scene& s, uint32_t width = 1280, uint32_t height = 720) {
  auto pass = std::make_unique<CascadePass>();
  pass->renderPaths_.push_back(std::make_unique<zuPBRRenderPath>(true, true, 0));
  pass->currentRenderPath_ = 0;
  pass->width_ = width, pass->height_ = height;
  // The field of view, the clip distances and the default size are repeated as literals in the
  // calls to reference(), so a change here has to be made there too.
  pass->fieldOfView_ = 0.9f;
  pass->zNear_ = 0.1f, pass->zFar_ = 500.0f;
  place(*pass->renderPaths_[0], s);
  return pass;
}

// ---- The same maths in double precision ---------------------------------------------------------------

struct DMatrix {
  // Row-vector layout: a point is multiplied from the left and the translation sits in row 3.
  double m[4][4] = {};
};
struct DVec {
  double v[4] = {};
};

// With row vectors the left matrix applies first, so mul(view, projection) takes a point through
// the view and then the projection.
DMatrix mul(const DMatrix& a, const DMatrix& b) {
  DMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
// There is no divide by w. The matrices built here are affine, so a point that enters with w = 1
// leaves with w = 1.
DVec row(const DVec& p, const DMatrix& m) {
  DVec r;
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) r.v[j] += p.v[k] * m.m[k][j];
  return r;
}
// Divides by the length without a check, so a zero vector gives NaN. Callers must pass directions
// that have a length.
DVec normalized(double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  return {{x / l, y / l, z / l, 0}};
}
DVec crossed(const DVec& a, const DVec& b) {
  return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2], a.v[0] * b.v[1] - a.v[1] * b.v[0], 0}};
}
double dotted(const DVec& a, const DVec& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }
// Right-handed view: column 2 holds the negated forward axis, so points in front of the eye get a
// negative z. The up vector must not be parallel to the viewing direction, or the first cross
// product is zero and cannot be normalized.
DMatrix lookAt(const DVec& e, const DVec& c, const DVec& u) {
  const DVec f = normalized(c.v[0] - e.v[0], c.v[1] - e.v[1], c.v[2] - e.v[2]);
  const DVec s0 = crossed(f, u);
  const DVec s = normalized(s0.v[0], s0.v[1], s0.v[2]);
  const DVec t = crossed(s, f);
  DMatrix m;
  for (int r = 0; r < 3; ++r) m.m[r][0] = s.v[r], m.m[r][1] = t.v[r], m.m[r][2] = -f.v[r];
  m.m[3][0] = -dotted(s, e), m.m[3][1] = -dotted(t, e), m.m[3][2] = dotted(f, e), m.m[3][3] = 1;
  return m;
}
// Starts inside out, with lo at +infinity and hi at -infinity, so the first point grown sets both
// ends. It tracks w as well, which lets the tests compare all four components of a slice's bounds.
struct DBox {
  DVec lo{{INFINITY, INFINITY, INFINITY, INFINITY}}, hi{{-INFINITY, -INFINITY, -INFINITY, -INFINITY}};
  void grow(const DVec& p) {
    for (int c = 0; c < 4; ++c) lo.v[c] = std::min(lo.v[c], p.v[c]), hi.v[c] = std::max(hi.v[c], p.v[c]);
  }
};
DBox cornersBy(const Scene& s, const DMatrix& m) {
  DBox b;
  // The three low bits of the corner number choose between lo and hi for x, y and z. Corner 5
  // (binary 101) takes the high x, the low y and the high z.
  for (int corner = 0; corner < 8; ++corner)
    b.grow(row({{corner & 1 ? s.hi[0] : s.lo[0], corner & 2 ? s.hi[1] : s.lo[1], corner & 4 ? s.hi[2] : s.lo[2], 1}}, m));
  return b;
}

// The camera frustum's slice from d0 to d1, its corners through m.
DBox sliceBy(const Scene& s, double d0, double d1, const DMatrix& m, double aspect, double fov) {
  const DVec f = normalized(s.aim[0] - s.eye[0], s.aim[1] - s.eye[1], s.aim[2] - s.eye[2]);
  // Up crossed with forward may point to either side of the camera without harm, since the corners
  // below take both signs along this axis.
  const DVec rr0 = crossed({{s.up[0], s.up[1], s.up[2], 0}}, f);
  const DVec rr = normalized(rr0.v[0], rr0.v[1], rr0.v[2]);
  const DVec uu0 = crossed(f, rr);
  const DVec uu = normalized(uu0.v[0], uu0.v[1], uu0.v[2]);
  // The angle is the full vertical one, so half of it gives the slice's half height per unit of
  // distance; the aspect ratio then widens x.
  const double t = std::tan(fov / 2);
  DBox box;
  for (double dist : {d0, d1})
    for (int corner = 0; corner < 4; ++corner) {
      const double sx = (corner & 1 ? 1 : -1) * t * dist * aspect, sy = (corner & 2 ? 1 : -1) * t * dist;
      DVec p{{0, 0, 0, 1}};
      for (int c = 0; c < 3; ++c) p.v[c] = s.eye[c] + dist * f.v[c] + sx * rr.v[c] + sy * uu.v[c];
      box.grow(row(p, m));
    }
  return box;
}

struct Reference {
  // For n cascades only the first n matrices and slices and the first n + 1 splits are filled. The
  // other splits stay uninitialized and must not be read.
  DMatrix lightView, cascades[4];
  DBox slices[4];
  double splits[5], lightPosition[3];
};

// Works in the order the data depends on: light orientation, scene depth and radius, light
// position, a projection around the whole scene, split distances, and last one crop per cascade
// multiplied onto the shared light view-projection.
Reference reference(const Scene& s, uint32_t n, double aspect, double fov, double zn, double zf) {
  Reference r;
  const DVec l = normalized(s.light[0], s.light[1], s.light[2]);
  DVec up{{0, 1, 0, 0}};
  // A light along y is parallel to the usual up vector, which would make the cross product in
  // lookAt() zero, so x takes its place.
  if (std::fabs(l.v[1]) > 0.99999) up = {{1, 0, 0, 0}};
  // First view from the origin, used just to measure the box along the light's axes. The final
  // view has the same orientation, and moving the eye shifts the box without changing its extents.
  const DMatrix v0 = lookAt({{0, 0, 0, 1}}, {{-l.v[0], -l.v[1], -l.v[2], 1}}, up);
  const DBox b0 = cornersBy(s, v0);
  const double depth = 1.001 * std::fabs(b0.hi.v[2] - b0.lo.v[2]);
  double r2 = 0;
  // Half the diagonal of the box as seen from the light. No corner lies farther than this from the
  // centre along the light.
  for (int c = 0; c < 3; ++c) r2 += std::pow((b0.hi.v[c] - b0.lo.v[c]) / 2, 2);
  const double radius = std::sqrt(r2);
  DVec e{{0, 0, 0, 1}};
  // The eye steps back from the box centre against the light by the radius plus one, so the
  // nearest corner is at least one unit ahead of it, where the projection's near plane lies.
  for (int c = 0; c < 3; ++c) e.v[c] = (s.lo[c] + s.hi[c]) / 2 - (radius + 1) * l.v[c], r.lightPosition[c] = e.v[c];
  r.lightView = lookAt(e, {{e.v[0] + l.v[0], e.v[1] + l.v[1], e.v[2] + l.v[2], 1}}, up);
  const DBox b1 = cornersBy(s, r.lightView);
  // The diagonal of the x and y extents serves as width and height alike. Extents of 30 and 40
  // give d = 50 and a scale of 0.04, so the box's edges land at 0.6 and 0.8, inside the clip range
  // of -1 to 1.
  const double d = std::hypot(b1.hi.v[0] - b1.lo.v[0], b1.hi.v[1] - b1.lo.v[1]);
  DMatrix p0;
  // Orthographic depth that starts one unit from the eye. With depth 10, a point 3 units ahead has
  // view z = -3 and comes out at 3/10 - 1/10 = 0.2.
  p0.m[0][0] = 2 / d, p0.m[1][1] = 2 / d, p0.m[2][2] = -1 / depth, p0.m[3][2] = -1 / depth, p0.m[3][3] = 1;
  const DMatrix vp0 = mul(r.lightView, p0);
  const DBox bs = cornersBy(s, vp0);
  const DVec f = normalized(s.aim[0] - s.eye[0], s.aim[1] - s.eye[1], s.aim[2] - s.eye[2]);
  // Distances of the box corners along the camera's forward axis; they turn negative for corners
  // behind the camera.
  double dmin = INFINITY, dmax = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const DVec c{{(corner & 1 ? s.hi[0] : s.lo[0]) - s.eye[0], (corner & 2 ? s.hi[1] : s.lo[1]) - s.eye[1],
                  (corner & 4 ? s.hi[2] : s.lo[2]) - s.eye[2], 0}};
    dmin = std::min(dmin, dotted(c, f)), dmax = std::max(dmax, dotted(c, f));
  }
  // The near end stays between the two clip distances. The far end is not cut at the far clip, but
  // lies at least one unit beyond the near end, so the ratio and the difference used for the
  // splits stay usable even when the box is behind the camera.
  const double nearD = std::max(std::min(zf, dmin), zn), farD = std::max(nearD + 1, std::max(zn, dmax));
  r.splits[0] = nearD, r.splits[n] = farD;
  for (uint32_t i = 1; i < n; ++i) {
    const double u = double(i) / n;
    // Three parts logarithmic to one part uniform. From 2 to 32 with n = 4, the first split is
    // 0.75 * 4 + 0.25 * 9.5 = 5.375.
    r.splits[i] = 0.75 * nearD * std::pow(farD / nearD, u) + 0.25 * (nearD + u * (farD - nearD));
  }
  for (uint32_t k = 0; k < n; ++k) {
    r.slices[k] = sliceBy(s, r.splits[k], r.splits[k + 1], vp0, aspect, fov);
    const DBox& sl = r.slices[k];
    // In x and y the crop is the overlap of the scene and the slice. The near depth comes from the
    // scene alone, so casters between the light and the slice stay in the cascade's depth range;
    // the far depth ends at whichever of the two ends first.
    const double lo[3] = {std::max(bs.lo.v[0], sl.lo.v[0]), std::max(bs.lo.v[1], sl.lo.v[1]), bs.lo.v[2]};
    const double hi[3] = {std::min(bs.hi.v[0], sl.hi.v[0]), std::min(bs.hi.v[1], sl.hi.v[1]),
                          std::min(bs.hi.v[2], sl.hi.v[2])};
    DMatrix crop;
    // Assumes a crop box with room on each axis, as these divisions have no guard. Scenes without
    // such room are checked without this function.
    const double sx = 2 / (hi[0] - lo[0]), sy = 2 / (hi[1] - lo[1]), sz = 1 / (hi[2] - lo[2]);
    crop.m[0][0] = sx, crop.m[1][1] = sy, crop.m[2][2] = sz, crop.m[3][3] = 1;
    // Moves the box's centre to 0 in x and y but its near face to 0 in depth, which gives the
    // ranges -1 to 1 and 0 to 1.
    crop.m[3][0] = -(hi[0] + lo[0]) / 2 * sx, crop.m[3][1] = -(hi[1] + lo[1]) / 2 * sy, crop.m[3][2] = -lo[2] * sz;
    r.cascades[k] = mul(vp0, crop);
  }
  return r;
}

void expectMatrixNear(const zuMatrix& m, const DMatrix& d, double tolerance, const char* what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.at(i, j), d.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

// The numeric outputs start at zero, so entries beyond the requested cascade count have a known
// value if the pass leaves them alone.
struct Fit {
  zuMatrix lightView, cascades[4];
  float splits[5] = {}, diagonals[4] = {}, nears[4] = {}, fars[4] = {}, position[4] = {}, ones[4] = {},
        origin[4] = {};
};
// Takes the pass as const, so a device test can call it after setUp() and get the fit for the same
// inputs without disturbing the pass.
Fit fit(const CascadePass& pass, uint32_t n) {
  Fit f;
  pass.computeShadowMatrices_(n, &f.lightView, f.cascades, f.splits, f.diagonals, f.nears, f.fars, f.position, f.ones,
                              f.origin);
  return f;
}

bool allFinite(const zuMatrix& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// An oblique sun over a 40 x 6 x 40 box, the camera inside it looking across.
const Scene kOblique = {{2, 3, 12}, {-3, 1, -8}, {0, 1, 0}, {0.4f, -1.0f, 0.3f}, {-20, 0, -20}, {20, 6, 20}};

// ---- Free helpers ------------------------------------------------------------------------------------

TEST(ShadowCascadeMaths, TheSplitsBlendLogarithmicAndUniformDistancesAtThreeQuarters) {
  float s[5];
  zuComputeCascadeSplits(4, kShadowSplitLambda, 1.0f, 101.0f, s);
  // The second value is 0.75 * 101^0.25 + 0.25 * 26, about 2.378 + 6.5 = 8.878.
  const float expected[5] = {1.0f, 8.878f, 20.287f, 42.895f, 101.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s[i], expected[i], 5e-4f) << i;
  // One cascade: only the two ends are written.
  float one[3] = {-1, -1, -1};
  zuComputeCascadeSplits(1, kShadowSplitLambda, 2.0f, 9.0f, one);
  EXPECT_EQ(one[0], 2.0f);
  EXPECT_EQ(one[1], 9.0f);
  EXPECT_EQ(one[2], -1.0f);
}

TEST(ShadowCascadeMaths, TheCropMapsItsBoxOntoTheClipRange) {
  // The second box spans x from 2 to 10, so its x scale is 2/8 = 0.25 and its offset -6 * 0.25 =
  // -1.5, taking 2 to -1 and 10 to 1. The third reaches below zero in depth, which must still map
  // to 0.
  const zuShadowBox boxes[] = {{{-1, -1, 0, 1}, {1, 1, 1, 1}}, {{2, -6, 0.25f, 1}, {10, -2, 0.75f, 1}},
                               {{-0.5f, 3, -2, 1}, {0.5f, 3.5f, 4, 1}}};
  for (const zuShadowBox& box : boxes) {
    zuMatrix m;
    EXPECT_EQ(&zuMakeCropMatrix(&m, box), &m);
    for (int corner = 0; corner < 8; ++corner) {
      const float p[3] = {corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                          corner & 4 ? box.max[2] : box.min[2]};
      float q[4];
      // Written out as row vector times matrix with w = 1, so row 3 is added as it stands.
      for (int c = 0; c < 4; ++c) q[c] = p[0] * m.at(0, c) + p[1] * m.at(1, c) + p[2] * m.at(2, c) + m.at(3, c);
      EXPECT_NEAR(q[0], corner & 1 ? 1.0f : -1.0f, 1e-5f) << corner;
      EXPECT_NEAR(q[1], corner & 2 ? 1.0f : -1.0f, 1e-5f) << corner;
      EXPECT_NEAR(q[2], corner & 4 ? 1.0f : 0.0f, 1e-5f) << corner;
      EXPECT_EQ(q[3], 1.0f);
    }
  }
}

// ---- The fitting against the double-precision evaluation --------------------------------------------------

TEST(ShadowCascadeMaths, TheLightViewCascadesAndSliceBoundsMatchADoublePrecisionEvaluation) {
  const struct {
    const char* name;
    Scene scene;
    uint32_t count;
  } rows[] = {
      {"four cascades, oblique sun", kOblique, 4},
      {"one cascade, oblique sun", kOblique, 1},
      {"four cascades, low sun from the side", {{0, 2, 0}, {10, 1, 1}, {0, 1, 0}, {-1, -0.2f, 0.1f}, {-30, -1, -30}, {30, 9, 30}}, 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto pass = cpuPass(r.scene);
    const Fit f = fit(*pass, r.count);
    const Reference ref = reference(r.scene, r.count, 1280.0 / 720.0, 0.9, 0.1, 500.0);
    expectMatrixNear(f.lightView, ref.lightView, 1e-4, "light view");
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.position[c], ref.lightPosition[c], 1e-4) << c;
    EXPECT_EQ(f.position[3], 1.0f);
    // The tolerance is absolute up to a distance of 1 and relative beyond it, as float error grows
    // with the size of the value.
    for (uint32_t i = 0; i <= r.count; ++i) EXPECT_NEAR(f.splits[i], ref.splits[i], 1e-4 * std::max(1.0, ref.splits[i])) << i;
    for (uint32_t k = 0; k < r.count; ++k) {
      SCOPED_TRACE(k);
      expectMatrixNear(f.cascades[k], ref.cascades[k], 1e-4, "cascade");
      // The slice's bounds (here through the light view) and its diagonal over x and y in the light's
      // clip space.
      zuShadowBox slice;
      // Goes through the light view alone, while the reference's own slices were taken through the
      // full light view-projection. The matching box therefore has to be computed again.
      pass->computeSliceBounds_(f.splits[k], f.splits[k + 1], f.lightView, &slice);
      const DBox inView = sliceBy(r.scene, ref.splits[k], ref.splits[k + 1], ref.lightView, 1280.0 / 720.0, 0.9);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(slice.min[c], inView.lo.v[c], 1e-4 * std::max(1.0, std::fabs(inView.lo.v[c]))) << c;
        EXPECT_NEAR(slice.max[c], inView.hi.v[c], 1e-4 * std::max(1.0, std::fabs(inView.hi.v[c]))) << c;
      }
      // This box is in the light's clip space, the space in which the pass measures its diagonals.
      const DBox& box = ref.slices[k];
      EXPECT_NEAR(f.diagonals[k], std::hypot(box.hi.v[0] - box.lo.v[0], box.hi.v[1] - box.lo.v[1]), 1e-4);
      // The near and far distances along the light are where the cascade's depth is 0 and 1.
      for (const auto& [distance, depth] : {std::pair{f.nears[k], 0.0}, std::pair{f.fars[k], 1.0}}) {
        DVec p{{ref.lightPosition[0], ref.lightPosition[1], ref.lightPosition[2], 1}};
        const DVec l = normalized(r.scene.light[0], r.scene.light[1], r.scene.light[2]);
        // Walks from the light's position along its unit direction, so the distance is in world
        // units and the cascade matrix must turn it into the depth of that end.
        for (int c = 0; c < 3; ++c) p.v[c] += distance * l.v[c];
        EXPECT_NEAR(row(p, ref.cascades[k]).v[2], depth, 1e-3);
      }
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.ones[c], 1.0f);
    EXPECT_EQ(f.origin[0] + f.origin[1] + f.origin[2], 0.0f);
    EXPECT_EQ(f.origin[3], 1.0f);
  }
}

TEST(ShadowCascadeMaths, TheSliceBoundsAreTheFrustumSlicesCornersThroughTheMatrix) {
  // An aspect ratio of 2 and a matrix of identity leave the slice in world space, so its bounds
  // can be worked out by hand.
  auto pass = cpuPass({{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {-1, -1, -1}, {1, 1, 1}}, 200, 100);
  zuShadowBox box;
  const float diagonal = pass->computeSliceBounds_(1.0f, 3.0f, zuMatrix::identity(), &box);
  // The camera looks down -z: half height tan(0.45) d, half width twice that.
  const float t = std::tan(0.45f);
  EXPECT_NEAR(box.min[0], -2 * t * 3, 1e-5f);
  EXPECT_NEAR(box.max[0], 2 * t * 3, 1e-5f);
  EXPECT_NEAR(box.min[1], -t * 3, 1e-5f);
  EXPECT_NEAR(box.max[1], t * 3, 1e-5f);
  EXPECT_NEAR(box.min[2], -3.0f, 1e-5f);
  EXPECT_NEAR(box.max[2], -1.0f, 1e-5f);
  EXPECT_EQ(box.min[3], 1.0f);
  // The far end at distance 3 decides the extents: with t about 0.483 the box is 5.797 wide and
  // 2.898 high, a diagonal of about 6.481. Depth plays no part in it.
  EXPECT_NEAR(diagonal, std::hypot(4 * t * 3, 2 * t * 3), 1e-5f);
}

TEST(ShadowCascadeMaths, AVerticalLightTakesTheXAxisAsItsUpVector) {
  // Both signs are needed because the choice of up vector must depend on the absolute value of y.
  for (float y : {-1.0f, 1.0f}) {
    SCOPED_TRACE(y);
    Scene s = kOblique;
    s.light = {0.0f, y, 0.0f};
    auto pass = cpuPass(s);
    const Fit f = fit(*pass, 4);
    // The light view is a rotation (orthonormal rows) whose depth axis runs along the light.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        float d = 0;
        for (int c = 0; c < 3; ++c) d += f.lightView.at(i, c) * f.lightView.at(j, c);
        EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
      }
    // Row 1 of column 2 is the y part of the negated forward axis, and forward is the light
    // itself, hence -y.
    EXPECT_NEAR(f.lightView.at(1, 2), -y, 1e-6f);
    expectMatrixNear(f.lightView, reference(s, 4, 1280.0 / 720.0, 0.9, 0.1, 500.0).lightView, 1e-4, "light view");
    for (const zuMatrix& c : f.cascades) EXPECT_TRUE(allFinite(c));
  }
}

TEST(ShadowCascadeMaths, ABoxWithoutRoomAlongAnAxisSkipsItsCascadesWithoutAnInfiniteScale) {
  const struct {
    const char* name;
    Scene scene;
  } rows[] = {
      // A floor of no thickness under a vertical sun: the scene has no depth along the light.
      {"flat floor, sun overhead", {{0, 3, 8}, {0, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-10, 0, -10}, {10, 0, 10}}},
      // A wall of no thickness seen edge-on by the light: every crop box has no width.
      {"thin wall, light along it", {{6, 2, 6}, {0, 2, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -5}, {0, 4, 5}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto pass = cpuPass(r.scene);
    // Checked directly, without reference(), whose divisions by the same empty extents would give
    // infinities. The light view and the position must stay finite even though no cascade can be
    // fitted.
    const Fit f = fit(*pass, 4);
    EXPECT_TRUE(allFinite(f.lightView));
    for (float v : f.position) EXPECT_TRUE(std::isfinite(v));
    for (int k = 0; k < 4; ++k) {
      // Exact comparison: a skipped cascade has to equal a value-initialized matrix, with both of
      // its distances at zero.
      EXPECT_EQ(f.cascades[k], zuMatrix{}) << k;
      EXPECT_EQ(f.nears[k], 0.0f) << k;
      EXPECT_EQ(f.fars[k], 0.0f) << k;
    }
  }
}

TEST(ShadowCascadeMaths, ASceneBehindTheCameraSplitsOneUnitFromTheNearClip) {
  // The camera looks down -z from z = 0 and the box spans z from 5 to 9, so its distances run from
  // -9 to -5. The near end rises to the near clip at 0.1 and the far end becomes 0.1 + 1.
  auto pass = cpuPass({{0, 1, 0}, {0, 1, -1}, {0, 1, 0}, {0.2f, -1, 0.1f}, {-2, 0, 5}, {2, 2, 9}});
  const Fit f = fit(*pass, 4);
  EXPECT_FLOAT_EQ(f.splits[0], 0.1f);
  EXPECT_FLOAT_EQ(f.splits[4], 1.1f);
  // Beyond the far clip: the last split follows the box.
  auto far = cpuPass({{0, 1, 0}, {0, 1, -1}, {0, 1, 0}, {0.2f, -1, 0.1f}, {-2, 0, -900}, {2, 2, -1}});
  // The box's far face is 900 units ahead while the far clip is at 500, which shows that the clip
  // does not limit the last split.
  EXPECT_NEAR(fit(*far, 4).splits[4], 900.0f, 1e-3f);
}

// ---- The pass's set-up and drawing on the software GPU ------------------------------------------------------

struct NotingDrawable {
  // One entry per call, holding the context's draw mode at that moment. An empty list therefore
  // means that the item was dropped or not yet drawn.
  std::vector<uint32_t> modes;
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    static_cast<NotingDrawable*>(item->subject)->modes.push_back(context->drawMode);
  }
  // The item points back at this object, so the drawable must stay alive and at the same address
  // until its queue set has been drawn or emptied.
  zuDrawItem item() { return {&NotingDrawable::draw, this}; }
};

class ShadowCascadeTest : public GfxDeviceTest {
protected:
  static constexpr int32_t kMapSize = 256;
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<CascadePass>();
    ASSERT_TRUE(pass_->initialize({device_, kMapSize, 16, 0.5f, 64, 64}));
    place(*pass_->renderPath(0), kOblique);
    pass_->fieldOfView_ = 0.9f;
    pass_->zNear_ = 0.1f, pass_->zFar_ = 500.0f;
    // Starting filter type for tests that do not choose one; the tests that loop over types
    // overwrite it.
    pass_->shadowFilterType_ = 2;
    // One entry in each matrix is set so that the view-projection product in the shadow block has
    // recognisable contents.
    drawContext_.viewMatrix.at(3, 2) = -2.0f;
    drawContext_.projectionMatrix.at(0, 0) = 0.5f;
  }
  void TearDown() override {
    // The pass is terminated and destroyed, and collect() is run, before the base fixture takes
    // down the device that the pass was initialized with.
    pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuConstantBufferShadow setUp(bool freeze = false) {
    zuConstantBufferShadow block;
    // The fill pattern makes a skipped write visible: bytes still at 0x5A were not touched, and a
    // block that should be left alone must consist of nothing else.
    std::memset(&block, 0x5A, sizeof block);
    pass_->setupShadowCascades_(drawContext_, &block, freeze);
    return block;
  }
  // Reads back the constant buffer of one cascade. The check is an EXPECT because gtest's ASSERT
  // needs a function that returns void; b starts zeroed for the case where the read fails.
  zuConstantBufferSingleShadow cascadeBlock(int k) {
    zuConstantBufferSingleShadow b{};
    EXPECT_EQ(zvkReadBuffer(pass_->singleShadowConstants(k)->getZvkBuffer(), 0, sizeof b, &b), zvkSUCCESS);
    return b;
  }
  // Records the shadow drawing and waits for it, so buffers and textures can be read as soon as
  // this returns.
  void drawMaps(const zuConstantBufferShadow& block, bool freeze = false) {
    recordAndWait(device_, [&](zuContext* context) {
      zuContext* slot = context;
      pass_->renderShadowMaps_(device_, slot, drawContext_, freeze, block);
    });
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  std::unique_ptr<CascadePass> pass_;
  zuDrawContext drawContext_;
};

// Row r, column c goes to c * 4 + r, so the x translation at (3, 0) lands at index 3. The shadow
// block stores its matrices in this order.
void transposed(const zuMatrix& m, float out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.at(r, c);
}

TEST_F(ShadowCascadeTest, TheShadowBlockForEachFilterTypeIsWrittenByteForByte) {
  pass_->softShadowMipBase_ = 1.5f;
  pass_->setShadowBlur(0.01f, 0.005f, 0.25f, std::array<float, 3>{1.5f, 10.0f, 0.3f}.data());
  zuTexture* moments = pass_->toolkitResources()->getDefaultTexture(5);
  ASSERT_NE(moments, nullptr);
  const uint32_t lastLevel = moments->getMipLevels() - 1;
  for (bool single : {false, true})
    for (int32_t type = 0; type <= 6; ++type) {
      SCOPED_TRACE(::testing::Message() << "type " << type << (single ? " single" : " four"));
      pass_->shadowFilterType_ = type;
      pass_->singleShadowMap_ = single ? 1 : 0;
      // Switched on along with type 1 merely so that both values of the debug flag occur; the
      // filter type itself does not set it.
      pass_->setCascadeDebug(type == 1);
      const zuConstantBufferShadow block = setUp();
      const uint32_t n = single ? 1 : 4;
      const Fit f = fit(*pass_, n);

      // Starts at zero and is compared over its whole size, so set-up must also clear the fields a
      // filter type does not use and the matrices of unused cascades.
      zuConstantBufferShadow expected{};
      transposed(zu::sg::zuMatrixMultiply(drawContext_.viewMatrix, drawContext_.projectionMatrix),
                 expected.shadow_viewProjection_g);
      for (uint32_t k = 0; k < 4; ++k) {
        if (k < n) transposed(f.cascades[k], expected.lightViewProjection_g[k]);
        // Stores the far end of each cascade, which is why the index is k + 1. A single shadow map
        // has no splits to choose between and gets zeros.
        expected.shadowSplitDistance_g[k] = single ? 0.0f : f.splits[k + 1];
      }
      expected.isSingleShadow_g = single ? 1 : 0;
      expected.debugCascadeView_g = type == 1 ? 1 : 0;
      const float a0 = f.nears[0], b0 = f.fars[0];
      for (int k = 0; k < 4; ++k) {
        // With a single map the four entries repeat the distances of cascade 0 and take a diagonal
        // of zero, so the per-cascade fields below come out equal.
        const float a = single ? a0 : f.nears[k], b = single ? b0 : f.fars[k], g = single ? 0.0f : f.diagonals[k];
        switch (type) {
        case 0:
        case 1: expected.shadowBias_g[k] = 0.0005f; break;
        case 2:
          // Type 2 scales its bias by the 0.25 given to setShadowBlur, so 0.0005 becomes 0.000125.
          expected.shadowBias_g[k] = 0.0005f * 0.25f;
          expected.shadowParam_g[2] = expected.shadowParam_g[3] = 0.1f * 0.25f;
          break;
        case 3:
        case 4:
        case 5: {
          expected.shadowBias_g[k] = type == 5 ? 0.0005f : 0.0f;
          // With 256 texels this is log2(8 * g): a diagonal of 0.25 gives 1, so the level is 1.5 -
          // 1 = 0.5. A zero diagonal skips the logarithm, which would be minus infinity.
          const float p = g > 0 ? std::log2(g * 2048.0f / float(kMapSize)) : 0.0f;
          // Capped above by the last mip level of the moments texture, but not below, so a large
          // diagonal can give a negative level.
          expected.shadowMipLevel_g[k] = std::min(1.5f - p, float(lastLevel));
          // Scales the exponent by each cascade's depth range relative to the first. Cascade 0
          // gets 10, and one twice as deep gets 20.
          expected.shadowExpFactor_g[k] = (b - a) * 10.0f / (b0 - a0);
          expected.shadowParam_g[0] = 1e-8f;
          expected.shadowParam_g[1] = 0.3f;
          break;
        }
        default: break;
        }
      }
      EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);
      if (single && type >= 3 && type <= 5) {
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(block.shadowExpFactor_g[k], 10.0f) << k;
      }
    }
}

TEST_F(ShadowCascadeTest, TheFourCullingViewsFollowTheCascadesAndTheViewCullingSwitch) {
  const uint32_t mask = 0x00F0F00Fu;
  pass_->renderPath(0)->views_[0].cullingMask = mask;
  for (bool culling : {true, false})
    for (bool single : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (culling ? "culling" : "no culling") << (single ? " single" : " four"));
      pass_->viewCulling_ = culling;
      pass_->singleShadowMap_ = single ? 1 : 0;
      // Reset in each round, so the count and the view pointers checked below must come from this
      // set-up.
      drawContext_ = zuDrawContext{};
      setUp();
      const uint32_t n = single ? 1 : 4;
      const Fit f = fit(*pass_, n);
      EXPECT_EQ(drawContext_.cascadeCount, n);
      float l[3];
      const float* d = pass_->renderPath(0)->lightDirection_;
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int c = 0; c < 3; ++c) l[c] = d[c] / length;
      for (uint32_t k = 0; k < 4; ++k) {
        const zuCullingView& view = pass_->cullingView(int32_t(k));
        EXPECT_EQ(drawContext_.cascadeViews[k], &view) << k;
        // The single-map rounds follow four-cascade rounds, so the views of unused cascades must
        // be switched off actively. The context still points at all four.
        EXPECT_EQ(view.enabled(), k < n && culling) << k;
        if (k >= n) continue;
        EXPECT_EQ(view.layerMask(), mask);
        for (int c = 0; c < 3; ++c) {
          EXPECT_FLOAT_EQ(view.position()[c], f.position[c]) << k;
          EXPECT_NEAR(view.direction()[c], l[c], 1e-6f) << k;
        }
        // The view's clip test is the cascade's: a point at the centre of its clip box is kept, one
        // far to the side is culled.
        zuMatrix inverse;
        // Clip-space points are taken back to world space with the inverse, as the view tests
        // world positions. An x of 6 lies well outside the range of -1 to 1.
        zu::sg::zuMatrixInverse(f.cascades[k], &inverse);
        const float centreClip[3] = {0, 0, 0.5f}, sideClip[3] = {6, 0, 0.5f};
        float centre[4], side[4];
        for (int c = 0; c < 4; ++c) {
          centre[c] = centreClip[0] * inverse.at(0, c) + centreClip[1] * inverse.at(1, c) +
                      centreClip[2] * inverse.at(2, c) + inverse.at(3, c);
          side[c] = sideClip[0] * inverse.at(0, c) + sideClip[1] * inverse.at(1, c) + sideClip[2] * inverse.at(2, c) +
                    inverse.at(3, c);
        }
        // The clip test is checked only while the views are enabled.
        if (culling) {
          EXPECT_FALSE(view.isCulled(centre, 0.01f, true, 0)) << k;
          EXPECT_TRUE(view.isCulled(side, 0.01f, true, 0)) << k;
        }
      }
    }
}

TEST_F(ShadowCascadeTest, WithoutShadowsNoViewIsTouchedAndTheQueueSetsAreOnlyEmptied) {
  const struct {
    const char* name;
    std::function<void(CascadePass&)> apply;
  } rows[] = {
      {"shadows off", [](CascadePass& p) { p.shadowsEnabled_ = 0; }},
      {"static-shadow view", [](CascadePass& p) { p.viewKind_ = 24; }},
      {"ez rendering mode", [](CascadePass& p) { p.setEzRenderingMode(true); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Undoes the previous row's switch first, so that each row tests a single reason for skipping
    // the cascades.
    pass_->shadowsEnabled_ = 1;
    pass_->viewKind_ = 0;
    pass_->setEzRenderingMode(false);
    r.apply(*pass_);
    // Enabled beforehand so that a set-up which disabled the views would be noticed.
    for (int k = 0; k < 4; ++k) pass_->cullingView(k).setEnabled(true);
    drawContext_ = zuDrawContext{};
    const zuConstantBufferShadow block = setUp();
    EXPECT_EQ(drawContext_.cascadeCount, 0u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(pass_->cullingView(k).enabled()) << k;
      EXPECT_EQ(drawContext_.cascadeViews[k], nullptr) << k;
    }
    const std::vector<uint8_t> untouched(sizeof block, 0x5A);
    EXPECT_EQ(std::memcmp(&block, untouched.data(), sizeof block), 0);
    NotingDrawable d;
    for (int32_t c = 0; c < 4; ++c) pass_->queueSet(c)->push(d.item(), 5, 0.0f);
    drawMaps(block);
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(pass_->queueSet(c)->countDynamic(), 0u) << c;
    EXPECT_TRUE(d.modes.empty());
  }
  // The ez rendering mode does not hold while a buffer capture runs: the cascades are set up.
  pass_->shadowsEnabled_ = 1;
  pass_->viewKind_ = 0;
  // The last row left the ez rendering mode on, so the capture flag alone brings the cascades back
  // here.
  pass_->bufferCaptureEnabled_ = 1;
  drawContext_ = zuDrawContext{};
  setUp();
  pass_->bufferCaptureEnabled_ = 0;
  EXPECT_EQ(drawContext_.cascadeCount, 4u);
}

TEST_F(ShadowCascadeTest, FreezingSetsUpTheViewsButLeavesTheBlockAndTheKeptCascadesAndDrawsNothing) {
  // This switch makes the pass keep its cascades; while it is off the split count is 0 and there
  // would be nothing to compare.
  pass_->setShadowSwitchB(1);
  setUp();
  ASSERT_EQ(pass_->shadowSplitCount(), 4u);
  // Copied by value, because the pointer leads into the pass's own storage and a later set-up may
  // overwrite it.
  const std::vector<float> kept(pass_->shadowCascade(0), pass_->shadowCascade(0) + 16);
  // The camera moves; frozen, only the views follow.
  pass_->renderPath(0)->views_[0].eye[0] += 3.0f;
  pass_->viewCulling_ = true;
  const zuConstantBufferShadow block = setUp(true);
  const std::vector<uint8_t> untouched(sizeof block, 0x5A);
  EXPECT_EQ(std::memcmp(&block, untouched.data(), sizeof block), 0);
  EXPECT_EQ(std::vector<float>(pass_->shadowCascade(0), pass_->shadowCascade(0) + 16), kept);
  EXPECT_TRUE(pass_->cullingView(3).enabled());
  EXPECT_EQ(drawContext_.cascadeCount, 4u);
  NotingDrawable d;
  for (int32_t c = 0; c < 4; ++c) pass_->queueSet(c)->push(d.item(), 0, 0.0f);
  drawMaps(block, true);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(pass_->queueSet(c)->countStatic(), 0u) << c;
  EXPECT_TRUE(d.modes.empty());
}

TEST_F(ShadowCascadeTest, TheKeptCascadesAreTheUntransposedMatricesWhileSwitchBIsOn) {
  pass_->setShadowSwitchB(1);
  setUp();
  const Fit f = fit(*pass_, 4);
  ASSERT_EQ(pass_->shadowSplitCount(), 4u);
  // A bitwise comparison works because both sides come from the same float code with the same
  // inputs. The 64 bytes are the 16 floats of one matrix.
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(pass_->shadowCascade(k), f.cascades[k].m, 64), 0) << k;
  {
    CapturedLog log;
    // An index equal to the count is already out of range: the result is null and one error is
    // logged.
    EXPECT_EQ(pass_->shadowCascade(4), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < shadowSplitCount_"), 1);
  }
  pass_->singleShadowMap_ = 1;
  setUp();
  EXPECT_EQ(pass_->shadowSplitCount(), 1u);
  pass_->setShadowSwitchB(0);
  // Switching off does not rely on the old count being ignored: after the next set-up the count
  // itself reads 0.
  setUp();
  EXPECT_EQ(pass_->shadowSplitCount(), 0u);
}

TEST_F(ShadowCascadeTest, EachCascadeDrawsItsQueueSetIntoItsLayerWithItsOwnBlock) {
  for (int32_t type : {2, 3, 4, 5}) {
    for (bool single : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << (single ? " single" : " four"));
      pass_->shadowFilterType_ = type;
      pass_->singleShadowMap_ = single ? 1 : 0;
      const zuConstantBufferShadow block = setUp();
      // One drawable in a static and one in a dynamic sub-queue for each cascade, so a missing or
      // misdirected draw shows in that item's own list.
      NotingDrawable items[4][2];
      for (int32_t c = 0; c < 4; ++c) {
        pass_->queueSet(c)->push(items[c][0].item(), 1, 0.0f);   // a static sub-queue
        pass_->queueSet(c)->push(items[c][1].item(), 7, 0.0f);   // a dynamic one
      }
      zuPBRRenderingStatistics before;
      pass_->getStatistics(&before);
      drawMaps(block);
      const uint32_t n = single ? 1 : 4;
      for (uint32_t c = 0; c < 4; ++c) {
        // The draw mode counts up from the first shadow map phase, so cascade 2 must be drawn with
        // phase 0 + 2. Sets beyond n expect no draws, though they must still end up empty.
        const std::vector<uint32_t> drawn =
            c < n ? std::vector<uint32_t>{zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0 + c} : std::vector<uint32_t>{};
        EXPECT_EQ(items[c][0].modes, drawn) << c;
        EXPECT_EQ(items[c][1].modes, drawn) << c;
        EXPECT_EQ(pass_->queueSet(int32_t(c))->countStatic() + pass_->queueSet(int32_t(c))->countDynamic(), 0u) << c;
      }
      zuPBRRenderingStatistics after;
      pass_->getStatistics(&after);
      EXPECT_EQ(after.values[7] - before.values[7], 0u);   // the noting items draw nothing themselves

      const bool exponential = type == 3 || type == 5;
      // One exponent is shared by the clear of all layers: the largest factor among the active
      // cascades, but at least 1.
      float M = 1.0f;
      for (uint32_t k = 0; k < n; ++k) M = std::max(M, block.shadowExpFactor_g[k]);
      zuTexture* moments = pass_->toolkitResources()->getDefaultTexture(5);
      zuTexture* depth = pass_->toolkitResources()->getDefaultTexture(6);
      for (uint32_t k = 0; k < n; ++k) {
        const zuConstantBufferSingleShadow b = cascadeBlock(int(k));
        EXPECT_EQ(std::memcmp(b.lightViewProjection_g, block.lightViewProjection_g[k], 64), 0) << k;
        EXPECT_EQ(b.shadowBuferSize_g[0], float(kMapSize));
        EXPECT_EQ(b.shadowBuferSize_g[1], float(kMapSize));
        EXPECT_EQ(b.shadowBuferSize_g[2] + b.shadowBuferSize_g[3], 0.0f);
        EXPECT_EQ(b.shadowParam_g[0] + b.shadowParam_g[1], 0.0f);
        // The cascade's own factor goes into its block for the exponential types 3 and 5, while -1
        // stands for the others.
        EXPECT_EQ(b.shadowParam_g[2], exponential ? block.shadowExpFactor_g[k] : -1.0f) << k;
        EXPECT_EQ(b.shadowParam_g[3], type <= 2 ? 1.0f : -1.0f) << k;
        // Each layer is cleared: moments to the far depth's, depth to 1.
        float texel[2];
        // Selects layer k, so each cascade's own layer is read. The noting items draw nothing, so
        // a texel in it still holds the clear value.
        const zvkTextureSubresource sub{0, k, 1};
        const zvkOffset3D at{5, 9, 0};
        const zvkExtent3D one{1, 1, 1};
        ASSERT_EQ(zvkReadTexture(moments->getZvkTexture(), &sub, &at, &one, sizeof texel, texel), zvkSUCCESS);
        EXPECT_FLOAT_EQ(texel[0], exponential ? std::exp(M) : 1.0f) << k;
        // The second moment is the square of the first: exp(2M) equals exp(M) squared. Without the
        // exponential form both are 1, matching a depth of 1.
        EXPECT_FLOAT_EQ(texel[1], exponential ? std::exp(2 * M) : 1.0f) << k;
        float far = 0;
        ASSERT_EQ(zvkReadTexture(depth->getZvkTexture(), &sub, &at, &one, sizeof far, &far), zvkSUCCESS);
        EXPECT_EQ(far, 1.0f) << k;
      }
    }
  }
}

}  // namespace
}  // namespace gfx::testing
