#include "game/scene/draw/adv_draw_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "game/player/adv_player.h"
#include "zu/tov/instance.h"

namespace brisk::game {

namespace {

AdvGpuCallCounts gCounts;
AdvGpuCallTrace* gTrace = nullptr;

zvkStatus counted(AdvGpuCall call, const void* object, zvkStatus status, uint32_t size = 0,
                  const std::array<int32_t, 4>& rect = {}) {
  ++gCounts.counts[static_cast<size_t>(call)];
  if (gTrace) gTrace->calls.push_back(AdvGpuCallRecord{call, object, status, size, rect});
  return status;
}

// The known contents (render thread only): the clear value of each texture known to hold one, with
// the texture's serial, so that a texture made later at the same address is not taken for it.
struct KnownClear {
  uint64_t serial = 0;
  zvkClearValue value{};
};
std::unordered_map<zvkTextureData*, KnownClear>& knownClears() {
  static std::unordered_map<zvkTextureData*, KnownClear> known;
  return known;
}
uint64_t liveSerial(zvkTextureData* texture) {
  return zvkFindLiveTextureSerial(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(texture)));
}

constexpr uint32_t kVertexAndPixel = (1u << static_cast<uint32_t>(zvkShaderStage::VERTEX)) |
                                     (1u << static_cast<uint32_t>(zvkShaderStage::PIXEL));

}  // namespace

void initSpriteUniforms(AdvSpriteUniforms& block) {
  std::memset(&block, 0, sizeof block);
  for (int i = 0; i < 4; ++i) {
    block.matrix[i * 5] = 1.0f;
    block.mulColor[i] = 1.0f;
  }
  block.stillImage = 1.0f;
  block.level = 1.0f;
}

zvkColorBlendAttachment advBlendAttachment(AdvBlendMode mode) {
  using F = zvkBlendFactor;
  using O = zvkBlendOp;
  zvkColorBlendAttachment a{};
  a.colorWriteMask = 0xF;
  auto set = [&a](F sc, F dc, O co, F sa, F da, O ao) {
    a.blendEnable = 1;
    a.srcColorBlendFactor = sc;
    a.dstColorBlendFactor = dc;
    a.colorBlendOp = co;
    a.srcAlphaBlendFactor = sa;
    a.dstAlphaBlendFactor = da;
    a.alphaBlendOp = ao;
  };
  switch (mode) {
    case kAdvBlendOpaque: a.blendEnable = 0; break;
    case kAdvBlendCopy: set(F::ONE, F::ZERO, O::ADD, F::ONE, F::ZERO, O::ADD); break;
    case kAdvBlendPremultiplied:
      set(F::ONE, F::ONE_MINUS_SRC_ALPHA, O::ADD, F::ONE, F::ONE_MINUS_SRC_ALPHA, O::ADD);
      break;
    case kAdvBlendAdd: set(F::SRC_ALPHA, F::ONE, O::ADD, F::SRC_ALPHA, F::ONE, O::ADD); break;
    case kAdvBlendMul: set(F::DST_COLOR, F::ONE_MINUS_SRC_ALPHA, O::ADD, F::ONE, F::ONE, O::ADD); break;
    case kAdvBlendSub: set(F::ZERO, F::ONE_MINUS_SRC_COLOR, O::ADD, F::ONE, F::ONE, O::MIN); break;
    case kAdvBlendNormal:
    default: set(F::SRC_ALPHA, F::ONE_MINUS_SRC_ALPHA, O::ADD, F::ONE, F::ONE, O::ADD); break;
  }
  return a;
}

// ---- counted calls

AdvGpuCallCounts AdvGpuCallCounts::since(const AdvGpuCallCounts& earlier) const {
  AdvGpuCallCounts difference;
  for (size_t i = 0; i < counts.size(); ++i) difference.counts[i] = counts[i] - earlier.counts[i];
  return difference;
}

const AdvGpuCallCounts& advGpuCallCounts() { return gCounts; }

AdvGpuCallTrace::AdvGpuCallTrace() { gTrace = this; }
AdvGpuCallTrace::~AdvGpuCallTrace() {
  if (gTrace == this) gTrace = nullptr;
}

size_t AdvGpuCallTrace::count(AdvGpuCall call) const {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [call](const AdvGpuCallRecord& r) { return r.call == call; }));
}

size_t AdvGpuCallTrace::count(AdvGpuCall call, const void* object) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [call, object](const AdvGpuCallRecord& r) {
    return r.call == call && r.object == object;
  }));
}

