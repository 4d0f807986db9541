// The kit device's pipeline state: the state words and bindings the kit sets, what they become on the
// context before every draw, the draws, compute bindings and dispatch, and the begin/end pair that
// saves and restores the host's state around the kit's drawing.

#include <algorithm>
#include <cstring>

#include "spark/spfxengine/src/engine/device/device.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/unordered_access_view.h"

namespace SPFXEngine::DirectX11 {

namespace gpu = platform::gpu;

namespace {

constexpr uint32_t kRegisterBytes = 16;

// Replaces count bits of word starting at bit first and leaves the rest; bits of value beyond
// count are dropped. For example setBits(0xFFF, 4, 4, 0x12) has mask 0xF0, keeps 0xF0F and adds
// 0x20, which gives 0xF2F. The count must stay below 32, since shifting a 32-bit value by 32 is
// undefined.
uint32_t setBits(uint32_t word, int first, int count, uint32_t value) {
  const uint32_t mask = ((1u << count) - 1u) << first;
  return (word & ~mask) | ((value << first) & mask);
}

uint32_t bits(uint32_t word, int first, int count) { return (word >> first) & ((1u << count) - 1u); }

// Indexed by the three function bits of word B, so the eight entries cover every value the field
// can hold. The order is the kit's own numbering and must not be sorted into the graphics layer's.
constexpr gpu::ComparisonFunc kStencilFunctions[8] = {
    gpu::ComparisonFunc::ALWAYS,  gpu::ComparisonFunc::NEVER,         gpu::ComparisonFunc::EQUAL,
    gpu::ComparisonFunc::NOT_EQUAL, gpu::ComparisonFunc::GREATER,     gpu::ComparisonFunc::GREATER_EQUAL,
    gpu::ComparisonFunc::LESS,    gpu::ComparisonFunc::LESS_EQUAL};

// Operation index 0-7 (keep, zero, replace, increment-saturate, decrement-saturate, invert, increment,
// decrement) in the graphics layer's numbering, which starts at 1.
gpu::StencilOp stencilOperation(uint32_t index) { return static_cast<gpu::StencilOp>(index + 1); }

// Unpacks word B: bit 0 depth test, bit 1 depth write, bit 2 reversed depth, bit 3 stencil enable,
// bits 4-11 read mask, 12-19 write mask, 20-22 function, 23-25 pass, 26-28 fail and 29-31
// depth-fail operation. setDepthState and setStencilState pack the same layout, so a change here
// has to be made there too. The result depends on the word alone, which lets depthStencilState use
// the word as its cache key.
gpu::DepthStencilDesc depthStencilDescription(uint32_t wordB) {
  const bool test = bits(wordB, 0, 1), write = bits(wordB, 1, 1), reversed = bits(wordB, 2, 1);
  gpu::DepthStencilDesc desc;
  // Writing depth needs the depth unit enabled even when no test is wanted. Word 2 (write only)
  // therefore gives enabled, mask ALL and function ALWAYS; word 3 gives LESS_EQUAL and word 7
  // GREATER_EQUAL.
  desc.depthEnable = test || write;
  desc.depthWriteMask = write ? gpu::DepthWriteMask::ALL : gpu::DepthWriteMask::ZERO;
  desc.depthFunc = !test ? gpu::ComparisonFunc::ALWAYS
                         : reversed ? gpu::ComparisonFunc::GREATER_EQUAL : gpu::ComparisonFunc::LESS_EQUAL;
  desc.stencilEnable = bits(wordB, 3, 1);
  desc.stencilReadMask = static_cast<uint8_t>(bits(wordB, 4, 8));
  desc.stencilWriteMask = static_cast<uint8_t>(bits(wordB, 12, 8));
  gpu::DepthStencilOpDesc face;
  face.stencilFunc = kStencilFunctions[bits(wordB, 20, 3)];
  face.stencilPassOp = stencilOperation(bits(wordB, 23, 3));
  face.stencilFailOp = stencilOperation(bits(wordB, 26, 3));
  face.stencilDepthFailOp = stencilOperation(bits(wordB, 29, 3));
  desc.frontFace = face;
  desc.backFace = face;
  return desc;
}

template <class T>
T* resourceOf(const sprite_particles::Resource* resource) {
  // An unchecked downcast: the caller must pass a resource whose real type is T, because nothing
  // is verified at run time. Null stays null.
  return static_cast<T*>(const_cast<sprite_particles::Resource*>(resource));
}

}  // namespace

// --- state words ---

void Device::setCullClass(int32_t cullClass) { words_.a = setBits(words_.a, 4, 4, static_cast<uint32_t>(cullClass)); }

// Word A holds the rasterizer base in bits 0-3 and the blend mode in bits 8-11. A nonzero base
// forces blend mode 0: (3, 0) stores mode 3, while (3, 6) stores base 6 and mode 0. The base is
// masked before that test, so 16 counts as 0.
void Device::setBlendMode(int32_t blendMode, int32_t rasterizerBase) {
  const auto base = static_cast<uint32_t>(rasterizerBase) & 0xFu;
  words_.a = setBits(words_.a, 0, 4, base);
  words_.a = setBits(words_.a, 8, 4, base != 0 ? 0u : static_cast<uint32_t>(blendMode));
}

// Rewrites the low three bits of word B together and leaves the stencil bits above them as they
// were.
void Device::setDepthState(bool test, bool write, bool reversed) {
  words_.b = setBits(words_.b, 0, 3, (test ? 1u : 0u) | (write ? 2u : 0u) | (reversed ? 4u : 0u));
}

void Device::setStencilState(bool enable, uint8_t reference, uint8_t readMask, uint8_t writeMask, int32_t function,
                             int32_t passOperation, int32_t failOperation, int32_t depthFailOperation) {
  // The reference goes into word A because it is passed to the context beside the state object and
  // is not part of it. Kept out of word B, a changing reference does not make depthStencilState
  // create another object.
  words_.a = setBits(words_.a, 12, 8, reference);
  uint32_t b = words_.b;
  b = setBits(b, 3, 1, enable ? 1u : 0u);
  b = setBits(b, 4, 8, readMask);
  b = setBits(b, 12, 8, writeMask);
  // The function and the three operations keep their low three bits only, so 8 is stored as 0 and
  // 9 as 1.
  b = setBits(b, 20, 3, static_cast<uint32_t>(function));
  b = setBits(b, 23, 3, static_cast<uint32_t>(passOperation));
  b = setBits(b, 26, 3, static_cast<uint32_t>(failOperation));
  b = setBits(b, 29, 3, static_cast<uint32_t>(depthFailOperation));
  words_.b = b;
}

// --- bindings ---

void Device::setPixelTexture(int32_t reg, sprite_particles::Texture* texture, int32_t filter, int32_t addressU,
                             int32_t addressV, bool mipmaps) {
  // A register out of range is ignored and the bindings stay as they are. Filter and address
  // values are stored as given; sampler() clamps them when a draw applies them.
  if (reg < 0 || reg >= kPixelTextureSlots) return;
  bindings_.pixelTextures[reg] = {resourceOf<Texture>(texture), filter, addressU, addressV, mipmaps};
}

void Device::setVertexTexture(int32_t reg, sprite_particles::Texture* texture, int32_t filter, int32_t addressU,
                              int32_t addressV) {
  if (reg < 0 || reg >= kVertexTextureSlots) return;
  bindings_.vertexTextures[reg] = {resourceOf<Texture>(texture), filter, addressU, addressV};
}

void Device::setShader(sprite_particles::Shader* shader) { bindings_.shader = resourceOf<Shader>(shader); }

namespace {

// Mode 0 forgets every register; mode 1 or 2 saves the list's length in its checkpoint the first time
// and rewinds the list to it the next times, and clears the other checkpoint of mode 1 (mode 2 leaves
// checkpoint 1 alone).
template <int kRegisters>
void applyListMode(ConstantList<kRegisters>& list, int32_t mode) {
  // Rewinding cuts the list of touched registers but not their data pointers. With 3 registers
  // listed, mode 1 saves 3; after two more are touched the count is 5, and mode 1 again sets it
  // back to 3, so the last two are no longer uploaded. A register among the first 3 that was set
  // again meanwhile keeps its newer data.
  if (mode == 0) {
    list.count = 0;
    list.checkpoints[0] = 0;
    return;
  }
  if (mode != 1 && mode != 2) return;
  // Zero stands for "nothing saved yet", so a checkpoint taken on an empty list still counts as
  // unsaved and the next call with that mode saves again.
  uint32_t& checkpoint = list.checkpoints[mode - 1];
  if (checkpoint == 0)
    checkpoint = list.count;
  else
    list.count = checkpoint;
  if (mode == 1) list.checkpoints[1] = 0;
}

template <int kRegisters>
void touchRegister(ConstantList<kRegisters>& list, int32_t reg, const void* data, uint32_t elementCount,
                   uint32_t elementSize) {
  if (reg < 0 || reg >= kRegisters) return;
  // Only the pointer is kept. uploadConstants reads through it on each draw while the register is
  // listed, so the caller's memory has to stay valid and hold the wanted values until the last
  // such draw.
  list.registers[reg] = {data, elementSize, elementCount};
  // A register already in the list keeps its place: its entry now points at the new data.
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.touched[i] == reg) return;
  // List order is upload order, which matters when entries overlap: if register 0 is touched with
  // four 16-byte elements and register 2 after it, register 2's data replaces the third element.
  list.touched[list.count++] = static_cast<uint8_t>(reg);
}

}  // namespace

