/*
 * Turns the engine's pipeline description into zvk arguments, shares equal native pipelines
 * between zuPipeline objects, and builds the descriptor sets each one binds. Creation translates
 * the description, builds a first variant of three sets, puts their layouts into the arguments,
 * and then looks for a matching shared entry before making a new one. Later binding changes only
 * touch the sets: update picks a cached variant or builds another, and the native pipeline stays
 * as it is. Shared entries are counted by use, so releaseNative hands the pipeline back through
 * the device services instead of destroying it.
 */
#include "zu/gfx/pipeline.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "engine/zvk/src/zvk_serial.h"

namespace {

// Indexed by the engine's stage number, whose order differs from that of the bits, so the values
// do not simply double from one entry to the next.
constexpr uint32_t kStageBit[zuSTAGE_COUNT] = {1, 4, 8, 2, 16, 32};   // by engine stage
// Shaders, push constants and descriptor items are all gathered in this order, so equal
// descriptions give arrays that compare equal element by element.
constexpr zuStage kGraphicsStages[] = {zuSTAGE_VERTEX, zuSTAGE_HULL, zuSTAGE_DOMAIN, zuSTAGE_GEOMETRY, zuSTAGE_PIXEL};

// The engine's blend factors as zvk blend factors.
constexpr zvkBlendFactor kBlendFactors[17] = {
    zvkBlendFactor::ZERO,          zvkBlendFactor::ONE,
    zvkBlendFactor::SRC_COLOR,     zvkBlendFactor::ONE_MINUS_SRC_COLOR,
    zvkBlendFactor::SRC_ALPHA,     zvkBlendFactor::ONE_MINUS_SRC_ALPHA,
    zvkBlendFactor::DST_ALPHA,     zvkBlendFactor::ONE_MINUS_DST_ALPHA,
    zvkBlendFactor::DST_COLOR,     zvkBlendFactor::ONE_MINUS_DST_COLOR,
    zvkBlendFactor::SRC_ALPHA_SATURATE, zvkBlendFactor::CONSTANT_COLOR,
    zvkBlendFactor::ONE_MINUS_CONSTANT_COLOR, zvkBlendFactor::SRC1_COLOR,
    zvkBlendFactor::ONE_MINUS_SRC1_COLOR, zvkBlendFactor::SRC1_ALPHA,
    zvkBlendFactor::ONE_MINUS_SRC1_ALPHA,
};

// A value of 17 or more falls back to ZERO instead of reading past the table.
zvkBlendFactor blendFactor(uint32_t engine) { return engine < 17 ? kBlendFactors[engine] : zvkBlendFactor::ZERO; }

uint64_t shaderSerial(zvkShaderData* shader) { return zvkGetShaderSerial(shader); }

// Compares the bytes, not the values: a NaN equals an identical NaN, while 0.0 and -0.0 count as
// different. A plain == would never match an entry holding a NaN, and each request would then add
// a new one.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Counts above 8 are refused before the loops, which keeps the indexing inside the arrays. It also
// means that such a layout is not even equal to itself. Checking a alone is enough, because the
// counts of a and b have already been found equal. Set layouts are compared as handles, not by
// content.
bool equalLayouts(const zvkPipelineLayoutDesc& a, const zvkPipelineLayoutDesc& b) {
  if (a.pushConstantSlot != b.pushConstantSlot || a.pushConstantRangeCount != b.pushConstantRangeCount ||
      a.setLayoutCount != b.setLayoutCount || a.pushConstantRangeCount > 8 || a.setLayoutCount > 8)
    return false;
  for (uint32_t i = 0; i < a.pushConstantRangeCount; ++i) {
    const zvkPushConstantRange &x = a.pushConstantRanges[i], &y = b.pushConstantRanges[i];
    if (x.stageFlags != y.stageFlags || x.offset != y.offset || x.size != y.size) return false;
  }
  for (uint32_t i = 0; i < a.setLayoutCount; ++i)
    if (a.setLayouts[i] != b.setLayouts[i]) return false;
  return true;
}

bool equalStencil(const zvkStencilOpState& a, const zvkStencilOpState& b) {
  return a.failOp == b.failOp && a.passOp == b.passOp && a.depthFailOp == b.depthFailOp &&
         a.compareOp == b.compareOp && a.compareMask == b.compareMask && a.writeMask == b.writeMask &&
         a.reference == b.reference;
}

bool equalAttachment(const zvkColorBlendAttachment& a, const zvkColorBlendAttachment& b) {
  return a.blendEnable == b.blendEnable && a.srcColorBlendFactor == b.srcColorBlendFactor &&
         a.dstColorBlendFactor == b.dstColorBlendFactor && a.colorBlendOp == b.colorBlendOp &&
         a.srcAlphaBlendFactor == b.srcAlphaBlendFactor && a.dstAlphaBlendFactor == b.dstAlphaBlendFactor &&
         a.alphaBlendOp == b.alphaBlendOp && a.colorWriteMask == b.colorWriteMask;
}

}  // namespace

