/*
 * Implements a Direct3D-style context on top of OpenGL. Setters only store references and values
 * in one shared state block and raise dirty bits; a draw or dispatch later turns the dirty parts
 * into GL calls. Graphics and compute use the same GL binding points, so each marks the bindings
 * of the other for renewal. Clears, copies and maps act at once, on GL objects or on the memory of
 * staging textures, and clears mark the write masks they override as dirty. The GL scope must be
 * able to nest, because some methods that hold it call others that open it again.
 */
#include "platform/gpu/device_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/gl.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/device.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/query.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"

namespace platform::gpu {

namespace {

// Indexed by shader stage. Vertex has to stay first, because draws test stage 0, and compute last,
// because the graphics loops run up to kCompute.
constexpr GLbitfield kStageBits[kShaderStageCount] = {
    GL_VERTEX_SHADER_BIT, GL_GEOMETRY_SHADER_BIT, GL_TESS_CONTROL_SHADER_BIT, GL_TESS_EVALUATION_SHADER_BIT,
    GL_FRAGMENT_SHADER_BIT, GL_COMPUTE_SHADER_BIT};
constexpr uint32_t kCompute = static_cast<uint32_t>(ShaderStage::COMPUTE);
// Side of the rectangle set when the rasterizer state has scissoring off. GL_SCISSOR_TEST itself
// stays enabled, so "off" has to be a rectangle large enough to cut nothing.
constexpr GLint kNoScissor = 16384;

// Binds `value` into `slot`, holding a reference while bound. True when the slot changed.
template <class T>
bool assign(T*& slot, T* value) {
  if (slot == value) return false;
  if (value) value->addRef();
  // The slot gets its new value before the old object is released, so code that runs from that
  // release no longer finds the old pointer in the slot.
  T* old = slot;
  slot = value;
  if (old) old->release();
  return true;
}

// Control points per patch of a patch-list topology, 0 for the others.
uint32_t patchVertexCount(PrimitiveTopology t) {
  // Patch lists are numbered 33 to 64 for 1 to 32 control points, so 35 means patches of 3.
  uint32_t v = static_cast<uint32_t>(t);
  return v >= 33 && v <= 64 ? v - 32 : 0;
}

// GL_POINTS is 0, so a topology without a GL mode is told apart by this value.
constexpr GLenum kNoMode = ~GLenum(0);

GLenum glMode(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::POINTLIST: return GL_POINTS;
    case PrimitiveTopology::LINELIST: return GL_LINES;
    case PrimitiveTopology::LINESTRIP: return GL_LINE_STRIP;
    case PrimitiveTopology::TRIANGLELIST: return GL_TRIANGLES;
    case PrimitiveTopology::TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PrimitiveTopology::LINELIST_ADJ: return GL_LINES_ADJACENCY;
    case PrimitiveTopology::LINESTRIP_ADJ: return GL_LINE_STRIP_ADJACENCY;
    case PrimitiveTopology::TRIANGLELIST_ADJ: return GL_TRIANGLES_ADJACENCY;
    case PrimitiveTopology::TRIANGLESTRIP_ADJ: return GL_TRIANGLE_STRIP_ADJACENCY;
    default: break;
  }
  return patchVertexCount(t) ? GL_PATCHES : kNoMode;
}

// Every format but R32_UINT counts as 16-bit. That holds because an index buffer of another format
// is never bound.
uint32_t indexSize(Format f) { return f == Format::R32_UINT ? 4 : 2; }
GLenum indexType(Format f) { return f == Format::R32_UINT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }

// A view of one layer attaches just that layer. Any other view attaches the whole mip level as a
// layered image.
void attach(GLuint fbo, GLenum attachment, const View& v) {
  if (v.layerCount() == 1)
    glNamedFramebufferTextureLayer(fbo, attachment, v.glTexture(), GLint(v.level()), GLint(v.firstLayer()));
  else
    glNamedFramebufferTexture(fbo, attachment, v.glTexture(), GLint(v.level()));
}

// DXGI keeps depth in the low 24 bits and stencil in the high 8; GL the other way round.
void swapDepth24Stencil8(void* data, size_t bytes, bool toGl) {
  auto* p = static_cast<uint32_t*>(data);
  // Each texel is rotated by 8 bits. Stencil 0x01 with full depth is 0x01FFFFFF for the caller and
  // becomes 0xFFFFFF01 for GL; the opposite rotation restores it. Bytes beyond the last whole
  // 32-bit texel are not touched.
  for (size_t i = 0; i < bytes / 4; ++i) p[i] = toGl ? (p[i] << 8) | (p[i] >> 24) : (p[i] >> 8) | (p[i] << 24);
}

// Clears every texel of a texture view's level and layers with one value in `format` and `type`.
// Whether a shader-resource view and a render-target view of one texture cover a common mip level
// and layer (a volume's slices all count as one).
bool sharesSubresource(const ShaderResourceView& read, const RenderTargetView& write) {
  if (read.resource() != write.resource()) return false;
  const Texture* texture = read.texture();
  // Without a texture there are no levels or layers to compare, so the same resource counts as an
  // overlap.
  if (!texture) return true;
  const ShaderResourceViewDesc& r = read.desc();
  const RenderTargetViewDesc& w = write.desc();
  // A count of ~0u means all levels from the first one down: with 6 levels and a first level of 2
  // it becomes 4, covering mips 2 to 5. The min keeps the subtraction from wrapping when the first
  // level lies past the end.
  const uint32_t levels = r.mipLevels == ~0u ? texture->mipLevels() - std::min(r.mostDetailedMip, texture->mipLevels())
                                             : r.mipLevels;
  if (w.mipSlice < r.mostDetailedMip || w.mipSlice >= r.mostDetailedMip + levels) return false;
  if (texture->is3D()) return true;
  const auto layersOf = [&](uint32_t first, uint32_t count, bool arrayed) -> std::pair<uint32_t, uint32_t> {
    // A view that is not an array type counts as covering every layer, which can report an overlap
    // too many but not one too few.
    if (!arrayed) return {0, texture->arraySize()};
    return {first, count == ~0u ? texture->arraySize() - std::min(first, texture->arraySize()) : count};
  };
  const bool readArrayed = r.viewDimension == SrvDimension::TEXTURE2DARRAY ||
                           r.viewDimension == SrvDimension::TEXTURECUBEARRAY;
  const bool writeArrayed = w.viewDimension == RtvDimension::TEXTURE2DARRAY;
  const auto [r0, rn] = layersOf(r.firstArraySlice, r.arraySize, readArrayed);
  const auto [w0, wn] = layersOf(w.firstArraySlice, w.arraySize, writeArrayed);
  // Half-open ranges overlap when each starts before the other ends. Reading layers 0 and 1 while
  // writing layer 2 gives 0 < 3 but not 2 < 2, so there is no overlap.
  return r0 < w0 + wn && w0 < r0 + rn;
}

void clearTextureView(const UnorderedAccessView& view, GLenum format, GLenum type, const void* value) {
  const Texture* t = view.texture();
  uint32_t level = view.level();
  // A layer count of ~0u stands for the whole level: all depth slices of a volume at this mip, or
  // all array layers.
  uint32_t layers = view.layerCount() == ~0u ? (t->is3D() ? t->mipDepth(level) : t->arraySize()) : 1;
  glClearTexSubImage(view.glTexture(), GLint(level), 0, 0, GLint(view.firstLayer()), GLsizei(t->mipWidth(level)),
                     GLsizei(t->mipHeight(level)), GLsizei(layers), format, type, value);
}

// A checked box within one subresource. The z of a volume slice and the array layer are kept
// apart; callers choose one of them as GL's third coordinate, depending on whether the texture is
// 3D.
struct Region {
  uint32_t mip, layer;
  uint32_t x, y, z, w, h, d;
};

// Turns a subresource index and an optional box into a Region. False means the request has to be
// dropped, and r may then be partly filled.
bool subresourceRegion(const Texture& t, uint32_t sub, const Box* box, Region& r) {
  if (sub >= t.subresourceCount()) return false;
  // Subresources run through all mips of a layer before the next layer: with 4 mips, index 6 is
  // mip 2 of layer 1.
  r.mip = sub % t.mipLevels();
  r.layer = sub / t.mipLevels();
  uint32_t mw = t.mipWidth(r.mip), mh = t.mipHeight(r.mip), md = t.is3D() ? t.mipDepth(r.mip) : 1;
  if (box) {
    // Empty and inverted boxes are refused before the subtractions below, which would otherwise
    // wrap to huge unsigned sizes.
    if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front) return false;
    if (box->right > mw || box->bottom > mh || box->back > md) return false;
    r.x = box->left; r.y = box->top; r.z = box->front;
    r.w = box->right - box->left; r.h = box->bottom - box->top; r.d = box->back - box->front;
  } else {
    r.x = r.y = r.z = 0;
    r.w = mw; r.h = mh; r.d = md;
  }
  FormatLayout l = formatLayout(t.format());
  if (l.blockWidth > 1) {
    // Block-compressed regions start on a block and end on one or on the level's edge.
    if (r.x % l.blockWidth || r.y % l.blockHeight) return false;
    // On a level 10 texels wide with 4-texel blocks, x 8 with width 2 passes because it ends at
    // the edge; x 4 with width 3 is refused because it ends inside a block.
    if ((r.w % l.blockWidth && r.x + r.w != mw) || (r.h % l.blockHeight && r.y + r.h != mh)) return false;
  }
  return true;
}

}  // namespace

DeviceContext::DeviceContext(Device& device) : device_(device) {}

// Needs the GL scope of its caller: clearState opens one of its own, but the deletions after it do
// not.
DeviceContext::~DeviceContext() {
  // Gives back every reference the state block holds, before the GL objects owned by the context
  // are deleted.
  clearState();
  for (auto& [key, fbo] : framebuffers_) glDeleteFramebuffers(1, &fbo);
  for (auto& [target, texture] : zeroTextures_) glDeleteTextures(1, &texture);
  if (emptyFramebuffer_) glDeleteFramebuffers(1, &emptyFramebuffer_);
  if (loadSampler_) glDeleteSamplers(1, &loadSampler_);
  if (pipeline_) glDeleteProgramPipelines(1, &pipeline_);
}