// The vertex and pixel lists follow the same mode, but each has its own count and checkpoints, so
// they may rewind to different lengths.
void Device::setConstantListMode(int32_t mode) {
  applyListMode(bindings_.vertexConstants, mode);
  applyListMode(bindings_.pixelConstants, mode);
}

void Device::setVertexConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) {
  touchRegister(bindings_.vertexConstants, reg, data, elementCount, elementSize);
}

void Device::setPixelConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) {
  touchRegister(bindings_.pixelConstants, reg, data, elementCount, elementSize);
}

void Device::setVertexBuffer(int32_t slot, sprite_particles::VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  if (slot < 0 || slot >= kVertexBufferBindings) return;
  // Null clears the offset and stride as well, so nothing of the former binding reaches the next
  // draw.
  if (!buffer)
    bindings_.vertexBuffers[slot] = {};
  else
    bindings_.vertexBuffers[slot] = {resourceOf<VertexBuffer>(buffer), offset, stride};
}

void Device::setIndexBuffer(sprite_particles::IndexBuffer* buffer) {
  bindings_.indexBuffer = resourceOf<IndexBuffer>(buffer);
}

// --- apply before draw ---

gpu::SamplerState* Device::sampler(int32_t filter, int32_t addressU, int32_t addressV, bool mipmaps) const {
  // Clamping keeps the table index valid for whatever the setters stored: filter 7 is read as 3
  // and address -1 as 0.
  return builtIns_.sampler(builtInSamplerIndex(std::clamp(filter, 0, 3), std::clamp(addressU, 0, 2),
                                               std::clamp(addressV, 0, 2), mipmaps));
}

