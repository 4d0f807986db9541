// The draw queue's public interface, its state setters and the common path of every primitive
// (culling, batch breaks, texture slots, vertex conversion, indices). Built once per engine build:
// the game's build (TOV_RODUVA) lacks the line segments, scene labels and camera of its interface.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/packformat.h"
#include "engine/zvk/src/zvk_drawqueue_internal.h"

namespace zvk {

namespace {

bool sameViewport(const zvkViewport& a, const zvkViewport& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minDepth == b.minDepth &&
         a.maxDepth == b.maxDepth;
}

bool isStrip(int32_t topology) { return topology == 2 || topology == 4 || topology == 6 || topology == 8; }

// Each channel ×255, truncated toward zero, low 8 bits kept (channels outside 0 to 1 wrap; a NaN, or
// a product of 2^31 - 128 or more in size, gives 0), as the bytes r, g, b, a.
inline void colorBytes(const zvkColor& c, uint8_t out[4]) {
#ifdef __SSE2__
  // Products are held to ±(2^31 - 256), which truncate to a low byte of 0 as every product past them
  // must, and a NaN takes the upper bound: the truncation never leaves the 32-bit range.
  const __m128 f = _mm_mul_ps(_mm_loadu_ps(&c.r), _mm_set1_ps(255.0f));
  const __m128 held = _mm_max_ps(_mm_min_ps(f, _mm_set1_ps(2147483392.0f)), _mm_set1_ps(-2147483392.0f));
  __m128i bytes = _mm_and_si128(_mm_cvttps_epi32(held), _mm_set1_epi32(0xFF));
  bytes = _mm_packs_epi32(bytes, bytes);
  bytes = _mm_packus_epi16(bytes, bytes);
  const uint32_t word = uint32_t(_mm_cvtsi128_si32(bytes));
  std::memcpy(out, &word, sizeof(word));
#else
  constexpr float kLimit = 2147483520.0f;   // 2^31 - 128, the largest float below 2^31
  const float channels[4] = {c.r, c.g, c.b, c.a};
  for (int i = 0; i < 4; ++i) {
    const float f = channels[i] * 255.0f;
    out[i] = f > -kLimit && f < kLimit ? static_cast<uint8_t>(static_cast<int32_t>(f)) : 0;
  }
#endif
}

// The number of quads when a strip is quads joined by repeated vertices (each quad's four corners,
// then its last corner and the next quad's first given once more), else 0. The eight triangles
// around each join have no area and draw nothing. The box takes the quads' corners: every vertex of
// a joined strip repeats one, so it is the strip's box.
template <class V>
int32_t joinedQuadCount(const V* p, int32_t count, Box& box) {
  if (count < 10 || (count + 2) % 6 != 0) return 0;
  auto same = [](const V& a, const V& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  const int32_t quads = (count + 2) / 6;
  for (int32_t k = 0; k < quads; ++k) {
    for (int32_t c = 0; c < 4; ++c) box.add(p[6 * k + c]);
    if (k + 1 < quads && (!same(p[6 * k + 3], p[6 * k + 4]) || !same(p[6 * k + 5], p[6 * k + 6]))) return 0;
  }
  return quads;
}

inline void colorBytes(const DrawQueue::Vertex& p, uint8_t out[4]) { colorBytes(p.color, out); }

// A byte colour is what its float form b × (1 / 255) would give: truncating that times 255 gives b
// back for every byte.
inline void colorBytes(const DrawQueue::ByteColorVertex& p, uint8_t out[4]) { std::memcpy(out, &p.r, 4); }

template <class V>
inline void convert(const V& p, uint16_t halfSlot, GpuVertex& g) {
  g.x = p.x;
  g.y = p.y;
  g.z = p.z;
  g.u = zuFloatToHalf(p.u);
  g.v = zuFloatToHalf(p.v);
  g.slot = halfSlot;
  g.zero = 0;
  colorBytes(p, g.color);
}

// convert() for the four corners of a quad.
inline void convertQuad(const DrawQueue::Vertex* p, uint16_t halfSlot, GpuVertex* g) {
  uint32_t uv[4];
  halfCoords(p, uv);
  for (int32_t c = 0; c < 4; ++c) {
    g[c].x = p[c].x;
    g[c].y = p[c].y;
    g[c].z = p[c].z;
    std::memcpy(&g[c].u, &uv[c], sizeof(uv[c]));
    g[c].slot = halfSlot;
    g[c].zero = 0;
    colorBytes(p[c].color, g[c].color);
  }
}

#ifdef __SSE2__
// A byte-colour vertex as the first 16 bytes of its GPU vertex: x, y, z, and lane C of the half
// coordinates.
template <int C>
inline __m128i vertexHead(const DrawQueue::ByteColorVertex& p, __m128 uv) {
  const __m128 xyzu = _mm_loadu_ps(&p.x);
  const __m128 zzuv = _mm_shuffle_ps(xyzu, uv, _MM_SHUFFLE(C, C, 2, 2));
  return _mm_castps_si128(_mm_shuffle_ps(xyzu, zzuv, _MM_SHUFFLE(2, 0, 1, 0)));
}

// Its last 8 bytes, in the low half: the half slot and 0, then the colour bytes as they are.
inline __m128i vertexTail(const DrawQueue::ByteColorVertex& p, __m128 slot) {
  const __m128 vColor = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.v)));
  return _mm_castps_si128(_mm_move_ss(vColor, slot));
}

