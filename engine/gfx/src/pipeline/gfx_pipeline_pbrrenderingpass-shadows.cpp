// The sun's shadow cascades: up to four orthographic views fitted each frame to slices of the camera
// frustum (one in single-shadow mode), their culling views, the shadow block the shadow-map, resolve
// and lighting shaders read, and the drawing of each cascade's queue set into its layer of the shadow
// render buffer (holder target 28: the variance maps' colour over the shadow depth array).
//
// Degenerate boxes: a scene box that is empty (never set) is read as the unit box around the origin;
// a cascade whose crop box, or a scene whose light-space box, has no room along an axis is skipped
// (its matrix is zero, its culling view disabled, nothing drawn into its layer), so no scale is ever
// infinite. A light travelling along the up vector takes the x axis as up; a light of no length shines
// straight down.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/projection.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

using zu::sg::zuMatrix;

namespace {

// Goes into shadowBias_g as it stands for filter types 0, 1 and 5 and times shadowBiasScale_ for
// type 2; types 3 and 4 get zero.
constexpr float kDepthBias = 0.0005f;
constexpr float kSlopeBiasScale = 0.1f;
// About a quarter of a degree, since acos(0.99999) is 0.26 degrees. Closer to the up vector than
// that, the cross product behind the light view's side axis would be almost zero.
constexpr float kUpLimit = 0.99999f;


// A zero vector gives an exact zero, by which computeShadowMatrices_ recognises a light of no
// length. The length is taken before the first write, so v and out may be the same array.
void normalize3(const float* v, float* out) {
  const float length = std::sqrt(zuDot3(v, v));
  const float scale = length > 0.0f ? 1.0f / length : 0.0f;
  out[0] = v[0] * scale, out[1] = v[1] * scale, out[2] = v[2] * scale;
}


// p x M for a point (w = 1), all four components.
void transformPoint(const float* p, const zuMatrix& m, float* out) {
  // p is read again for every component, so out must not overlap it. Nothing divides by w, because
  // the light views and orthographic products passed in are affine and keep it at 1.
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.at(0, c) + p[1] * m.at(1, c) + p[2] * m.at(2, c) + m.at(3, c);
}

// A row vector times M.
void transformRow(const float* v, const zuMatrix& m, float* out) {
  for (int c = 0; c < 4; ++c)
    out[c] = v[0] * m.at(0, c) + v[1] * m.at(1, c) + v[2] * m.at(2, c) + v[3] * m.at(3, c);
}

// Inside out, so that the first grow() sets both ends. Left like this, the box fails
// zuShadowBoxHasExtent.
void emptyBox(zuShadowBox* box) {
  for (int c = 0; c < 4; ++c) box->min[c] = INFINITY, box->max[c] = -INFINITY;
}

// The stored bound is the first argument of min and max, so a NaN component compares false and
// leaves the bound as it was.
void grow(zuShadowBox* box, const float* p) {
  for (int c = 0; c < 4; ++c) box->min[c] = std::min(box->min[c], p[c]), box->max[c] = std::max(box->max[c], p[c]);
}

// The bounds of the eight corners of a world box transformed by M.
zuShadowBox boundsOf(const float* lo, const float* hi, const zuMatrix& m) {
  zuShadowBox box;
  emptyBox(&box);
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the corner number pick the high side in x, y and z: corner 5 (binary 101)
    // is high x, low y, high z.
    const float p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
    float q[4];
    transformPoint(p, m, q);
    grow(&box, q);
  }
  return box;
}

// Swaps rows and columns for the shader blocks: the x translation at (3, 0) lands in out[3].
void shadowTransposeInto(const zuMatrix& m, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.at(r, c);
}

}  // namespace

// ---- Free helpers ---------------------------------------------------------------------------------------

void zuComputeCascadeSplits(uint32_t count, float lambda, float nearDistance, float farDistance, float* splits) {
  // splits must hold count + 1 entries: cascade i runs from splits[i] to splits[i + 1]. The ends
  // are stored exactly, not through pow, so the cascades cover the whole range.
  splits[0] = nearDistance;
  splits[count] = farDistance;
  if (count < 2) return;
  // nearDistance must be above zero. Inner splits blend a logarithmic and an even spacing: with
  // near 1, far 16, count 4 and lambda 0.5, the middle split is 0.5 * 4 + 0.5 * 8.5 = 6.25.
  const float ratio = farDistance / nearDistance;
  for (uint32_t i = 1; i < count; ++i) {
    const float u = float(i) / float(count);
    splits[i] = lambda * nearDistance * std::pow(ratio, u) + (1.0f - lambda) * (nearDistance + u * (farDistance - nearDistance));
  }
}