// Creates one state object for each distinct word B and reuses it afterwards. The caller gets no
// reference of its own to release. A failed creation returns null and is not cached, so the next
// draw with that word tries again.
gpu::DepthStencilState* Device::depthStencilState(uint32_t wordB) {
  auto found = depthStencilStates_.find(wordB);
  if (found != depthStencilStates_.end()) return found->second;
  gpu::DepthStencilState* state = nullptr;
  if (gpu::failed(hostDevice_->createDepthStencilState(depthStencilDescription(wordB), &state))) return nullptr;
  depthStencilStates_.emplace(wordB, state);
  return state;
}

// Copies the touched registers into the stage's constant buffer. A register entry of 16-byte elements
// copies its elements into consecutive registers; one of other elements (a matrix of 3-column rows,
// say) copies at most four of them, one per register, and completes each register to a row of a 4x4
// matrix whose last column is 0, 0, 0, 1. Registers past the buffer are left out.
template <int kRegisters>
void Device::uploadConstants(const ConstantList<kRegisters>& list, gpu::Buffer* buffer) {
  if (!buffer) return;
  gpu::MappedSubresource mapped;
  // When mapping fails the upload is skipped, but the draw that asked for it still goes ahead.
  if (gpu::failed(context_->map(buffer, 0, gpu::Map::WRITE_DISCARD, 0, &mapped)) || !mapped.data) return;
  auto* out = static_cast<uint8_t*>(mapped.data);
  // WRITE_DISCARD hands back memory with undefined contents, so the whole buffer is cleared first;
  // registers that no entry covers then read as zero.
  std::memset(out, 0, kRegisters * kRegisterBytes);
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t reg = list.touched[i];
    const auto& entry = list.registers[reg];
    if (!entry.data) continue;
    const auto* data = static_cast<const uint8_t*>(entry.data);
    // Registers left from reg to the end of the buffer. In a buffer of 32 registers, an entry of 4
    // elements at register 30 copies just 2.
    const uint32_t room = kRegisters - reg;
    if (entry.elementSize == kRegisterBytes) {
      std::memcpy(out + reg * kRegisterBytes, data, std::min(entry.elementCount, room) * kRegisterBytes);
      continue;
    }
    const uint32_t rows = std::min({entry.elementCount, 4u, room});
    const uint32_t rowBytes = std::min(entry.elementSize, kRegisterBytes);
    for (uint32_t row = 0; row < rows; ++row) {
      // The target advances by 16 bytes a row and the source by its own element size. Four 12-byte
      // elements at register 8 come from offsets 0, 12, 24 and 36, fill registers 8 to 11, and get
      // 0, 0, 0, 1 as their fourth components. Elements over 16 bytes are cut to 16, and their
      // fourth component is overwritten as well.
      uint8_t* target = out + (reg + row) * kRegisterBytes;
      std::memcpy(target, data + size_t(row) * entry.elementSize, rowBytes);
      const float last = row == 3 ? 1.0f : 0.0f;
      std::memcpy(target + 12, &last, sizeof last);
    }
  }
  context_->unmap(buffer, 0);
}