// Two GPU vertices (48 bytes) from their heads and tails, in three 16-byte stores.
inline void storePair(__m128i* out, __m128i head0, __m128i tail0, __m128i head1, __m128i tail1) {
  _mm_storeu_si128(out, head0);
  _mm_storeu_si128(out + 1, _mm_unpacklo_epi64(tail0, head1));
  _mm_storeu_si128(out + 2, _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(head1), _mm_castsi128_pd(tail1), 1)));
}
#endif

// convert() for the four corners of a quad of byte-colour vertices: each GPU vertex is its input
// with u and v as halves and the slot in place of v.
inline void convertQuad(const DrawQueue::ByteColorVertex* p, uint16_t halfSlot, GpuVertex* g) {
#ifdef __SSE2__
  static_assert(offsetof(DrawQueue::ByteColorVertex, v) + 4 == offsetof(DrawQueue::ByteColorVertex, r));
  __m128i uvBits;
  if (!halfCoordsFast(p, uvBits)) {
    uint32_t uv[4];
    halfCoords(p, uv);
    uvBits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv));
  }
  const __m128 uv = _mm_castsi128_ps(uvBits);
  const __m128 slot = _mm_castsi128_ps(_mm_cvtsi32_si128(halfSlot));
  __m128i* out = reinterpret_cast<__m128i*>(g);
  storePair(out, vertexHead<0>(p[0], uv), vertexTail(p[0], slot), vertexHead<1>(p[1], uv), vertexTail(p[1], slot));
  storePair(out + 3, vertexHead<2>(p[2], uv), vertexTail(p[2], slot), vertexHead<3>(p[3], uv), vertexTail(p[3], slot));
#else
  for (int32_t c = 0; c < 4; ++c) convert(p[c], halfSlot, g[c]);
#endif
}

}  // namespace

// ---- creation and end ----

UniqueDrawQueue DrawQueue::create(Instance* instance) { return UniqueDrawQueue(_create(instance)); }

void DrawQueue::destroy() { DrawQueueImpl::of(this)->destroyObjects(); }

// ---- targets and clearing ----

zvkStatus DrawQueue::setAttachment(Texture* color, Texture* depth) {
  return DrawQueueImpl::of(this)->setAttachmentImpl(color, depth, false);
}

zvkStatus DrawQueueImpl::setAttachmentImpl(Texture* color, Texture* depth, bool force) {
  if (!force && color == colorAttachment && depth == depthAttachment) return zvkSUCCESS;
  closeBatch(true);
  colorAttachment = color;
  depthAttachment = depth;
  const zvkTextureDesc* colorDesc = zvkGetTextureDesc(color ? color : zvkGetSwapchainTexture(instance));
  const zvkTextureDesc* depthDesc = zvkGetTextureDesc(depth);
  if (!colorDesc && !depthDesc) {
    zuLogError("<zvk::DrawQueue::setAttachment()> 少なくともカラーと深度どちらか一方を設定してください");
    return zvkERROR_INVALID_ARGS;
  }
  if (colorDesc && depthDesc &&
      (colorDesc->extent.width != depthDesc->extent.width || colorDesc->extent.height != depthDesc->extent.height)) {
    zuLogError("<zvk::DrawQueue::setAttachment()> カラーと深度の解像度が一致していません");
    return zvkERROR_INVALID_ARGS;
  }
  const zvkTextureDesc* size = colorDesc ? colorDesc : depthDesc;
  viewport = {0, 0, size->extent.width, size->extent.height, 0.0f, 1.0f};
  scissor = {0, 0, size->extent.width, size->extent.height};
  return zvkSUCCESS;
}