namespace advgpu {

zvkStatus destroyRenderPass(zvkRenderPassData* renderPass) {
  return counted(AdvGpuCall::DestroyRenderPass, renderPass, zvkDestroyRenderPass(renderPass));
}
zvkStatus destroySampler(zvkSamplerData* sampler) {
  return counted(AdvGpuCall::DestroySampler, sampler, zvkDestroySampler(sampler));
}
zvkStatus destroyBuffer(zvkBufferData* buffer) {
  return counted(AdvGpuCall::DestroyBuffer, buffer, zvkDestroyBuffer(buffer));
}
zvkStatus destroyDescriptorSet(zvkDescriptorSetData* descriptorSet) {
  return counted(AdvGpuCall::DestroyDescriptorSet, descriptorSet, zvkDestroyDescriptorSet(descriptorSet));
}
zvkStatus destroyPipeline(zvkPipelineData* pipeline) {
  return counted(AdvGpuCall::DestroyPipeline, pipeline, zvkDestroyPipeline(pipeline));
}

zvkStatus beginRenderPass(zvkCommandBufferData* commandBuffer, zvkRenderPassData* renderPass) {
  zvkCmdBeginRenderPassArgs args{};
  args.code = zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE;
  args.renderArea = {0, 0, 65535, 65535};
  // Whatever the pass draws lands in its attachments.
  int32_t count = 0;
  const zvkRenderPassAttachment* colors = renderPass ? zvkGetRenderPassColorAttachments(renderPass, &count) : nullptr;
  for (int32_t i = 0; colors && i < count; ++i) forgetContents(colors[i].texture);
  if (const zvkRenderPassAttachment* depth = renderPass ? zvkGetRenderPassDepthAttachment(renderPass) : nullptr)
    forgetContents(depth->texture);
  return counted(AdvGpuCall::BeginRenderPass, renderPass, zvkCmdBeginRenderPass(commandBuffer, renderPass, &args));
}

zvkStatus endRenderPass(zvkCommandBufferData* commandBuffer) {
  return counted(AdvGpuCall::EndRenderPass, nullptr, zvkCmdEndRenderPass(commandBuffer));
}

zvkStatus setViewport(zvkCommandBufferData* commandBuffer, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  const zvkViewport viewport{x, y, width, height, 0.0f, 1.0f};
  return counted(AdvGpuCall::SetViewport, nullptr, zvkCmdSetViewport(commandBuffer, &viewport), 0,
                 {x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)});
}

zvkStatus setScissor(zvkCommandBufferData* commandBuffer, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  const zvkRect2D rect{x, y, width, height};
  return counted(AdvGpuCall::SetScissor, nullptr, zvkCmdSetScissor(commandBuffer, &rect), 0,
                 {x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)});
}

zvkStatus bindPipeline(zvkCommandBufferData* commandBuffer, zvkPipelineData* pipeline) {
  return counted(AdvGpuCall::BindPipeline, pipeline, zvkCmdBindPipeline(commandBuffer, pipeline));
}

zvkStatus bindDescriptorSet(zvkCommandBufferData* commandBuffer, zvkDescriptorSetData* descriptorSet) {
  return counted(AdvGpuCall::BindDescriptorSet, descriptorSet,
                 zvkCmdBindDescriptorSets(commandBuffer, 0, 1, &descriptorSet, 0, nullptr));
}

zvkStatus bindVertexBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer) {
  return counted(AdvGpuCall::BindVertexBuffer, buffer, zvkCmdBindVertexBuffer(commandBuffer, 0, buffer, 0));
}

zvkStatus draw(zvkCommandBufferData* commandBuffer, uint32_t vertexCount) {
  const zvkCmdDrawArgs args{zvkCMD_DRAW_ARGS_CODE, vertexCount, 1, 0, 0};
  return counted(AdvGpuCall::Draw, nullptr, zvkCmdDraw(commandBuffer, &args), vertexCount);
}

zvkStatus updateBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t size, const void* data) {
  const zvkCmdUpdateBufferArgs args{zvkCMD_UPDATE_BUFFER_ARGS_CODE, buffer, 0, size, data};
  return counted(AdvGpuCall::UpdateBuffer, buffer, zvkCmdUpdateBuffer(commandBuffer, &args), size);
}

zvkStatus markerBegin(zvkCommandBufferData* commandBuffer, const char* label) {
  const zvkCmdDebugMarkerArgs args{zvkCMD_DEBUG_MARKER_ARGS_CODE, label, {1.0f, 1.0f, 1.0f, 1.0f}};
  if (gTrace) gTrace->markers.emplace_back(label ? label : "");
  return counted(AdvGpuCall::MarkerBegin, nullptr, zvkCmdDebugMarkerBegin(commandBuffer, &args));
}