// Sends the recorded words and bindings to the context in full on every draw, without comparing
// them with what is already bound. The draw methods call it with the device lock held and then set
// the topology, the rasterizer and, for indexed draws, the index buffer themselves.
void Device::applyState() {
  // 1. Depth and stencil, by word B, with word A's stencil reference.
  context_->omSetDepthStencilState(depthStencilState(words_.b), bits(words_.a, 12, 8));
  // 2. Blend.
  const uint32_t blendMode = bits(words_.a, 8, 4);
  // A blend mode past the table falls back to entry 0. No blend factor is given, and the sample
  // mask lets all samples through.
  context_->omSetBlendState(builtIns_.blend[blendMode < kBuiltInBlendStates ? blendMode : 0], nullptr, 0xffffffffu);
  // 3. Vertex-stage textures (read without mips).
  gpu::ShaderResourceView* vertexViews[kVertexTextureSlots] = {};
  gpu::SamplerState* vertexSamplers[kVertexTextureSlots] = {};
  for (int i = 0; i < kVertexTextureSlots; ++i) {
    const VertexTextureSlot& slot = bindings_.vertexTextures[i];
    vertexViews[i] = slot.texture ? slot.texture->view() : nullptr;
    vertexSamplers[i] = sampler(slot.filter, slot.addressU, slot.addressV, false);
  }
  // The whole slot range is set, empty slots included, so a texture of the host or of an earlier
  // draw cannot stay visible to the shader.
  context_->setShaderResources(gpu::ShaderStage::VERTEX, 0, kVertexTextureSlots, vertexViews);
  context_->setSamplers(gpu::ShaderStage::VERTEX, 0, kVertexTextureSlots, vertexSamplers);
  // 4. Pixel-stage textures; an empty slot reads white.
  gpu::ShaderResourceView* pixelViews[kPixelTextureSlots] = {};
  gpu::SamplerState* pixelSamplers[kPixelTextureSlots] = {};
  for (int i = 0; i < kPixelTextureSlots; ++i) {
    const PixelTextureSlot& slot = bindings_.pixelTextures[i];
    pixelViews[i] = slot.texture ? slot.texture->view() : builtIns_.defaultWhite.view;
    pixelSamplers[i] = sampler(slot.filter, slot.addressU, slot.addressV, slot.mipmaps);
  }
  context_->setShaderResources(gpu::ShaderStage::PIXEL, 0, kPixelTextureSlots, pixelViews);
  context_->setSamplers(gpu::ShaderStage::PIXEL, 0, kPixelTextureSlots, pixelSamplers);
  // 5. Vertex buffers and the shader.
  gpu::Buffer* buffers[kVertexBufferBindings] = {};
  uint32_t strides[kVertexBufferBindings] = {};
  uint32_t offsets[kVertexBufferBindings] = {};
  for (int i = 0; i < kVertexBufferBindings; ++i) {
    const VertexBufferSlot& slot = bindings_.vertexBuffers[i];
    buffers[i] = slot.buffer ? slot.buffer->buffer() : nullptr;
    strides[i] = slot.stride;
    offsets[i] = slot.offset;
  }
  context_->iaSetVertexBuffers(0, kVertexBufferBindings, buffers, strides, offsets);
  const ShaderObjects none;
  const ShaderObjects& shader = bindings_.shader ? bindings_.shader->objects() : none;
  context_->iaSetInputLayout(shader.inputLayout);
  context_->setShader(gpu::ShaderStage::VERTEX, shader.vertex);
  // The geometry stage is set on each draw too; otherwise a geometry shader left by the host or an
  // earlier draw would stay active.
  context_->setShader(gpu::ShaderStage::GEOMETRY, shader.geometry);
  context_->setShader(gpu::ShaderStage::PIXEL, shader.pixel);
  // 6, 7. The constants of both stages, each into its constant buffer 0.
  uploadConstants(bindings_.vertexConstants, builtIns_.vertexConstants);
  // Constant buffer 0 is set again on every draw, so a buffer bound there with
  // bindVertexConstantBuffer is replaced by the next draw. Buffers bound to higher registers are
  // left alone. The pixel stage below works the same way.
  context_->setConstantBuffers(gpu::ShaderStage::VERTEX, 0, 1, &builtIns_.vertexConstants);
  uploadConstants(bindings_.pixelConstants, builtIns_.pixelConstants);
  context_->setConstantBuffers(gpu::ShaderStage::PIXEL, 0, 1, &builtIns_.pixelConstants);
}