void DrawQueue::clear(const zvkClearValue* color, const zvkClearValue* depth) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->closeBatch(true);
  if (color) {
    q->clearColor = *color;
    q->clearColorFlag = 1;
  }
  if (depth) {
    q->clearDepth = *depth;
    q->clearDepthFlag = 1;
  }
}

// ---- state setters: a changed value closes the open batch first ----

void DrawQueue::setViewport(const zvkViewport& viewport) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  if (sameViewport(q->viewport, viewport)) return;
  q->closeBatch(false);
  q->viewport = viewport;
}

void DrawQueue::setScissor(const zvkRect2D& scissor) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  if (q->scissor.x == scissor.x && q->scissor.y == scissor.y && q->scissor.width == scissor.width &&
      q->scissor.height == scissor.height)
    return;
  q->closeBatch(false);
  q->scissor = scissor;
}

void DrawQueue::setBlendFunc(BlendFunc func) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->change(q->blendFunc, int32_t(func));
}

void DrawQueue::setBlendEnable(bool enable) { setBlendFunc(enable ? BLEND_ALPHA : BLEND_NONE); }

void DrawQueue::setColorWriteMask(uint32_t mask) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->change(q->colorWriteMask, mask);
}

void DrawQueue::setAlphaScale(float scale) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->change(q->alphaScale, scale);
}

void DrawQueue::setCullMode(zvkCullMode mode) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->change(q->cullMode, uint32_t(mode));
}

void DrawQueue::setDepthState(DepthState state) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->change(q->depthState, int32_t(state));
}

void DrawQueue::setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  const float rows[3][4] = {{red.x, red.y, red.z, red.w}, {green.x, green.y, green.z, green.w},
                            {blue.x, blue.y, blue.z, blue.w}};
  if (std::memcmp(rows, q->colorCorrect, sizeof(rows)) == 0) return;
  q->closeBatch(false);
  std::memcpy(q->colorCorrect, rows, sizeof(rows));
}

void DrawQueue::setColorCorrectMatrix(const float* m) {
  if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f)
    zuLogWarn("zvk::DrawQueue::setColorMatrixの仕様が変わりました");
  setColorCorrect({m[0], m[4], m[8], m[12]}, {m[1], m[5], m[9], m[13]}, {m[2], m[6], m[10], m[14]});
  setAlphaScale(m[15]);
}

void DrawQueue::setViewProjection(const float* m) { DrawQueueImpl::of(this)->setViewProjectionImpl(m); }

void DrawQueue::setViewProjection(const zuMatrix& m) { DrawQueueImpl::of(this)->setViewProjectionImpl(m.m); }

void DrawQueueImpl::setViewProjectionImpl(const float* m) {
  if (std::memcmp(m, viewProjection, sizeof(viewProjection)) == 0) return;
  closeBatch(false);
  std::memcpy(viewProjection, m, sizeof(viewProjection));
  float d = m[3] * m[3] + m[7] * m[7] + m[11] * m[11] + (m[15] - 1.0f) * (m[15] - 1.0f);
  orthographic = d < 1e-5f ? 1 : 0;
}

void DrawQueue::setOrthoView() {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  float w = float(q->viewport.width), h = float(q->viewport.height);
  const float m[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1.0f / 1024.0f, 0, -1, 1, 0, 1};
  q->setViewProjectionImpl(m);
  q->setCameraImpl({0, 0, 0}, 0.0f);
}

void DrawQueueImpl::setCameraImpl(const zuVector3& position, float angle) {
  if (camera.x == position.x && camera.y == position.y && camera.z == position.z && camera.w == 1.0f &&
      cameraAngle == angle)
    return;
  closeBatch(false);
  camera = {position.x, position.y, position.z, 1.0f};
  cameraAngle = angle;
}

#ifndef TOV_RODUVA
void DrawQueue::setCamera(const zuVector3& position, zuRadian angle) {
  DrawQueueImpl::of(this)->setCameraImpl(position, angle.value);
}
#endif

void DrawQueue::setSamplerState(zvkFilter filter, zvkAddressMode addressMode) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->samplerFilter = uint32_t(filter);
  q->samplerAddressMode = uint32_t(addressMode);
  q->currentSampler = nullptr;
}

