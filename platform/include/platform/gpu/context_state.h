#pragma once

#include "platform/gpu/types.h"

namespace platform::gpu {

class Resource;
class Buffer;
class Shader;
class ShaderResourceView;
class SamplerState;
class UnorderedAccessView;
class InputLayout;
class RasterizerState;
class BlendState;
class DepthStencilState;
class RenderTargetView;
class DepthStencilView;

// Everything bound on the immediate context. Each pointer holds a reference while bound. The
// dirty bits tell the next draw or dispatch what to hand to GL.
struct ContextState {
  struct Stage {
    Shader* shader = nullptr;
    Buffer* constantBuffers[kConstantBufferSlots] = {};
    uint32_t firstConstant[kConstantBufferSlots] = {};   // in 16-byte constants
    uint32_t numConstants[kConstantBufferSlots] = {};    // 0: the whole buffer
    ShaderResourceView* resources[kShaderResourceSlots] = {};
    SamplerState* samplers[kSamplerSlots] = {};
  };

  enum Dirty : uint32_t {
    DIRTY_SHADERS = 1u << 0,
    DIRTY_INPUT_LAYOUT = 1u << 1,
    DIRTY_VERTEX_BUFFERS = 1u << 2,
    DIRTY_INDEX_BUFFER = 1u << 3,
    DIRTY_RASTERIZER = 1u << 4,
    DIRTY_BLEND = 1u << 5,
    DIRTY_DEPTH_STENCIL = 1u << 6,
    DIRTY_VIEWPORTS = 1u << 7,
    DIRTY_SCISSORS = 1u << 8,
    DIRTY_TARGETS = 1u << 9,
    DIRTY_UAVS = 1u << 10,
    DIRTY_STAGE_CONSTANTS = 1u << 16,   // shifted by the stage number
    DIRTY_STAGE_RESOURCES = 1u << 22,   // shifted by the stage number (textures and samplers)
    DIRTY_ALL = 0xffffffffu,
  };

  Stage stages[kShaderStageCount];
  UnorderedAccessView* computeUavs[kUnorderedAccessSlots] = {};

  InputLayout* inputLayout = nullptr;
  PrimitiveTopology topology = PrimitiveTopology::UNDEFINED;
  Buffer* vertexBuffers[kVertexBufferSlots] = {};
  uint32_t vertexStrides[kVertexBufferSlots] = {};
  uint32_t vertexOffsets[kVertexBufferSlots] = {};
  Buffer* indexBuffer = nullptr;
  Format indexFormat = Format::UNKNOWN;
  uint32_t indexOffset = 0;

  RasterizerState* rasterizer = nullptr;
  Viewport viewports[kViewportSlots] = {};
  uint32_t viewportCount = 0;
  Rect scissors[kViewportSlots] = {};
  uint32_t scissorCount = 0;

  BlendState* blend = nullptr;
  float blendFactor[4] = {1, 1, 1, 1};
  uint32_t sampleMask = 0xffffffffu;
  DepthStencilState* depthStencil = nullptr;
  uint32_t stencilRef = 0;
  RenderTargetView* renderTargets[kRenderTargetSlots] = {};
  DepthStencilView* depthTarget = nullptr;

  uint32_t dirty = DIRTY_ALL;
};

}  // namespace platform::gpu
