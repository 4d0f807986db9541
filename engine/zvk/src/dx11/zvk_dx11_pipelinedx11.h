/*
 * Declares an object that is filled by one of two create calls, bound many times and emptied by
 * release(). It owns raw gpu pointers and gives them back by hand, so the order is create, use,
 * release, with release() repeated by the destructor. The accessors hand out borrowed pointers
 * that end with the pipeline's hold on them.
 */
#pragma once

// The GPU-layer half of a zvk pipeline: its state objects, made once, and the emulated push
// constants (one 128-byte constant buffer per stage that uses them).

#include <cstdint>
#include <vector>

#include "platform/gpu/types.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/zvk/zvk.h"

namespace platform::gpu {
class BlendState;
class DepthStencilState;
class RasterizerState;
class InputLayout;
class Shader;
class Buffer;
}  // namespace platform::gpu

namespace zvk {

class InstanceDX11;

class PipelineDX11 {
 public:
  PipelineDX11() = default;
  // A copy would release the same gpu objects twice, and its graphicsArgs_ would still point into
  // the bindings_ of the source.
  PipelineDX11(const PipelineDX11&) = delete;
  PipelineDX11& operator=(const PipelineDX11&) = delete;
  ~PipelineDX11() { release(); }

  zvkStatus createGraphics(InstanceDX11& instance, const zvkCreateGraphicsPipelineArgs& args);
  zvkStatus createCompute(InstanceDX11& instance, const zvkCreateComputePipelineArgs& args);
  void release();

  // The caller holds the instance lock.
  void bind(platform::gpu::DeviceContext& context, uint32_t stencilReference) const;
  const zvkVertexBinding* findVertexBinding(uint32_t binding) const;
  void writePushConstants(platform::gpu::DeviceContext& context, uint32_t stageBits, uint32_t offset, uint32_t size,
                          const void* data);

  bool isGraphics() const { return graphics_; }
  const zvkCreateGraphicsPipelineArgs& graphicsArgs() const { return graphicsArgs_; }
  platform::gpu::InputLayout* inputLayout() const { return inputLayout_; }
  platform::gpu::RasterizerState* rasterizerState() const { return rasterizer_; }
  platform::gpu::BlendState* blendState() const { return blend_; }
  platform::gpu::DepthStencilState* depthStencilState() const { return depthStencil_; }
  // The stage must be below 6, as it indexes the array directly. The result is null for a stage
  // without push constants.
  platform::gpu::Buffer* pushConstantBuffer(uint32_t stage) const { return pushConstants_[stage].buffer; }
  uint32_t pushConstantSlot() const { return pushConstantSlot_; }

 private:
  // Has no destructor that drops the shader reference; release() does that before it clears the
  // list.
  struct ShaderRef {
    uint32_t stage;
    platform::gpu::Shader* shader;
    zuMemoryBuffer::Handle code;
  };
  struct PushConstants {
    platform::gpu::Buffer* buffer = nullptr;
    // Starts as zeros, so constants that were never written are uploaded as 0.
    uint8_t host[zvkMAX_PUSHCONSTANTS_SIZE] = {};
  };
  void takeShader(zvkShaderData* shader);
  void makePushConstants(InstanceDX11& instance, const zvkPipelineLayoutDesc& layout);

  bool graphics_ = false;
  // After a successful createGraphics() the attribute pointer here is null and the binding pointer
  // refers to bindings_, so that vector must not be resized on its own.
  zvkCreateGraphicsPipelineArgs graphicsArgs_;
  zvkCreateComputePipelineArgs computeArgs_;
  std::vector<zvkVertexBinding> bindings_;
  std::vector<ShaderRef> shaders_;
  // What bind sets, worked out once at creation: the shader of each stage and the topology.
  platform::gpu::Shader* stageShaders_[6] = {};
  platform::gpu::PrimitiveTopology topology_ = platform::gpu::PrimitiveTopology::UNDEFINED;
  platform::gpu::InputLayout* inputLayout_ = nullptr;
  platform::gpu::RasterizerState* rasterizer_ = nullptr;
  platform::gpu::BlendState* blend_ = nullptr;
  platform::gpu::DepthStencilState* depthStencil_ = nullptr;
  PushConstants pushConstants_[6];
  // This default marks a pipeline without a push constant slot.
  uint32_t pushConstantSlot_ = 0xFFFFFFFFu;
};

}  // namespace zvk