void DrawQueue::setAdjustAspectRatio(bool adjust) { DrawQueueImpl::of(this)->adjustAspectRatio = adjust ? 1 : 0; }

bool DrawQueue::isAdjustAspectRatio() const { return DrawQueueImpl::of(this)->adjustAspectRatio != 0; }

// ---- attribute stack ----

void DrawQueue::pushAttrib(Attrib attrib) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  AttribRecord record{uint32_t(attrib), nullptr, nullptr, {0, 0, 1, 1, 0.0f, 1.0f}};
  if (attrib & ATTRIB_ATTACHMENT) {
    record.color = q->colorAttachment;
    record.depth = q->depthAttachment;
  }
  if (attrib & ATTRIB_VIEWPORT) record.viewport = q->viewport;
  q->attribStack.push_back(record);
}

void DrawQueue::popAttrib() {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  if (!zuASSERT(!q->attribStack.empty())) return;
  AttribRecord record = q->attribStack.back();
  if (record.flags & ATTRIB_ATTACHMENT) q->setAttachmentImpl(record.color, record.depth, false);
  if ((record.flags & ATTRIB_VIEWPORT) && !sameViewport(record.viewport, q->viewport)) {
    q->closeBatch(false);
    q->viewport = record.viewport;
  }
  q->attribStack.pop_back();
}

// ---- primitives ----

void DrawQueue::drawLineStrip(const Vertex* vertices, int32_t count) {
  DrawQueueImpl::of(this)->addPrimitive(2, vertices, count, nullptr, 0, nullptr);
}

void DrawQueue::drawTriStrip(const Vertex* vertices, int32_t count, Texture* texture) {
  DrawQueueImpl::of(this)->addPrimitive(4, vertices, count, nullptr, 0, texture);
}

void DrawQueue::drawTriStrip(const ByteColorVertex* vertices, int32_t count, Texture* texture) {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  if (q->queuedAsClear(vertices, count, texture)) return;
  q->addPrimitive(4, vertices, count, nullptr, 0, texture);
}

#ifndef TOV_RODUVA
void DrawQueue::drawLineSegment(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color) {
  DrawQueueImpl::of(this)->drawLineSegmentImpl(a, b, arrow, color);
}

void DrawQueue::drawLineSegment(const zuVector& a, const zuVector& b, const zvkColor& color) {
  DrawQueueImpl::of(this)->drawLineSegmentImpl(a, b, false, color);
}

void DrawQueue::drawTextLabel(const zuVector& position, const char* text, float size, const zvkColor& color) {
  DrawQueueImpl::of(this)->drawTextLabelImpl(position, text, size, color);
}

void DrawQueue::drawTextLabel3D(const zuVector& position, const char* text, float size, const zvkColor& color) {
  DrawQueueImpl::of(this)->drawTextLabel3DImpl(position, text, size, color);
}
#else
void DrawQueue::drawTextLabel(const zuVector& position, const char* text, const zvkColor& color) {
  DrawQueueImpl::of(this)->drawTextLabelImpl(position, text, 1.0f, color);
}
#endif

void DrawQueue::flush() {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  q->closeBatch(true);
  q->submitWorkSet();
}

void DrawQueue::wait() { DrawQueueImpl::of(this)->waitCurrent(); }

void DrawQueue::waitAll() {
  DrawQueueImpl* q = DrawQueueImpl::of(this);
  for (int32_t i = 0; i < kWorkSetCount; ++i) {
    q->waitCurrent();
    q->currentWorkSet = (q->currentWorkSet + 1) % kWorkSetCount;
  }
}

// ---- the common path ----

void DrawQueueImpl::adjustedViewProjection(float out[16]) const {
  std::memcpy(out, viewProjection, sizeof(viewProjection));
  if (adjustAspectRatio && !orthographic && viewport.width != 0) {
    float a = float(viewport.height) / float(viewport.width);
    for (int row = 0; row < 4; ++row) out[row * 4] *= a;
  }
}

namespace {

// The clip codes of a point under a view-projection: bits for left, right, below, above and behind.
inline uint32_t clipCode(const float m[16], float x, float y, float z) {
  float X = x * m[0] + y * m[4] + z * m[8] + m[12];
  float Y = x * m[1] + y * m[5] + z * m[9] + m[13];
  float Z = x * m[2] + y * m[6] + z * m[10] + m[14];
  float W = x * m[3] + y * m[7] + z * m[11] + m[15];
  uint32_t c = 0;
  if (X < -W)
    c |= 1;
  else if (X > W)
    c |= 2;
  if (Y < -W)
    c |= 4;
  else if (Y > W)
    c |= 8;
  if (Z < 0) c |= 16;
  return c;
}

}  // namespace

