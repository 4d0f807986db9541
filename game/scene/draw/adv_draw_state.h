#pragma once

// What every drawer of the scene shares: the vertex and uniform formats the sprite shaders read, the
// blend modes, the pass state drawers chain, the builders of their graphics objects, and the zvk
// calls they record through (counted, so tests and benchmarks see what a chain binds).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zu/zvk/zvk.h"

namespace brisk::game {

// One vertex of sprite, model and particle drawing (GPU layout: locations 0, 1 and 2).
struct AdvVertex {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};     // r, g, b, a
  float uv[2] = {0.0f, 0.0f};
};
static_assert(sizeof(AdvVertex) == 40);
static_assert(offsetof(AdvVertex, color) == 16 && offsetof(AdvVertex, uv) == 32);

// The constant block the sprite shaders read at b1 (GPU layout).
struct AdvSpriteUniforms {
  float matrix[16];        // row i = column i of the caller's row-major matrix
  float mulColor[4];
  float addColor[4];
  float size[2];
  float stillImage;        // 1 still image, 0 movie frame
  float opaque;            // 1 when the blend mode is opaque
  float threshold;         // luminance-threshold pass
  float level;
  float blurParam;         // gaussian pass
  float distanceFade[2];   // particles only
  float reserved;
  float maskOffset[2];     // where texture 1 is sampled relative to texture 0
};
static_assert(sizeof(AdvSpriteUniforms) == 144);
static_assert(offsetof(AdvSpriteUniforms, mulColor) == 64 && offsetof(AdvSpriteUniforms, addColor) == 80);
static_assert(offsetof(AdvSpriteUniforms, size) == 96 && offsetof(AdvSpriteUniforms, stillImage) == 104);
static_assert(offsetof(AdvSpriteUniforms, opaque) == 108 && offsetof(AdvSpriteUniforms, threshold) == 112);
static_assert(offsetof(AdvSpriteUniforms, level) == 116 && offsetof(AdvSpriteUniforms, blurParam) == 120);
static_assert(offsetof(AdvSpriteUniforms, distanceFade) == 124 && offsetof(AdvSpriteUniforms, reserved) == 132);
static_assert(offsetof(AdvSpriteUniforms, maskOffset) == 136);

// Identity matrix, white multiplier, no added colour, size 0, still image, level 1, the rest 0.
void initSpriteUniforms(AdvSpriteUniforms& block);

// The frame-colour block the sprite shaders read at b2 (16 bytes): the scene's lighting colour, which
// multiplies the sprite's colour; the render-texture passes bind a white one.
struct AdvFrameColorUniforms {
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(AdvFrameColorUniforms) == 16);

// Blend states of the pipeline (colour write mask RGBA in every mode).
enum AdvBlendMode : int32_t {
  kAdvBlendOpaque = 0,
  kAdvBlendCopy = 1,
  kAdvBlendNormal = 2,
  kAdvBlendPremultiplied = 3,
  kAdvBlendAdd = 4,
  kAdvBlendMul = 5,
  kAdvBlendSub = 6,
};
constexpr int32_t kAdvBlendModeCount = 7;
// The attachment blend of a mode (a mode outside 0..6 blends as Normal).
zvkColorBlendAttachment advBlendAttachment(AdvBlendMode mode);

// zvk's topologies the drawers use.
constexpr int32_t kAdvTriangleList = 3;
constexpr int32_t kAdvTriangleStrip = 4;

// What a drawer leaves bound; the next drawer of the chain compares with it and binds only what
// differs. The particle emitter keeps one of the same shape.
struct AdvPassState {
  zvkTextureData* target = nullptr;
  uint32_t viewportWidth = 0;
  uint32_t viewportHeight = 0;
  int32_t scissorX = 0;
  int32_t scissorY = 0;
  int32_t scissorWidth = 0;
  int32_t scissorHeight = 0;
  zvkShaderData* vertexShader = nullptr;
  zvkShaderData* fragmentShader = nullptr;
  zvkTextureData* texture0 = nullptr;
  zvkTextureData* texture1 = nullptr;
  AdvSpriteUniforms uniforms{};
  zvkBufferData* extraUniformBuffer = nullptr;
  AdvBlendMode blendMode = kAdvBlendNormal;
  int32_t topology = kAdvTriangleStrip;
};

// ---- The zvk calls of the drawers, counted.
// Every drawer, pass and compositor of the scene creates, records and destroys through these; each
// call adds one to its counter (render thread only) and, while a trace is installed, appends a record.
enum class AdvGpuCall : uint8_t {
  CreateRenderPass,
  CreateSampler,
  CreateBuffer,
  CreateDescriptorSet,
  CreatePipeline,
  DestroyRenderPass,
  DestroySampler,
  DestroyBuffer,
  DestroyDescriptorSet,
  DestroyPipeline,
  BeginRenderPass,
  EndRenderPass,
  SetViewport,
  SetScissor,
  BindPipeline,
  BindDescriptorSet,
  BindVertexBuffer,
  Draw,
  UpdateBuffer,
  MarkerBegin,
  MarkerEnd,
  ClearTexture,
  CopyTexture,
  Count,
};

