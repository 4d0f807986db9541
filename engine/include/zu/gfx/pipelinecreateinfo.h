/*
 * Gathers everything one pipeline build needs into a single copyable record. Fixed state goes into
 * public fields that the setters simply overwrite, while resource bindings go into private
 * per-stage lists reached through the bind setters and read back by position. zuPipeline forwards
 * its own bind calls here and ORs the boolean answers into its dirty flag, so a wrong answer would
 * make it miss a change or see one that did not happen. Buffers, textures and unordered-access
 * resources are held through zuGrab; state objects, shaders and samplers are plain pointers that
 * the record does not own.
 */
#pragma once

// The complete description of one draw or dispatch configuration: render pass, state objects, vertex
// format, shaders, topology, push-constant blocks and the per-stage resource bindings. The binding
// setters report whether a binding really changed, which pipelines use to reuse descriptor sets.

#include <cstdint>

#include "zu/foundation/array.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/state.h"

// The engine's order of stages.
enum zuStage : uint32_t {
  // These values index `shaders` and `pushConstants` directly, for example zuSTAGE_PIXEL selects
  // element 4, so they must stay contiguous from 0.
  zuSTAGE_VERTEX = 0,
  zuSTAGE_HULL = 1,
  zuSTAGE_DOMAIN = 2,
  zuSTAGE_GEOMETRY = 3,
  zuSTAGE_PIXEL = 4,
  zuSTAGE_COMPUTE = 5,
  // Sizes the per-stage arrays, so it has to remain last and one above the highest stage.
  zuSTAGE_COUNT = 6,
};

// `isDynamic` decides whether the binding contributes an entry to getDynamicOffsets.
struct zuConstantBufferBinding {
  uint32_t slot = 0;
  zuGrab<zuBuffer> buffer;
  uint64_t handle = 0;   // the buffer's zvk buffer when bound
  int32_t offset = 0;
  bool isDynamic = false;
};

struct zuShaderResourceBinding {
  uint32_t slot = 0;
  int32_t tag = 0;   // the renderer's: the sampler slot paired with the texture
  zuGrab<zuDeviceResource> resource;
  zuDeviceResource::Range range;
  uint64_t handle = 0;
  uint64_t serial = 0;   // a texture's creation serial: a re-made texture may come back at the same address
};

struct zuUnorderedAccessBinding {
  uint32_t slot = 0;
  zuGrab<zuDeviceResource> resource;
  uint64_t handle = 0;
  uint64_t serial = 0;
  zuDeviceResource::Range range;
};

// The sampler is a bare pointer, unlike the zuGrab in the other bindings, so the record does not
// keep it alive; whoever binds it must do so for as long as the record is used.
struct zuSamplerBinding {
  uint32_t slot = 0;
  zuSampler* sampler = nullptr;
};

// The push-constant setters fill this by position as {slot, size, offset}, so the fields must keep
// this order and the struct must stay an aggregate.
struct zuPushConstantBlock {
  int32_t slot = 0;
  uint32_t size = 0;   // 0: the stage has none
  int32_t offset = 0;
};

using zuResourceReferences = zuArray<zuGrab<zuDeviceResource>, -1>;

class zuPipelineCreateInfo : public zuMemoryAllocatable<zuPipelineCreateInfo> {
public:
  zuPipelineCreateInfo() = default;
  // Copying is memberwise: the pointers to state objects and shaders are duplicated, not the
  // objects, and the cached dynamic offsets travel along with their stale flag.
  zuPipelineCreateInfo(const zuPipelineCreateInfo&) = default;
  zuPipelineCreateInfo& operator=(const zuPipelineCreateInfo&) = default;