bool DrawQueueImpl::culledBox(const Box& box) const {
  float lo[3], hi[3];
  box.get(lo, hi);
  float m[16];
  adjustedViewProjection(m);
  uint32_t all = 0xFF;
  for (int corner = 0; corner < 8; ++corner) {
    all &= clipCode(m, corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]);
    if (all == 0) return false;
  }
  return true;
}

template <class V>
bool DrawQueueImpl::culled(const V* points, int32_t count) const {
  if (count <= 0) return true;
  if (count > 8) {
    // Large primitives are tested by the corners of their bounding box.
    Box box;
    for (int32_t i = 0; i < count; ++i) box.add(points[i]);
    return culledBox(box);
  }
  float m[16];
  adjustedViewProjection(m);
  uint32_t all = 0xFF;
  for (int32_t i = 0; i < count; ++i) {
    all &= clipCode(m, points[i].x, points[i].y, points[i].z);
    if (all == 0) return false;
  }
  return true;
}

bool DrawQueueImpl::queuedAsClear(const ByteColorVertex* v, int32_t count, Texture* texture) {
  if (texture || count != 4 || depthState != DEPTH_NONE || colorWriteMask != 15 ||
      cullMode != uint32_t(zvkCullMode::NONE))
    return false;
  for (int32_t i = 1; i < 4; ++i)
    if (v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b || v[i].a != v[0].a) return false;
  // The pixel stage's value: colour corrected, alpha tested, scaled and biased.
  const BlendRow row = blendRow(blendFunc);
  const float in[4] = {v[0].r / 255.0f, v[0].g / 255.0f, v[0].b / 255.0f, 1.0f};
  const float alpha = v[0].a / 255.0f * alphaScale;
  if (alpha < row.alphaReference) return false;   // discarded: nothing is drawn
  zvkClearValue value{};
  for (int c = 0; c < 3; ++c)
    value.color[c] = colorCorrect[c][0] * in[0] + colorCorrect[c][1] * in[1] + colorCorrect[c][2] * in[2] +
                     colorCorrect[c][3] * in[3];
  value.color[3] = std::clamp(alpha + row.alphaBias, 0.0f, 1.0f);
  // Written as it is without blending; alpha blending of an opaque value keeps its colour and writes
  // alpha 0 (the destination's alpha times one minus one).
  const zvkColorBlendAttachment& b = row.attachment;
  if (b.blendEnable) {
    const bool alphaBlend = b.srcColorBlendFactor == zvkBlendFactor::SRC_ALPHA &&
                            b.dstColorBlendFactor == zvkBlendFactor::ONE_MINUS_SRC_ALPHA &&
                            b.colorBlendOp == zvkBlendOp::ADD && b.srcAlphaBlendFactor == zvkBlendFactor::ZERO &&
                            b.dstAlphaBlendFactor == zvkBlendFactor::ONE_MINUS_SRC_ALPHA &&
                            b.alphaBlendOp == zvkBlendOp::ADD;
    if (!alphaBlend || value.color[3] < 1.0f) return false;
    value.color[3] = 0.0f;
  }
  // The quad's corners in the unit screen: p0 and p3 opposite, p1 and p2 the other two, the whole
  // unit square inside, and no depth clipping.
  float m[16];
  adjustedViewProjection(m);
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    const float X = v[i].x * m[0] + v[i].y * m[4] + v[i].z * m[8] + m[12];
    const float Y = v[i].x * m[1] + v[i].y * m[5] + v[i].z * m[9] + m[13];
    const float Z = v[i].x * m[2] + v[i].y * m[6] + v[i].z * m[10] + m[14];
    const float W = v[i].x * m[3] + v[i].y * m[7] + v[i].z * m[11] + m[15];
    if (!(W > 0.0f) || !(Z >= 0.0f && Z <= W)) return false;
    x[i] = X / W;
    y[i] = Y / W;
  }
  const bool corners = x[1] == x[0] && y[1] == y[3] && x[2] == x[3] && y[2] == y[0];
  const bool cornersSwapped = x[1] == x[3] && y[1] == y[0] && x[2] == x[0] && y[2] == y[3];
  if (!(corners || cornersSwapped) || !(std::min(x[0], x[3]) <= -1.0f && std::max(x[0], x[3]) >= 1.0f &&
                                        std::min(y[0], y[3]) <= -1.0f && std::max(y[0], y[3]) >= 1.0f))
    return false;
  // The viewport and the scissor hold the whole target.
  Texture* target = colorAttachment ? colorAttachment : zvkGetSwapchainTexture(instance);
  const zvkTextureDesc* desc = target ? zvkGetTextureDesc(target) : nullptr;
  if (!desc) return false;
  const zvkRect2D drawn = appliedScissor(viewport, scissor);
  if (drawn.x > 0 || drawn.y > 0 || int64_t(drawn.x) + drawn.width < int64_t(desc->extent.width) ||
      int64_t(drawn.y) + drawn.height < int64_t(desc->extent.height))
    return false;
  clear(&value, nullptr);
  return true;
}