// Sets the GL state that stays fixed for the life of the context. It opens no scope, so the caller
// has to hold one.
void DeviceContext::initialiseGl() {
  // Gives GL the Direct3D clip conventions: origin at the upper left and depth from 0 to 1.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glEnable(GL_SCISSOR_TEST);
  // The restart index is the largest value of the index type, 0xFFFF or 0xFFFFFFFF, and follows
  // the type of each draw.
  glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // Rows are packed without padding in both directions. The transfer code computes its sizes that
  // way, and GL's default alignment of 4 would misread rows whose length is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glCreateProgramPipelines(1, &pipeline_);
  glBindProgramPipeline(pipeline_);
  glCreateFramebuffers(1, &emptyFramebuffer_);
  // A framebuffer without attachments is complete only with a default size, so draws that bind no
  // target need these values.
  glNamedFramebufferParameteri(emptyFramebuffer_, GL_FRAMEBUFFER_DEFAULT_WIDTH, 8192);
  glNamedFramebufferParameteri(emptyFramebuffer_, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 8192);
  state_.dirty = ContextState::DIRTY_ALL;
}

bool DeviceContext::FramebufferKey::operator<(const FramebufferKey& o) const {
  // The order of the bytes means nothing by itself; the map only needs it to be consistent and to
  // tell different id lists apart.
  return std::memcmp(ids, o.ids, sizeof ids) < 0;
}

// ---- setters ------------------------------------------------------------------------------------

void DeviceContext::setShader(ShaderStage stage, Shader* shader) {
  GlScope scope(device_.gl());
  uint32_t s = static_cast<uint32_t>(stage);
  if (s >= kShaderStageCount) return;
  // A shader of another stage is ignored and the bound one stays.
  if (shader && shader->stage() != stage) return;
  // The bindings of a stage depend on the tables of its shader, so a new shader makes its
  // constants and resources dirty as well.
  if (assign(state_.stages[s].shader, shader))
    state_.dirty |= ContextState::DIRTY_SHADERS | (ContextState::DIRTY_STAGE_CONSTANTS << s) |
                    (ContextState::DIRTY_STAGE_RESOURCES << s);
}

void DeviceContext::setConstantBuffers(ShaderStage stage, uint32_t start, uint32_t count, Buffer* const* buffers) {
  setConstantBuffers1(stage, start, count, buffers, nullptr, nullptr);
}

void DeviceContext::setConstantBuffers1(ShaderStage stage, uint32_t start, uint32_t count, Buffer* const* buffers,
                                        const uint32_t* firstConstant, const uint32_t* numConstants) {
  GlScope scope(device_.gl());
  uint32_t s = static_cast<uint32_t>(stage);
  if (s >= kShaderStageCount || start >= kConstantBufferSlots) return;
  // The start was checked first, so this subtraction cannot wrap; slots past the end are dropped
  // without an error.
  count = std::min(count, kConstantBufferSlots - start);
  ContextState::Stage& st = state_.stages[s];
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* b = buffers ? buffers[i] : nullptr;
    // A buffer made without the constant-buffer flag is bound as null, which also resets its range
    // to 0.
    if (b && !(b->bindFlags() & BIND_CONSTANT_BUFFER)) b = nullptr;
    uint32_t first = firstConstant && b ? firstConstant[i] : 0;
    // A count of 0 means "to the end of the buffer"; applyStageBindings resolves it when the
    // shader needs the slot.
    uint32_t num = numConstants && b ? numConstants[i] : 0;
    changed |= assign(st.constantBuffers[start + i], b);
    // The same buffer with another window is a change too, so the window is compared apart from
    // the pointer.
    if (st.firstConstant[start + i] != first || st.numConstants[start + i] != num) {
      st.firstConstant[start + i] = first;
      st.numConstants[start + i] = num;
      changed = true;
    }
  }
  if (changed) state_.dirty |= ContextState::DIRTY_STAGE_CONSTANTS << s;
}

void DeviceContext::setShaderResources(ShaderStage stage, uint32_t start, uint32_t count,
                                       ShaderResourceView* const* views) {
  GlScope scope(device_.gl());
  uint32_t s = static_cast<uint32_t>(stage);
  if (s >= kShaderStageCount || start >= kShaderResourceSlots) return;
  count = std::min(count, kShaderResourceSlots - start);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i)
    changed |= assign(state_.stages[s].resources[start + i], views ? views[i] : nullptr);
  if (changed) state_.dirty |= ContextState::DIRTY_STAGE_RESOURCES << s;
}

void DeviceContext::setSamplers(ShaderStage stage, uint32_t start, uint32_t count, SamplerState* const* samplers) {
  GlScope scope(device_.gl());
  uint32_t s = static_cast<uint32_t>(stage);
  if (s >= kShaderStageCount || start >= kSamplerSlots) return;
  count = std::min(count, kSamplerSlots - start);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i)
    changed |= assign(state_.stages[s].samplers[start + i], samplers ? samplers[i] : nullptr);
  // Samplers share the dirty bit of the resources, because GL units are filled with a texture and
  // its sampler together.
  if (changed) state_.dirty |= ContextState::DIRTY_STAGE_RESOURCES << s;
}

void DeviceContext::csSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                              const uint32_t*) {
  GlScope scope(device_.gl());
  if (start >= kUnorderedAccessSlots) return;
  count = std::min(count, kUnorderedAccessSlots - start);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) changed |= assign(state_.computeUavs[start + i], views ? views[i] : nullptr);
  if (changed) state_.dirty |= ContextState::DIRTY_UAVS;
}

void DeviceContext::iaSetInputLayout(InputLayout* layout) {
  GlScope scope(device_.gl());
  if (assign(state_.inputLayout, layout)) state_.dirty |= ContextState::DIRTY_INPUT_LAYOUT;
}

// No dirty bit is needed: the draw calls read the topology each time.
void DeviceContext::iaSetPrimitiveTopology(PrimitiveTopology topology) { state_.topology = topology; }

void DeviceContext::iaSetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                       const uint32_t* offsets) {
  GlScope scope(device_.gl());
  if (start >= kVertexBufferSlots) return;
  count = std::min(count, kVertexBufferSlots - start);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* b = buffers ? buffers[i] : nullptr;
    changed |= assign(state_.vertexBuffers[start + i], b);
    // An empty slot always stores stride and offset 0, so setting null twice with different
    // numbers is not seen as a change.
    uint32_t stride = b && strides ? strides[i] : 0, offset = b && offsets ? offsets[i] : 0;
    changed |= state_.vertexStrides[start + i] != stride || state_.vertexOffsets[start + i] != offset;
    state_.vertexStrides[start + i] = stride;
    state_.vertexOffsets[start + i] = offset;
  }
  if (changed) state_.dirty |= ContextState::DIRTY_VERTEX_BUFFERS;
}

void DeviceContext::iaSetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  GlScope scope(device_.gl());
  // With an unsupported index format the buffer is treated as none, and indexed draws then do
  // nothing.
  if (buffer && format != Format::R16_UINT && format != Format::R32_UINT) buffer = nullptr;
  if (assign(state_.indexBuffer, buffer)) state_.dirty |= ContextState::DIRTY_INDEX_BUFFER;
  // Format and offset raise no dirty bit, since GL takes both as arguments of the draw call and
  // not from the vertex array.
  state_.indexFormat = format;
  state_.indexOffset = offset;
}

void DeviceContext::rsSetState(RasterizerState* state) {
  GlScope scope(device_.gl());
  // The scissor switch is part of the rasterizer state, so the rectangles have to be applied again
  // along with it.
  if (assign(state_.rasterizer, state)) state_.dirty |= ContextState::DIRTY_RASTERIZER | ContextState::DIRTY_SCISSORS;
}

void DeviceContext::rsSetViewports(uint32_t count, const Viewport* viewports) {
  count = std::min(count, kViewportSlots);
  if (count && !viewports) return;
  // Setting identical viewports again costs no GL calls at the next draw.
  if (count == state_.viewportCount && std::memcmp(state_.viewports, viewports, count * sizeof(Viewport)) == 0) return;
  std::copy(viewports, viewports + count, state_.viewports);
  state_.viewportCount = count;
  state_.dirty |= ContextState::DIRTY_VIEWPORTS;
}

void DeviceContext::rsSetScissorRects(uint32_t count, const Rect* rects) {
  count = std::min(count, kViewportSlots);
  if (count && !rects) return;
  if (count == state_.scissorCount && std::memcmp(state_.scissors, rects, count * sizeof(Rect)) == 0) return;
  std::copy(rects, rects + count, state_.scissors);
  state_.scissorCount = count;
  state_.dirty |= ContextState::DIRTY_SCISSORS;
}

void DeviceContext::omSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) {
  GlScope scope(device_.gl());
  bool changed = assign(state_.blend, state);
  // A null factor means 1 in all four channels.
  float factor[4] = {1, 1, 1, 1};
  if (blendFactor) std::copy(blendFactor, blendFactor + 4, factor);
  changed |= std::memcmp(factor, state_.blendFactor, sizeof factor) != 0 || sampleMask != state_.sampleMask;
  std::copy(factor, factor + 4, state_.blendFactor);
  state_.sampleMask = sampleMask;
  if (changed) state_.dirty |= ContextState::DIRTY_BLEND;
}

void DeviceContext::omSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  GlScope scope(device_.gl());
  // assign has to stand on the left: with the operands swapped, a new reference value would end
  // the evaluation and the state would not be bound.
  bool changed = assign(state_.depthStencil, state) || stencilRef != state_.stencilRef;
  state_.stencilRef = stencilRef;
  if (changed) state_.dirty |= ContextState::DIRTY_DEPTH_STENCIL;
}