zvkStatus markerEnd(zvkCommandBufferData* commandBuffer) {
  return counted(AdvGpuCall::MarkerEnd, nullptr, zvkCmdDebugMarkerEnd(commandBuffer));
}

zvkStatus clearTexture(zvkCommandBufferData* commandBuffer, zvkTextureData* texture, const zvkClearValue& value) {
  if (const zvkClearValue* known = knownClearValue(texture); known && std::memcmp(known, &value, sizeof value) == 0)
    return zvkSUCCESS;
  zvkCmdClearTextureArgs args{};
  args.code = zvkCMD_CLEAR_TEXTURE_ARGS_CODE;
  args.texture = texture;
  args.value = value;
  args.range = {0, 65535, 0, 32767};
  const zvkStatus status = zvkCmdClearTexture(commandBuffer, &args);
  if (status == zvkSUCCESS && texture) {
    knownClears()[texture] = KnownClear{liveSerial(texture), value};
  } else {
    forgetContents(texture);
  }
  return counted(AdvGpuCall::ClearTexture, texture, status);
}

zvkStatus copyTexture(zvkCommandBufferData* commandBuffer, zvkTextureData* destination, zvkTextureData* source) {
  zvkCmdCopyTextureArgs args{};
  args.code = zvkCMD_COPY_TEXTURE_ARGS_CODE;
  args.srcTexture = source;
  args.dstTexture = destination;
  forgetContents(destination);
  return counted(AdvGpuCall::CopyTexture, destination, zvkCmdCopyTexture(commandBuffer, &args));
}

const zvkClearValue* knownClearValue(zvkTextureData* texture) {
  auto found = texture ? knownClears().find(texture) : knownClears().end();
  if (found == knownClears().end()) return nullptr;
  if (found->second.serial == 0 || found->second.serial != liveSerial(texture)) {
    knownClears().erase(found);
    return nullptr;
  }
  return &found->second.value;
}

bool holdsTransparentBlack(zvkTextureData* texture) {
  const zvkClearValue* known = knownClearValue(texture);
  return known && known->color[0] == 0.0f && known->color[1] == 0.0f && known->color[2] == 0.0f &&
         known->color[3] == 0.0f;
}

void forgetContents(zvkTextureData* texture) {
  if (texture) knownClears().erase(texture);
}

}  // namespace advgpu

// ---- chains

void setPassViewport(AdvPassState& state, const AdvPlayer* player) {
  const zvkTextureDesc* desc = state.target ? zvkGetTextureDesc(state.target) : nullptr;
  if (desc) {
    state.viewportWidth = desc->extent.width;
    state.viewportHeight = desc->extent.height;
  } else {
    state.viewportWidth = static_cast<uint32_t>(player ? player->getScreenWidth() : 1280);
    state.viewportHeight = static_cast<uint32_t>(player ? player->getScreenHeight() : 720);
  }
  state.scissorX = 0;
  state.scissorY = 0;
  state.scissorWidth = static_cast<int32_t>(state.viewportWidth);
  state.scissorHeight = static_cast<int32_t>(state.viewportHeight);
}

void bindChained(zvkCommandBufferData* commandBuffer, const AdvPassState& state, const AdvPassState* previous,
                 zvkRenderPassData* renderPass, zvkPipelineData* pipeline, zvkDescriptorSetData* descriptorSet) {
  const AdvPassState* p = previous;
  const bool targetDiffers = !p || p->target != state.target;
  if (targetDiffers) {
    if (p) advgpu::endRenderPass(commandBuffer);
    advgpu::beginRenderPass(commandBuffer, renderPass);
  }
  if (!p || p->viewportWidth != state.viewportWidth || p->viewportHeight != state.viewportHeight) {
    advgpu::setViewport(commandBuffer, 0, 0, state.viewportWidth, state.viewportHeight);
  }
  if (!p || p->scissorX != state.scissorX || p->scissorY != state.scissorY || p->scissorWidth != state.scissorWidth ||
      p->scissorHeight != state.scissorHeight) {
    advgpu::setScissor(commandBuffer, state.scissorX, state.scissorY, static_cast<uint32_t>(state.scissorWidth),
                       static_cast<uint32_t>(state.scissorHeight));
  }
  if (targetDiffers || p->vertexShader != state.vertexShader || p->fragmentShader != state.fragmentShader ||
      p->blendMode != state.blendMode || p->topology != state.topology) {
    advgpu::bindPipeline(commandBuffer, pipeline);
  }
  if (!p || p->texture0 != state.texture0 || p->texture1 != state.texture1 ||
      p->extraUniformBuffer != state.extraUniformBuffer ||
      std::memcmp(&p->uniforms, &state.uniforms, sizeof(AdvSpriteUniforms)) != 0) {
    advgpu::bindDescriptorSet(commandBuffer, descriptorSet);
  }
}