// ---- Argument translation ----------------------------------------------------------------------

bool zuTranslateGraphicsPipeline(const zuPipelineCreateInfo& info, zvkCreateGraphicsPipelineArgs& args,
                                 std::vector<zvkVertexAttribute>& attributes, zvkVertexBinding& binding) {
  if (!info.renderPass) {
    zuLogError("<zuPipeline> a graphics pipeline needs a render pass");
    return false;
  }
  // The binding below is taken from elements[0], so a format without elements has to be turned
  // away here.
  if (info.vertexFormat && info.vertexFormat->elements().empty()) {
    zuLogError("<zuPipeline> the vertex format has no elements");
    return false;
  }
  args = zvkCreateGraphicsPipelineArgs();
  const int32_t t = info.primitiveTopology;
  // Engine values 1 to 9 map to 0 to 8, and larger ones all become 9, with the excess over 9 as
  // the number of patch control points. For example 4 gives topology 3 and no control points,
  // while 12 gives topology 9 with 3 control points.
  args.topology = static_cast<zvkPrimitiveTopology>(t - 1 < 9 ? t - 1 : 9);
  args.patchControlPoints = t - 9 >= 0 ? uint32_t(t - 9) : 0;

  // Each state object is optional. Without one, its fields keep the defaults of the fresh args
  // assigned above.
  if (info.rasterizerState) {
    const zuRasterizerDesc& r = info.rasterizerState->desc();
    // The engine flag says whether to clip by depth and the zvk flag whether to clamp, so the
    // value is inverted.
    args.depthClampEnable = !r.depthClipEnable;
    args.rasterizerDiscardEnable = 0;
    args.polygonMode = r.fillMode == 1 ? zvkPolygonMode::FILL : zvkPolygonMode::LINE;
    args.cullMode = static_cast<zvkCullMode>(r.cullMode);
    args.frontFace = r.frontCounterClockwise;
    args.depthBiasConstantFactor = float(r.depthBias);
    args.depthBiasClamp = r.depthBiasClamp;
    args.depthBiasSlopeFactor = r.slopeScaledDepthBias;
    args.lineWidth = 1.0f;
    // Bias is switched on by a non-zero constant or slope factor. A clamp value alone does not
    // enable it.
    args.depthBiasEnable = args.depthBiasConstantFactor != 0.0f || args.depthBiasSlopeFactor != 0.0f;
  }
  if (info.depthStencilState) {
    const zuDepthStencilDesc& d = info.depthStencilState->desc();
    args.depthTestEnable = d.depthEnable;
    args.depthWriteEnable = d.depthWriteMask == 1;
    args.depthCompareOp = static_cast<zvkCompareOp>(d.depthFunc);
    args.depthBoundsTestEnable = 0;
    args.stencilTestEnable = d.stencilEnable;
    // Only the operations and the compare function differ per face. Both masks come from the
    // shared description and the reference from the create info, so front and back get the same
    // three values.
    const auto face = [&](const zuDepthStencilOpDesc& f) {
      zvkStencilOpState s;
      s.failOp = static_cast<zvkStencilOp>(f.stencilFailOp);
      s.passOp = static_cast<zvkStencilOp>(f.stencilPassOp);
      s.depthFailOp = static_cast<zvkStencilOp>(f.stencilDepthFailOp);
      s.compareOp = static_cast<zvkCompareOp>(f.stencilFunc);
      s.compareMask = d.stencilReadMask;
      s.writeMask = d.stencilWriteMask;
      s.reference = uint32_t(info.stencilReference);
      return s;
    };
    args.front = face(d.frontFace);
    args.back = face(d.backFace);
  }
  if (info.blendState) {
    const zuBlendDesc& b = info.blendState->desc();
    for (uint32_t k = 0; k < 8; ++k) {
      // Without independent blending, target 0 is copied to all eight attachments, so the settings
      // of targets 1 to 7 are ignored.
      const zuRenderTargetBlendDesc& rt = b.renderTarget[b.independentBlendEnable ? k : 0];
      zvkColorBlendAttachment& a = args.attachments[k];
      a.blendEnable = rt.blendEnable;
      a.srcColorBlendFactor = blendFactor(rt.srcBlend);
      a.dstColorBlendFactor = blendFactor(rt.destBlend);
      a.colorBlendOp = static_cast<zvkBlendOp>(rt.blendOp);
      a.srcAlphaBlendFactor = blendFactor(rt.srcBlendAlpha);
      a.dstAlphaBlendFactor = blendFactor(rt.destBlendAlpha);
      a.alphaBlendOp = static_cast<zvkBlendOp>(rt.blendOpAlpha);
      a.colorWriteMask = rt.renderTargetWriteMask;
    }
    info.getBlendFactor(args.blendConstants);
    const zuRenderTargetGroup* group = info.renderPass->renderTargetGroup();
    // Capped at the eight attachments filled above, and 0 when the render pass has no target
    // group: 3 colors give 3, 10 give 8. Entries beyond the count are filled too, but
    // zuEqualPipelineArgs does not compare them.
    args.attachmentCount = group ? (group->colorCount() < 8 ? group->colorCount() : 8) : 0;
  }
  attributes.clear();
  if (info.vertexFormat) {
    const auto& elements = info.vertexFormat->elements();
    // The shader location is the element's position in the format, so reordering elements changes
    // which shader input each one feeds.
    for (size_t i = 0; i < elements.size(); ++i)
      attributes.push_back({uint32_t(i), elements[i].inputSlot, elements[i].format, elements[i].byteOffset});
    // One binding serves the whole format. Its slot and input rate come from the first element,
    // and any non-zero rate becomes 1.
    binding = {elements[0].inputSlot, uint32_t(info.vertexStride), elements[0].inputRate != 0 ? 1u : 0u};
    // These pointers refer to the caller's vector and binding, so both must outlive args and the
    // vector must not grow afterwards. acquireGraphics makes its own copies when it keeps the
    // arguments.
    args.vertexAttributes = attributes.data();
    args.vertexAttributeCount = uint32_t(attributes.size());
    args.vertexBindings = &binding;
    args.vertexBindingCount = 1;
  }
  // Missing stages leave no gaps: with only a vertex and a pixel shader they land in slots 0 and 1
  // and the count is 2.
  for (zuStage stage : kGraphicsStages)
    if (info.shaders[stage]) args.shaders[args.shaderCount++] = info.shaders[stage]->getZvkShader();
  // Every translated description gets the same value here, so the render pass handle never
  // separates two entries in zuEqualPipelineArgs.
  args.renderPass = 0;

  for (zuStage stage : {zuSTAGE_VERTEX, zuSTAGE_HULL, zuSTAGE_DOMAIN, zuSTAGE_GEOMETRY, zuSTAGE_PIXEL}) {
    const zuPushConstantBlock& block = info.pushConstants[stage];
    if (block.size == 0) continue;
    // All stages share range 0, which starts at offset 0, grows to the largest block and collects
    // the bit of each stage using it. Blocks of 16 bytes for vertex and 64 for pixel give one
    // range of 64 bytes visible to both. The slot is that of the last stage with a block.
    zvkPushConstantRange& range = args.layout.pushConstantRanges[0];
    args.layout.pushConstantRangeCount = 1;
    range.offset = 0;
    if (block.size > range.size) range.size = block.size;
    range.stageFlags |= kStageBit[stage];
    args.layout.pushConstantSlot = uint32_t(block.slot);
  }
  return true;
}

