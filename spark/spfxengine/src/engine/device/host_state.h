#pragma once

// The host's pipeline state as the kit device saves it when the kit starts drawing on the host's
// immediate context, and sets back when the kit is done. Render targets and viewports are not part
// of it: the kit draws into whatever the host has bound.

#include <cstdint>

#include "platform/gpu/types.h"

namespace platform::gpu {
class DeviceContext;
class Buffer;
class Shader;
class ShaderResourceView;
class SamplerState;
class InputLayout;
class RasterizerState;
class BlendState;
class DepthStencilState;
}  // namespace platform::gpu

namespace SPFXEngine::DirectX11 {

class HostPipelineState {
public:
  HostPipelineState() = default;
  HostPipelineState(const HostPipelineState&) = delete;
  HostPipelineState& operator=(const HostPipelineState&) = delete;
  ~HostPipelineState() { release(); }

  // Reads the bound state (each object read holds a reference until restore or release). A save over
  // an earlier one lets the earlier one go.
  void save(const platform::gpu::DeviceContext& context);
  // Sets the saved state back (constant buffers, shaders, shader resources, depth-stencil, blend,
  // rasterizer, input layout, vertex buffers, index buffer, topology, samplers), then releases it.
  // Nothing happens when nothing is saved.
  void restore(platform::gpu::DeviceContext& context);
  // Releases the saved references without setting anything.
  void release();
  bool saved() const { return saved_; }

private:
  // The stages the kit touches: compute, vertex, geometry, pixel.
  static constexpr int kStages = 4;
  static constexpr platform::gpu::ShaderStage kStageOrder[kStages] = {
      platform::gpu::ShaderStage::COMPUTE, platform::gpu::ShaderStage::VERTEX, platform::gpu::ShaderStage::GEOMETRY,
      platform::gpu::ShaderStage::PIXEL};

  struct Stage {
    platform::gpu::Buffer* constantBuffers[platform::gpu::kConstantBufferSlots] = {};
    uint32_t firstConstant[platform::gpu::kConstantBufferSlots] = {};
    uint32_t numConstants[platform::gpu::kConstantBufferSlots] = {};
    platform::gpu::Shader* shader = nullptr;
    platform::gpu::ShaderResourceView* resources[platform::gpu::kShaderResourceSlots] = {};
    platform::gpu::SamplerState* samplers[platform::gpu::kSamplerSlots] = {};
  };

  bool saved_ = false;
  Stage stages_[kStages];
  platform::gpu::DepthStencilState* depthStencil_ = nullptr;
  uint32_t stencilReference_ = 0;
  platform::gpu::BlendState* blend_ = nullptr;
  float blendFactor_[4] = {};
  uint32_t sampleMask_ = 0;
  platform::gpu::RasterizerState* rasterizer_ = nullptr;
  platform::gpu::InputLayout* inputLayout_ = nullptr;
  platform::gpu::Buffer* vertexBuffers_[platform::gpu::kVertexBufferSlots] = {};
  uint32_t vertexStrides_[platform::gpu::kVertexBufferSlots] = {};
  uint32_t vertexOffsets_[platform::gpu::kVertexBufferSlots] = {};
  platform::gpu::Buffer* indexBuffer_ = nullptr;
  platform::gpu::Format indexFormat_ = platform::gpu::Format::UNKNOWN;
  uint32_t indexOffset_ = 0;
  platform::gpu::PrimitiveTopology topology_ = platform::gpu::PrimitiveTopology::UNDEFINED;
};

}  // namespace SPFXEngine::DirectX11