// Closes the open batch and submits the work set, so the arrays start empty again. A batch the close
// left open (no render pass could be made for its target) cannot go with the submission, and the
// arrays must still never pass their size: its primitives are dropped.
void DrawQueueImpl::submitForRoom() {
  closeBatch(false);
  if (vertices.size() > openFirstVertex || indices.size() > openFirstIndex)
    dropOpenBatch("<zvk::DrawQueue> the queued primitives could not be submitted and are dropped");
  submitWorkSet();
}

// Inline: it runs for every primitive.
inline float DrawQueueImpl::takeSlot(Texture* texture) {
  if (!texture) return -2.0f;
  // The sampler of the current state, looked up once per change of state.
  if (!currentSampler) currentSampler = getSampler(samplerFilter, samplerAddressMode);
  zvkSamplerData* sampler = currentSampler;
  for (int32_t i = 0; i < kTextureSlotCount; ++i) {
    if (slotTextures[i] == texture && slotSamplers[i] == sampler) return float(i);
    if (!slotTextures[i]) {
      slotTextures[i] = texture;
      slotSamplers[i] = sampler;
      return float(i);
    }
  }
  closeBatch(false);
  slotTextures[0] = texture;
  slotSamplers[0] = sampler;
  return 0.0f;
}

// Inline: it runs for every primitive.
inline void DrawQueueImpl::noteRun(float slot, uint32_t first, uint32_t end) {
  const int16_t s = slot < 0.0f ? int16_t(-1) : int16_t(slot);
  if (openRunCount > 0 && openRunCount <= uint32_t(kMaxSlotRuns) && openRuns[openRunCount - 1].slot == s) {
    // The indices between the two (a strip's restart) go with the run.
    SlotRun& run = openRuns[openRunCount - 1];
    run.indexCount = uint16_t(end - run.firstIndex);
    return;
  }
  if (openRunCount < uint32_t(kMaxSlotRuns))
    openRuns[openRunCount] = {uint16_t(first), uint16_t(end - first), s};
  if (openRunCount <= uint32_t(kMaxSlotRuns)) ++openRunCount;
}

