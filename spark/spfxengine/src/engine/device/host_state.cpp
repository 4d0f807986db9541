/*
 * Copies the host's pipeline state out of a device context and later sets it back, for four shader
 * stages and the input, rasterizer, depth-stencil and blend settings. save() fills the members
 * through the context's getters and then owns a reference to each object it read; restore() writes
 * them back and drops those references. The saved_ flag ties the two together, so one save serves
 * one restore.
 */
#include "spark/spfxengine/src/engine/device/host_state.h"

#include "spark/spfxengine/src/engine/device/gpu_references.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"

namespace SPFXEngine::DirectX11 {

namespace gpu = platform::gpu;

namespace {

template <class T, size_t N>
void releaseAll(T* (&objects)[N]) {
  for (T*& object : objects) releaseObject(object);
}

}  // namespace

void HostPipelineState::save(const gpu::DeviceContext& context) {
  // The getters below overwrite the pointers, so references from an earlier save have to be let go
  // first or they would be lost.
  release();
  for (int i = 0; i < kStages; ++i) {
    Stage& stage = stages_[i];
    // The first constant and count of each buffer are read too, so a host binding that covers just
    // part of a buffer comes back with the same range.
    context.getConstantBuffers1(kStageOrder[i], 0, gpu::kConstantBufferSlots, stage.constantBuffers,
                                stage.firstConstant, stage.numConstants);
    context.getShader(kStageOrder[i], &stage.shader);
    context.getShaderResources(kStageOrder[i], 0, gpu::kShaderResourceSlots, stage.resources);
    context.getSamplers(kStageOrder[i], 0, gpu::kSamplerSlots, stage.samplers);
  }
  context.omGetDepthStencilState(&depthStencil_, &stencilReference_);
  context.omGetBlendState(&blend_, blendFactor_, &sampleMask_);
  context.rsGetState(&rasterizer_);
  context.iaGetInputLayout(&inputLayout_);
  context.iaGetVertexBuffers(0, gpu::kVertexBufferSlots, vertexBuffers_, vertexStrides_, vertexOffsets_);
  context.iaGetIndexBuffer(&indexBuffer_, &indexFormat_, &indexOffset_);
  context.iaGetPrimitiveTopology(&topology_);
  saved_ = true;
}

void HostPipelineState::restore(gpu::DeviceContext& context) {
  // Without this check a restore with no save before it would unbind the host's state by setting
  // null everywhere.
  if (!saved_) return;
  for (int i = 0; i < kStages; ++i) {
    const Stage& stage = stages_[i];
    context.setConstantBuffers1(kStageOrder[i], 0, gpu::kConstantBufferSlots, stage.constantBuffers,
                                stage.firstConstant, stage.numConstants);
  }
  for (int i = 0; i < kStages; ++i) context.setShader(kStageOrder[i], stages_[i].shader);
  for (int i = 0; i < kStages; ++i)
    context.setShaderResources(kStageOrder[i], 0, gpu::kShaderResourceSlots, stages_[i].resources);
  context.omSetDepthStencilState(depthStencil_, stencilReference_);
  context.omSetBlendState(blend_, blendFactor_, sampleMask_);
  context.rsSetState(rasterizer_);
  context.iaSetInputLayout(inputLayout_);
  context.iaSetVertexBuffers(0, gpu::kVertexBufferSlots, vertexBuffers_, vertexStrides_, vertexOffsets_);
  context.iaSetIndexBuffer(indexBuffer_, indexFormat_, indexOffset_);
  context.iaSetPrimitiveTopology(topology_);
  for (int i = 0; i < kStages; ++i) context.setSamplers(kStageOrder[i], 0, gpu::kSamplerSlots, stages_[i].samplers);
  // Comes last because the saved references may be all that keeps these objects alive until the
  // context has them bound again.
  release();
}

// Each pointer is cleared as it is released, so a second call, such as the destructor's after a
// restore, finds nothing left to release.
void HostPipelineState::release() {
  for (Stage& stage : stages_) {
    releaseAll(stage.constantBuffers);
    releaseObject(stage.shader);
    releaseAll(stage.resources);
    releaseAll(stage.samplers);
  }
  releaseObject(depthStencil_);
  releaseObject(blend_);
  releaseObject(rasterizer_);
  releaseObject(inputLayout_);
  releaseAll(vertexBuffers_);
  releaseObject(indexBuffer_);
  saved_ = false;
}

}  // namespace SPFXEngine::DirectX11