// --- draws ---

bool Device::setTopology(sprite_particles::Topology topology) {
  gpu::PrimitiveTopology primitives;
  switch (topology) {
    case sprite_particles::Topology::LineList: primitives = gpu::PrimitiveTopology::LINELIST; break;
    case sprite_particles::Topology::TriangleList: primitives = gpu::PrimitiveTopology::TRIANGLELIST; break;
    case sprite_particles::Topology::PointList: primitives = gpu::PrimitiveTopology::POINTLIST; break;
    // On an unknown topology the draw methods return without drawing, although applyState has
    // already changed the context.
    default: return false;
  }
  context_->iaSetPrimitiveTopology(primitives);
  return true;
}

// Rasterizer index = cull x 2 + fill, cull front, back, none: with base b, cull class 0 draws with
// b, 1 with b + 2, 2 with b + 4, and 3 draws twice, with b + 2 (back faces culled) and then with b
// (front faces culled). An index past the table draws with the layer's default rasterizer.
template <class Issue>
void Device::drawWithCulling(Issue&& issue) {
  // The callable can run twice, so it must not use up anything it captures. With base 1, class 0
  // draws with rasterizer 1, class 1 with 3, class 2 with 5, and class 3 with 3 and then 1.
  // Classes 4 to 15 fit the field and draw with the base, like class 0.
  const uint32_t base = bits(words_.a, 0, 4);
  const uint32_t cullClass = bits(words_.a, 4, 4);
  const auto rasterizer = [this](uint32_t index) {
    return index < kBuiltInRasterizerStates ? builtIns_.rasterizer[index] : nullptr;
  };
  if (cullClass == 3) {
    context_->rsSetState(rasterizer(base + 2));
    issue();
    context_->rsSetState(rasterizer(base));
    issue();
    return;
  }
  context_->rsSetState(rasterizer(base + (cullClass == 1 ? 2 : cullClass == 2 ? 4 : 0)));
  issue();
}