void DeviceContext::omSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  GlScope scope(device_.gl());
  count = std::min(count, kRenderTargetSlots);
  bool changed = false;
  // Runs over all slots, not just the given ones, so targets past count are unbound.
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
    changed |= assign(state_.renderTargets[i], i < count && views ? views[i] : nullptr);
  changed |= assign(state_.depthTarget, depth);
  // Textures now written may no longer be read: every stage's resources are looked at again.
  if (changed) state_.dirty |= ContextState::DIRTY_TARGETS | (0x3fu * ContextState::DIRTY_STAGE_RESOURCES);
}

// ---- reading bound state ----------------------------------------------------------------------

namespace {

// Hands `value` out with a reference of its own.
template <class T>
void handOut(T* value, T** out) {
  // The caller receives a reference of its own and has to release it.
  if (value) value->addRef();
  *out = value;
}

// Slots [start, start + count) of a register file of `size` slots; those past it read as null.
template <class T>
void handOutRange(T* const* slots, uint32_t size, uint32_t start, uint32_t count, T** out) {
  if (!out) return;
  // The test avoids forming start + i before it is known to fit. With 16 slots, start 14 and count
  // 4, the first two results come from slots 14 and 15 and the other two are null.
  for (uint32_t i = 0; i < count; ++i) handOut(start < size && i < size - start ? slots[start + i] : nullptr, &out[i]);
}

}  // namespace

void DeviceContext::getShader(ShaderStage stage, Shader** shader) const {
  if (!shader) return;
  uint32_t s = static_cast<uint32_t>(stage);
  handOut(s < kShaderStageCount ? state_.stages[s].shader : nullptr, shader);
}

void DeviceContext::getConstantBuffers(ShaderStage stage, uint32_t start, uint32_t count, Buffer** buffers) const {
  getConstantBuffers1(stage, start, count, buffers, nullptr, nullptr);
}

void DeviceContext::getConstantBuffers1(ShaderStage stage, uint32_t start, uint32_t count, Buffer** buffers,
                                        uint32_t* firstConstant, uint32_t* numConstants) const {
  uint32_t s = static_cast<uint32_t>(stage);
  // An unknown stage reads from this empty one, so callers get nulls and zeros and no access past
  // the array.
  static const ContextState::Stage kNone;
  const ContextState::Stage& st = s < kShaderStageCount ? state_.stages[s] : kNone;
  handOutRange(st.constantBuffers, kConstantBufferSlots, start, count, buffers);
  for (uint32_t i = 0; i < count; ++i) {
    // The same bound as in handOutRange, so the windows line up with the buffers handed out.
    bool inside = start < kConstantBufferSlots && i < kConstantBufferSlots - start;
    if (firstConstant) firstConstant[i] = inside ? st.firstConstant[start + i] : 0;
    if (numConstants) numConstants[i] = inside ? st.numConstants[start + i] : 0;
  }
}

void DeviceContext::getShaderResources(ShaderStage stage, uint32_t start, uint32_t count,
                                       ShaderResourceView** views) const {
  uint32_t s = static_cast<uint32_t>(stage);
  static const ContextState::Stage kNone;
  handOutRange((s < kShaderStageCount ? state_.stages[s] : kNone).resources, kShaderResourceSlots, start, count, views);
}

void DeviceContext::getSamplers(ShaderStage stage, uint32_t start, uint32_t count, SamplerState** samplers) const {
  uint32_t s = static_cast<uint32_t>(stage);
  static const ContextState::Stage kNone;
  handOutRange((s < kShaderStageCount ? state_.stages[s] : kNone).samplers, kSamplerSlots, start, count, samplers);
}

void DeviceContext::iaGetInputLayout(InputLayout** layout) const {
  if (layout) handOut(state_.inputLayout, layout);
}

void DeviceContext::iaGetPrimitiveTopology(PrimitiveTopology* topology) const {
  if (topology) *topology = state_.topology;
}

void DeviceContext::iaGetVertexBuffers(uint32_t start, uint32_t count, Buffer** buffers, uint32_t* strides,
                                       uint32_t* offsets) const {
  handOutRange(state_.vertexBuffers, kVertexBufferSlots, start, count, buffers);
  for (uint32_t i = 0; i < count; ++i) {
    bool inside = start < kVertexBufferSlots && i < kVertexBufferSlots - start;
    if (strides) strides[i] = inside ? state_.vertexStrides[start + i] : 0;
    if (offsets) offsets[i] = inside ? state_.vertexOffsets[start + i] : 0;
  }
}

void DeviceContext::iaGetIndexBuffer(Buffer** buffer, Format* format, uint32_t* offset) const {
  if (buffer) handOut(state_.indexBuffer, buffer);
  if (format) *format = state_.indexFormat;
  if (offset) *offset = state_.indexOffset;
}

void DeviceContext::rsGetState(RasterizerState** state) const {
  if (state) handOut(state_.rasterizer, state);
}

void DeviceContext::omGetBlendState(BlendState** state, float blendFactor[4], uint32_t* sampleMask) const {
  if (state) handOut(state_.blend, state);
  if (blendFactor) std::copy(state_.blendFactor, state_.blendFactor + 4, blendFactor);
  if (sampleMask) *sampleMask = state_.sampleMask;
}

void DeviceContext::omGetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) const {
  if (state) handOut(state_.depthStencil, state);
  if (stencilRef) *stencilRef = state_.stencilRef;
}

// ---- applying state -----------------------------------------------------------------------------

uint32_t DeviceContext::framebufferFor(RenderTargetView* const* colors, uint32_t count, DepthStencilView* depth) {
  // The key is made of view ids, 0 for an empty slot, with the depth view in the last place. A
  // clear of a single target therefore finds the same framebuffer as a draw that binds only that
  // target in slot 0.
  FramebufferKey key{};
  bool any = depth != nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    key.ids[i] = colors[i] ? colors[i]->id() : 0;
    any |= colors[i] != nullptr;
  }
  key.ids[kRenderTargetSlots] = depth ? depth->id() : 0;
  // GL objects are cached only for real attachments; without any, the shared empty framebuffer
  // serves.
  if (!any) return emptyFramebuffer_;
  auto found = framebuffers_.find(key);
  if (found != framebuffers_.end()) return found->second;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  GLenum drawBuffers[kRenderTargetSlots];
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
    // Empty slots are set to GL_NONE, so the output with index i still goes to target i when there
    // are gaps between the targets.
    drawBuffers[i] = GL_NONE;
    if (i < count && colors[i]) {
      attach(fbo, GL_COLOR_ATTACHMENT0 + i, *colors[i]);
      drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
  }
  glNamedFramebufferDrawBuffers(fbo, kRenderTargetSlots, drawBuffers);
  // A format that carries stencil has to use the combined attachment point, or stencil tests would
  // find no buffer.
  if (depth)
    attach(fbo, formatLayout(depth->format()).stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth);
  GLenum status = glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
  // An incomplete framebuffer is cached all the same, so this message appears when it is built and
  // not at every draw.
  if (status != GL_FRAMEBUFFER_COMPLETE) std::fprintf(stderr, "gpu: incomplete framebuffer (0x%x)\n", status);
  framebuffers_.emplace(key, fbo);
  return fbo;
}

// Deletes every cached framebuffer that contains the view. Without this the cache would keep GL
// objects for views that are gone.
void DeviceContext::forgetFramebuffersOf(uint64_t viewId) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    if (std::find(std::begin(it->first.ids), std::end(it->first.ids), viewId) != std::end(it->first.ids)) {
      // GL may hand out the deleted name again. ~0u matches no framebuffer in use, so the next
      // applyTargets binds afresh and does not mistake a new object for the old one.
      if (it->second == boundFramebuffer_) boundFramebuffer_ = ~0u;
      glDeleteFramebuffers(1, &it->second);
      // erase returns the next entry, so the loop advances here only in the other branch.
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
}

void DeviceContext::applyTargets() {
  GLuint fbo = framebufferFor(state_.renderTargets, kRenderTargetSlots, state_.depthTarget);
  // The bound name is remembered, so setting the same targets in a roundabout way costs no bind.
  if (fbo != boundFramebuffer_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    boundFramebuffer_ = fbo;
  }
}

uint32_t DeviceContext::zeroTexture(uint32_t glTarget) {
  // One black texel is kept per GL target, since a sampler in a shader reads only a texture of its
  // own kind.
  auto found = zeroTextures_.find(glTarget);
  if (found != zeroTextures_.end()) return found->second;
  GLuint texture = 0;
  switch (glTarget) {
    case GL_TEXTURE_1D:
      glCreateTextures(glTarget, 1, &texture);
      glTextureStorage1D(texture, 1, GL_RGBA8, 1);
      break;
    case GL_TEXTURE_2D:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_CUBE_MAP:
      glCreateTextures(glTarget, 1, &texture);
      glTextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
      break;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_3D:
      glCreateTextures(glTarget, 1, &texture);
      glTextureStorage3D(texture, 1, GL_RGBA8, 1, 1, 1);
      break;
    case GL_TEXTURE_CUBE_MAP_ARRAY:
      glCreateTextures(glTarget, 1, &texture);
      // A cube array needs its layers in groups of six, so the smallest one has 6.
      glTextureStorage3D(texture, 1, GL_RGBA8, 1, 1, 6);
      break;
    default:
      break;  // multisampled and buffer views read as GL's unbound unit
  }
  if (texture) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    // New texture storage has undefined contents; the clear is what makes it read as zero.
    glClearTexImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
  }
  zeroTextures_.emplace(glTarget, texture);
  return texture;
}