// Maps the box to -1..1 in x and y and to 0..1 in z. An x range of 0.2 to 0.6 gives scale 5 and
// offset -2, so its ends land on -1 and 1. It divides by the extents, so the box must pass
// zuShadowBoxHasExtent first.
zuMatrix& zuMakeCropMatrix(zuMatrix* out, const zuShadowBox& box) {
  const float sx = 2.0f / (box.max[0] - box.min[0]);
  const float sy = 2.0f / (box.max[1] - box.min[1]);
  const float sz = 1.0f / (box.max[2] - box.min[2]);
  const float cx = (box.max[0] + box.min[0]) * 0.5f;
  const float cy = (box.max[1] + box.min[1]) * 0.5f;
  zuMatrix& m = *out;
  m = zuMatrix::identity();
  m.at(0, 0) = sx;
  m.at(1, 1) = sy;
  m.at(2, 2) = sz;
  m.at(3, 0) = -cx * sx;
  m.at(3, 1) = -cy * sy;
  m.at(3, 2) = -box.min[2] * sz;
  return m;
}

// The comparison is negated so that a NaN extent fails as well as a zero or inverted one. The
// fourth component is not looked at.
bool zuShadowBoxHasExtent(const zuShadowBox& box) {
  for (int c = 0; c < 3; ++c)
    if (!(box.max[c] - box.min[c] > 0.0f) || !std::isfinite(box.max[c] - box.min[c])) return false;
  return true;
}

// ---- The pass's cascades ----------------------------------------------------------------------------------

bool zuPBRRenderingPass::shadowsProduced_() const {
  // Both setupShadowCascades_ and renderShadowMaps_ ask this, so no shadow map is drawn from
  // cascades that were not set up for it.
  return shadowsEnabled_ != 0 && !ezRenderingModeInForce_() && viewKind_ != 24;
}

// Builds the eight corners of a camera slice in world space, takes their bounds under the matrix
// and returns the diagonal of those bounds in x and y. With a field of view of 90 degrees and an
// aspect of 2, the corners at distance 10 lie 20 to the side and 10 up or down. Needs a current
// path.
float zuPBRRenderingPass::computeSliceBounds_(float nearDistance, float farDistance, const zuMatrix& matrix,
                                              zuShadowBox* box) const {
  const zuPBRRenderPath* path = currentPath_();
  const zuPBRPathView& view = path->views_[currentView_];
  const float aspect = height_ ? float(width_) / float(height_) : 1.0f;
  const float t = std::tan(fieldOfView_ * 0.5f);
  float toAim[3] = {view.aim[0] - view.eye[0], view.aim[1] - view.eye[1], view.aim[2] - view.eye[2]};
  float f[3], r[3], u[3], across[3];
  normalize3(toAim, f);
  zuCross3(view.up, f, across);
  normalize3(across, r);
  zuCross3(f, r, across);
  normalize3(across, u);
  emptyBox(box);
  const float distances[2] = {nearDistance, farDistance};
  for (float d : distances) {
    const float halfWidth = t * d * aspect, halfHeight = t * d;
    for (int corner = 0; corner < 4; ++corner) {
      const float sx = corner & 1 ? halfWidth : -halfWidth, sy = corner & 2 ? halfHeight : -halfHeight;
      float p[3], q[4];
      for (int c = 0; c < 3; ++c) p[c] = view.eye[c] + d * f[c] + sx * r[c] + sy * u[c];
      transformPoint(p, matrix, q);
      grow(box, q);
    }
  }
  const float dx = box->max[0] - box->min[0], dy = box->max[1] - box->min[1];
  return std::sqrt(dx * dx + dy * dy);
}