void Device::draw(sprite_particles::Topology topology, uint32_t vertexCount) {
  // The lock is held from applying the state to the last draw call, so another thread that takes
  // the same lock cannot change the context in between.
  gpu::DeviceLock lock(*hostDevice_);
  applyState();
  if (!setTopology(topology)) return;
  drawWithCulling([&] { context_->draw(vertexCount, 0); });
}

void Device::drawIndexed(sprite_particles::Topology topology, uint32_t firstIndex, uint32_t indexCount) {
  if (!bindings_.indexBuffer) return;
  gpu::DeviceLock lock(*hostDevice_);
  applyState();
  if (!setTopology(topology)) return;
  // Indices are 16-bit, so firstIndex becomes a byte offset of twice its value: 6 gives 12. As the
  // offset is already in the binding, the draw below starts at index 0.
  context_->iaSetIndexBuffer(bindings_.indexBuffer->buffer(), gpu::Format::R16_UINT, firstIndex * 2);
  drawWithCulling([&] { context_->drawIndexed(indexCount, 0, 0); });
}

void Device::drawInstanced(sprite_particles::Topology topology, uint32_t verticesPerInstance, uint32_t instanceCount,
                           uint32_t firstVertex, uint32_t firstInstance) {
  gpu::DeviceLock lock(*hostDevice_);
  applyState();
  if (!setTopology(topology)) return;
  drawWithCulling([&] { context_->drawInstanced(verticesPerInstance, instanceCount, firstVertex, firstInstance); });
}

// --- constant buffers, compute and geometry bindings ---

namespace {

gpu::Buffer* bufferOf(sprite_particles::ConstantBuffer* buffer) {
  return buffer ? static_cast<ConstantBuffer*>(buffer)->buffer() : nullptr;
}

// Binds straight to the context and records nothing in bindings_, so clearing the bindings in
// begin() does not undo it. A null buffer empties the register; a register out of range is
// ignored.
void bindConstants(gpu::DeviceContext& context, gpu::ShaderStage stage, int32_t reg, gpu::Buffer* buffer) {
  if (reg < 0 || reg >= static_cast<int32_t>(gpu::kConstantBufferSlots)) return;
  context.setConstantBuffers(stage, static_cast<uint32_t>(reg), 1, &buffer);
}

void bindView(gpu::DeviceContext& context, gpu::ShaderStage stage, int32_t reg, gpu::ShaderResourceView* view) {
  if (reg < 0 || reg >= static_cast<int32_t>(gpu::kShaderResourceSlots)) return;
  context.setShaderResources(stage, static_cast<uint32_t>(reg), 1, &view);
}

// These views are not among the state HostPipelineState saves and restores, so one bound here
// stays until the register is set again; null clears it.
void bindAccess(gpu::DeviceContext& context, int32_t reg, gpu::UnorderedAccessView* access) {
  if (reg < 0 || reg >= static_cast<int32_t>(gpu::kUnorderedAccessSlots)) return;
  context.csSetUnorderedAccessViews(static_cast<uint32_t>(reg), 1, &access, nullptr);
}

}  // namespace

void Device::bindVertexConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) {
  bindConstants(*context_, gpu::ShaderStage::VERTEX, reg, bufferOf(buffer));
}

void Device::bindGeometryConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) {
  bindConstants(*context_, gpu::ShaderStage::GEOMETRY, reg, bufferOf(buffer));
}

void Device::bindPixelConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) {
  bindConstants(*context_, gpu::ShaderStage::PIXEL, reg, bufferOf(buffer));
}

void Device::bindComputeConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) {
  bindConstants(*context_, gpu::ShaderStage::COMPUTE, reg, bufferOf(buffer));
}