// Needs no render pass and accepts a missing shader, so unlike the graphics translation it has no
// failure to report.
void zuTranslateComputePipeline(const zuPipelineCreateInfo& info, zvkCreateComputePipelineArgs& args) {
  args = zvkCreateComputePipelineArgs();
  if (info.shaders[zuSTAGE_COMPUTE]) args.shader = info.shaders[zuSTAGE_COMPUTE]->getZvkShader();
  const zuPushConstantBlock& block = info.pushConstants[zuSTAGE_COMPUTE];
  if (block.size != 0) {
    args.layout.pushConstantRangeCount = 1;
    args.layout.pushConstantRanges[0] = {32, 0, block.size};
    args.layout.pushConstantSlot = uint32_t(block.slot);
  }
}

// Decides whether two requests can share one native pipeline. Fields are compared one by one
// because the arguments hold pointers, whose targets matter for vertex data, and floats, which
// need a bitwise test. Each serial array must hold an entry for every shader, at most five. A new
// field in the arguments has to be added here too, or pipelines that differ only in it would be
// shared.
bool zuEqualPipelineArgs(const zvkCreateGraphicsPipelineArgs& a, const uint64_t* serialsA,
                         const zvkCreateGraphicsPipelineArgs& b, const uint64_t* serialsB) {
  if (!equalLayouts(a.layout, b.layout) || a.attachmentCount != b.attachmentCount || a.attachmentCount > 16)
    return false;
  for (uint32_t i = 0; i < a.attachmentCount; ++i)
    if (!equalAttachment(a.attachments[i], b.attachments[i])) return false;
  for (int i = 0; i < 4; ++i)
    if (!sameBits(a.blendConstants[i], b.blendConstants[i])) return false;
  if (a.topology != b.topology || a.primitiveRestartEnable != b.primitiveRestartEnable ||
      a.patchControlPoints != b.patchControlPoints || a.depthClampEnable != b.depthClampEnable ||
      a.rasterizerDiscardEnable != b.rasterizerDiscardEnable || a.polygonMode != b.polygonMode ||
      a.cullMode != b.cullMode || a.frontFace != b.frontFace || a.depthBiasEnable != b.depthBiasEnable ||
      !sameBits(a.depthBiasConstantFactor, b.depthBiasConstantFactor) ||
      !sameBits(a.depthBiasClamp, b.depthBiasClamp) || !sameBits(a.depthBiasSlopeFactor, b.depthBiasSlopeFactor) ||
      !sameBits(a.lineWidth, b.lineWidth) || a.depthTestEnable != b.depthTestEnable ||
      a.depthWriteEnable != b.depthWriteEnable || a.depthCompareOp != b.depthCompareOp ||
      a.depthBoundsTestEnable != b.depthBoundsTestEnable || a.stencilTestEnable != b.stencilTestEnable ||
      !equalStencil(a.front, b.front) || !equalStencil(a.back, b.back) ||
      !sameBits(a.minDepthBounds, b.minDepthBounds) || !sameBits(a.maxDepthBounds, b.maxDepthBounds))
    return false;
  if (a.shaderCount != b.shaderCount || a.shaderCount > 5) return false;
  // The address alone is not enough: a different shader may later live at the same address, and
  // its serial tells the two apart.
  for (uint32_t i = 0; i < a.shaderCount; ++i)
    if (a.shaders[i] != b.shaders[i] || serialsA[i] != serialsB[i]) return false;
  if (a.vertexAttributeCount != b.vertexAttributeCount || a.vertexBindingCount != b.vertexBindingCount) return false;
  for (uint32_t i = 0; i < a.vertexAttributeCount; ++i) {
    const zvkVertexAttribute &x = a.vertexAttributes[i], &y = b.vertexAttributes[i];
    if (x.location != y.location || x.binding != y.binding || x.format != y.format || x.offset != y.offset)
      return false;
  }
  for (uint32_t i = 0; i < a.vertexBindingCount; ++i) {
    const zvkVertexBinding &x = a.vertexBindings[i], &y = b.vertexBindings[i];
    if (x.binding != y.binding || x.stride != y.stride || x.inputRate != y.inputRate) return false;
  }
  return a.renderPass == b.renderPass;
}