uint32_t DeviceContext::loadSampler() {
  // Made at first use and kept until the context is destroyed. It has nearest filtering without
  // mipmaps and serves units whose shader names no sampler.
  if (!loadSampler_) {
    glCreateSamplers(1, &loadSampler_);
    glSamplerParameteri(loadSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(loadSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  return loadSampler_;
}

namespace {

// Views read through an anisotropic sampler's twin without anisotropy: cube maps (the programs read
// them at an explicit level) and views of one mip level. A one-level view is what the screen-space
// passes read, at footprints as wide as they are high, where anisotropic filtering and the plain
// linear filter give the same value; the software rasteriser's anisotropic path does not (a 1:1 read
// of one-texel stripes comes back blurred), so the plain filter keeps such reads exact.
bool readsWithoutAnisotropy(const ShaderResourceView& view) {
  if (view.glTarget() == GL_TEXTURE_CUBE_MAP || view.glTarget() == GL_TEXTURE_CUBE_MAP_ARRAY) return true;
  const Texture* texture = view.texture();
  if (!texture) return false;
  const uint32_t first = view.desc().mostDetailedMip;
  // Levels that really exist from the first one on. With 5 levels, a first level of 4 and a count
  // of ~0u, min(~0u, 1) is 1, so the view counts as single-level.
  const uint32_t available = texture->mipLevels() > first ? texture->mipLevels() - first : 0;
  return std::min(view.desc().mipLevels, available) == 1;
}

}  // namespace

// Fills the GL binding points that the shader of stage s lists. The stage must have a shader,
// which both callers test. Every listed slot is written, empty ones too, because the other
// pipeline may have left its own objects there.
void DeviceContext::applyStageBindings(uint32_t s) {
  const ContextState::Stage& st = state_.stages[s];
  const ShaderBindings& b = st.shader->bindings();
  for (const ShaderBindings::ConstantBuffer& c : b.constantBuffers) {
    uint32_t reg = c.reg;
    GLuint binding = c.binding;
    Buffer* buf = st.constantBuffers[reg];
    if (!buf) {
      glBindBufferBase(GL_UNIFORM_BUFFER, binding, 0);
      continue;
    }
    uint32_t size = buf->desc().byteWidth;
    // Windows count in 16-byte constants and are cut to the buffer. In a buffer of 1024 bytes,
    // first 16 and count 64 start at byte 256 and ask for 1024 bytes, but only the remaining 768
    // are bound.
    uint32_t offset = std::min(st.firstConstant[reg] * 16, size);
    uint32_t range = st.numConstants[reg] ? std::min(st.numConstants[reg] * 16, size - offset) : size - offset;
    if (offset == 0 && range == size)
      glBindBufferBase(GL_UNIFORM_BUFFER, binding, buf->glName());
    else
      glBindBufferRange(GL_UNIFORM_BUFFER, binding, buf->glName(), offset, range);
  }
  for (const ShaderBindings::Pair& p : b.pairs) {
    ShaderResourceView* v = st.resources[p.texture];
    GLuint texture = 0;
    if (v && v->texture()) {
      // A texture also bound for writing reads as nothing where the two views share a subresource:
      // zeros where it is a colour target. Another level or layer of it reads as it is.
      bool drawnInto = false;
      // Every target is compared, because a texture may be bound for writing in any slot.
      for (RenderTargetView* rt : state_.renderTargets) drawnInto |= rt && sharesSubresource(*v, *rt);
      // Depth is compared by resource and not by level or layer: any view of the bound depth
      // texture leaves the unit empty.
      const bool depth = state_.depthTarget && state_.depthTarget->resource() == v->resource();
      if (drawnInto) texture = zeroTexture(v->glTarget());
      else if (!depth) texture = v->glTexture();
    }
    SamplerState* sampler = p.sampler >= 0 ? st.samplers[p.sampler] : nullptr;
    glBindTextureUnit(p.unit, texture);
    // The plain twin is chosen per view, so one sampler object can be anisotropic on one unit and
    // not on another.
    const GLuint samplerName = sampler ? (v && readsWithoutAnisotropy(*v) ? sampler->glPlainName() : sampler->glName()) : 0;
    // Three cases: the bound sampler; the nearest sampler when the shader names none; and 0, the
    // texture's own parameters, when it names a slot that is empty.
    glBindSampler(p.unit, sampler ? samplerName : p.sampler < 0 ? loadSampler() : 0);
  }
  for (const ShaderBindings::StorageBuffer& sb : b.storageBuffers) {
    View* v = nullptr;
    // Writable buffers exist for compute only, as unordered access views are bound for that stage
    // alone. Read-only ones come from the resource slots of any stage.
    if (sb.writable)
      v = s == kCompute && sb.reg < kUnorderedAccessSlots ? static_cast<View*>(state_.computeUavs[sb.reg]) : nullptr;
    else
      v = st.resources[sb.reg];
    if (v && v->buffer())
      glBindBufferRange(GL_SHADER_STORAGE_BUFFER, sb.binding, v->buffer()->glName(), v->byteOffset(), v->byteSize());
    else
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, sb.binding, 0);
  }
  for (const ShaderBindings::Image& im : b.images) {
    // Outside compute the unit is cleared, so a shader that lists an image does not write to one
    // left over from a dispatch.
    UnorderedAccessView* v = s == kCompute ? state_.computeUavs[im.reg] : nullptr;
    if (v && v->texture())
      glBindImageTexture(im.unit, v->glTexture(), GLint(v->level()), v->layerCount() == ~0u ? GL_TRUE : GL_FALSE,
                         GLint(v->firstLayer()), GL_READ_WRITE, v->glFormat());
    else
      glBindImageTexture(im.unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
  }
}

void DeviceContext::applyGraphics() {
  // Works on a copy of the dirty bits taken at the start. Afterwards the graphics bits are all
  // cleared in one go at the end of the function.
  uint32_t dirty = state_.dirty;
  // The blend state picks the pixel shader's program too: dual-source blending has its own variant.
  if (dirty & (ContextState::DIRTY_SHADERS | ContextState::DIRTY_BLEND)) {
    bool dualSource = state_.blend && state_.blend->dualSource();
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
      Shader* sh = state_.stages[s].shader;
      GLuint program = sh ? sh->glProgram(dualSource) : 0;
      // Comparing with the program in the pipeline avoids a GL call for stages that a blend change
      // did not affect.
      if (program != boundPrograms_[s]) {
        glUseProgramStages(pipeline_, kStageBits[s], program);
        boundPrograms_[s] = program;
      }
    }
  }
  // The three belong together: vertex and index buffer bindings are stored in the vertex array, so
  // after a change of layout both have to be set again on the new one.
  if (dirty & (ContextState::DIRTY_INPUT_LAYOUT | ContextState::DIRTY_VERTEX_BUFFERS | ContextState::DIRTY_INDEX_BUFFER)) {
    InputLayout* layout = state_.inputLayout;
    GLuint vao = layout ? layout->glVertexArray() : device_.emptyVertexArray();
    if (vao != boundVao_) {
      glBindVertexArray(vao);
      boundVao_ = vao;
    }
    if (layout) {
      for (uint32_t slot = 0; slot < kVertexBufferSlots; ++slot) {
        // Only slots that the layout reads are set; the others cannot affect the draw.
        if (!(layout->slotMask() & (1u << slot))) continue;
        Buffer* b = state_.vertexBuffers[slot];
        glVertexArrayVertexBuffer(vao, slot, b ? b->glName() : 0, b ? state_.vertexOffsets[slot] : 0,
                                  GLsizei(state_.vertexStrides[slot]));
      }
    }
    glVertexArrayElementBuffer(vao, state_.indexBuffer ? state_.indexBuffer->glName() : 0);
  }
  static const RasterizerDesc kDefaultRasterizer;
  // With no rasterizer state bound, the values of a default-constructed description apply.
  const RasterizerDesc& rd = state_.rasterizer ? state_.rasterizer->desc() : kDefaultRasterizer;
  if (dirty & ContextState::DIRTY_RASTERIZER) {
    RasterizerState* r = state_.rasterizer;
    glPolygonMode(GL_FRONT_AND_BACK, r ? r->glPolygonMode() : GL_FILL);
    if (r ? r->cullEnable() : true) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    glCullFace(r ? r->glCullFace() : GL_BACK);
    glFrontFace(r ? r->glFrontFace() : GL_CW);
    // Clipping and clamping are opposites: GL clips by depth unless GL_DEPTH_CLAMP is on.
    if (rd.depthClipEnable) glDisable(GL_DEPTH_CLAMP);
    else glEnable(GL_DEPTH_CLAMP);
    // Offset is enabled for filled and for line polygons, so a wireframe state gets the same bias
    // as a solid one.
    if (rd.depthBias != 0 || rd.slopeScaledDepthBias != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_POLYGON_OFFSET_LINE);
      glPolygonOffset(rd.slopeScaledDepthBias, float(rd.depthBias));
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
    }
  }
  if (dirty & ContextState::DIRTY_VIEWPORTS) {
    for (uint32_t i = 0; i < state_.viewportCount; ++i) {
      const Viewport& v = state_.viewports[i];
      glViewportIndexedf(i, v.topLeftX, v.topLeftY, v.width, v.height);
      glDepthRangeIndexed(i, v.minDepth, v.maxDepth);
    }
  }
  if (dirty & ContextState::DIRTY_SCISSORS) {
    if (!rd.scissorEnable) {
      // The call without an index sets the rectangle of every viewport, which undoes any left by
      // the indexed calls below.
      glScissor(0, 0, kNoScissor, kNoScissor);
    } else if (state_.scissorCount == 0) {
      // Scissoring that is on without rectangles lets nothing through.
      glScissor(0, 0, 0, 0);
    } else {
      for (uint32_t i = 0; i < state_.scissorCount; ++i) {
        const Rect& r = state_.scissors[i];
        // An inverted rectangle becomes an empty one, because GL rejects negative sizes.
        glScissorIndexed(i, r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
      }
    }
  }
  // Without a pixel shader nothing reaches the colour targets (GL would write undefined colours).
  if (dirty & (ContextState::DIRTY_BLEND | ContextState::DIRTY_SHADERS)) {
    BlendState* b = state_.blend;
    const bool colour = state_.stages[static_cast<uint32_t>(ShaderStage::PIXEL)].shader != nullptr;
    for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
      if (b && b->target(i).enable) {
        const BlendState::Target& t = b->target(i);
        glEnablei(GL_BLEND, i);
        glBlendFuncSeparatei(i, t.srcRgb, t.dstRgb, t.srcAlpha, t.dstAlpha);
        glBlendEquationSeparatei(i, t.opRgb, t.opAlpha);
      } else {
        glDisablei(GL_BLEND, i);
      }
      if (!colour)
        glColorMaski(i, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      else if (b)
        glColorMaski(i, b->target(i).mask[0], b->target(i).mask[1], b->target(i).mask[2], b->target(i).mask[3]);
      else
        glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glBlendColor(state_.blendFactor[0], state_.blendFactor[1], state_.blendFactor[2], state_.blendFactor[3]);
    if (b && b->alphaToCoverage()) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    if (b && b->logicOpEnable()) {
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(b->glLogicOp());
    } else {
      glDisable(GL_COLOR_LOGIC_OP);
    }
    // With all bits set the mask has no effect, so the GL test is turned off.
    if (state_.sampleMask != 0xffffffffu) {
      glEnable(GL_SAMPLE_MASK);
      glSampleMaski(0, state_.sampleMask);
    } else {
      glDisable(GL_SAMPLE_MASK);
    }
  }
  if (dirty & ContextState::DIRTY_DEPTH_STENCIL) {
    static const DepthStencilDesc kDefaultDepth;
    DepthStencilState* ds = state_.depthStencil;
    const DepthStencilDesc& d = ds ? ds->desc() : kDefaultDepth;
    if (d.depthEnable) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    // Depth is written only when the test is on as well and the description allows it.
    glDepthMask(d.depthEnable && d.depthWriteMask == DepthWriteMask::ALL ? GL_TRUE : GL_FALSE);
    glDepthFunc(ds ? ds->glDepthFunc() : GL_LESS);
    if (d.stencilEnable && ds) {
      glEnable(GL_STENCIL_TEST);
      // GL takes front and back separately, while the reference value and read mask are common to
      // both faces.
      const DepthStencilState::Face* faces[2] = {&ds->front(), &ds->back()};
      const GLenum sides[2] = {GL_FRONT, GL_BACK};
      for (int i = 0; i < 2; ++i) {
        glStencilFuncSeparate(sides[i], faces[i]->func, GLint(state_.stencilRef), d.stencilReadMask);
        glStencilOpSeparate(sides[i], faces[i]->sfail, faces[i]->dpfail, faces[i]->dppass);
      }
      glStencilMask(d.stencilWriteMask);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
  }
  if (dirty & ContextState::DIRTY_TARGETS) applyTargets();
  // Set at every patch draw, because the topology has no dirty bit to tell whether it changed.
  if (uint32_t patchVertices = patchVertexCount(state_.topology))
    glPatchParameteri(GL_PATCH_VERTICES, GLint(patchVertices));
  for (uint32_t s = 0; s < kCompute; ++s) {
    // The base bits shifted by s pick out the constants and resources of this stage. A shader
    // change anywhere renews every stage that has a shader.
    uint32_t stageDirty = (ContextState::DIRTY_STAGE_CONSTANTS | ContextState::DIRTY_STAGE_RESOURCES) << s;
    if (state_.stages[s].shader && (dirty & (stageDirty | ContextState::DIRTY_SHADERS))) applyStageBindings(s);
  }
  // Compute shares GL binding points with the graphics stages, so its bindings are made again
  // at the next dispatch.
  state_.dirty = ContextState::DIRTY_UAVS | (ContextState::DIRTY_STAGE_CONSTANTS << kCompute) |
                 (ContextState::DIRTY_STAGE_RESOURCES << kCompute);
}

void DeviceContext::applyCompute() {
  uint32_t dirty = state_.dirty;
  Shader* cs = state_.stages[kCompute].shader;
  GLuint program = cs ? cs->glProgram() : 0;
  // Tested without a dirty bit, since the program may have been replaced while only draws or only
  // dispatches ran.
  if (program != boundPrograms_[kCompute]) {
    glUseProgramStages(pipeline_, GL_COMPUTE_SHADER_BIT, program);
    boundPrograms_[kCompute] = program;
  }
  uint32_t stageDirty = (ContextState::DIRTY_STAGE_CONSTANTS | ContextState::DIRTY_STAGE_RESOURCES) << kCompute;
  // DIRTY_SHADERS is read here but stays set, because the graphics stages still need it at the
  // next draw.
  if (cs && (dirty & (stageDirty | ContextState::DIRTY_UAVS | ContextState::DIRTY_SHADERS))) applyStageBindings(kCompute);
  state_.dirty &= ~(stageDirty | ContextState::DIRTY_UAVS);
  // The graphics stages share GL binding points with compute, so they bind again at the next draw.
  state_.dirty |= 0x1fu * (ContextState::DIRTY_STAGE_RESOURCES | ContextState::DIRTY_STAGE_CONSTANTS);
}

// ---- draws and dispatches ------------------------------------------------------------------------

void DeviceContext::draw(uint32_t vertexCount, uint32_t startVertex) {
  drawInstanced(vertexCount, 1, startVertex, 0);
}

void DeviceContext::drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  drawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void DeviceContext::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                  uint32_t startInstance) {
  GlScope scope(device_.gl());
  GLenum mode = glMode(state_.topology);
  // Draws without a usable topology or a vertex shader, or with nothing to draw, end before any
  // state is applied, so the dirty bits wait for the next real draw.
  if (mode == kNoMode || !state_.stages[0].shader || vertexCount == 0 || instanceCount == 0) return;
  applyGraphics();
  glDrawArraysInstancedBaseInstance(mode, GLint(startVertex), GLsizei(vertexCount), GLsizei(instanceCount),
                                    startInstance);
}

void DeviceContext::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                         int32_t baseVertex, uint32_t startInstance) {
  GlScope scope(device_.gl());
  GLenum mode = glMode(state_.topology);
  if (mode == kNoMode || !state_.stages[0].shader || !state_.indexBuffer || indexCount == 0 || instanceCount == 0)
    return;
  if (!indexRangeFits(startIndex, indexCount, "indexed draw")) return;
  applyGraphics();
  // GL wants a byte offset: an index-buffer offset of 64 and start index 10 with 16-bit indices
  // give 64 + 20 = 84. The wide type keeps the multiplication from overflowing 32 bits.
  uintptr_t offset = state_.indexOffset + uintptr_t(startIndex) * indexSize(state_.indexFormat);
  glDrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(indexCount), indexType(state_.indexFormat),
                                                reinterpret_cast<const void*>(offset), GLsizei(instanceCount),
                                                baseVertex, startInstance);
}

void DeviceContext::drawInstancedIndirect(Buffer* args, uint32_t offset) {
  GlScope scope(device_.gl());
  GLenum mode = glMode(state_.topology);
  // The record is four 32-bit values, 16 bytes, and has to lie inside the buffer on a multiple of
  // 4. The 64-bit sum keeps an offset near the 32-bit limit from wrapping past the test.
  if (mode == kNoMode || !state_.stages[0].shader || !args || uint64_t(offset) + 16 > args->desc().byteWidth ||
      offset % 4)
    return;
  applyGraphics();
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args->glName());
  glDrawArraysIndirect(mode, reinterpret_cast<const void*>(uintptr_t(offset)));
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

void DeviceContext::drawIndexedInstancedIndirect(Buffer* args, uint32_t offset) {
  GlScope scope(device_.gl());
  GLenum mode = glMode(state_.topology);
  if (mode == kNoMode || !state_.stages[0].shader || !state_.indexBuffer || !args ||
      uint64_t(offset) + 20 > args->desc().byteWidth || offset % 4)
    return;
  // GL has no index-buffer offset for indirect draws.
  if (state_.indexOffset != 0) {
    std::fprintf(stderr, "gpu: indirect indexed draw with an index-buffer offset is not supported\n");
    return;
  }
  // The record's index range is checked on the CPU, as for a direct draw: {count, instances, first
  // index, base vertex, first instance}.
  uint32_t record[5] = {};
  // Reading the record back makes the CPU wait for earlier GPU writes to it, so this draw costs
  // more than the non-indexed indirect one.
  glGetNamedBufferSubData(args->glName(), GLintptr(offset), sizeof record, record);
  if (record[0] == 0 || record[1] == 0) return;
  if (!indexRangeFits(record[2], record[0], "indirect indexed draw")) return;
  applyGraphics();
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args->glName());
  glDrawElementsIndirect(mode, indexType(state_.indexFormat), reinterpret_cast<const void*>(uintptr_t(offset)));
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

// Checks that the indices of a draw lie inside the bound index buffer. An index buffer has to be
// bound, which the callers test first.
bool DeviceContext::indexRangeFits(uint64_t first, uint64_t count, const char* draw) {
  const uint64_t size = indexSize(state_.indexFormat);
  const uint64_t bytes = state_.indexBuffer->desc().byteWidth;
  // With offset 64, first index 10 and 6 indices of 2 bytes the draw ends at byte 64 + 16 * 2 =
  // 96, so a buffer of 96 bytes just fits. The 64-bit parameters keep first + count from wrapping.
  if (state_.indexOffset + (first + count) * size <= bytes) return true;
  if (!saidIndexRange_)
    std::fprintf(stderr,
                 "gpu: an %s of %llu indices from index %llu reaches past its index buffer of %llu bytes; such draws "
                 "are left out\n",
                 draw, (unsigned long long)count, (unsigned long long)first, (unsigned long long)bytes);
  // Set after the first report, so a draw repeated each frame does not flood the log.
  saidIndexRange_ = true;
  return false;
}

void DeviceContext::dispatch(uint32_t x, uint32_t y, uint32_t z) {
  GlScope scope(device_.gl());
  // A group count of 0 in any direction means no work, so nothing is applied.
  if (!state_.stages[kCompute].shader || x == 0 || y == 0 || z == 0) return;
  applyCompute();
  glDispatchCompute(x, y, z);
  // Direct3D orders everything after a dispatch behind its writes.
  glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void DeviceContext::dispatchIndirect(Buffer* args, uint32_t offset) {
  GlScope scope(device_.gl());
  // The record is three 32-bit group counts, hence the 12 bytes.
  if (!state_.stages[kCompute].shader || !args || uint64_t(offset) + 12 > args->desc().byteWidth || offset % 4) return;
  applyCompute();
  glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, args->glName());
  glDispatchComputeIndirect(GLintptr(offset));
  glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
  glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// ---- clears -------------------------------------------------------------------------------------

void DeviceContext::beginClear() {
  // GL clears obey the scissor test and the write masks, while Direct3D clears ignore them, so all
  // of these are opened first. The caller has to enable the scissor test again afterwards, as no
  // draw does so; the masks return through the dirty bits.
  glDisable(GL_SCISSOR_TEST);
  // Opening draw buffer 0 is enough, because a colour clear attaches its view there.
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xff);
  state_.dirty |= ContextState::DIRTY_BLEND | ContextState::DIRTY_DEPTH_STENCIL;
}

void DeviceContext::clearRenderTargetView(RenderTargetView* view, const float color[4]) {
  GlScope scope(device_.gl());
  if (!view || !color) return;
  RenderTargetView* views[1] = {view};
  // Uses the cached framebuffer by name and does not bind it, so the targets set for drawing stay
  // in place.
  GLuint fbo = framebufferFor(views, 1, nullptr);
  beginClear();
  FormatLayout l = formatLayout(view->format());
  // Integer targets need the clear call of their own signedness; the float call would leave their
  // contents undefined.
  if (l.integer) {
    bool isSigned = glFormatOf(view->format()).type == GL_INT || glFormatOf(view->format()).type == GL_SHORT ||
                    glFormatOf(view->format()).type == GL_BYTE;
    if (isSigned) {
      // The float colour is cut towards zero, so 2.9 clears to 2.
      GLint v[4] = {GLint(color[0]), GLint(color[1]), GLint(color[2]), GLint(color[3])};
      glClearNamedFramebufferiv(fbo, GL_COLOR, 0, v);
    } else {
      GLuint v[4] = {GLuint(color[0]), GLuint(color[1]), GLuint(color[2]), GLuint(color[3])};
      glClearNamedFramebufferuiv(fbo, GL_COLOR, 0, v);
    }
  } else {
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, color);
  }
  glEnable(GL_SCISSOR_TEST);
}

