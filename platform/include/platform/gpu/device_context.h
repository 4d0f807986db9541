#pragma once

#include <map>
#include <vector>

#include "platform/gpu/context_state.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

class Device;
class Resource;
class Query;
class View;

// The immediate context. Setters only record into the bound state; draws and dispatches hand what
// changed to GL. Clip space, depth range and origins follow Direct3D: glClipControl(upper left,
// zero to one), so a texture's first row is its top everywhere. GL's scissor test stays on (a
// rasterizer state without scissoring gets a rectangle covering any target); a strip's 0xFFFF (or
// 0xFFFFFFFF) index always restarts it.
class DeviceContext {
 public:
  explicit DeviceContext(Device& device);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Stage setters (one per register file; stage picks VS/GS/HS/DS/PS/CS).
  void setShader(ShaderStage stage, Shader* shader);
  void setConstantBuffers(ShaderStage stage, uint32_t start, uint32_t count, Buffer* const* buffers);
  // With offsets and sizes in 16-byte constants; a null `firstConstant` binds whole buffers.
  void setConstantBuffers1(ShaderStage stage, uint32_t start, uint32_t count, Buffer* const* buffers,
                           const uint32_t* firstConstant, const uint32_t* numConstants);
  void setShaderResources(ShaderStage stage, uint32_t start, uint32_t count, ShaderResourceView* const* views);
  void setSamplers(ShaderStage stage, uint32_t start, uint32_t count, SamplerState* const* samplers);
  // Compute only; initial counts are not supported and ignored.
  void csSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                 const uint32_t* initialCounts);

  void iaSetInputLayout(InputLayout* layout);
  void iaSetPrimitiveTopology(PrimitiveTopology topology);
  void iaSetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
  void iaSetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);
  void rsSetState(RasterizerState* state);
  void rsSetViewports(uint32_t count, const Viewport* viewports);
  void rsSetScissorRects(uint32_t count, const Rect* rects);
  void omSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask);
  void omSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
  void omSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);

  // Reads of the bound state, for a caller that saves it and sets it back later. Every object handed
  // out carries a reference of its own that the caller releases; slots past a register file read as
  // null (strides, offsets and constant ranges as 0). Null output pointers are skipped.
  void getShader(ShaderStage stage, Shader** shader) const;
  void getConstantBuffers(ShaderStage stage, uint32_t start, uint32_t count, Buffer** buffers) const;
  // Offsets and sizes in 16-byte constants, as set: a whole-buffer binding reads as 0, 0, which sets
  // it back whole.
  void getConstantBuffers1(ShaderStage stage, uint32_t start, uint32_t count, Buffer** buffers,
                           uint32_t* firstConstant, uint32_t* numConstants) const;
  void getShaderResources(ShaderStage stage, uint32_t start, uint32_t count, ShaderResourceView** views) const;
  void getSamplers(ShaderStage stage, uint32_t start, uint32_t count, SamplerState** samplers) const;
  void iaGetInputLayout(InputLayout** layout) const;
  void iaGetPrimitiveTopology(PrimitiveTopology* topology) const;
  void iaGetVertexBuffers(uint32_t start, uint32_t count, Buffer** buffers, uint32_t* strides,
                          uint32_t* offsets) const;
  void iaGetIndexBuffer(Buffer** buffer, Format* format, uint32_t* offset) const;
  void rsGetState(RasterizerState** state) const;
  void omGetBlendState(BlendState** state, float blendFactor[4], uint32_t* sampleMask) const;
  void omGetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) const;

  void draw(uint32_t vertexCount, uint32_t startVertex);
  void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance);
  void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                            uint32_t startInstance);
  // Arguments as five (indexed) or four u32 at `offset`; indexed ones need index offset 0.
  void drawInstancedIndirect(Buffer* args, uint32_t offset);
  void drawIndexedInstancedIndirect(Buffer* args, uint32_t offset);
  void dispatch(uint32_t x, uint32_t y, uint32_t z);
  void dispatchIndirect(Buffer* args, uint32_t offset);

  // Clears ignore scissor, blend masks and depth/stencil write masks, as they do in Direct3D.
  void clearRenderTargetView(RenderTargetView* view, const float color[4]);
  void clearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);
  void clearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]);
  void clearUnorderedAccessViewUint(UnorderedAccessView* view, const uint32_t values[4]);

  // Subresource = mip + layer × mip levels. Regions outside either resource are refused (nothing
  // copied), as are mismatched sizes and formats of different block sizes.
  void copyResource(Resource* dst, Resource* src);
  void copySubresourceRegion(Resource* dst, uint32_t dstSubresource, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                             Resource* src, uint32_t srcSubresource, const Box* srcBox);
  void updateSubresource(Resource* dst, uint32_t dstSubresource, const Box* box, const void* data,
                         uint32_t rowPitch, uint32_t depthPitch);
  // READ waits until the GPU is done with the resource; WRITE_DISCARD gives the buffer new storage;
  // WRITE_NO_OVERWRITE writes without waiting. Buffers map whole; staging textures map any
  // subresource (they live in memory); dynamic textures map one subresource at a time, discarding.
  // MAP_FLAG_DO_NOT_WAIT is accepted but a map always waits.
  Result map(Resource* resource, uint32_t subresource, Map type, uint32_t flags, MappedSubresource* mapped);
  void unmap(Resource* resource, uint32_t subresource);

  void begin(Query* query);
  void end(Query* query);
  // kOk with the data, kFalse while it is not there yet; `size` must be the query's data size.
  Result getData(Query* query, void* data, uint32_t size, uint32_t flags);

  void flush();
  // A named debug group around the calls that follow, as frame-capture tools show it (the name is
  // passed on as UTF-8). An end without an open group, and groups deeper than the driver's stack,
  // are dropped instead of raising GL errors.
  void beginEvent(const wchar_t* name);
  void endEvent();
  // Unbinds everything and restores every default.
  void clearState();

  const ContextState& state() const { return state_; }

  // Layer-internal.
  void forgetFramebuffersOf(uint64_t viewId);
  // updateSubresource without the immutable check, for the initial data of a new resource.
  void uploadInitial(Resource* dst, uint32_t subresource, const Box* box, const void* data, uint32_t rowPitch,
                     uint32_t depthPitch);
  void initialiseGl();
  // Someone else bound a framebuffer (present): the next draw binds its own again.
  void forgetBoundFramebuffer() {
    boundFramebuffer_ = ~0u;
    state_.dirty |= ContextState::DIRTY_TARGETS;
  }

 private:
  void applyGraphics();
  void applyCompute();
  void applyStageBindings(uint32_t stage);
  void applyTargets();
  uint32_t framebufferFor(RenderTargetView* const* colors, uint32_t count, DepthStencilView* depth);
  void beginClear();
  void readTexture(Resource* texture, uint32_t subresource, const Box& box, void* out);
  void writeTexture(Resource* texture, uint32_t subresource, const Box& box, const void* data, uint32_t rowPitch,
                    uint32_t depthPitch);

  Device& device_;
  ContextState state_;
  uint32_t pipeline_ = 0;
  uint32_t emptyFramebuffer_ = 0;
  uint32_t boundFramebuffer_ = ~0u;
  uint32_t boundVao_ = ~0u;
  uint32_t boundPrograms_[kShaderStageCount] = {};
  uint32_t debugGroupDepth_ = 0;     // groups pushed to GL
  uint32_t droppedDebugGroups_ = 0;  // begins past the stack depth, matched by the next ends
  int32_t maxDebugGroupDepth_ = 0, maxDebugMessageLength_ = 0;   // asked of GL on the first begin
  struct FramebufferKey {
    uint64_t ids[kRenderTargetSlots + 1];
    bool operator<(const FramebufferKey& o) const;
  };
  std::map<FramebufferKey, uint32_t> framebuffers_;
  // 1 x 1 textures of zeros by GL target: what a texture bound as a render target reads as where it
  // is also bound for reading (every channel 0, as a null view reads in Direct3D; GL's unbound unit
  // would give alpha 1).
  std::map<uint32_t, uint32_t> zeroTextures_;
  uint32_t zeroTexture(uint32_t glTarget);
  // The sampler of a texture the code reads without one (Load): nearest filtering, without which GL
  // takes an integer-format texture for incomplete and every read gives 0.
  uint32_t loadSampler_ = 0;
  uint32_t loadSampler();
  // False (and a line the first time) for indices from `first` on, `count` of them, that reach past
  // the bound index buffer: a hardware device reads such a range robustly, the software one does not.
  bool indexRangeFits(uint64_t first, uint64_t count, const char* draw);
  bool saidIndexRange_ = false;
};

}  // namespace platform::gpu