// ---- Shared pipelines --------------------------------------------------------------------------

namespace {

// Searches the entries in turn and hands out the existing pipeline on a match, so three equal
// requests give one native pipeline with a use count of 3. Each success obliges the caller to make
// one matching release. On failure nothing is added to the list and the output is left untouched.
bool acquireGraphics(zuDevice* device, const zvkCreateGraphicsPipelineArgs& args, zuGraphicsPipelineEntries& entries,
                     zvkPipelineData** out) {
  uint64_t serials[5] = {};
  for (uint32_t i = 0; i < args.shaderCount && i < 5; ++i) serials[i] = shaderSerial(args.shaders[i]);
  for (zuSharedGraphicsPipeline* entry : entries)
    if (zuEqualPipelineArgs(entry->args, entry->shaderSerials, args, serials)) {
      ++entry->useCount;
      *out = entry->pipeline;
      return true;
    }
  auto* entry = new zuSharedGraphicsPipeline;
  entry->args = args;
  std::memcpy(entry->shaderSerials, serials, sizeof(serials));
  entry->attributes.assign(args.vertexAttributes, args.vertexAttributes + args.vertexAttributeCount);
  entry->bindings.assign(args.vertexBindings, args.vertexBindings + args.vertexBindingCount);
  // The copied args still point at the caller's temporary arrays. They are redirected to the
  // entry's own vectors, since later comparisons read them long after the caller has returned.
  entry->args.vertexAttributes = entry->attributes.data();
  entry->args.vertexBindings = entry->bindings.data();
  if (zvkCreateGraphicsPipeline(device->getZvkInstance(), &entry->args, &entry->pipeline) != zvkSUCCESS) {
    delete entry;
    return false;
  }
  entry->useCount = 1;
  entries.push_back(entry);
  *out = entry->pipeline;
  return true;
}

// Same scheme as acquireGraphics, but the shader, its serial and the layout are the whole key. The
// arguments carry no vertex arrays, so a plain copy is enough.
bool acquireCompute(zuDevice* device, const zvkCreateComputePipelineArgs& args, zuComputePipelineEntries& entries,
                    zvkPipelineData** out) {
  const uint64_t serial = shaderSerial(args.shader);
  for (zuSharedComputePipeline* entry : entries)
    if (entry->args.shader == args.shader && entry->shaderSerial == serial && equalLayouts(entry->args.layout, args.layout)) {
      ++entry->useCount;
      *out = entry->pipeline;
      return true;
    }
  auto* entry = new zuSharedComputePipeline;
  entry->args = args;
  entry->shaderSerial = serial;
  if (zvkCreateComputePipeline(device->getZvkInstance(), &entry->args, &entry->pipeline) != zvkSUCCESS) {
    delete entry;
    return false;
  }
  entry->useCount = 1;
  entries.push_back(entry);
  *out = entry->pipeline;
  return true;
}

// Gives back one use and destroys the native pipeline with the last one. A null or unknown
// pipeline changes nothing. Returning right after the match also means the loop never goes on over
// a list that erase has just shifted.
template <class Entries>
void releaseEntry(Entries& entries, zvkPipelineData* pipeline) {
  if (!pipeline) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* entry = entries[i];
    if (entry->pipeline != pipeline) continue;
    if (--entry->useCount == 0) {
      zvkDestroyPipeline(entry->pipeline);
      delete entry;
      entries.erase(i);
    }
    return;
  }
}

}  // namespace

