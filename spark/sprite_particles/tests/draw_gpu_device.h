/*
 * Turns the drawing's Device calls into work on a GPU context, in two ways. Setters for the
 * shader, vertex and index buffers, blend mode, pixel texture and vertex matrix only record their
 * value, and apply binds the lot at each draw. Geometry and compute buffers, the compute shader
 * and dispatches go to the context at once. Resources made through the create calls belong to the
 * device object and live as long as it does, whatever their reference counts say. Calls outside
 * this subset do nothing or answer null, false or zero.
 */
#pragma once

// A sprite_particles::Device over the GPU layer with just what the kit's drawing uses (buffers,
// constant and structured buffers, the sprite and flipbook shaders as this build compiled them from
// the kit's sources, blend modes 1 and 2, one pixel texture with a linear clamped sampler, the
// flipbook compute pass), so the drawing's rows can look at the pixels it makes. The row binds the
// target and viewport itself; begin and end leave them alone.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"
#include "sprite_particles/device.h"
#include "sprite_shader_tables.h"

namespace sprite_particles::draw_testing {

namespace gpu = platform::gpu;

// One wrapper serves vertex, index, constant and structured buffers, with Base choosing the
// interface. The two views are filled for structured buffers only and stay empty otherwise.
template <typename Base>
class GpuDrawResource : public Base {
public:
  // Only counts: reaching zero frees nothing, because the device's owned_ list holds the object. A
  // row can therefore still read references after the drawing has let go.
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t references = 1;
  gpu::Ref<gpu::Buffer> buffer;
  gpu::Ref<gpu::ShaderResourceView> view;
  gpu::Ref<gpu::UnorderedAccessView> access;
};

// The sprite shader leaves geometry empty and the flipbook shader leaves layout empty; apply binds
// null for a missing part.
class GpuDrawShader : public Shader {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t references = 1;
  gpu::Ref<gpu::InputLayout> layout;
  gpu::Ref<gpu::Shader> vertex, geometry, pixel;
};

class GpuDrawTexture : public Texture {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t mipLevelCount() const override { return 1; }
  // Hands out a borrowed pointer: no reference is added, so it is good only while this texture
  // holds its view.
  void* shaderResourceView() const override { return view.get(); }
  void* unorderedAccessView() const override { return nullptr; }
  int32_t references = 1;
  gpu::Ref<gpu::ShaderResourceView> view;
};

class GpuDrawDevice : public Device {
public:
  // Keeps references to the GPU device and its immediate context, so both have to outlive this
  // object. Creation results are not checked here; a shader that could not be made stays an empty
  // reference.
  explicit GpuDrawDevice(gpu::Device& device) : gpu_(device), ctx_(*device.immediateContext()) {
    // Both modes weight the source by its alpha. With alpha 0.25, mode 1 weights the destination
    // by 0.75, and mode 2 keeps it in full, which makes the result independent of drawing order
    // until it clips.
    for (int mode = 1; mode <= 2; ++mode) {
      gpu::BlendDesc1 bd;
      bd.renderTarget[0].blendEnable = true;
      bd.renderTarget[0].srcBlend = gpu::Blend::SRC_ALPHA;
      bd.renderTarget[0].destBlend = mode == 1 ? gpu::Blend::INV_SRC_ALPHA : gpu::Blend::ONE;
      gpu_.createBlendState1(bd, blend_[mode].out());
    }
    gpu::RasterizerDesc rd;
    // Without culling, a sprite shows whichever way its corners wind.
    rd.cullMode = gpu::CullMode::NONE;
    gpu_.createRasterizerState(rd, rasterizer_.out());
    gpu::DepthStencilDesc dd;
    // With depth testing off, the order of the draws alone decides what covers what.
    dd.depthEnable = false;
    gpu_.createDepthStencilState(dd, depth_.out());
    gpu::SamplerDesc sd;
    sd.addressU = sd.addressV = gpu::TextureAddressMode::CLAMP;
    gpu_.createSamplerState(sd, sampler_.out());
    vertexConstants_ = makeBuffer(416, gpu::BIND_CONSTANT_BUFFER, true);
    // The default white texture of empty pixel slots.
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Held outside owned_ by its own pointer; apply falls back on it whenever no pixel texture is
    // set.
    white_.reset(new GpuDrawTexture);
    white_->view = makeImage(2, 2, white);
    flipbook_.vertex = stage(gpu::ShaderStage::VERTEX, shader_tables::kChecked, 1);
    // Id 66 is the geometry shader for facing 1, matching the one variant that flipbookShader
    // hands out.
    flipbook_.geometry = stage(gpu::ShaderStage::GEOMETRY, shader_tables::kChecked, 1 * 64 + 2);
    flipbook_.pixel = stage(gpu::ShaderStage::PIXEL, shader_tables::kChecked, 3);
    flipbookCompute_ = stage(gpu::ShaderStage::COMPUTE, shader_tables::kChecked, 0);
  }