struct AdvGpuCallCounts {
  std::array<uint64_t, static_cast<size_t>(AdvGpuCall::Count)> counts{};
  uint64_t operator[](AdvGpuCall call) const { return counts[static_cast<size_t>(call)]; }
  // The calls made since `earlier` was taken.
  AdvGpuCallCounts since(const AdvGpuCallCounts& earlier) const;
};
// The running counts (a copy is a snapshot).
const AdvGpuCallCounts& advGpuCallCounts();

// One traced call: what it was, the object it made, destroyed, bound or updated (null when none),
// the status zvk answered, for buffer updates the byte count (for draws the vertex count), and for
// viewports and scissors the rectangle (x, y, width, height).
struct AdvGpuCallRecord {
  AdvGpuCall call;
  const void* object;
  zvkStatus status;
  uint32_t size;
  std::array<int32_t, 4> rect;
};

// While it lives, every counted call is also appended to `calls` (one trace at a time).
class AdvGpuCallTrace {
 public:
  AdvGpuCallTrace();
  ~AdvGpuCallTrace();
  AdvGpuCallTrace(const AdvGpuCallTrace&) = delete;
  AdvGpuCallTrace& operator=(const AdvGpuCallTrace&) = delete;
  size_t count(AdvGpuCall call) const;
  size_t count(AdvGpuCall call, const void* object) const;
  std::vector<AdvGpuCallRecord> calls;
  // The labels of the markers begun, in order.
  std::vector<std::string> markers;
};

namespace advgpu {

zvkStatus destroyRenderPass(zvkRenderPassData* renderPass);
zvkStatus destroySampler(zvkSamplerData* sampler);
zvkStatus destroyBuffer(zvkBufferData* buffer);
zvkStatus destroyDescriptorSet(zvkDescriptorSetData* descriptorSet);
zvkStatus destroyPipeline(zvkPipelineData* pipeline);

// Render area 0, 0 to 65535, 65535; nothing cleared.
zvkStatus beginRenderPass(zvkCommandBufferData* commandBuffer, zvkRenderPassData* renderPass);
zvkStatus endRenderPass(zvkCommandBufferData* commandBuffer);
// Viewport (x, y, width, height), depth 0 to 1.
zvkStatus setViewport(zvkCommandBufferData* commandBuffer, int32_t x, int32_t y, uint32_t width, uint32_t height);
zvkStatus setScissor(zvkCommandBufferData* commandBuffer, int32_t x, int32_t y, uint32_t width, uint32_t height);
zvkStatus bindPipeline(zvkCommandBufferData* commandBuffer, zvkPipelineData* pipeline);
// As set 0, no dynamic offsets.
zvkStatus bindDescriptorSet(zvkCommandBufferData* commandBuffer, zvkDescriptorSetData* descriptorSet);
// At binding 0, offset 0.
zvkStatus bindVertexBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer);
// One instance from vertex 0.
zvkStatus draw(zvkCommandBufferData* commandBuffer, uint32_t vertexCount);
// From offset 0 (the bytes are copied into the command buffer).
zvkStatus updateBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t size, const void* data);
// Colour (1, 1, 1, 1).
zvkStatus markerBegin(zvkCommandBufferData* commandBuffer, const char* label);
zvkStatus markerEnd(zvkCommandBufferData* commandBuffer);
// Every mip and layer of the texture.
zvkStatus clearTexture(zvkCommandBufferData* commandBuffer, zvkTextureData* texture, const zvkClearValue& value);
// The whole source into the destination.
zvkStatus copyTexture(zvkCommandBufferData* commandBuffer, zvkTextureData* destination, zvkTextureData* source);

// What a texture is known to hold: the value it was last cleared to through these calls, while
// nothing has been drawn into it (a render pass begun here on it), copied into it or uploaded
// since; null when that is not known. A clear to the value it is known to hold
// records nothing. A texture written from outside these calls (the screen, which the engine clears
// every frame) is forgotten by whoever hands it to the drawers, before each frame's drawing.
const zvkClearValue* knownClearValue(zvkTextureData* texture);
// Known to hold zero in every channel (transparent black).
bool holdsTransparentBlack(zvkTextureData* texture);
void forgetContents(zvkTextureData* texture);

}  // namespace advgpu

class AdvPlayer;

// A drawer's viewport: its target's size (the player's screen without one; 1280 x 720 without either),
// and a scissor over the whole of it.
void setPassViewport(AdvPassState& state, const AdvPlayer* player);
// What a drawer recorded after the one that left `previous` (null: the first of its chain) binds: a
// new target ends that pass and begins `renderPass`; the viewport, scissor, pipeline and descriptor
// set where they differ. The drawer then binds its vertices and draws.
void bindChained(zvkCommandBufferData* commandBuffer, const AdvPassState& state, const AdvPassState* previous,
                 zvkRenderPassData* renderPass, zvkPipelineData* pipeline, zvkDescriptorSetData* descriptorSet);