// Fills count matrices, diagonals and near and far distances, and count + 1 splits. All cascades
// share one light view and one projection over the scene; they differ in the crop multiplied on
// last. The current path is read unchecked, so the caller tests it first.
void zuPBRRenderingPass::computeShadowMatrices_(uint32_t count, zuMatrix* lightView, zuMatrix* cascades, float* splits,
                                                float* diagonals, float* nearDistances, float* farDistances,
                                                float lightPosition[4], float ones[4], float origin[4]) const {
  const zuPBRRenderPath* path = currentPath_();
  const zuPBRPathView& view = path->views_[currentView_];
  for (int c = 0; c < 4; ++c) ones[c] = 1.0f, origin[c] = c == 3 ? 1.0f : 0.0f;

  // 1-2. The light's direction and the view looking along it from the origin.
  // A light of no length shines straight down.
  float l[3];
  normalize3(path->lightDirection_, l);
  if (zuDot3(l, l) == 0.0f) l[1] = -1.0f;
  float up[3] = {0.0f, 1.0f, 0.0f};
  if (std::fabs(zuDot3(up, l)) > kUpLimit) up[0] = 1.0f, up[1] = 0.0f;
  const float zero[3] = {0.0f, 0.0f, 0.0f}, away[3] = {-l[0], -l[1], -l[2]};
  // V0 is just measured with: the depth and half extents taken from it are the same whichever way
  // along the light it faces.
  zuMatrix V0;
  zuMakeLookAt(&V0, zero, away, up);

  // 3. The scene box (an empty one read as the unit box) seen along the light: its depth and radius.
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c) lo[c] = path->sceneMin_[c], hi[c] = path->sceneMax_[c];
  // Negated so that a NaN bound also selects the unit box. One inverted axis replaces the whole
  // box, while a flat one (lo equal to hi) passes.
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]))
    for (int c = 0; c < 3; ++c) lo[c] = -0.5f, hi[c] = 0.5f;
  const zuShadowBox b0 = boundsOf(lo, hi, V0);
  const float depth = 1.001f * std::fabs(b0.max[2] - b0.min[2]);
  float half[3];
  for (int c = 0; c < 3; ++c) half[c] = (b0.max[c] - b0.min[c]) * 0.5f;
  // No corner is further than this from the box centre along the light, so a light placed radius +
  // 1 before the centre has the whole box at least 1 ahead, the near distance of P0.
  const float radius = std::sqrt(zuDot3(half, half));

  // 4-5. The light position outside the box and the light view.
  for (int c = 0; c < 3; ++c) lightPosition[c] = (lo[c] + hi[c]) * 0.5f - (radius + 1.0f) * l[c];
  lightPosition[3] = 1.0f;
  const float ahead[3] = {lightPosition[0] + l[0], lightPosition[1] + l[1], lightPosition[2] + l[2]};
  zuMakeLookAt(lightView, lightPosition, ahead, up);

  // 6-8. The orthographic projection over the box: D wide and high, near 1, far 1 + Z.
  const zuShadowBox b1 = boundsOf(lo, hi, *lightView);
  const float dx = b1.max[0] - b1.min[0], dy = b1.max[1] - b1.min[1];
  const float width = std::sqrt(dx * dx + dy * dy);
  // A view z of -1 becomes depth 0 and -(1 + depth) becomes 1. One scale serves x and y, so texels
  // are not stretched before the crop.
  zuMatrix P0{};
  P0.at(0, 0) = 2.0f / width;
  P0.at(1, 1) = 2.0f / width;
  P0.at(2, 2) = -1.0f / depth;
  P0.at(3, 2) = -1.0f / depth;
  P0.at(3, 3) = 1.0f;
  const zuMatrix VP0 = zu::sg::zuMatrixMultiply(*lightView, P0);
  const zuShadowBox bs = boundsOf(lo, hi, VP0);
  // P0 has already divided by width and depth; when either has no usable value, this makes the
  // loop below store zero matrices whatever VP0 holds.
  const bool sceneHasRoom = width > 0.0f && depth > 0.0f && std::isfinite(width) && std::isfinite(depth);

  // 9-10. The camera's range over the box, split.
  float toAim[3] = {view.aim[0] - view.eye[0], view.aim[1] - view.eye[1], view.aim[2] - view.eye[2]};
  float f[3];
  normalize3(toAim, f);
  // Distances along the view direction, negative for corners behind the eye.
  float nearest = INFINITY, farthest = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {(corner & 1 ? hi[0] : lo[0]) - view.eye[0], (corner & 2 ? hi[1] : lo[1]) - view.eye[1],
                        (corner & 4 ? hi[2] : lo[2]) - view.eye[2]};
    const float d = zuDot3(p, f);
    nearest = std::min(nearest, d), farthest = std::max(farthest, d);
  }
  // Corners from -20 to 150 with zNear_ 0.1 are split over 0.1 to 150. A box wholly behind the eye
  // leaves 0.1 to 1.1: the range is at least 1 long and starts no nearer than zNear_, which the
  // logarithmic split needs.
  const float dmin = std::min(zFar_, nearest), dmax = std::max(zNear_, farthest);
  const float splitNear = std::max(dmin, zNear_);
  const float splitFar = std::max(splitNear + 1.0f, dmax);
  zuComputeCascadeSplits(count, kShadowSplitLambda, splitNear, splitFar, splits);

  // 11. Each cascade cropped to its slice, its near face kept at the scene's side toward the light.
  const float q2row[4] = {0.0f, 0.0f, -1.0f / depth, 0.0f}, q3row[4] = {0.0f, 0.0f, -1.0f / depth, 1.0f};
  for (uint32_t k = 0; k < count; ++k) {
    zuShadowBox slice;
    diagonals[k] = computeSliceBounds_(splits[k], splits[k + 1], VP0, &slice);
    zuShadowBox crop;
    // In x and y only what both scene and slice cover is kept, to spend the texels there. The near
    // side stays the scene's, because an object outside the slice but between it and the light
    // still casts into it.
    crop.min[0] = std::max(bs.min[0], slice.min[0]);
    crop.min[1] = std::max(bs.min[1], slice.min[1]);
    crop.min[2] = bs.min[2];
    crop.max[0] = std::min(bs.max[0], slice.max[0]);
    crop.max[1] = std::min(bs.max[1], slice.max[1]);
    crop.max[2] = std::min(bs.max[2], slice.max[2]);
    crop.min[3] = crop.max[3] = 1.0f;
    if (!sceneHasRoom || !zuShadowBoxHasExtent(crop)) {
      // The zero matrix is the mark by which setupShadowCascades_ recognises a skipped cascade.
      cascades[k] = zuMatrix{};
      nearDistances[k] = farDistances[k] = 0.0f;
      continue;
    }
    zuMatrix K;
    zuMakeCropMatrix(&K, crop);
    cascades[k] = zu::sg::zuMatrixMultiply(VP0, K);
    // Rows 2 and 3 of P0 carried through the crop, solved for the distances where depth is 0 and
    // 1. With depth 10 and a crop from 0.2 to 0.6, q2[2] is -0.25 and q3[2] is -0.75: near 3, far
    // 7.
    float q2[4], q3[4];
    transformRow(q2row, K, q2);
    transformRow(q3row, K, q3);
    nearDistances[k] = q3[2] / q2[2];
    farDistances[k] = (q3[2] - 1.0f) / q2[2];
  }
}