void zuReleaseGraphicsPipelineEntry(zuGraphicsPipelineEntries& entries, zvkPipelineData* pipeline) {
  releaseEntry(entries, pipeline);
}

void zuReleaseComputePipelineEntry(zuComputePipelineEntries& entries, zvkPipelineData* pipeline) {
  releaseEntry(entries, pipeline);
}

// ---- Descriptor sets ---------------------------------------------------------------------------

zuGrab<zuDescriptorSet> zuDescriptorSet::create(zvkDescriptorSetData* set) {
  // The wrapper takes over the handle and destroys it in its destructor, so the caller must not
  // destroy it as well.
  zuGrab<zuDescriptorSet> made(new zuDescriptorSet);
  made->set_ = set;
  return made;
}

zuDescriptorSet::~zuDescriptorSet() {
  if (set_) zvkDestroyDescriptorSet(set_);
  if (referenceCount() != 0) zuLogError("<DEBUG_ASSERT> !refcount_");
}

namespace {

using Items = zuArray<zvkDescriptorItem, 32>;

// Turns the gathered items into one set and empties the list, so the same list can serve the next
// set. With no items the set is left as it was, which is null for a new variant, and its layout is
// then passed on as null.
void makeSet(zuDevice* device, Items& items, zuGrab<zuDescriptorSet>& set) {
  if (items.empty()) return;
  const zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, uint32_t(items.size()), items.data()};
  zvkDescriptorSetData* handle = nullptr;
  zvkCreateDescriptorSet(device->getZvkInstance(), &args, &handle);
  set = zuDescriptorSet::create(handle);
  items.clear();
}

zvkDescriptorItem item(uint32_t slot, zuStage stage) {
  zvkDescriptorItem i;
  i.binding = uint16_t(slot);
  i.stages = kStageBit[stage];
  return i;
}

zvkTextureSubresourceRange rangeOf(const zuDeviceResource::Range& r) {
  return {r.baseMip, r.mipCount, r.baseLayer, r.layerCount};
}

// A texture item over the texture's own view range.
void addTextures(Items& items, const zuPipelineCreateInfo& info, zuStage stage) {
  for (uint32_t i = 0; i < info.getTextureCount(stage); ++i) {
    // Textures and buffers share one binding list. This pass takes kind 1 and addBuffers takes
    // kind 0, which is how they end up in different sets.
    const zuShaderResourceBinding& b = info.getTextureBinding(stage, i);
    if (!b.resource || b.resource->getResourceKind() != 1) continue;
    auto* texture = static_cast<zuTexture*>(b.resource.get());
    zvkDescriptorItem it = item(b.slot, stage);
    it.texture = texture->getZvkTexture();
    it.range = rangeOf(texture->range());
    items.push_back(it);
  }
}