void DeviceContext::clearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) {
  GlScope scope(device_.gl());
  if (!view) return;
  // With a count of 0 the colour array is not read, so null is allowed here.
  GLuint fbo = framebufferFor(nullptr, 0, view);
  beginClear();
  bool hasStencil = formatLayout(view->format()).stencil;
  // A stencil clear on a format without stencil is dropped, and a depth clear in the same call
  // still runs.
  bool d = clearFlags & CLEAR_DEPTH, s = (clearFlags & CLEAR_STENCIL) && hasStencil;
  // Clearing both in one call handles the packed format at once.
  if (d && s) {
    glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, stencil);
  } else if (d) {
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
  } else if (s) {
    GLint v = stencil;
    glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &v);
  }
  glEnable(GL_SCISSOR_TEST);
}

void DeviceContext::clearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]) {
  GlScope scope(device_.gl());
  if (!view || !values) return;
  if (Buffer* b = view->buffer()) {
    // A buffer is filled with the first value alone, repeated as 32-bit words over the range of
    // the view.
    glClearNamedBufferSubData(b->glName(), GL_R32F, view->byteOffset(), view->byteSize(), GL_RED, GL_FLOAT, values);
    return;
  }
  clearTextureView(*view, GL_RGBA, GL_FLOAT, values);
}