  // Set to false, this makes flipbookShader answer null, so a row can see how the drawing behaves
  // without that shader.
  bool offerFlipbookShader = true;

  // A constant count: the kit's reference calls neither keep this device alive nor end it, so its
  // lifetime stays with whoever made it.
  int32_t release() override { return 1; }
  int32_t addReference() override { return 1; }
  void initialise() override {}
  // Reports every shader as not yet made, which leaves createShader as the way to obtain the
  // sprite shader.
  bool findShader(const ShaderDescription&, Shader** shader) override {
    *shader = nullptr;
    return false;
  }
  // Fills the single sprite_ member and hands out its address, so a later call replaces the stages
  // and layout behind a pointer given out earlier.
  bool createShader(const ShaderDescription& description, Shader** shader) override {
    *shader = nullptr;
    VertexElement elements[8];
    const uint32_t count = shaderVertexElements(description, elements, 8);
    // Zero means the description is not a sprite shader's. A count above 8 is refused because the
    // loop below would run past both arrays.
    if (count == 0 || count > 8) return false;
    sprite_.vertex = stage(gpu::ShaderStage::VERTEX, shader_tables::kCheckedSprite, 0);
    sprite_.pixel = stage(gpu::ShaderStage::PIXEL, shader_tables::kCheckedSprite, 1);
    // The order of these two tables is the meaning of the layout numbers. The byte colour element
    // {3, 0, 8, 0, 12} becomes COLOR 0, R8G8B8A8_UNORM, slot 0, byte 12.
    static const char* const kSemantics[] = {"POSITION", "NORMAL", "TANGENT", "COLOR", "TEXCOORD"};
    static const gpu::Format kFormats[] = {gpu::Format::R32_FLOAT, gpu::Format::R32G32_FLOAT,
                                           gpu::Format::R32G32B32_FLOAT, gpu::Format::R32G32B32A32_FLOAT,
                                           gpu::Format::R16G16_SINT, gpu::Format::R16G16B16A16_SINT,
                                           gpu::Format::R16G16_SNORM, gpu::Format::R16G16B16A16_SNORM,
                                           gpu::Format::R8G8B8A8_UNORM};
    gpu::InputElementDesc layout[8];
    for (uint32_t i = 0; i < count; ++i) {
      layout[i] = {kSemantics[elements[i].semantic], elements[i].semanticIndex, kFormats[elements[i].format],
                   elements[i].inputSlot, elements[i].byteOffset, gpu::InputClassification::PER_VERTEX_DATA, 0};
    }
    // Taken by position, whereas stage looks up id 0, so the vertex shader has to be the first
    // entry for the layout to be checked against the right code.
    const shader_tables::CompiledEntry& vs = shader_tables::kCheckedSprite[0];
    if (gpu_.createInputLayout(layout, count, vs.code, vs.size, sprite_.layout.out()) != gpu::kOk) return false;
    // stage gives an empty reference for an unknown id or a failed creation, so this is where such
    // a failure shows; the output stays null.
    if (!sprite_.vertex || !sprite_.pixel) return false;
    *shader = &sprite_;
    return true;
  }
  // The initial data is ignored; contents arrive through mapVertexBuffer, which needs a buffer
  // made with dynamic set.
  VertexBuffer* createVertexBuffer(uint32_t size, bool dynamic, const void*) override {
    auto* b = keep(new GpuDrawResource<VertexBuffer>);
    b->buffer = makeBuffer(size, gpu::BIND_VERTEX_BUFFER, dynamic);
    return b;
  }
  // The reverse of the vertex buffer: contents must be given here, since mapIndexBuffer answers
  // null, and the dynamic flag is ignored.
  IndexBuffer* createIndexBuffer(uint32_t size, bool, const void* initial) override {
    auto* b = keep(new GpuDrawResource<IndexBuffer>);
    b->buffer = makeBuffer(size, gpu::BIND_INDEX_BUFFER, false, initial);
    return b;
  }
  // A host texture (a GPU layer resource) viewed in its own format.
  Texture* createTextureFromResource(void* hostResource) override {
    auto* t = keep(new GpuDrawTexture);
    // The void pointer is cast straight to gpu::Resource, so the host has to pass exactly that
    // type's address, not that of an unrelated wrapper.
    gpu_.createShaderResourceView(static_cast<gpu::Resource*>(hostResource), nullptr, t->view.out());
    return t;
  }
  Texture* createTextureFromDds(const void*, uint32_t) override { return nullptr; }
  Texture* createComputeTexture2D(uint32_t, uint32_t, ComputeFormat) override { return nullptr; }
  Texture* createComputeTexture3D(uint32_t, uint32_t, uint32_t, ComputeFormat) override { return nullptr; }
  Texture* colorRecord(int32_t) override { return nullptr; }
  void setCullClass(int32_t) override {}
  // A non-zero base stores 0, and apply uses the additive state for any value other than 1.
  void setBlendMode(int32_t mode, int32_t base) override { blendMode_ = base ? 0 : mode; }
  void setDepthState(bool, bool, bool) override {}
  void setStencilState(bool, uint8_t, uint8_t, uint8_t, int32_t, int32_t, int32_t, int32_t) override {}
  void setPixelTexture(int32_t reg, Texture* texture, int32_t, int32_t, int32_t, bool) override {
    // Null is allowed and selects the white texture at the next draw; other registers are ignored.
    if (reg == 0) pixelTexture_ = static_cast<GpuDrawTexture*>(texture);
  }
  void setVertexTexture(int32_t, Texture*, int32_t, int32_t, int32_t) override {}
  void setShader(Shader* shader) override { shader_ = static_cast<GpuDrawShader*>(shader); }
  void setConstantListMode(int32_t) override {}
  // Accepts just a 4x4 matrix (four rows of 16 bytes) at register 0. The pointer is kept and read
  // by apply at each draw, so the caller's matrix must stay in place until its last draw is
  // issued.
  void setVertexConstant(int32_t reg, const void* data, uint32_t count, uint32_t size) override {
    if (reg == 0 && size == 16 && count == 4) vertexMatrix_ = static_cast<const float*>(data);
  }
  void setPixelConstant(int32_t, const void*, uint32_t, uint32_t) override {}
  void setVertexBuffer(int32_t slot, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
    if (slot != 0) return;
    vertices_ = static_cast<GpuDrawResource<VertexBuffer>*>(buffer);
    vertexOffset_ = offset;
    vertexStride_ = stride;
  }
  void setIndexBuffer(IndexBuffer* buffer) override { indices_ = static_cast<GpuDrawResource<IndexBuffer>*>(buffer); }
  void draw(Topology topology, uint32_t count) override {
    apply(topology);
    ctx_.draw(count, 0);
  }
  // Indices are 16-bit, so the start is passed as a byte offset: first 6 binds the buffer at byte
  // 12. The draw then starts at index 0, otherwise the offset would count twice.
  void drawIndexed(Topology topology, uint32_t first, uint32_t count) override {
    apply(topology);
    ctx_.iaSetIndexBuffer(indices_ ? indices_->buffer.get() : nullptr, gpu::Format::R16_UINT, first * 2);
    ctx_.drawIndexed(count, 0, 0);
  }
  void drawInstanced(Topology, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  ConstantBuffer* createConstantBuffer(uint32_t size) override {
    auto* b = keep(new GpuDrawResource<ConstantBuffer>);
    // Constant buffer sizes go up to the next multiple of 16: 20 bytes become 32, and 32 stay 32.
    b->buffer = makeBuffer((size + 15) / 16 * 16, gpu::BIND_CONSTANT_BUFFER, true);
    return b;
  }
  void writeConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) override {
    auto* b = static_cast<GpuDrawResource<ConstantBuffer>*>(buffer);
    gpu::MappedSubresource m;
    // Discarding gives fresh memory, so draws already issued keep the old constants. Bytes past
    // length are left undefined, and length must not exceed the buffer's size.
    if (ctx_.map(b->buffer.get(), 0, gpu::Map::WRITE_DISCARD, 0, &m) != gpu::kOk) return;
    std::memcpy(m.data, data, length);
    ctx_.unmap(b->buffer.get(), 0);
  }
  void bindVertexConstantBuffer(int32_t, ConstantBuffer*) override {}
  void bindGeometryConstantBuffer(int32_t reg, ConstantBuffer* buffer) override {
    // Null is passed on as a null binding, which clears the register.
    gpu::Buffer* b = buffer ? static_cast<GpuDrawResource<ConstantBuffer>*>(buffer)->buffer.get() : nullptr;
    ctx_.setConstantBuffers(gpu::ShaderStage::GEOMETRY, uint32_t(reg), 1, &b);
  }
  void bindPixelConstantBuffer(int32_t, ConstantBuffer*) override {}
  void bindComputeConstantBuffer(int32_t reg, ConstantBuffer* buffer) override {
    gpu::Buffer* b = buffer ? static_cast<GpuDrawResource<ConstantBuffer>*>(buffer)->buffer.get() : nullptr;
    ctx_.setConstantBuffers(gpu::ShaderStage::COMPUTE, uint32_t(reg), 1, &b);
  }
  StructuredBuffer* createStructuredBuffer(uint32_t stride, uint32_t count) override {
    auto* b = keep(new GpuDrawResource<StructuredBuffer>);
    gpu::BufferDesc bd;
    // The product is computed in 32 bits, so stride times count has to fit in them.
    bd.byteWidth = stride * count;
    bd.bindFlags = gpu::BIND_UNORDERED_ACCESS | gpu::BIND_SHADER_RESOURCE;
    bd.miscFlags = gpu::RESOURCE_MISC_BUFFER_STRUCTURED;
    bd.structureByteStride = stride;
    // On failure the caller gets null, while the empty wrapper stays in owned_ until the device
    // goes.
    if (gpu_.createBuffer(bd, nullptr, b->buffer.out()) != gpu::kOk) return nullptr;
    gpu_.createShaderResourceView(b->buffer.get(), nullptr, b->view.out());
    gpu_.createUnorderedAccessView(b->buffer.get(), nullptr, b->access.out());
    return b;
  }
  void updateConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) override {
    writeConstantBuffer(buffer, data, length);
  }
  Texture* builtInTexture(int32_t) override { return nullptr; }
  void bindGeometryTexture(int32_t, Texture*, bool, bool) override {}
  void bindComputeTexture(int32_t, Texture*, bool, bool) override {}
  // Binds the read view of the same buffer that the compute pass fills through its access view,
  // which is how the compute results reach the geometry shader.
  void bindGeometryStructuredBuffer(int32_t reg, StructuredBuffer* buffer) override {
    gpu::ShaderResourceView* v =
        buffer ? static_cast<GpuDrawResource<StructuredBuffer>*>(buffer)->view.get() : nullptr;
    ctx_.setShaderResources(gpu::ShaderStage::GEOMETRY, uint32_t(reg), 1, &v);
  }
  void bindComputeStructuredBuffer(int32_t, StructuredBuffer*) override {}
  void bindComputeTextureForWrite(int32_t, Texture*) override {}
  // A null buffer clears the slot, so the caller can end compute writing before the geometry stage
  // reads the buffer.
  void bindComputeStructuredBufferForWrite(int32_t reg, StructuredBuffer* buffer) override {
    gpu::UnorderedAccessView* v =
        buffer ? static_cast<GpuDrawResource<StructuredBuffer>*>(buffer)->access.get() : nullptr;
    ctx_.csSetUnorderedAccessViews(uint32_t(reg), 1, &v, nullptr);
  }
  void setComputeShader(int32_t index) override {
    // Index 31 is the only compute pass carried here; another index unbinds the compute stage.
    ctx_.setShader(gpu::ShaderStage::COMPUTE, index == 31 ? flipbookCompute_.get() : nullptr);
  }
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
    ctx_.dispatch(x, y, z);
    // Public, so a row can check how many compute passes the drawing ran.
    ++dispatches;
  }
  uint32_t dispatches = 0;
  Shader* builtInShader(int32_t, bool, bool, bool) override { return nullptr; }
  Shader* flipbookShader(int32_t variant, bool flag) override {
    return offerFlipbookShader && variant == 1 && !flag ? &flipbook_ : nullptr;
  }
  void* mapVertexBuffer(VertexBuffer* buffer, uint32_t offset) override {
    auto* b = static_cast<GpuDrawResource<VertexBuffer>*>(buffer);
    gpu::MappedSubresource m;
    // Each mapping discards the whole buffer, whatever the offset, so one mapping has to write
    // everything that the following draws read.
    if (ctx_.map(b->buffer.get(), 0, gpu::Map::WRITE_DISCARD, 0, &m) != gpu::kOk) return nullptr;
    return static_cast<uint8_t*>(m.data) + offset;
  }
  void* mapIndexBuffer(IndexBuffer*, uint32_t) override { return nullptr; }
  void unmapVertexBuffer(VertexBuffer* buffer) override {
    ctx_.unmap(static_cast<GpuDrawResource<VertexBuffer>*>(buffer)->buffer.get(), 0);
  }
  void unmapIndexBuffer(IndexBuffer*) override {}
  void begin() override {}
  void end() override {}
  bool supports(int32_t feature) override { return feature == 0 || feature == 1; }
  int32_t textureBytes() override { return 0; }
  int32_t vertexBufferBytes() override { return 0; }
  int32_t indexBufferBytes() override { return 0; }
  int32_t constantBufferBytes() override { return 0; }
  int32_t totalBytes() override { return 0; }
  Texture* setColorSource(void*) override { return nullptr; }
  Texture* setDepthSource(void*) override { return nullptr; }
  void preRecord(void*, uint64_t, uint64_t) override {}
  void postRecord() override {}
  void offsetQuad(float*) override {}
  void saveHostState() override {}
  void restoreHostState() override {}