void addBuffers(Items& items, const zuPipelineCreateInfo& info, zuStage stage) {
  for (uint32_t i = 0; i < info.getTextureCount(stage); ++i) {
    const zuShaderResourceBinding& b = info.getTextureBinding(stage, i);
    if (!b.resource) continue;
    const uint32_t kind = b.resource->getResourceKind();
    if (kind == 0) {
      zvkDescriptorItem it = item(b.slot, stage);
      it.buffer = static_cast<zuBuffer*>(b.resource.get())->getZvkBuffer();
      it.storage = zvkStorage::READ_ONLY;
      items.push_back(it);
    } else if (kind != 1 && stage == zuSTAGE_COMPUTE) {
      zuLogError("<DEBUG_ASSERT> false");
    }
  }
}

void addSamplers(Items& items, const zuPipelineCreateInfo& info, zuStage stage) {
  for (uint32_t i = 0; i < info.getSamplerCount(stage); ++i) {
    const zuSamplerBinding& b = info.getSamplerBinding(stage, i);
    zvkDescriptorItem it = item(b.slot, stage);
    // A binding without a sampler still adds an item, so its slot stays part of the set's layout.
    it.sampler = b.sampler ? b.sampler->getZvkSampler() : nullptr;
    items.push_back(it);
  }
}

}  // namespace

// Fills set 0 with constant buffers, set 1 with read-only buffers, and set 2 with textures
// followed by samplers. The order of the items follows kGraphicsStages.
void zuPipeline::buildGraphicsDescriptorSets(zuDevice* device, zuPipelineVariant& variant,
                                             const zuPipelineCreateInfo& info) {
  Items items;
  // Items keep pointers into this array, so it must stay in place until makeSet has run for set 0.
  zvkDescriptorDynamicRange ranges[8] = {};
  uint32_t bufferRangeCount = 0;
  bool refused = false;
  for (zuStage stage : kGraphicsStages) {
    for (uint32_t i = 0; i < info.getConstantBufferCount(stage) && !refused; ++i) {
      const zuConstantBufferBinding& b = info.getConstantBufferBinding(stage, i);
      zvkDescriptorItem it = item(b.slot, stage);
      zvkBufferData* buffer = b.buffer ? b.buffer->getZvkBuffer() : nullptr;
      // Dynamic buffers of every stage that takes them, so set 0 matches the create info's offsets.
      if (b.isDynamic && stage != zuSTAGE_GEOMETRY) {
        // Eight dynamic buffers fit. A ninth raises the assertion and sets the flag, which also
        // stops the loops of the remaining stages.
        if (bufferRangeCount >= 8) {
          zuAssertionFailure("bufferRangeCount <= 8", __FILE__, __LINE__);
          refused = true;
          break;
        }
        // A missing buffer still takes a range of offset 0 and size 0, so the ranges after it keep
        // their positions.
        ranges[bufferRangeCount] = {b.buffer ? b.buffer->offset() : 0, b.buffer ? b.buffer->size() : 0};
        it.dynamicBuffer = buffer;
        it.dynamicRanges = &ranges[bufferRangeCount++];
      } else {
        it.buffer = buffer;
      }
      items.push_back(it);
    }
  }
  // After a refusal set 0 stays unset. The list is cleared by hand because makeSet, which normally
  // does it, is not called, and the items would otherwise spill into set 1.
  if (refused)
    items.clear();
  else
    makeSet(device, items, variant.sets[0]);
  for (zuStage stage : kGraphicsStages) addBuffers(items, info, stage);
  makeSet(device, items, variant.sets[1]);
  for (zuStage stage : kGraphicsStages) addTextures(items, info, stage);
  for (zuStage stage : kGraphicsStages) addSamplers(items, info, stage);
  makeSet(device, items, variant.sets[2]);
}

// Uses the same three sets as graphics, with two differences: constant buffers are never bound as
// dynamic, and read-write resources join the read-only buffers in set 1.
void zuPipeline::buildComputeDescriptorSets(zuDevice* device, zuPipelineVariant& variant,
                                            const zuPipelineCreateInfo& info) {
  Items items;
  for (uint32_t i = 0; i < info.getConstantBufferCount(zuSTAGE_COMPUTE); ++i) {
    const zuConstantBufferBinding& b = info.getConstantBufferBinding(zuSTAGE_COMPUTE, i);
    zvkDescriptorItem it = item(b.slot, zuSTAGE_COMPUTE);
    it.buffer = b.buffer ? b.buffer->getZvkBuffer() : nullptr;
    items.push_back(it);
  }
  makeSet(device, items, variant.sets[0]);
  addBuffers(items, info, zuSTAGE_COMPUTE);
  for (uint32_t i = 0; i < info.getComputeUnorderedAccessCount(); ++i) {
    const zuUnorderedAccessBinding& b = info.getComputeUnorderedAccessBinding(i);
    if (!b.resource) continue;
    zvkDescriptorItem it = item(b.slot, zuSTAGE_COMPUTE);
    it.storage = zvkStorage::READ_WRITE;
    switch (b.resource->getResourceKind()) {
      case 0:
        it.buffer = static_cast<zuBuffer*>(b.resource.get())->getZvkBuffer();
        break;
      case 1:
        it.texture = static_cast<zuTexture*>(b.resource.get())->getZvkTexture();
        // A read-write texture uses the range given in its binding, whereas addTextures uses the
        // texture's own range.
        it.range = rangeOf(b.range);
        break;
      default:
        zuLogError("<DEBUG_ASSERT> false");
        // Continues the for loop, not the switch, so the half-filled item is not added.
        continue;
    }
    items.push_back(it);
  }
  makeSet(device, items, variant.sets[1]);
  addTextures(items, info, zuSTAGE_COMPUTE);
  addSamplers(items, info, zuSTAGE_COMPUTE);
  makeSet(device, items, variant.sets[2]);
}