void DeviceContext::clearUnorderedAccessViewUint(UnorderedAccessView* view, const uint32_t values[4]) {
  GlScope scope(device_.gl());
  if (!view || !values) return;
  if (Buffer* b = view->buffer()) {
    // As in the float version, only values[0] is used, here with its bits kept as an integer.
    glClearNamedBufferSubData(b->glName(), GL_R32UI, view->byteOffset(), view->byteSize(), GL_RED_INTEGER,
                              GL_UNSIGNED_INT, values);
    return;
  }
  bool integer = formatLayout(view->format()).integer;
  float asFloat[4] = {float(values[0]), float(values[1]), float(values[2]), float(values[3])};
  clearTextureView(*view, integer ? GL_RGBA_INTEGER : GL_RGBA, integer ? GL_UNSIGNED_INT : GL_FLOAT,
                   integer ? static_cast<const void*>(values) : asFloat);
}

// ---- transfers ----------------------------------------------------------------------------------

void DeviceContext::readTexture(Resource* resource, uint32_t sub, const Box& box, void* out) {
  // Copies a box of one subresource to `out` with rows and slices end to end. The resource must be
  // a texture and the box already checked; `out` needs room for the slice pitch of the box times
  // its depth.
  auto* t = static_cast<Texture*>(resource);
  uint32_t mip = sub % t->mipLevels(), layer = sub / t->mipLevels();
  uint32_t w = box.right - box.left, h = box.bottom - box.top, d = box.back - box.front;
  // GL's third coordinate is the slice of a volume or the layer of an array.
  uint32_t z = t->is3D() ? box.front : layer;
  size_t bytes = size_t(formatSlicePitch(t->format(), w, h)) * d;
  if (t->usage() == Usage::STAGING) {
    const uint8_t* src = t->cpu_[sub].data();
    uint32_t rowPitch = formatRowPitch(t->format(), t->mipWidth(mip));
    uint32_t slicePitch = formatSlicePitch(t->format(), t->mipWidth(mip), t->mipHeight(mip));
    FormatLayout l = formatLayout(t->format());
    // Rows are counted in blocks: a height of 10 with 4-texel blocks is (10 + 3) / 4 = 3 rows.
    uint32_t rowBytes = formatRowPitch(t->format(), w), rows = (h + l.blockHeight - 1) / l.blockHeight;
    auto* dst = static_cast<uint8_t*>(out);
    for (uint32_t k = 0; k < d; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + (size_t(k) * rows + r) * rowBytes,
                    src + size_t(box.front + k) * slicePitch + size_t(box.top / l.blockHeight + r) * rowPitch +
                        formatRowPitch(t->format(), box.left),
                    rowBytes);
    return;
  }
  if (formatLayout(t->format()).compressed) {
    glGetCompressedTextureSubImage(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLint(z), GLsizei(w),
                                   GLsizei(h), GLsizei(d), GLsizei(bytes), out);
  } else {
    GLenum format = 0, type = 0;
    glTransferOf(t->format(), t->glInternalFormat(), format, type);
    glGetTextureSubImage(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLint(z), GLsizei(w), GLsizei(h),
                         GLsizei(d), format, type, GLsizei(bytes), out);
    // Turned back into the caller's bit order, so staging memory always holds the DXGI layout and
    // only GL storage the other one.
    if (t->glInternalFormat() == GL_DEPTH24_STENCIL8) swapDepth24Stencil8(out, bytes, false);
  }
}