private:
  // Takes ownership and returns the same pointer, so a create call can fill the wrapper and hand
  // it out in one go.
  template <typename T>
  T* keep(T* resource) {
    owned_.emplace_back(resource);
    return resource;
  }

  gpu::Ref<gpu::Buffer> makeBuffer(uint32_t size, uint32_t bind, bool dynamic, const void* initial = nullptr) {
    gpu::BufferDesc bd;
    bd.byteWidth = size;
    bd.bindFlags = bind;
    if (dynamic) {
      bd.usage = gpu::Usage::DYNAMIC;
      bd.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
    }
    gpu::SubresourceData init{initial, 0, 0};
    gpu::Ref<gpu::Buffer> b;
    // Null is passed when there is no initial data, not a record holding a null pointer. A failed
    // creation returns an empty reference.
    gpu_.createBuffer(bd, initial ? &init : nullptr, b.out());
    return b;
  }

  gpu::Ref<gpu::ShaderResourceView> makeImage(uint32_t width, uint32_t height, const uint32_t* texels) {
    gpu::Texture2DDesc td;
    td.width = width;
    td.height = height;
    td.format = gpu::Format::R8G8B8A8_UNORM;
    td.bindFlags = gpu::BIND_SHADER_RESOURCE;
    // The row pitch is in bytes, four per texel: a 2-wide image has rows of 8 bytes.
    gpu::SubresourceData init{texels, width * 4, 0};
    gpu::Ref<gpu::Texture> texture;
    gpu::Ref<gpu::ShaderResourceView> view;
    if (gpu_.createTexture2D(td, &init, texture.out()) == gpu::kOk)
      gpu_.createShaderResourceView(texture.get(), nullptr, view.out());
    return view;
  }

  template <size_t N>
  gpu::Ref<gpu::Shader> stage(gpu::ShaderStage stage, const shader_tables::CompiledEntry (&table)[N], uint32_t id) {
    gpu::Ref<gpu::Shader> s;
    // Searches by id, so an entry's position does not matter; an id missing from the table gives
    // an empty reference.
    for (const shader_tables::CompiledEntry& e : table) {
      if (e.id == id) gpu_.createShader(stage, e.code, e.size, s.out());
    }
    return s;
  }

  // Binds the full draw state every time, so nothing the row or an earlier draw left in these
  // slots leaks in. Target and viewport are the exception and must already be set.
  void apply(Topology topology) {
    // Indexed by the Topology value, so the order here has to follow that enum.
    static const gpu::PrimitiveTopology kTopologies[] = {gpu::PrimitiveTopology::LINELIST,
                                                         gpu::PrimitiveTopology::TRIANGLELIST,
                                                         gpu::PrimitiveTopology::POINTLIST};
    ctx_.iaSetPrimitiveTopology(kTopologies[int(topology)]);
    ctx_.iaSetInputLayout(shader_ ? shader_->layout.get() : nullptr);
    gpu::Buffer* vb = vertices_ ? vertices_->buffer.get() : nullptr;
    ctx_.iaSetVertexBuffers(0, 1, &vb, &vertexStride_, &vertexOffset_);
    ctx_.setShader(gpu::ShaderStage::VERTEX, shader_ ? shader_->vertex.get() : nullptr);
    // Null for the sprite shader, which takes off the geometry stage a flipbook draw may have left
    // bound.
    ctx_.setShader(gpu::ShaderStage::GEOMETRY, shader_ ? shader_->geometry.get() : nullptr);
    ctx_.setShader(gpu::ShaderStage::PIXEL, shader_ ? shader_->pixel.get() : nullptr);
    // Copied at draw time into discarded memory, so a matrix changed between two draws affects
    // only the second.
    if (vertexMatrix_) {
      gpu::MappedSubresource m;
      if (ctx_.map(vertexConstants_.get(), 0, gpu::Map::WRITE_DISCARD, 0, &m) == gpu::kOk) {
        std::memcpy(m.data, vertexMatrix_, 64);
        ctx_.unmap(vertexConstants_.get(), 0);
      }
    }
    gpu::Buffer* cb = vertexConstants_.get();
    ctx_.setConstantBuffers(gpu::ShaderStage::VERTEX, 0, 1, &cb);
    gpu::ShaderResourceView* view = pixelTexture_ ? pixelTexture_->view.get() : white_->view.get();
    ctx_.setShaderResources(gpu::ShaderStage::PIXEL, 0, 1, &view);
    gpu::SamplerState* sampler = sampler_.get();
    ctx_.setSamplers(gpu::ShaderStage::PIXEL, 0, 1, &sampler);
    ctx_.omSetBlendState(blend_[blendMode_ == 1 ? 1 : 2].get(), nullptr, 0xFFFFFFFFu);
    ctx_.omSetDepthStencilState(depth_.get(), 0);
    ctx_.rsSetState(rasterizer_.get());
  }

  gpu::Device& gpu_;
  gpu::DeviceContext& ctx_;
  // Frees the kept resources together with the device; the two shaders and the white texture are
  // separate members.
  std::vector<std::unique_ptr<Resource>> owned_;
  // Indexed by blend mode; entry 0 stays empty, and apply picks only 1 or 2.
  gpu::Ref<gpu::BlendState> blend_[3];
  gpu::Ref<gpu::RasterizerState> rasterizer_;
  gpu::Ref<gpu::DepthStencilState> depth_;
  gpu::Ref<gpu::SamplerState> sampler_;
  gpu::Ref<gpu::Buffer> vertexConstants_;
  std::unique_ptr<GpuDrawTexture> white_;
  GpuDrawShader sprite_, flipbook_;
  gpu::Ref<gpu::Shader> flipbookCompute_;
  int32_t blendMode_ = 2;
  GpuDrawTexture* pixelTexture_ = nullptr;
  GpuDrawShader* shader_ = nullptr;
  const float* vertexMatrix_ = nullptr;
  GpuDrawResource<VertexBuffer>* vertices_ = nullptr;
  uint32_t vertexOffset_ = 0, vertexStride_ = 0;
  GpuDrawResource<IndexBuffer>* indices_ = nullptr;
};

}  // namespace sprite_particles::draw_testing