// Sets the culling views that gathering uses, then fills the shader block. With freeze set the
// views are still refreshed, but the block and the kept cascades stay as they were.
void zuPBRRenderingPass::setupShadowCascades_(zuDrawContext& drawContext, zuConstantBufferShadow* block, bool freeze) {
  if (!shadowsProduced_() || !currentPath_()) return;
  const zuPBRRenderPath& path = *currentPath_();
  const bool single = singleShadowMap_ != 0;
  const uint32_t n = single ? 1 : kCascadeCount;
  drawContext.cascadeCount = n;

  zuMatrix lightView, C[kCascadeCount];
  float s[kCascadeCount + 1] = {}, g[kCascadeCount] = {}, a[kCascadeCount] = {}, b[kCascadeCount] = {};
  float E[4], ones[4], origin[4];
  computeShadowMatrices_(n, &lightView, C, s, g, a, b, E, ones, origin);
  // With the splits and diagonals zero, the mip term below is 0; copying cascade 0's range gives
  // every entry the same exponent.
  if (single) {
    std::fill(std::begin(s), std::end(s), 0.0f);
    std::fill(std::begin(g), std::end(g), 0.0f);
    for (uint32_t k = 1; k < kCascadeCount; ++k) a[k] = a[0], b[k] = b[0], C[k] = zuMatrix{};
  }

  const float aim[4] = {E[0] + path.lightDirection_[0], E[1] + path.lightDirection_[1], E[2] + path.lightDirection_[2],
                        1.0f};
  const uint32_t mask = path.views_[currentView_].cullingMask;
  for (uint32_t k = 0; k < kCascadeCount; ++k) {
    zuCullingView& cascadeView = cullingViews_[k];
    const bool skipped = C[k] == zuMatrix{};
    if (k < n && !skipped) {
      cascadeView.set(C[k], E, aim, mask);
      cascadeView.setEnabled(viewCulling_);
    } else {
      cascadeView.setEnabled(false);
    }
    drawContext.cascadeViews[k] = &cascadeView;
    // renderShadowMaps_ reads this to leave a skipped layer cleared.
    cascadeSkipped_[k] = k >= n || skipped;
  }

  if (freeze) return;
  zuConstantBufferShadow& out = *block;
  out = zuConstantBufferShadow{};
  shadowTransposeInto(zu::sg::zuMatrixMultiply(drawContext.viewMatrix, drawContext.projectionMatrix), out.shadow_viewProjection_g);
  for (uint32_t k = 0; k < kCascadeCount; ++k) {
    shadowTransposeInto(C[k], out.lightViewProjection_g[k]);
    // The far end of cascade k; the near end of the first is not passed on.
    out.shadowSplitDistance_g[k] = s[k + 1];
  }
  out.isSingleShadow_g = single ? 1u : 0u;
  out.debugCascadeView_g = cascadeDebug_ ? 1u : 0u;
  switch (shadowFilterType_) {
  case 0:
  case 1: std::fill(std::begin(out.shadowBias_g), std::end(out.shadowBias_g), kDepthBias); break;
  case 2:
    std::fill(std::begin(out.shadowBias_g), std::end(out.shadowBias_g), kDepthBias * shadowBiasScale_);
    out.shadowParam_g[2] = out.shadowParam_g[3] = kSlopeBiasScale * shadowBiasScale_;
    break;
  case 3:
  case 4:
  case 5: {
    zuTexture* moments = toolkitResources_ ? toolkitResources_->getDefaultTexture(5) : nullptr;
    const float mapWidth = moments ? float(moments->getWidth()) : float(shadowMapSize_);
    const float lastLevel = moments ? float(std::max(moments->getMipLevels(), 1u) - 1) : 0.0f;
    const float range0 = b[0] - a[0];
    for (uint32_t k = 0; k < kCascadeCount; ++k) {
      out.shadowBias_g[k] = shadowFilterType_ == 5 ? kDepthBias : 0.0f;
      // Each doubling of the cascade's diagonal lowers the mip level by one: with a map 1024 wide,
      // a diagonal of 0.5 gives p = 0 and one of 2 gives p = 2. A zero diagonal is kept away from
      // log2.
      const float p = g[k] > 0.0f ? std::log2(g[k] * 2048.0f / mapWidth) : 0.0f;
      out.shadowMipLevel_g[k] = std::min(softShadowMipBase_ - p, lastLevel);
      // A skipped first cascade has no range to scale by: every cascade takes the plain exponent.
      out.shadowExpFactor_g[k] =
          range0 > 0.0f ? (b[k] - a[k]) * softShadowExponentScale_ / range0 : softShadowExponentScale_;
    }
    out.shadowParam_g[0] = momentEpsilon_;
    out.shadowParam_g[1] = momentParameter_;
    if (auto* builder = dynamic_cast<zuShadowVarianceMoment*>(getTask(kShadowVarianceMomentTask)))
      builder->setMipLevels(out.shadowMipLevel_g);
    break;
  }
  default: break;
  }

  // Copies for shadowCascade(); a count of 0 makes it refuse every index.
  if (shadowSwitchB_) {
    shadowSplitCount_ = n;
    for (uint32_t k = 0; k < n; ++k) std::memcpy(keptCascades_[k], C[k].m, sizeof keptCascades_[k]);
  } else {
    shadowSplitCount_ = 0;
  }
}