// Owned graphics objects, destroyed (counted) when replaced and when they go.
using AdvGpuRenderPass = zvk::UniqueHandle<zvkRenderPassData, advgpu::destroyRenderPass>;
using AdvGpuSampler = zvk::UniqueHandle<zvkSamplerData, advgpu::destroySampler>;
using AdvGpuBuffer = zvk::UniqueHandle<zvkBufferData, advgpu::destroyBuffer>;
using AdvGpuDescriptorSet = zvk::UniqueHandle<zvkDescriptorSetData, advgpu::destroyDescriptorSet>;
using AdvGpuPipeline = zvk::UniqueHandle<zvkPipelineData, advgpu::destroyPipeline>;

// ---- The five creation calls every builder stands on: each calls zvk with the record, counts the
// call and owns what it made (empty on a non-zero status; zvk logged why).
AdvGpuRenderPass createZvkRenderPass(zvkInstanceData* instance, const zvkCreateRenderPassArgs& args);
AdvGpuSampler createZvkSampler(zvkInstanceData* instance, const zvkCreateSamplerArgs& args);
AdvGpuBuffer createZvkBuffer(zvkInstanceData* instance, const zvkCreateBufferArgs& args);
AdvGpuDescriptorSet createZvkDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs& args);
AdvGpuPipeline createZvkGraphicsPipeline(zvkInstanceData* instance, const zvkCreateGraphicsPipelineArgs& args);

// ---- Builders: each returns an owned object, empty when zvk refused (zvk logged why).
// One colour attachment: the texture, mip 0, one layer; no depth.
AdvGpuRenderPass makeColorRenderPass(zvkInstanceData* instance, zvkTextureData* texture);
// Filter 0 nearest, 1 linear, 2 anisotropic; address 0 repeat, 1 mirrored repeat, 2 clamp; no compare.
AdvGpuSampler makeSampler(zvkInstanceData* instance, int32_t filter, int32_t addressMode);
// `count` elements of `elementSize` bytes with the usage bits, updatable, initialised from `data`.
AdvGpuBuffer makeUpdatableBuffer(const char* name, zvkInstanceData* instance, uint32_t elementSize, uint32_t count,
                                 uint32_t usage, const void* data);
// One element of `byteSize` bytes, constant use, updatable.
AdvGpuBuffer makeUniformBuffer(const char* name, zvkInstanceData* instance, uint32_t byteSize, const void* data);
// `count` 40-byte vertices, vertex use, updatable.
AdvGpuBuffer makeVertexBuffer(const char* name, zvkInstanceData* instance, uint32_t count, const AdvVertex* data);
// The bindings of one descriptor set, each seen by the vertex and the pixel stage. An item needs an
// object: a null buffer, or a texture slot with neither texture nor sampler, is left out.
class AdvDescriptorItems {
 public:
  void addBuffer(uint16_t binding, zvkBufferData* buffer);
  // Texture and sampler at tN / sN.
  void addTexture(uint16_t binding, zvkTextureData* texture, zvkSamplerData* sampler);
  AdvGpuDescriptorSet create(zvkInstanceData* instance) const;

 private:
  // A fresh item at the binding (null once the set is full).
  zvkDescriptorItem* next(uint16_t binding);
  std::array<zvkDescriptorItem, 8> items_{};
  uint32_t count_ = 0;
};
// b1 the uniform buffer, b2 the extra buffer (when given), t0/s0 texture 0, t1/s1 texture 1.
AdvGpuDescriptorSet makeSpriteDescriptorSet(zvkInstanceData* instance, zvkBufferData* uniformBuffer,
                                            zvkBufferData* extraUniformBuffer, zvkTextureData* texture0,
                                            zvkTextureData* texture1, zvkSamplerData* sampler);
// One vertex binding of `stride` bytes a vertex with its attributes, the two shaders, the topology, no
// culling, one attachment blended by the mode; no pixel stage when the fragment shader is null.
AdvGpuPipeline makeDrawPipeline(zvkInstanceData* instance, zvkShaderData* vertexShader, zvkShaderData* fragmentShader,
                                uint32_t stride, const zvkVertexAttribute* attributes, uint32_t attributeCount,
                                int32_t topology, AdvBlendMode blendMode);
// The vertex layout of AdvVertex, the topology, no culling, one attachment blended by the mode; no
// pixel stage when the fragment shader is null.
AdvGpuPipeline makeSpritePipeline(zvkInstanceData* instance, zvkDescriptorSetData* descriptorSet,
                                  zvkRenderPassData* renderPass, zvkShaderData* vertexShader,
                                  zvkShaderData* fragmentShader, AdvBlendMode blendMode, int32_t topology);

// A texture's width and height; 0 x 0 without one or without a description.
std::pair<uint32_t, uint32_t> advTextureSize(zvkTextureData* texture);

// The zvk instance the scene draws with (the player's engine instance's draw handle).
zvkInstanceData* advDrawInstance();

}  // namespace brisk::game