void DeviceContext::writeTexture(Resource* resource, uint32_t sub, const Box& box, const void* data, uint32_t rowPitch,
                                 uint32_t depthPitch) {
  // The counterpart of readTexture, with the same demands on the resource and the box. It reads
  // rows at the caller's pitches.
  auto* t = static_cast<Texture*>(resource);
  uint32_t mip = sub % t->mipLevels(), layer = sub / t->mipLevels();
  uint32_t w = box.right - box.left, h = box.bottom - box.top, d = box.back - box.front;
  FormatLayout l = formatLayout(t->format());
  uint32_t rowBytes = formatRowPitch(t->format(), w), rows = (h + l.blockHeight - 1) / l.blockHeight;
  // A pitch of 0 means tightly packed, which is how scratch copies and unmap pass their data.
  if (rowPitch == 0) rowPitch = rowBytes;
  if (depthPitch == 0) depthPitch = rowPitch * rows;
  // Staging textures have no GL upload at all; the rows go straight into their memory.
  if (t->usage() == Usage::STAGING) {
    uint8_t* dst = t->cpu_[sub].data();
    uint32_t dstRow = formatRowPitch(t->format(), t->mipWidth(mip));
    uint32_t dstSlice = formatSlicePitch(t->format(), t->mipWidth(mip), t->mipHeight(mip));
    for (uint32_t k = 0; k < d; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(box.front + k) * dstSlice + size_t(box.top / l.blockHeight + r) * dstRow +
                        formatRowPitch(t->format(), box.left),
                    static_cast<const uint8_t*>(data) + size_t(k) * depthPitch + size_t(r) * rowPitch, rowBytes);
    return;
  }
  // GL takes tightly packed rows here; pitches of the caller are repacked.
  std::vector<uint8_t> packed;
  size_t bytes = size_t(rowBytes) * rows * d;
  bool depth24 = t->glInternalFormat() == GL_DEPTH24_STENCIL8;
  // The pitch between slices matters only with more than one. Depth-stencil data is always copied,
  // because the swap below works in place and must not alter the caller's memory.
  if (rowPitch != rowBytes || (d > 1 && depthPitch != rowBytes * rows) || depth24) {
    packed.resize(bytes);
    for (uint32_t k = 0; k < d; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(packed.data() + (size_t(k) * rows + r) * rowBytes,
                    static_cast<const uint8_t*>(data) + size_t(k) * depthPitch + size_t(r) * rowPitch, rowBytes);
    if (depth24) swapDepth24Stencil8(packed.data(), bytes, true);
    // From here on `data` points into `packed`, which therefore has to live until the upload
    // below.
    data = packed.data();
  }
  uint32_t z = t->is3D() ? box.front : layer;
  // Only a plain 2D texture takes the calls without a third coordinate; arrays, cubes and volumes
  // need z for the layer or slice.
  bool flat = t->glTarget() == GL_TEXTURE_2D;
  if (l.compressed) {
    if (flat)
      glCompressedTextureSubImage2D(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLsizei(w), GLsizei(h),
                                    t->glInternalFormat(), GLsizei(bytes), data);
    else
      glCompressedTextureSubImage3D(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLint(z), GLsizei(w),
                                    GLsizei(h), GLsizei(d), t->glInternalFormat(), GLsizei(bytes), data);
    return;
  }
  GLenum format = 0, type = 0;
  glTransferOf(t->format(), t->glInternalFormat(), format, type);
  if (flat)
    glTextureSubImage2D(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLsizei(w), GLsizei(h), format, type,
                        data);
  else
    glTextureSubImage3D(t->glName(), GLint(mip), GLint(box.left), GLint(box.top), GLint(z), GLsizei(w), GLsizei(h),
                        GLsizei(d), format, type, data);
}

void DeviceContext::copyResource(Resource* dst, Resource* src) {
  GlScope scope(device_.gl());
  // A resource copied onto itself, a mix of buffer and texture, or an immutable destination is
  // ignored.
  if (!dst || !src || dst == src || dst->dimension() != src->dimension() || dst->usage() == Usage::IMMUTABLE) return;
  if (dst->dimension() == ResourceDimension::BUFFER) {
    auto* d = static_cast<Buffer*>(dst);
    auto* s = static_cast<Buffer*>(src);
    if (d->desc().byteWidth != s->desc().byteWidth) return;
    glCopyNamedBufferSubData(s->glName(), d->glName(), 0, 0, s->desc().byteWidth);
    return;
  }
  auto* d = static_cast<Texture*>(dst);
  auto* s = static_cast<Texture*>(src);
  // Size, mips and layers have to match. Formats are compared for each subresource by the call
  // below.
  if (d->width() != s->width() || d->height() != s->height() || d->depth() != s->depth() ||
      d->mipLevels() != s->mipLevels() || d->arraySize() != s->arraySize())
    return;
  // Opens the GL scope again inside the one held here.
  for (uint32_t sub = 0; sub < s->subresourceCount(); ++sub) copySubresourceRegion(dst, sub, 0, 0, 0, src, sub, nullptr);
}

void DeviceContext::copySubresourceRegion(Resource* dst, uint32_t dstSub, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                                          Resource* src, uint32_t srcSub, const Box* srcBox) {
  GlScope scope(device_.gl());
  if (!dst || !src || dst->dimension() != src->dimension() || dst->usage() == Usage::IMMUTABLE) return;
  if (dst->dimension() == ResourceDimension::BUFFER) {
    auto* d = static_cast<Buffer*>(dst);
    auto* s = static_cast<Buffer*>(src);
    // A null box means the whole source. For a buffer only left and right are read, in bytes, and
    // they are widened so the sums below cannot wrap.
    uint64_t left = srcBox ? srcBox->left : 0, right = srcBox ? srcBox->right : s->desc().byteWidth;
    if (dstSub || srcSub || right <= left || right > s->desc().byteWidth ||
        dstX + (right - left) > d->desc().byteWidth)
      return;
    glCopyNamedBufferSubData(s->glName(), d->glName(), GLintptr(left), GLintptr(dstX), GLsizeiptr(right - left));
    return;
  }
  auto* d = static_cast<Texture*>(dst);
  auto* s = static_cast<Texture*>(src);
  FormatLayout ls = formatLayout(s->format()), ld = formatLayout(d->format());
  // Formats may differ when their blocks have the same size, as bits are copied without
  // conversion. Depth goes only to depth.
  if (ls.bytesPerBlock != ld.bytesPerBlock || ls.blockWidth != ld.blockWidth || ls.depth != ld.depth) return;
  Region from;
  if (!subresourceRegion(*s, srcSub, srcBox, from)) return;
  Box dstBox{dstX, dstY, dstZ, dstX + from.w, dstY + from.h, dstZ + from.d};
  Region to;
  // The source size placed at the destination has to pass the same bounds and block checks, so a
  // copy that does not fit is dropped whole and not clipped.
  if (!subresourceRegion(*d, dstSub, &dstBox, to)) return;
  Box box{from.x, from.y, from.z, from.x + from.w, from.y + from.h, from.z + from.d};
  if (s->usage() != Usage::STAGING && d->usage() != Usage::STAGING) {
    // With both textures on the GPU the copy stays there, and the CPU does not wait.
    glCopyImageSubData(s->glName(), s->glTarget(), GLint(from.mip), GLint(from.x), GLint(from.y),
                       GLint(s->is3D() ? from.z : from.layer), d->glName(), d->glTarget(), GLint(to.mip), GLint(to.x),
                       GLint(to.y), GLint(d->is3D() ? to.z : to.layer), GLsizei(from.w), GLsizei(from.h),
                       GLsizei(from.d));
    return;
  }
  // Staging textures live in memory: the copy reads back or uploads now, which is what makes a
  // following map of the staging texture see finished GPU work. A read back whose rows (and slices,
  // when there are several) lie end to end in the staging memory goes straight into it.
  if (d->usage() == Usage::STAGING && s->usage() != Usage::STAGING) {
    const uint32_t dstRow = formatRowPitch(d->format(), d->mipWidth(to.mip));
    const uint32_t dstSlice = formatSlicePitch(d->format(), d->mipWidth(to.mip), d->mipHeight(to.mip));
    // The box must start at the left edge and fill the row of the destination level, because
    // readTexture leaves no gaps between rows. If a row has 1024 bytes, a full-width copy to y 64
    // of an uncompressed format lands at byte 65536.
    const bool wholeRows = to.x == 0 && formatRowPitch(d->format(), from.w) == dstRow;
    const bool wholeSlices = from.d == 1 || (to.y == 0 && formatSlicePitch(d->format(), from.w, from.h) == dstSlice);
    if (wholeRows && wholeSlices) {
      readTexture(s, srcSub, box,
                  d->cpu_[dstSub].data() + size_t(to.z) * dstSlice + size_t(to.y / ld.blockHeight) * dstRow);
      return;
    }
  }
  // Covers uploads from staging, copies between two staging textures, and read backs that do not
  // lie end to end. Rows are tight in the scratch, hence the zero pitches below.
  std::vector<uint8_t> scratch(size_t(formatSlicePitch(s->format(), from.w, from.h)) * from.d);
  readTexture(s, srcSub, box, scratch.data());
  writeTexture(d, dstSub, dstBox, scratch.data(), 0, 0);
}

void DeviceContext::updateSubresource(Resource* dst, uint32_t sub, const Box* box, const void* data, uint32_t rowPitch,
                                      uint32_t depthPitch) {
  // Immutable resources are stopped here and not in uploadInitial, which has to be able to fill
  // them when they are created.
  if (dst && dst->usage() == Usage::IMMUTABLE) return;
  uploadInitial(dst, sub, box, data, rowPitch, depthPitch);
}

void DeviceContext::uploadInitial(Resource* dst, uint32_t sub, const Box* box, const void* data, uint32_t rowPitch,
                                  uint32_t depthPitch) {
  GlScope scope(device_.gl());
  if (!dst || !data) return;
  if (dst->dimension() == ResourceDimension::BUFFER) {
    auto* b = static_cast<Buffer*>(dst);
    uint64_t left = box ? box->left : 0, right = box ? box->right : b->desc().byteWidth;
    // GL refuses to update a buffer that is mapped, so the upload is dropped until it has been
    // unmapped.
    if (sub != 0 || right <= left || right > b->desc().byteWidth || b->mapped_) return;
    glNamedBufferSubData(b->glName(), GLintptr(left), GLsizeiptr(right - left), data);
    return;
  }
  auto* t = static_cast<Texture*>(dst);
  Region r;
  if (!subresourceRegion(*t, sub, box, r)) return;
  // Rebuilt from the checked region, so a null box arrives in writeTexture as the whole level.
  Box full{r.x, r.y, r.z, r.x + r.w, r.y + r.h, r.z + r.d};
  writeTexture(t, sub, full, data, rowPitch, depthPitch);
}

Result DeviceContext::map(Resource* resource, uint32_t sub, Map type, uint32_t, MappedSubresource* mapped) {
  GlScope scope(device_.gl());
  if (!resource || !mapped) return kInvalidArg;
  *mapped = {};
  bool writeKind = type == Map::WRITE_DISCARD || type == Map::WRITE_NO_OVERWRITE;
  // Dynamic resources can only be written, by discarding the contents or by promising not to touch
  // data in use.
  if (resource->usage() == Usage::DYNAMIC && !writeKind) return kInvalidArg;
  if (resource->usage() == Usage::STAGING && writeKind && resource->dimension() != ResourceDimension::BUFFER)
    return kInvalidArg;
  if (resource->usage() == Usage::DEFAULT || resource->usage() == Usage::IMMUTABLE) return kInvalidArg;
  if (resource->dimension() == ResourceDimension::BUFFER) {
    auto* b = static_cast<Buffer*>(resource);
    // A buffer is one subresource and can be mapped once at a time.
    if (sub != 0 || b->mapped_) return kInvalidArg;
    GLbitfield access = 0;
    switch (type) {
      case Map::READ: access = GL_MAP_READ_BIT; break;
      case Map::WRITE: access = GL_MAP_WRITE_BIT; break;
      case Map::READ_WRITE: access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT; break;
      case Map::WRITE_DISCARD:
        // Orphaning gives the buffer fresh storage; draws still using the old one keep it.
        glNamedBufferData(b->glName(), b->desc().byteWidth, nullptr,
                          b->usage() == Usage::DYNAMIC ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW);
        // No waiting is needed: the storage was just replaced, so no GPU work can be using it.
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        break;
      // Here the caller promises not to overwrite anything the GPU still reads, and GL does not
      // check it.
      case Map::WRITE_NO_OVERWRITE: access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT; break;
    }
    // Without the unsynchronised bit GL waits for the GPU here, which is what a read map needs.
    void* p = glMapNamedBufferRange(b->glName(), 0, b->desc().byteWidth, access);
    // On failure *mapped stays zeroed and the buffer does not count as mapped, so the call can be
    // repeated.
    if (!p) return kFail;
    b->mapped_ = true;
    mapped->data = p;
    mapped->rowPitch = mapped->depthPitch = b->desc().byteWidth;
    return kOk;
  }
  auto* t = static_cast<Texture*>(resource);
  if (sub >= t->subresourceCount()) return kInvalidArg;
  uint32_t mip = sub % t->mipLevels();
  // Pitches are those of the mip and not of the top level, and count rows of blocks for compressed
  // formats.
  mapped->rowPitch = formatRowPitch(t->format(), t->mipWidth(mip));
  mapped->depthPitch = formatSlicePitch(t->format(), t->mipWidth(mip), t->mipHeight(mip));
  if (t->usage() == Usage::STAGING) {
    // Staging memory is the texture itself: any number of its subresources may be mapped.
    mapped->data = t->cpu_[sub].data();
    return kOk;
  }
  // A dynamic texture is written whole through a scratch copy, so only a discarding map makes sense.
  if (type != Map::WRITE_DISCARD || t->mappedSubresource_ >= 0) {
    *mapped = {};
    return kInvalidArg;
  }
  // The scratch starts out as zeros, and unmap uploads the whole level, so texels the caller
  // leaves unwritten become zero and do not keep their old value.
  t->mapScratch_.assign(size_t(mapped->depthPitch) * t->mipDepth(mip), 0);
  mapped->data = t->mapScratch_.data();
  // Marks the texture as mapped. A negative value means not mapped, and only one subresource can
  // be mapped at a time.
  t->mappedSubresource_ = int32_t(sub);
  return kOk;
}

void DeviceContext::unmap(Resource* resource, uint32_t sub) {
  GlScope scope(device_.gl());
  if (!resource) return;
  if (resource->dimension() == ResourceDimension::BUFFER) {
    auto* b = static_cast<Buffer*>(resource);
    // An unmap without a matching map is ignored.
    if (!b->mapped_ || sub != 0) return;
    glUnmapNamedBuffer(b->glName());
    b->mapped_ = false;
    return;
  }
  auto* t = static_cast<Texture*>(resource);
  // Staging textures return here too: their writes went straight into the memory that is the
  // texture. For a dynamic one the subresource has to be the mapped one.
  if (t->usage() != Usage::DYNAMIC || t->mappedSubresource_ != int32_t(sub)) return;
  t->mappedSubresource_ = -1;
  {
    uint32_t mip = sub % t->mipLevels();
    Box box{0, 0, 0, t->mipWidth(mip), t->mipHeight(mip), t->is3D() ? t->mipDepth(mip) : 1};
    // This is where the caller's data reaches GL; between map and unmap the texture is unchanged.
    writeTexture(t, sub, box, t->mapScratch_.data(), 0, 0);
    // clear() keeps the allocation, so mapping the texture every frame does not allocate each
    // time.
    t->mapScratch_.clear();
  }
}

// ---- queries ------------------------------------------------------------------------------------

void DeviceContext::begin(Query* query) {
  GlScope scope(device_.gl());
  // Only occlusion queries have a start. The other kinds mark a single point and are issued
  // entirely by end().
  if (query && query->desc().query == QueryType::OCCLUSION) glBeginQuery(GL_SAMPLES_PASSED, query->name_);
}

void DeviceContext::end(Query* query) {
  GlScope scope(device_.gl());
  if (!query) return;
  switch (query->desc().query) {
    case QueryType::OCCLUSION: glEndQuery(GL_SAMPLES_PASSED); break;
    case QueryType::TIMESTAMP:
      // The GL query is made at its first write: the engine's contexts hold many timestamp slots that
      // a frame without profiling never writes.
      if (!query->name_) {
        glCreateQueries(GL_TIMESTAMP, 1, &query->name_);
        query->labelGlObject();
      }
      glQueryCounter(query->name_, GL_TIMESTAMP);
      break;
    case QueryType::EVENT:
      // A fence marks one point in the command stream and cannot be reused, so issuing the query
      // again replaces it.
      if (query->fence_) glDeleteSync(static_cast<GLsync>(query->fence_));
      query->fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      break;
    case QueryType::TIMESTAMP_DISJOINT: break;
  }
  // getData refuses occlusion and timestamp queries until this is set.
  query->issued_ = true;
}

Result DeviceContext::getData(Query* query, void* data, uint32_t size, uint32_t flags) {
  GlScope scope(device_.gl());
  // Null data is allowed and only asks whether the result is ready. Otherwise the size has to
  // match exactly.
  if (!query || (data && size != query->dataSize())) return kInvalidArg;
  switch (query->desc().query) {
    case QueryType::TIMESTAMP_DISJOINT: {
      // Ready at once and the same each time, so it needs no GL query: the frequency is fixed and
      // the clock is reported as continuous.
      QueryDataTimestampDisjoint result;
      result.frequency = 1000000000ull;   // GL timestamps count nanoseconds
      result.disjoint = 0;
      if (data) std::memcpy(data, &result, sizeof result);
      return kOk;
    }
    case QueryType::EVENT: {
      if (!query->fence_) return kInvalidCall;
      // The timeout of 0 makes this a poll. Unless the caller forbids it, the fence is flushed,
      // since one still waiting in the command queue would never signal.
      GLenum r = glClientWaitSync(static_cast<GLsync>(query->fence_),
                                  (flags & ASYNC_GETDATA_DONOTFLUSH) ? 0 : GL_SYNC_FLUSH_COMMANDS_BIT, 0);
      // Not signalled yet is no error: kFalse tells the caller to ask again.
      if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) return kFalse;
      int32_t done = 1;
      if (data) std::memcpy(data, &done, sizeof done);
      return kOk;
    }
    case QueryType::OCCLUSION:
    case QueryType::TIMESTAMP: {
      if (!query->issued_) return kInvalidCall;
      GLuint available = GL_FALSE;
      glGetQueryObjectuiv(query->name_, GL_QUERY_RESULT_AVAILABLE, &available);
      if (!available) {
        // Pushes the pending commands to the GPU, so a loop that polls for the result comes to an
        // end.
        if (!(flags & ASYNC_GETDATA_DONOTFLUSH)) glFlush();
        return kFalse;
      }
      GLuint64 value = 0;
      glGetQueryObjectui64v(query->name_, GL_QUERY_RESULT, &value);
      if (data) std::memcpy(data, &value, sizeof value);
      return kOk;
    }
  }
  return kInvalidArg;
}