// ---- creation

AdvGpuRenderPass createZvkRenderPass(zvkInstanceData* instance, const zvkCreateRenderPassArgs& args) {
  zvkRenderPassData* renderPass = nullptr;
  const zvkStatus status = zvkCreateRenderPass(instance, &args, &renderPass);
  counted(AdvGpuCall::CreateRenderPass, renderPass, status);
  return AdvGpuRenderPass(status == zvkSUCCESS ? renderPass : nullptr);
}

AdvGpuSampler createZvkSampler(zvkInstanceData* instance, const zvkCreateSamplerArgs& args) {
  zvkSamplerData* sampler = nullptr;
  const zvkStatus status = zvkCreateSampler(instance, &args, &sampler);
  counted(AdvGpuCall::CreateSampler, sampler, status);
  return AdvGpuSampler(status == zvkSUCCESS ? sampler : nullptr);
}

AdvGpuBuffer createZvkBuffer(zvkInstanceData* instance, const zvkCreateBufferArgs& args) {
  zvkBufferData* buffer = nullptr;
  const zvkStatus status = zvkCreateBuffer(instance, &args, &buffer);
  counted(AdvGpuCall::CreateBuffer, buffer, status, args.desc.elementSize * args.desc.elementCount);
  return AdvGpuBuffer(status == zvkSUCCESS ? buffer : nullptr);
}

AdvGpuDescriptorSet createZvkDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs& args) {
  zvkDescriptorSetData* set = nullptr;
  const zvkStatus status = zvkCreateDescriptorSet(instance, &args, &set);
  counted(AdvGpuCall::CreateDescriptorSet, set, status);
  return AdvGpuDescriptorSet(status == zvkSUCCESS ? set : nullptr);
}

AdvGpuPipeline createZvkGraphicsPipeline(zvkInstanceData* instance, const zvkCreateGraphicsPipelineArgs& args) {
  zvkPipelineData* pipeline = nullptr;
  const zvkStatus status = zvkCreateGraphicsPipeline(instance, &args, &pipeline);
  counted(AdvGpuCall::CreatePipeline, pipeline, status);
  return AdvGpuPipeline(status == zvkSUCCESS ? pipeline : nullptr);
}

// ---- builders

AdvGpuRenderPass makeColorRenderPass(zvkInstanceData* instance, zvkTextureData* texture) {
  zvkCreateRenderPassArgs args{};
  args.colorAttachmentCount = 1;
  args.colorAttachments[0].texture = texture;
  return createZvkRenderPass(instance, args);
}

AdvGpuSampler makeSampler(zvkInstanceData* instance, int32_t filter, int32_t addressMode) {
  zvkCreateSamplerArgs args{};
  args.code = zvkCREATE_SAMPLER_ARGS_CODE;
  args.desc.code = zvkSAMPLER_DESC_CODE;
  args.desc.filter = static_cast<zvkFilter>(filter);
  args.desc.addressMode = static_cast<zvkAddressMode>(addressMode);
  args.desc.compareOp = zvkCompareOp::NEVER;
  return createZvkSampler(instance, args);
}

AdvGpuBuffer makeUpdatableBuffer(const char* name, zvkInstanceData* instance, uint32_t elementSize, uint32_t count,
                                 uint32_t usage, const void* data) {
  zvkCreateBufferArgs args{};
  args.code = zvkCREATE_BUFFER_ARGS_CODE;
  args.desc = {zvkBUFFER_DESC_CODE, elementSize, count, usage, zvkBufferMemory::HOST_WRITABLE};
  args.data = data;
  args.name = name;
  return createZvkBuffer(instance, args);
}

AdvGpuBuffer makeUniformBuffer(const char* name, zvkInstanceData* instance, uint32_t byteSize, const void* data) {
  return makeUpdatableBuffer(name, instance, byteSize, 1, zvkBufferUsage::CONSTANT_BIT, data);
}