  void setRenderPass(zuRenderPass* pass) { renderPass = pass; }
  void setDepthStencilState(zuDepthStencilState* state, int32_t reference) {
    depthStencilState = state;
    stencilReference = reference;
  }
  // Leaves `blendFactor` as it was: after a call with factors of 0.5, switching state through this
  // overload still keeps 0.5. Use the longer overload to change both.
  void setBlendState(zuBlendState* state) { blendState = state; }
  void setBlendState(zuBlendState* state, float r, float g, float b, float a) {
    blendState = state;
    blendFactor[0] = r, blendFactor[1] = g, blendFactor[2] = b, blendFactor[3] = a;
  }
  void setRasterizerState(zuRasterizerState* state) { rasterizerState = state; }
  void setVertexFormat(zuVertexFormat* format, int32_t stride) {
    vertexFormat = format;
    vertexStride = stride;
  }
  void setVertexShader(zuShader* shader) { shaders[zuSTAGE_VERTEX] = shader; }
  void setHullShader(zuShader* shader) { shaders[zuSTAGE_HULL] = shader; }
  void setDomainShader(zuShader* shader) { shaders[zuSTAGE_DOMAIN] = shader; }
  void setGeometryShader(zuShader* shader) { shaders[zuSTAGE_GEOMETRY] = shader; }
  void setPixelShader(zuShader* shader) { shaders[zuSTAGE_PIXEL] = shader; }
  void setComputeShader(zuShader* shader) { shaders[zuSTAGE_COMPUTE] = shader; }
  void setPrimitiveTopology(int32_t topology) { primitiveTopology = topology; }
  // Each call replaces the stage's whole block, so passing size 0 takes the block away again. The
  // geometry stage has no such setter, and its entry keeps size 0 unless the public array is
  // written directly.
  void setVertexPushConstants(int32_t slot, uint32_t size, int32_t offset) { pushConstants[zuSTAGE_VERTEX] = {slot, size, offset}; }
  void setHullPushConstants(int32_t slot, uint32_t size, int32_t offset) { pushConstants[zuSTAGE_HULL] = {slot, size, offset}; }
  void setDomainPushConstants(int32_t slot, uint32_t size, int32_t offset) { pushConstants[zuSTAGE_DOMAIN] = {slot, size, offset}; }
  void setPixelPushConstants(int32_t slot, uint32_t size, int32_t offset) { pushConstants[zuSTAGE_PIXEL] = {slot, size, offset}; }
  void setComputePushConstants(int32_t slot, uint32_t size, int32_t offset) { pushConstants[zuSTAGE_COMPUTE] = {slot, size, offset}; }