void DeviceContext::flush() {
  GlScope scope(device_.gl());
  glFlush();
}

namespace {

// wchar_t holds UTF-32 here; anything that is not a Unicode scalar value becomes U+FFFD.
void appendUtf8(std::string& out, uint32_t c) {
  // Surrogates and values past the Unicode range are not characters. A negative wchar_t turns into
  // a huge unsigned value and is caught here as well.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits, 3, go into C0 and the lower six, 0x29, into 80.
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC, six bits in each of the last two bytes.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

void DeviceContext::beginEvent(const wchar_t* name) {
  GlScope scope(device_.gl());
  // The limits are asked for once, at the first event; 0 means not asked yet.
  if (maxDebugGroupDepth_ == 0) {
    glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &maxDebugGroupDepth_);
    glGetIntegerv(GL_MAX_DEBUG_MESSAGE_LENGTH, &maxDebugMessageLength_);
  }
  GLint maxDepth = maxDebugGroupDepth_, maxLength = maxDebugMessageLength_;
  // The stack holds the default group as its first entry.
  if (droppedDebugGroups_ || GLint(debugGroupDepth_) + 1 >= maxDepth) {
    // Once a group has been dropped, the ones nested in it are dropped too, so each endEvent can
    // be matched by counting alone. With a limit of 64, 63 groups are pushed and the 64th is
    // dropped.
    ++droppedDebugGroups_;
    return;
  }
  std::string text;
  // A null name pushes a group with an empty label, so that the matching endEvent still finds one.
  for (const wchar_t* p = name; p && *p; ++p) {
    size_t before = text.size();
    appendUtf8(text, uint32_t(*p));
    // Longer messages are refused by GL; cut whole characters instead.
    if (maxLength > 0 && text.size() >= size_t(maxLength)) {
      text.resize(before);
      break;
    }
  }
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, GLsizei(text.size()), text.c_str());
  ++debugGroupDepth_;
}

void DeviceContext::endEvent() {
  GlScope scope(device_.gl());
  // Dropped groups are the innermost ones, so they end first and without a GL call.
  if (droppedDebugGroups_) {
    --droppedDebugGroups_;
    return;
  }
  // An end without a begin is ignored; popping the default group would raise a GL error.
  if (debugGroupDepth_ == 0) return;
  glPopDebugGroup();
  --debugGroupDepth_;
}

void DeviceContext::clearState() {
  GlScope scope(device_.gl());
  // Each slot is emptied through assign, because the slots are raw pointers: overwriting the block
  // alone would lose the references it holds.
  for (auto& st : state_.stages) {
    assign(st.shader, static_cast<Shader*>(nullptr));
    for (auto& b : st.constantBuffers) assign(b, static_cast<Buffer*>(nullptr));
    for (auto& v : st.resources) assign(v, static_cast<ShaderResourceView*>(nullptr));
    for (auto& s : st.samplers) assign(s, static_cast<SamplerState*>(nullptr));
  }
  for (auto& u : state_.computeUavs) assign(u, static_cast<UnorderedAccessView*>(nullptr));
  assign(state_.inputLayout, static_cast<InputLayout*>(nullptr));
  for (auto& b : state_.vertexBuffers) assign(b, static_cast<Buffer*>(nullptr));
  assign(state_.indexBuffer, static_cast<Buffer*>(nullptr));
  assign(state_.rasterizer, static_cast<RasterizerState*>(nullptr));
  assign(state_.blend, static_cast<BlendState*>(nullptr));
  assign(state_.depthStencil, static_cast<DepthStencilState*>(nullptr));
  for (auto& r : state_.renderTargets) assign(r, static_cast<RenderTargetView*>(nullptr));
  assign(state_.depthTarget, static_cast<DepthStencilView*>(nullptr));
  // Resets the plain values too, such as topology, strides, viewports and blend factor. The names
  // of what GL has bound are kept outside this block and stay, as GL still has those objects
  // bound.
  state_ = ContextState{};
  // GL still holds the old settings, so the next draw has to send all of its state again.
  state_.dirty = ContextState::DIRTY_ALL;
}

}  // namespace platform::gpu