// ---- Pipeline ----------------------------------------------------------------------------------

zuPipeline::~zuPipeline() = default;

void zuPipeline::build(zuDevice* device, zuPipelineVariant& variant, const zuPipelineCreateInfo& info) const {
  if (isCompute_)
    buildComputeDescriptorSets(device, variant, info);
  else
    buildGraphicsDescriptorSets(device, variant, info);
}

// The variant owns its snapshot through a raw pointer, and current_ is a copy sharing that
// pointer, so only the list may delete it. createInfo_ is a separate copy, which lets later edits
// leave the snapshot unchanged for comparison.
void zuPipeline::addFirstVariant(zuDevice* device, const zuPipelineCreateInfo& info) {
  zuPipelineVariant variant;
  variant.snapshot = new zuPipelineCreateInfo(info);
  build(device, variant, *variant.snapshot);
  variants_.push_back(variant);
  current_ = variants_.back();
  createInfo_.reset(new zuPipelineCreateInfo(info));
}

bool zuPipeline::createGraphics(zuDevice* device, const zuPipelineCreateInfo& info, zuGraphicsPipelineEntries& entries) {
  zuDEBUG_ASSERT(!zvkPipeline_);
  isCompute_ = false;
  zvkCreateGraphicsPipelineArgs args;
  std::vector<zvkVertexAttribute> attributes;
  zvkVertexBinding binding{};
  // Translation comes first, so a rejected description leaves no variant behind.
  if (!zuTranslateGraphicsPipeline(info, args, attributes, binding)) return false;
  // The sets must exist before the pipeline, because the layouts read below come from them. A set
  // that was not built gives a null layout.
  addFirstVariant(device, info);
  args.layout.setLayoutCount = 3;
  for (uint32_t i = 0; i < 3; ++i)
    args.layout.setLayouts[i] =
        current_.sets[i] ? zvkGetNativeDescriptorSetLayoutVK(current_.sets[i]->getZvkDescriptorSet()) : nullptr;
  return acquireGraphics(device, args, entries, &zvkPipeline_);
}

bool zuPipeline::createCompute(zuDevice* device, const zuPipelineCreateInfo& info, zuComputePipelineEntries& entries) {
  zuDEBUG_ASSERT(!zvkPipeline_);
  isCompute_ = true;
  zvkCreateComputePipelineArgs args;
  zuTranslateComputePipeline(info, args);
  // As in createGraphics, the sets are built first to supply the layouts that also form part of
  // the sharing key.
  addFirstVariant(device, info);
  args.layout.setLayoutCount = 3;
  for (uint32_t i = 0; i < 3; ++i)
    args.layout.setLayouts[i] =
        current_.sets[i] ? zvkGetNativeDescriptorSetLayoutVK(current_.sets[i]->getZvkDescriptorSet()) : nullptr;
  return acquireCompute(device, args, entries, &zvkPipeline_);
}

// Brings the bound sets in line with createInfo_ after a change. Returning to cached bindings
// reuses their sets, so going from A to B and back to A builds nothing on the last step. Without
// the dirty flag or a create info it does nothing.
void zuPipeline::update(zuDevice* device) {
  if (!dirty_ || !createInfo_) return;
  dirty_ = false;
  for (const zuPipelineVariant& variant : variants_)
    if (variant.snapshot && variant.snapshot->equalBindings(*createInfo_)) {
      current_ = variant;
      return;
    }
  // At most two variants are kept and the one added first goes, however recently it was used: with
  // A and B cached, C replaces A. current_ may still hold the deleted snapshot's pointer here, but
  // it is overwritten below before anything reads it.
  if (variants_.size() >= 2) {
    delete variants_[0].snapshot;
    variants_.erase(0);
  }
  zuPipelineVariant variant;
  build(device, variant, *createInfo_);
  // The create info itself becomes the snapshot, and a fresh copy takes its place below, so later
  // binding changes cannot alter the cached one.
  variant.snapshot = createInfo_.release();
  variants_.push_back(variant);
  current_ = variants_.back();
  createInfo_.reset(new zuPipelineCreateInfo(*current_.snapshot));
}