// The pointer leads into the pass's own storage, which the next unfrozen set-up with
// shadowSwitchB_ on overwrites. An index out of range is logged and answered with null, so callers
// must test the result.
const float* zuPBRRenderingPass::shadowCascade(uint32_t index) const {
  if (index >= shadowSplitCount_) {
    zuLogError("<DEBUG_ASSERT> index < shadowSplitCount_");
    return nullptr;
  }
  return keptCascades_[index];
}

// Draws the gathered queue sets layer by layer and empties them on every way out, including the
// early one, so that no item is carried into the next frame. drawContext is a copy, so its changes
// stay here.
void zuPBRRenderingPass::renderShadowMaps_(zuDevice* device, zuContext*& context, zuDrawContext drawContext, bool freeze,
                                           const zuConstantBufferShadow& block) {
  zuRenderBuffer* target = toolkitResources_ ? toolkitResources_->renderTarget(28) : nullptr;
  if (freeze || !shadowsProduced_() || !target) {
    for (int32_t c = 0; c < kCascadeCount; ++c) queueSet(c)->clearCounts();
    return;
  }
  drawContext.drawMode = zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0;
  target->getRenderPass(device, zuSubresource{0, 0, 1});
  const uint32_t n = singleShadowMap_ ? 1 : kCascadeCount;
  drawContext.drawCount = 0;

  // Exponential moments clear to the warp of the far depth.
  float e1 = 1.0f, e2 = 1.0f;
  if (shadowFilterType_ == 3 || shadowFilterType_ == 5) {
    // All layers share one clear value, taken from the largest exponent and at least 1. An
    // exponent of 5 clears to about 148.4 and its square, about 22026; the other filter types
    // clear both to 1.
    float M = 1.0f;
    for (uint32_t k = 0; k < n; ++k) M = std::max(M, block.shadowExpFactor_g[k]);
    e1 = std::exp(M);
    e2 = e1 * e1;
  }
  const uint32_t size = uint32_t(shadowMapSize_);
  zuSetViewportAndScissor(&renderStates_, context, 0, 0, size, size, 0.0f, 1.0f);

  for (uint32_t k = 0; k < n; ++k) {
    zuRenderQueueSet* queues = queueSet(int32_t(k));
    zuRenderPass* layer = target->getRenderPass(device, zuSubresource{0, k, 1});
    zuDrawContext copy = drawContext;
    // The single-shadow draw modes are consecutive, one per cascade.
    copy.drawMode = zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0 + k;
    copy.context = context;
    copy.drawCount = 0;
    copy.totalIndices = 0;

    zuConstantBufferSingleShadow cascade{};
    std::memcpy(cascade.lightViewProjection_g, block.lightViewProjection_g[k], sizeof cascade.lightViewProjection_g);
    cascade.shadowBuferSize_g[0] = cascade.shadowBuferSize_g[1] = float(size);
    const bool exponential = shadowFilterType_ == 3 || shadowFilterType_ == 5;
    // -1 marks a filter type without an exponent; the next entry tells types 0 to 2 (1) from the
    // rest (-1).
    cascade.shadowParam_g[2] = exponential ? block.shadowExpFactor_g[k] : -1.0f;
    cascade.shadowParam_g[3] = shadowFilterType_ >= 0 && shadowFilterType_ <= 2 ? 1.0f : -1.0f;
    if (singleShadowConstants_[k]) context->updateBuffer(singleShadowConstants_[k].get(), 0, sizeof cascade, &cascade);

    char name[32];
    std::snprintf(name, sizeof name, "renderToShadowMap %u", k);
    zuGpuProfileScope scope(context, name);
    zuDebugMarkerScope marker(context, name);
    zvkClearValue clears[2] = {};
    clears[0].color[0] = e1, clears[0].color[1] = e2, clears[0].color[2] = 0.0f, clears[0].color[3] = 1.0f;
    clears[1].depthStencil.depth = 1.0f;
    clears[1].depthStencil.stencil = 0;
    if (layer) context->beginRenderPass(layer, 2, clears, false);
    // A skipped cascade keeps its layer cleared: what was gathered for it is dropped.
    const bool drawn = layer && !cascadeSkipped_[k];
    if (drawn && queues->countStatic()) queues->drawStatic(&copy, true);
    if (drawn && queues->countDynamic()) queues->drawDynamic(&copy, true);
    if (layer) context->endRenderPass();
    queues->clearCounts();
    frameStatistics_[6] += copy.drawCount;
    frameStatistics_[7] += uint32_t(copy.totalIndices);
  }
  // In single-shadow mode the loop above stops after the first set, so the others are emptied
  // here.
  for (uint32_t k = n; k < uint32_t(kCascadeCount); ++k) queueSet(int32_t(k))->clearCounts();
}