// A geometry or compute texture with one sampler in its register: point, or anisotropic with at most
// 2 when filtered; clamped or wrapped; every mip level.
void Device::bindGeometryTexture(int32_t reg, sprite_particles::Texture* texture, bool clamp, bool filtered) {
  auto* view = texture ? resourceOf<Texture>(texture)->view() : nullptr;
  bindView(*context_, gpu::ShaderStage::GEOMETRY, reg, view);
  // The view and the sampler are checked against separate limits, so a register valid for views
  // but past the sampler slots gets its view and no sampler. The sampler is set even when the
  // texture is null.
  if (reg < 0 || reg >= static_cast<int32_t>(gpu::kSamplerSlots)) return;
  gpu::SamplerState* state = sampler(filtered ? 2 : 0, clamp ? 0 : 1, clamp ? 0 : 1, true);
  context_->setSamplers(gpu::ShaderStage::GEOMETRY, static_cast<uint32_t>(reg), 1, &state);
}

void Device::bindComputeTexture(int32_t reg, sprite_particles::Texture* texture, bool clamp, bool filtered) {
  auto* view = texture ? resourceOf<Texture>(texture)->view() : nullptr;
  bindView(*context_, gpu::ShaderStage::COMPUTE, reg, view);
  if (reg < 0 || reg >= static_cast<int32_t>(gpu::kSamplerSlots)) return;
  gpu::SamplerState* state = sampler(filtered ? 2 : 0, clamp ? 0 : 1, clamp ? 0 : 1, true);
  context_->setSamplers(gpu::ShaderStage::COMPUTE, static_cast<uint32_t>(reg), 1, &state);
}

void Device::bindGeometryStructuredBuffer(int32_t reg, sprite_particles::StructuredBuffer* buffer) {
  bindView(*context_, gpu::ShaderStage::GEOMETRY, reg, buffer ? resourceOf<StructuredBuffer>(buffer)->view() : nullptr);
}

// Structured buffers and textures share the stage's shader resource registers, so binding one
// replaces the other at the same register.
void Device::bindComputeStructuredBuffer(int32_t reg, sprite_particles::StructuredBuffer* buffer) {
  bindView(*context_, gpu::ShaderStage::COMPUTE, reg, buffer ? resourceOf<StructuredBuffer>(buffer)->view() : nullptr);
}

void Device::bindComputeTextureForWrite(int32_t reg, sprite_particles::Texture* texture) {
  bindAccess(*context_, reg, texture ? resourceOf<Texture>(texture)->access() : nullptr);
}

void Device::bindComputeStructuredBufferForWrite(int32_t reg, sprite_particles::StructuredBuffer* buffer) {
  bindAccess(*context_, reg, buffer ? resourceOf<StructuredBuffer>(buffer)->access() : nullptr);
}

// An index out of range leaves the current compute shader bound.
void Device::setComputeShader(int32_t index) {
  if (index < 0 || index >= kComputeShaders) return;
  context_->setShader(gpu::ShaderStage::COMPUTE, builtIns_.compute[index]);
}

// Runs with what the compute bind calls and setComputeShader have put on the context; the state
// words and recorded bindings play no part.
void Device::dispatch(uint32_t x, uint32_t y, uint32_t z) { context_->dispatch(x, y, z); }

// --- a run of kit draws ---

void Device::begin() {
  // Each begin starts from empty bindings and zeroed words, a nested one too, so an outer run has
  // to set its state again after an inner one.
  bindings_ = Bindings{};
  words_ = StateWords{};
  // Only the outermost begin saves: in begin, begin, end, end the first call saves and the last
  // restores. Saving in a nested begin would replace the host's state with the kit's.
  if (nesting_++ == 0) saveHostState();
  // Has to follow the reset above, which would clear the slot. The texture is read with point
  // filtering, wrapped, without mips.
  setPixelTexture(kDitherRegister, dither_, 0, 1, 1, false);
}

void Device::end() {
  // An end without a begin does nothing, which keeps the counter from passing below zero.
  if (nesting_ == 0) return;
  if (--nesting_ == 0) restoreHostState();
}

void Device::saveHostState() {
  gpu::DeviceLock lock(*hostDevice_);
  hostState_.save(*context_);
}

void Device::restoreHostState() {
  gpu::DeviceLock lock(*hostDevice_);
  hostState_.restore(*context_);
}

}  // namespace SPFXEngine::DirectX11