// Rebuilds the sets from the current bindings, even though these have not changed, and drops the
// other cached variants, whose sets hold handles read earlier. createInfo_ and the dirty flag are
// left alone, so a pending change still waits for update.
void zuPipeline::refreshBindings(zuDevice* device) {
  zuPipelineCreateInfo* kept = nullptr;
  for (zuPipelineVariant& variant : variants_) {
    // The current snapshot is recognised by its address and survives to be built from again. Each
    // list entry then gives up its pointer, so exactly one owner remains.
    if (variant.snapshot && variant.snapshot == current_.snapshot)
      kept = variant.snapshot;
    else
      delete variant.snapshot;
    variant.snapshot = nullptr;
  }
  zuPipelineVariant fresh;
  fresh.snapshot = kept;
  if (kept) build(device, fresh, *kept);
  variants_.clear();
  variants_.push_back(fresh);
  current_ = variants_.back();
}

void zuPipeline::releaseNative() {
  for (zuPipelineVariant& variant : variants_) {
    delete variant.snapshot;
    variant.snapshot = nullptr;
  }
  // This pointer was shared with a list entry whose snapshot has just been deleted.
  current_.snapshot = nullptr;
  if (zvkPipeline_) {
    // The pipeline may be in use by other zuPipeline objects, so it is returned to the shared list
    // that counts its uses. If the services object is not available, only the pointer is dropped.
    if (zuDeviceServices* services = zuStonPtr<zuDeviceServices>().checked()) {
      if (isCompute_)
        services->releaseComputePipelineEntry(zvkPipeline_);
      else
        services->releaseGraphicsPipelineEntry(zvkPipeline_);
    }
    zvkPipeline_ = nullptr;
  }
  variants_.clear();
  createInfo_.reset();
}

void zuPipeline::getDynamicOffsets(int32_t* count, const uint32_t** offsets) {
  if (!createInfo_) {
    *count = 0;
    *offsets = nullptr;
    return;
  }
  // Offsets come from createInfo_ while the bound sets come from current_, and update is what
  // brings the two together after a change.
  createInfo_->getDynamicOffsets(count, offsets);
}

zvkDescriptorSetData* zuPipeline::getDescriptorSetHandle(uint32_t index) const {
  // Null stands for both an index past the three sets and a set that had no items, so callers have
  // to check for it.
  if (index >= 3 || !current_.sets[index]) return nullptr;
  return current_.sets[index]->getZvkDescriptorSet();
}

void zuPipeline::retainResources(zuResourceReferences& references) const {
  // Covers the current variant only. Sets of the other cached variant are not added.
  for (const zuGrab<zuDescriptorSet>& set : current_.sets)
    if (set) references.emplace_back(set.get());
  if (createInfo_) createInfo_->collectResources(references);
}

// ---- Query pool --------------------------------------------------------------------------------

void zuQueryPool::releaseNative() {
  if (pool_) zvkDestroyQueryPool(pool_);
  // Clearing the handle makes a second call harmless, as the destroy is skipped for null.
  pool_ = nullptr;
  count_ = 0;
}

void zuQueryPool::create(zuDevice* device, const Desc& desc) {
  static constexpr zvkQueryType kTypes[16] = {
      zvkQueryType::UNDEFINED, zvkQueryType::OCCLUSION, zvkQueryType::TIMESTAMP, zvkQueryType::UNDEFINED,
      zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED,
      zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED,
      zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED, zvkQueryType::UNDEFINED};
  zvkCreateQueryPoolArgs args{};
  args.code = zvkCREATE_QUERY_POOL_ARGS_CODE;
  // Type 1 gives occlusion and 2 gives timestamp. Any other value, including a negative one,
  // becomes UNDEFINED without indexing outside the table, and then trips the debug assertion
  // below.
  args.queryType = desc.type >= 0 && desc.type < 16 ? kTypes[desc.type] : zvkQueryType::UNDEFINED;
  args.queryCount = 1;
  zuDEBUG_ASSERT(args.queryType != zvkQueryType::UNDEFINED);
  zvkCreateQueryPool(device->getZvkInstance(), &args, &pool_);
  count_ = args.queryCount;
}