  // Binding null changes nothing and answers false.
  bool setVertexConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset);
  bool setHullConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset);
  bool setDomainConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset);
  bool setPixelConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset);
  // Geometry and compute buffers take neither a dynamic flag nor an offset, which fits their
  // absence from the stages listed at getDynamicOffsets.
  bool setGeometryConstantBuffer(uint32_t slot, zuBuffer* buffer);
  bool setComputeConstantBuffer(uint32_t slot, zuBuffer* buffer);
  bool setVertexTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag);
  bool setDomainTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag);
  bool setPixelTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag);
  bool setComputeTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag);
  bool setComputeUnorderedAccess(uint32_t slot, zuDeviceResource* resource);
  // The sampler setters return nothing, so unlike the bindings above they give a caller no sign
  // that something changed.
  void setVertexSampler(uint32_t slot, zuSampler* sampler);
  void setDomainSampler(uint32_t slot, zuSampler* sampler);
  void setPixelSampler(uint32_t slot, zuSampler* sampler);
  void setComputeSampler(uint32_t slot, zuSampler* sampler);

  // The binding lists of a stage (entries in list order; constant buffers by ascending slot).
  uint32_t getConstantBufferCount(zuStage stage) const;
  // `index` is a position in the stage's list, not a slot. The result refers into that list, so
  // don't hold it across a later bind call.
  const zuConstantBufferBinding& getConstantBufferBinding(zuStage stage, uint32_t index) const;
  uint32_t getTextureCount(zuStage stage) const;
  const zuShaderResourceBinding& getTextureBinding(zuStage stage, uint32_t index) const;
  uint32_t getSamplerCount(zuStage stage) const;
  const zuSamplerBinding& getSamplerBinding(zuStage stage, uint32_t index) const;
  uint32_t getComputeUnorderedAccessCount() const { return uint32_t(uav_.size()); }
  const zuUnorderedAccessBinding& getComputeUnorderedAccessBinding(uint32_t index) const { return uav_[index]; }

  uint32_t getVertexConstantBufferCount() const { return getConstantBufferCount(zuSTAGE_VERTEX); }
  // `i` runs below the count and is not the slot: with buffers at slots 0 and 3 the count is 2,
  // and position 1 answers slot 3.
  uint32_t getVertexConstantBufferSlot(uint32_t i) const { return cbVertex_[i].slot; }
  zuBuffer* getVertexConstantBuffer(uint32_t i) const { return cbVertex_[i].buffer.get(); }
  bool isVertexConstantBufferDynamic(uint32_t i) const { return cbVertex_[i].isDynamic; }
  bool isPixelConstantBufferDynamic(uint32_t i) const { return cbPixel_[i].isDynamic; }
  uint32_t getPixelTextureCount() const { return getTextureCount(zuSTAGE_PIXEL); }
  // Match textures to slots through this value rather than by position, since the texture lists
  // are not promised to be in slot order.
  uint32_t getPixelTextureSlot(uint32_t i) const { return srPixel_[i].slot; }
  zuDeviceResource* getPixelTexture(uint32_t i) const { return srPixel_[i].resource.get(); }
  int32_t getPixelTextureTag(uint32_t i) const { return srPixel_[i].tag; }
  void getBlendFactor(float out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = blendFactor[i];
  }

  bool equalBindings(const zuPipelineCreateInfo& other) const;
  // Appends a new reference to every bound buffer and resource (samplers excepted).
  void collectResources(zuResourceReferences& out) const;
  // One offset per dynamic constant buffer: vertex, hull, domain, pixel, each by slot.
  void getDynamicOffsets(int32_t* count, const uint32_t** offsets);
  bool dynamicOffsetsStale() const { return dynamicOffsetsStale_; }

  // A graphics record needs this before zuTranslateGraphicsPipeline, which otherwise answers
  // false. Changes to this and the other public fields are plain writes that report nothing.
  zuRenderPass* renderPass = nullptr;
  zuDepthStencilState* depthStencilState = nullptr;
  int32_t stencilReference = 0;
  zuBlendState* blendState = nullptr;
  float blendFactor[4] = {0, 0, 0, 0};
  zuRasterizerState* rasterizerState = nullptr;
  zuVertexFormat* vertexFormat = nullptr;
  int32_t vertexStride = 0;
  zuShader* shaders[zuSTAGE_COUNT] = {};
  int32_t primitiveTopology = 0;
  zuPushConstantBlock pushConstants[zuSTAGE_COUNT];

private:
  // The helpers are templates because lists of one binding kind differ in type between stages: the
  // pixel constant buffers are a zuArray<..., 8>, the vertex ones a zuArray<..., 4>.
  template <class List>
  bool bindConstantBuffer(List& list, uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset);
  template <class List>
  bool bindResource(List& list, uint32_t slot, zuDeviceResource* resource, int32_t tag);
  template <class List>
  void bindSampler(List& list, uint32_t slot, zuSampler* sampler);

  zuArray<zuConstantBufferBinding, 4> cbVertex_, cbHull_, cbDomain_, cbGeometry_;
  zuArray<zuConstantBufferBinding, 8> cbPixel_;
  zuArray<zuConstantBufferBinding, 4> cbCompute_;
  zuArray<zuShaderResourceBinding, 4> srVertex_, srHull_, srDomain_, srGeometry_;
  zuArray<zuShaderResourceBinding, 16> srPixel_, srCompute_;
  zuArray<zuUnorderedAccessBinding, 4> uav_;
  zuArray<zuSamplerBinding, 4> smVertex_, smHull_, smDomain_, smGeometry_;
  zuArray<zuSamplerBinding, 8> smPixel_;
  zuArray<zuSamplerBinding, 4> smCompute_;
  // Backs getDynamicOffsets, which is why that query is not const while the getters around it are.
  zuArray<uint32_t, -1> dynamicOffsets_;
  bool dynamicOffsetsStale_ = false;
};