template <class V>
void DrawQueueImpl::addPrimitive(int32_t primitiveTopology, const V* points, int32_t count,
                                 const uint16_t* indexList, int32_t indexListCount, Texture* texture) {
  // A joined strip is culled by its box as culled() would, from the quads' corners alone.
  Box box;
  const int32_t quads = primitiveTopology == 4 && !indexList ? joinedQuadCount(points, count, box) : 0;
  if (quads ? culledBox(box) : culled(points, count)) return;
  const int32_t newIndices = indexList ? indexListCount : count;
  // A primitive larger than one work set's buffers can never be drawn: refused whole.
  if (count > kVertexCount || newIndices > kIndexCount) {
    zuLogError("<zvk::DrawQueue> primitive too large (vertices:%d, indices:%d); nothing queued", count, newIndices);
    return;
  }
  if (quads) {
    addJoinedQuads(points, quads, texture);
    return;
  }
  // A strip is parted from the one before by a restart index; after a batch break that index is
  // the gap the next batch's first index steps over.
  bool restart = isStrip(primitiveTopology) && !indices.empty();
  bool overflow = int32_t(vertices.size()) + count > kVertexCount ||
                  int32_t(indices.size()) + newIndices + (restart ? 1 : 0) > kIndexCount;
  if (overflow) {
    submitForRoom();
    restart = isStrip(primitiveTopology) && !indices.empty();
  } else if (primitiveTopology != topology) {
    closeBatch(false);
  }
  topology = primitiveTopology;

  // The close a full slot table makes may have submitted and emptied the arrays.
  const float slot = takeSlot(texture);
  const uint16_t halfSlot = zuFloatToHalf(slot);
  restart = isStrip(topology) && !indices.empty();

  // Room the loops below fill whole.
  const uint32_t base = uint32_t(vertices.size());
  vertices.resizeForOverwrite(base + uint32_t(count));
  GpuVertex* out = vertices.data() + base;
  for (int32_t i = 0; i < count; ++i) convert(points[i], halfSlot, out[i]);
  const uint32_t first = uint32_t(indices.size());
  indices.resizeForOverwrite(first + uint32_t(newIndices) + (restart ? 1 : 0));
  uint16_t* idx = indices.data() + first;
  if (restart) *idx++ = kRestartIndex;
  if (indexList) {
    for (int32_t i = 0; i < indexListCount; ++i)
      idx[i] = indexList[i] == kRestartIndex ? kRestartIndex : uint16_t(base + indexList[i]);
  } else {
    for (int32_t i = 0; i < count; ++i) idx[i] = uint16_t(base + uint32_t(i));
  }
  noteRun(slot, first + (restart ? 1u : 0u), uint32_t(indices.size()));
}

// The quads of a joined strip as a triangle list, four vertices and six indices each: the repeated
// vertices and the empty triangles of the joins are left out, and a work set that fills up is
// submitted between two quads. Each quad's two triangles keep the strip's vertex order (0, 1, 2)
// and (2, 1, 3), so what is drawn is the same.
template <class V>
void DrawQueueImpl::addJoinedQuads(const V* points, int32_t quads, Texture* texture) {
  constexpr int32_t kList = 3;
  if (topology != kList) closeBatch(false);
  topology = kList;
  int32_t done = 0;
  bool submitted = false;
  while (done < quads) {
    const float slot = takeSlot(texture);
    const uint16_t halfSlot = zuFloatToHalf(slot);
    // After a batch break the next batch starts one index on (see addPrimitive): that index is
    // filled with a restart index which no draw covers.
    const WorkSet& w = workSets[currentWorkSet];
    const int32_t gap = indices.size() < w.nextFirst ? int32_t(w.nextFirst - indices.size()) : 0;
    const int32_t fit = std::min((kVertexCount - int32_t(vertices.size())) / 4,
                                 (kIndexCount - int32_t(indices.size()) - gap) / 6);
    if (fit <= 0) {
      if (submitted) {
        // A submission that left no room cannot make any: the rest is dropped.
        zuLogError("<zvk::DrawQueue> no room for the remaining %d quads; they are dropped", quads - done);
        return;
      }
      submitForRoom();
      submitted = true;
      continue;
    }
    submitted = false;
    const int32_t n = std::min(fit, quads - done);
    const uint32_t base = uint32_t(vertices.size());
    vertices.resizeForOverwrite(base + uint32_t(4 * n));
    GpuVertex* out = vertices.data() + base;
    for (int32_t q = 0; q < n; ++q) convertQuad(points + 6 * (done + q), halfSlot, out + 4 * q);
    const uint32_t first = uint32_t(indices.size());
    indices.resizeForOverwrite(first + uint32_t(gap + 6 * n));
    uint16_t* idx = indices.data() + first;
    for (int32_t i = 0; i < gap; ++i) *idx++ = kRestartIndex;
    for (int32_t q = 0; q < n; ++q, idx += 6) {
      const uint16_t v = uint16_t(base + uint32_t(4 * q));
      idx[0] = v;
      idx[1] = uint16_t(v + 1);
      idx[2] = uint16_t(v + 2);
      idx[3] = uint16_t(v + 2);
      idx[4] = uint16_t(v + 1);
      idx[5] = uint16_t(v + 3);
    }
    noteRun(slot, first + uint32_t(gap), uint32_t(indices.size()));
    done += n;
  }
}

template void DrawQueueImpl::addPrimitive(int32_t, const Vertex*, int32_t, const uint16_t*, int32_t, Texture*);
template void DrawQueueImpl::addPrimitive(int32_t, const ByteColorVertex*, int32_t, const uint16_t*, int32_t,
                                          Texture*);

}  // namespace zvk