AdvGpuBuffer makeVertexBuffer(const char* name, zvkInstanceData* instance, uint32_t count, const AdvVertex* data) {
  return makeUpdatableBuffer(name, instance, sizeof(AdvVertex), count, zvkBufferUsage::VERTEX_BIT, data);
}

zvkDescriptorItem* AdvDescriptorItems::next(uint16_t binding) {
  if (count_ == items_.size()) return nullptr;
  zvkDescriptorItem& item = items_[count_++];
  item = zvkDescriptorItem{};
  item.binding = binding;
  item.stages = kVertexAndPixel;
  return &item;
}

void AdvDescriptorItems::addBuffer(uint16_t binding, zvkBufferData* buffer) {
  if (!buffer) return;
  if (zvkDescriptorItem* item = next(binding)) item->buffer = buffer;
}

void AdvDescriptorItems::addTexture(uint16_t binding, zvkTextureData* texture, zvkSamplerData* sampler) {
  if (!texture && !sampler) return;
  if (zvkDescriptorItem* item = next(binding)) {
    item->texture = texture;
    item->sampler = sampler;
  }
}

AdvGpuDescriptorSet AdvDescriptorItems::create(zvkInstanceData* instance) const {
  const zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, count_, items_.data()};
  return createZvkDescriptorSet(instance, args);
}

AdvGpuDescriptorSet makeSpriteDescriptorSet(zvkInstanceData* instance, zvkBufferData* uniformBuffer,
                                            zvkBufferData* extraUniformBuffer, zvkTextureData* texture0,
                                            zvkTextureData* texture1, zvkSamplerData* sampler) {
  // A missing buffer is left out (the shaders then read zeros).
  AdvDescriptorItems items;
  items.addBuffer(1, uniformBuffer);
  items.addBuffer(2, extraUniformBuffer);
  items.addTexture(0, texture0, sampler);
  items.addTexture(1, texture1, sampler);
  return items.create(instance);
}

AdvGpuPipeline makeDrawPipeline(zvkInstanceData* instance, zvkShaderData* vertexShader, zvkShaderData* fragmentShader,
                                uint32_t stride, const zvkVertexAttribute* attributes, uint32_t attributeCount,
                                int32_t topology, AdvBlendMode blendMode) {
  const zvkVertexBinding binding{0, stride, 0};
  zvkCreateGraphicsPipelineArgs args{};
  if (vertexShader) args.shaders[args.shaderCount++] = vertexShader;
  if (fragmentShader) args.shaders[args.shaderCount++] = fragmentShader;
  args.vertexBindings = &binding;
  args.vertexBindingCount = 1;
  // The layout is read from the vertex stage; without one there is nothing to describe.
  if (vertexShader) {
    args.vertexAttributes = attributes;
    args.vertexAttributeCount = attributeCount;
  }
  args.topology = static_cast<zvkPrimitiveTopology>(topology);
  args.cullMode = zvkCullMode::NONE;
  args.attachmentCount = 1;
  args.attachments[0] = advBlendAttachment(blendMode);
  args.layout.setLayoutCount = 1;
  return createZvkGraphicsPipeline(instance, args);
}

AdvGpuPipeline makeSpritePipeline(zvkInstanceData* instance, zvkDescriptorSetData* /*descriptorSet*/,
                                  zvkRenderPassData* /*renderPass*/, zvkShaderData* vertexShader,
                                  zvkShaderData* fragmentShader, AdvBlendMode blendMode, int32_t topology) {
  static const zvkVertexAttribute kAttributes[] = {
      {0, 0, zvkFormat::R32G32B32A32_FLOAT, static_cast<uint32_t>(offsetof(AdvVertex, position))},
      {1, 0, zvkFormat::R32G32B32A32_FLOAT, static_cast<uint32_t>(offsetof(AdvVertex, color))},
      {2, 0, zvkFormat::R32G32_FLOAT, static_cast<uint32_t>(offsetof(AdvVertex, uv))},
  };
  return makeDrawPipeline(instance, vertexShader, fragmentShader, sizeof(AdvVertex), kAttributes, 3, topology,
                          blendMode);
}

zvkInstanceData* advDrawInstance() { return tovGetDrawHandle(AdvPlayer::engineInstance()); }

std::pair<uint32_t, uint32_t> advTextureSize(zvkTextureData* texture) {
  const zvkTextureDesc* desc = texture ? zvkGetTextureDesc(texture) : nullptr;
  return desc ? std::pair{desc->extent.width, desc->extent.height} : std::pair{0u, 0u};
}

}  // namespace brisk::game
