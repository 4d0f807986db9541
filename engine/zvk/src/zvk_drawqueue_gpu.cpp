// The draw queue's GPU side: the objects it owns, its sampler, render-pass and pipeline caches,
// closing a batch into a batch record, submitting a work set, waiting and destruction.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// The generated shader code needs <cstdint> first.
#include "drawqueue_flat_ps.spv.h"
#include "drawqueue_ps.spv.h"
#include "drawqueue_single_ps.spv.h"
#include "drawqueue_vs.spv.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "engine/zvk/src/zvk_debugfont.h"
#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "engine/zvk/src/zvk_serial.h"

namespace zvk {

namespace {

// Turns queued vertices and indices into batch records and replays those records into command
// buffers, one work set at a time in a ring of eight. Closing a batch freezes the current state
// into the next record, with a render pass and pipelines from the caches and descriptor sets that
// stay with the record; no command is recorded until the set is submitted. Submission then moves
// on to the next set and waits for that set's previous replay, which is what makes its upload
// areas, records and descriptor sets free to be written again. Destruction waits for the whole
// ring before it releases what the replays read.
constexpr char kTagDrawQueue[] = "ZVKDWQUE";
// One byte for each texel of the 4x4 R8_UNORM dummy texture, so the array's size has to change
// with that texture's extent or format.
constexpr uint8_t kDummyTexels[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Takes no alpha operation because alpha is combined with ADD in every blended row, even where the
// colours are subtracted.
zvkColorBlendAttachment blending(zvkBlendFactor src, zvkBlendFactor dst, zvkBlendOp op, zvkBlendFactor srcAlpha,
                                 zvkBlendFactor dstAlpha) {
  zvkColorBlendAttachment a;
  a.blendEnable = 1;
  a.srcColorBlendFactor = src;
  a.dstColorBlendFactor = dst;
  a.colorBlendOp = op;
  a.srcAlphaBlendFactor = srcAlpha;
  a.dstAlphaBlendFactor = dstAlpha;
  a.alphaBlendOp = zvkBlendOp::ADD;
  return a;
}

void destroyRenderPasses(DrawQueueImpl& q) {
  for (auto& [key, entry] : q.renderPassCache) zvkDestroyRenderPass(entry.renderPass);
  q.renderPassCache.clear();
}

}  // namespace

// Maps a blend function number to fixed blend state plus two shader constants. Values 5, 6 and 7
// blend as 1, 3 and 4 do and differ from them only in the bias; 0 and unlisted values leave
// blending off.
BlendRow blendRow(int32_t func) {
  using F = zvkBlendFactor;
  using O = zvkBlendOp;
  const zvkColorBlendAttachment off;   // blendEnable 0
  // With source colour 1.0 and alpha 0.25 over a target of 0.4, the colour becomes 0.25 + 0.4 *
  // 0.75 = 0.55. The source alpha is not added to the target's: a target alpha of 1 becomes 0.75.
  const zvkColorBlendAttachment alpha = blending(F::SRC_ALPHA, F::ONE_MINUS_SRC_ALPHA, O::ADD, F::ZERO,
                                                 F::ONE_MINUS_SRC_ALPHA);
  const zvkColorBlendAttachment add = blending(F::SRC_ALPHA, F::ONE, O::ADD, F::ZERO, F::ONE);
  // REVERSE_SUBTRACT takes the source from the target: 0.8 in the target and 0.5 at alpha 0.4 in
  // the source give 0.8 - 0.2 = 0.6. The factors ZERO and ONE keep the target's alpha as it was.
  const zvkColorBlendAttachment subtract = blending(F::SRC_ALPHA, F::ONE, O::REVERSE_SUBTRACT, F::ZERO, F::ONE);
  // The bias has three ranges: 0 and below get the large negative value, 1 to 4 the large positive
  // one, 5 and above zero. A new function number falls into one of them by its value, not by its
  // case below.
  const float bias = func <= 0 ? -1000000.0f : func <= 4 ? 1000000.0f : 0.0f;
  const float reference = func == 0 || func == 8 ? -1.0f : 0.01f;
  switch (func) {
    case 1:
    case 5: return {alpha, reference, bias};
    // Multiplies the target by the source colour; both alpha factors are ZERO, so the target's
    // alpha ends at 0.
    case 2: return {blending(F::DST_COLOR, F::ZERO, O::ADD, F::ZERO, F::ZERO), reference, bias};
    case 3:
    case 6: return {add, reference, bias};
    case 4:
    case 7: return {subtract, reference, bias};
    // The source colour is added unscaled and the source alpha says how much of the target stays:
    // alpha 1 adds to it, alpha 0 replaces it.
    case 8: return {blending(F::ONE, F::SRC_ALPHA, O::ADD, F::ZERO, F::SRC_ALPHA), reference, bias};
    default: return {off, reference, bias};
  }
}

// ---- creation ----

DrawQueue* DrawQueue::_create(Instance* instance) {
  // The block comes from the foundation allocator and the object is built in place, so it must end
  // in destroyObjects, which runs the destructor and releases the block, and not in a plain
  // delete.
  void* block = zuMemoryAllocate(sizeof(DrawQueueImpl), alignof(DrawQueueImpl));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(DrawQueueImpl));
  DrawQueueImpl* q = new (block) DrawQueueImpl();
  // Copies the eight characters without the terminating zero: the tag fills its field exactly and
  // is not a C string.
  std::memcpy(q->tag, kTagDrawQueue, 8);
  q->instance = instance;
  if (!q->createObjects()) {
    // The assertion hook returned: nothing half-made is handed out.
    q->destroyObjects();
    return nullptr;
  }
  return q;
}

// Returns false when an assertion on a missing object is passed over, leaving the cleanup to
// _create. An exception is different: the object is already destroyed and released here before it
// is thrown on, so _create must not touch it again.
bool DrawQueueImpl::createObjects() {
  try {
    uploadVertexBlock = std::make_unique<GpuVertex[]>(size_t(kVertexCount) * kWorkSetCount);
    uploadIndexBlock = std::make_unique<uint16_t[]>(size_t(kIndexCount) * kWorkSetCount);
    // Each set gets its own slice of the two shared blocks. Set 3, for example, starts at vertex 3
    // * 2730 = 8190 and at index 3 * 13650 = 40950.
    for (int32_t i = 0; i < kWorkSetCount; ++i) {
      workSets[i].uploadVertices = uploadVertexBlock.get() + size_t(kVertexCount) * i;
      workSets[i].uploadIndices = uploadIndexBlock.get() + size_t(kIndexCount) * i;
    }
    vertices.attach(workSets[currentWorkSet].uploadVertices);
    indices.attach(workSets[currentWorkSet].uploadIndices);
    // A failed creation shows only as a null result, since the status is not looked at; the
    // callers test the pointer.
    auto buffer = [this](uint32_t elementSize, uint32_t count, uint32_t usage, const char* name) {
      zvkCreateBufferArgs args{zvkCREATE_BUFFER_ARGS_CODE,
                               {zvkBUFFER_DESC_CODE, elementSize, count, usage, zvkBufferMemory::GPU}, nullptr, name};
      zvkBufferData* made = nullptr;
      zvkCreateBuffer(instance, &args, &made);
      return made;
    };
    for (WorkSet& w : workSets) {
      w.vertexBuffer = buffer(sizeof(GpuVertex), kVertexCount, zvkBufferUsage::VERTEX_BIT, "zvk.drawqueue.vertices");
      if (!zuASSERT(w.vertexBuffer && "<zvk::DrawQueue::create()> create vertexBuffer is failed.")) return false;
      w.indexBuffer = buffer(sizeof(uint16_t), kIndexCount, zvkBufferUsage::INDEX_BIT, "zvk.drawqueue.indices");
      if (!zuASSERT(w.indexBuffer && "<zvk::DrawQueue::create()> create indexBuffer is failed.")) return false;
      zvkCreateCommandBufferArgs cb{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
      zvkCreateCommandBuffer(instance, &cb, &w.commandBuffer);
      for (Batch& b : w.batches) {
        b.viewport = {0, 0, 1, 1, 0.0f, 1.0f};
        // Elements 0, 5, 10 and 15 are the diagonal, so a record starts with the identity.
        // closeBatch overwrites this block and the viewport whenever the batch has indices to
        // draw.
        b.constants.viewProjection[0] = b.constants.viewProjection[5] = b.constants.viewProjection[10] =
            b.constants.viewProjection[15] = 1.0f;
        b.constants.colorCorrect[0][0] = b.constants.colorCorrect[1][1] = b.constants.colorCorrect[2][2] = 1.0f;
      }
    }
    zvkCreateShaderArgs vs{zvkCREATE_SHADER_ARGS_CODE, zvkShaderStage::VERTEX, uint32_t(sizeof(drawqueue_vs)),
                           drawqueue_vs, "zvk.drawQueue"};
    zvkCreateShader(instance, &vs, &vertexShader);
    if (!zuASSERT(vertexShader && "<zvk::DrawQueue::create()> create vertex shader is failed.")) return false;
    // The order must follow PixelStage, because getPipeline picks the shader with the stage as
    // index: four textures, one texture, none.
    const struct {
      const uint32_t* code;
      size_t size;
    } stages[kPixelStageCount] = {{drawqueue_ps, sizeof(drawqueue_ps)},
                                  {drawqueue_single_ps, sizeof(drawqueue_single_ps)},
                                  {drawqueue_flat_ps, sizeof(drawqueue_flat_ps)}};
    for (uint32_t i = 0; i < kPixelStageCount; ++i) {
      zvkCreateShaderArgs ps{zvkCREATE_SHADER_ARGS_CODE, zvkShaderStage::PIXEL, uint32_t(stages[i].size),
                             stages[i].code, "zvk.drawQueue"};
      zvkCreateShader(instance, &ps, &fragmentShaders[i]);
      if (!zuASSERT(fragmentShaders[i] && "<zvk::DrawQueue::create()> create fragment shader is failed.")) return false;
    }
    zvkCreateTextureArgs dummy{zvkCREATE_TEXTURE_ARGS_CODE,
                               {zvkTEXTURE_DESC_CODE, zvkFormat::R8_UNORM, {4, 4, 1}, 1, 1, 0, 1},
                               sizeof(kDummyTexels),
                               kDummyTexels,
                               "zvk.drawqueue.dummyTexture"};
    zvkCreateTexture(instance, &dummy, &dummyTexture);
    if (!zuASSERT(dummyTexture && "<zvk::DrawQueue::create()> create dummyTexture is failed.")) return false;
    // Without the font texture labels show as solid squares.
    if (createDebugFontTexture(instance, true, &fontTexture) != zvkSUCCESS) fontTexture = nullptr;
  } catch (...) {
    // This frees the object itself, so nothing after it may read a member; the bare throw does not
    // need one.
    destroyObjects();
    throw;
  }
  setAttachmentImpl(nullptr, nullptr, true);
  return true;
}

// ---- caches ----

zvkSamplerData* DrawQueueImpl::getSampler(uint32_t filter, uint32_t addressMode) {
  SamplerKey key{filter, addressMode};
  auto found = samplerCache.find(key);
  if (found != samplerCache.end()) return found->second;
  zvkCreateSamplerArgs args{zvkCREATE_SAMPLER_ARGS_CODE,
                            {zvkSAMPLER_DESC_CODE, zvkFilter(filter), zvkAddressMode(addressMode), zvkCompareOp::NEVER}};
  zvkSamplerData* sampler = nullptr;
  zvkCreateSampler(instance, &args, &sampler);
  if (!zuASSERT(sampler && "<zvk::DrawQueue::create()> create sampler is failed.")) return nullptr;
  samplerCache.emplace(key, sampler);
  return sampler;
}

// Finds or makes the pass for this colour target together with the current depth attachment. The
// key holds creation serials as well as the description, so two textures of equal description
// still get separate passes.
zvkRenderPassData* DrawQueueImpl::getRenderPass(Texture* colorTarget) {
  RenderPassKey key;
  std::memset(&key, 0, sizeof(key));
  key.colorSerial = zvkGetTextureSerial(colorTarget);
  key.depthSerial = zvkGetTextureSerial(depthAttachment);
  // Field by field, so the key's padding stays the zero it was given.
  const zvkTextureDesc& desc = *zvkGetTextureDesc(colorTarget);
  key.colorDesc.code = desc.code;
  key.colorDesc.format = desc.format;
  key.colorDesc.extent = desc.extent;
  key.colorDesc.mipLevels = desc.mipLevels;
  key.colorDesc.arrayLayers = desc.arrayLayers;
  key.colorDesc.usage = desc.usage;
  key.colorDesc.immutable = desc.immutable;
  const uint32_t present = zvkGetPresentIndex(instance);
  auto found = renderPassCache.find(key);
  if (found != renderPassCache.end()) {
    // A hit renews the age that closeBatch checks; without this a pass in steady use would be
    // released after kRenderPassMaxAge presents.
    found->second.lastUse = present;
    return found->second.renderPass;
  }
  zvkCreateRenderPassArgs args;
  args.colorAttachmentCount = 1;
  args.colorAttachments[0].texture = colorTarget;
  args.depthAttachment.texture = depthAttachment;
  zvkRenderPassData* pass = nullptr;
  if (zvkCreateRenderPass(instance, &args, &pass) != zvkSUCCESS || !pass) {
    zuLogError("<zvk::DrawQueue> create renderPass is failed.");
    return nullptr;
  }
  renderPassCache.emplace(key, CachedRenderPass{pass, present});
  return pass;
}

// Binds all four slots in one set and then empties them for the next batch. On failure the slots
// are left filled, and closeBatch clears them through dropOpenBatch.
zvkDescriptorSetData* DrawQueueImpl::getDescriptorSet(Batch& batch) {
  Texture* textures[kTextureSlotCount];
  zvkSamplerData* samplers[kTextureSlotCount];
  for (int32_t i = 0; i < kTextureSlotCount; ++i) {
    // Empty slots get the dummy texture and a linear, repeating sampler, so the item count stays
    // at four even for a batch with one texture or none.
    textures[i] = slotTextures[i] ? slotTextures[i] : dummyTexture;
    samplers[i] = slotSamplers[i] ? slotSamplers[i] : getSampler(uint32_t(zvkFilter::LINEAR),
                                                                 uint32_t(zvkAddressMode::REPEAT));
  }
  zvkDescriptorItem items[2];
  items[0].binding = 0;
  items[0].count = kTextureSlotCount;
  items[0].stages = 1u << uint32_t(zvkShaderStage::PIXEL);
  items[0].textures = textures;
  items[1].binding = 4;
  items[1].count = kTextureSlotCount;
  items[1].stages = 1u << uint32_t(zvkShaderStage::PIXEL);
  items[1].samplers = samplers;
  zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
  // Updating a set in place is possible because the record belongs to the current work set, whose
  // previous submission has been waited for. The set is therefore made once for a record and
  // reused on later rounds of the ring.
  if (batch.descriptorSet) {
    zvkUpdateDescriptorSet(instance, &args, &batch.descriptorSet);
  } else if (zvkCreateDescriptorSet(instance, &args, &batch.descriptorSet) != zvkSUCCESS) {
    zuLogError("<zvk::DrawQueue> create descriptorSet is failed.");
    batch.descriptorSet = nullptr;
    return nullptr;
  }
  for (int32_t i = 0; i < kTextureSlotCount; ++i) {
    slotTextures[i] = nullptr;
    slotSamplers[i] = nullptr;
  }
  return batch.descriptorSet;
}

// Makes one set for each slot that the runs read, however often they read it. Runs over slots 0,
// 1, 0 and -1 give two sets: the third run finds its bit in the mask and the untextured one needs
// none.
bool DrawQueueImpl::getSlotDescriptorSets(Batch& batch) {
  bool ok = true;
  uint32_t made = 0;
  for (uint32_t r = 0; r < openRunCount && ok; ++r) {
    const int32_t slot = openRuns[r].slot;
    if (slot < 0 || made & (1u << slot)) continue;
    made |= 1u << slot;
    Texture* texture = slotTextures[slot];
    zvkSamplerData* sampler = slotSamplers[slot];
    zvkDescriptorItem items[2];
    items[0].binding = 0;
    items[0].count = 1;
    items[0].stages = 1u << uint32_t(zvkShaderStage::PIXEL);
    items[0].textures = &texture;
    items[1].binding = 4;
    items[1].count = 1;
    items[1].stages = 1u << uint32_t(zvkShaderStage::PIXEL);
    items[1].samplers = &sampler;
    zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
    // A reference into the record, so a newly made set is kept there for the next time this record
    // is used, and a failed one is left null.
    zvkDescriptorSetData*& set = batch.slotSets[slot];
    if (set) {
      zvkUpdateDescriptorSet(instance, &args, &set);
    } else if (zvkCreateDescriptorSet(instance, &args, &set) != zvkSUCCESS) {
      zuLogError("<zvk::DrawQueue> create descriptorSet is failed.");
      set = nullptr;
      ok = false;
    }
  }
  // The slots are emptied after a failure too; the batch is then dropped by closeBatch.
  for (int32_t i = 0; i < kTextureSlotCount; ++i) {
    slotTextures[i] = nullptr;
    slotSamplers[i] = nullptr;
  }
  return ok;
}

// Testing slots 0 and 1 is enough because slots are filled in order: an empty slot 0 means no
// texture, and an empty slot 1 means just one. It has to run before the descriptor sets are made,
// since making them empties the slots.
DrawQueueImpl::PixelStage DrawQueueImpl::slotsPixelStage() const {
  if (!slotTextures[0]) return kNoTexture;
  return slotTextures[1] ? kFourTextures : kOneTexture;
}

// Viewport and scissor are set while recording and are not part of the key. Any further state that
// is made to shape the pipeline must be added to PipelineKey, or a batch would be given a cached
// pipeline built for another state.
zvkPipelineData* DrawQueueImpl::getPipeline(PixelStage stage) {
  PipelineKey key{uint32_t(depthState), cullMode, uint32_t(topology), uint32_t(blendFunc), colorWriteMask, stage};
  auto found = pipelineCache.find(key);
  if (found != pipelineCache.end()) return found->second;
  static const zvkVertexBinding binding{0, sizeof(GpuVertex), 0};
  // The offsets follow GpuVertex: 12 bytes of position, 8 bytes of four half floats, then the
  // colour at byte 20, 24 bytes in all.
  static const zvkVertexAttribute attributes[3] = {{0, 0, zvkFormat::R32G32B32_FLOAT, 0},
                                                   {1, 0, zvkFormat::R16G16B16A16_FLOAT, 12},
                                                   {2, 0, zvkFormat::R8G8B8A8_UNORM, 20}};
  zvkCreateGraphicsPipelineArgs args;
  args.shaders[0] = vertexShader;
  args.shaders[1] = fragmentShaders[stage];
  args.shaderCount = 2;
  args.vertexBindings = &binding;
  args.vertexBindingCount = 1;
  args.vertexAttributes = attributes;
  args.vertexAttributeCount = 3;
  args.topology = zvkPrimitiveTopology(topology);
  // Lets one indexed draw hold several strips, divided by the restart index.
  args.primitiveRestartEnable = 1;
  args.cullMode = zvkCullMode(cullMode);
  args.frontFace = 1;
  args.lineWidth = 1.0f;
  args.depthTestEnable = depthState & DEPTH_TEST ? 1 : 0;
  args.depthWriteEnable = depthState & DEPTH_WRITE ? 1 : 0;
  args.attachmentCount = 1;
  args.attachments[0] = blendRow(blendFunc).attachment;
  // Must come after the blend row is copied in, as that assignment replaces the whole attachment,
  // write mask included.
  args.attachments[0].colorWriteMask = uint8_t(colorWriteMask);
  args.layout.setLayoutCount = 1;
  args.layout.pushConstantRangeCount = 1;
  args.layout.pushConstantRanges[0] = {0x11, 0, sizeof(ConstantBlock)};
  args.layout.pushConstantSlot = 10;
  zvkPipelineData* pipeline = nullptr;
  if (zvkCreateGraphicsPipeline(instance, &args, &pipeline) != zvkSUCCESS || !pipeline) {
    zuLogError("<zvk::DrawQueue> create graphics pipeline is failed.");
    return nullptr;
  }
  pipelineCache.emplace(key, pipeline);
  return pipeline;
}

// ---- closing and submitting ----

void DrawQueueImpl::dropOpenBatch(const char* why) {
  zuLogError("%s", why);
  vertices.truncate(openFirstVertex);
  indices.truncate(openFirstIndex);
  openRunCount = 0;
  for (int32_t i = 0; i < kTextureSlotCount; ++i) {
    slotTextures[i] = nullptr;
    slotSamplers[i] = nullptr;
  }
  clearColorFlag = clearDepthFlag = 0;
}

// Freezes the open data and state into the next record. Callers close before they change state, so
// a record holds the state its primitives were queued under.
void DrawQueueImpl::closeBatch(bool force) {
  const bool clearPending = clearColorFlag || clearDepthFlag;
  // Without force, a clear alone does not close anything while the arrays are empty: it stays
  // pending until something is queued or a forced close comes. The arrays hold the data of the
  // whole work set, not just of the open batch.
  if ((!force || !clearPending) && vertices.empty() && indices.empty()) return;
  const uint32_t present = zvkGetPresentIndex(instance);
  // Old passes are looked for once per present index, not at every close.
  if (present != lastPresentIndex) {
    lastPresentIndex = present;
    for (auto it = renderPassCache.begin(); it != renderPassCache.end();) {
      // A pass last used at present 5 is kept up to present 15 and released at 16.
      if (it->second.lastUse + uint32_t(kRenderPassMaxAge) < present) {
        zvkDestroyRenderPass(it->second.renderPass);
        it = renderPassCache.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (indices.empty() && !clearPending) return;

  Texture* colorTarget = colorAttachment ? colorAttachment : zvkGetSwapchainTexture(instance);
  if (!colorTarget) {
    // A depth-only target without a swap chain has no render-pass key: nothing to draw into.
    dropOpenBatch("<zvk::DrawQueue> no colour target (no attachment and no swap chain); the batch is dropped");
    return;
  }
  zvkRenderPassData* pass = getRenderPass(colorTarget);
  if (!pass) return;   // the batch stays open; the next close tries again

  WorkSet& w = workSets[currentWorkSet];   // its last replay is done (advanceWorkSet)
  // The index stays in range because the set is submitted, and its count reset, as soon as the
  // last record is filled.
  Batch& b = w.batches[w.batchCount];
  b.renderPass = pass;
  b.clearColor = clearColor;
  b.clearDepth = clearDepth;
  b.clearColorFlag = clearColorFlag;
  // A depth clear without a depth attachment has nothing to act on and is left out of the record.
  b.clearDepthFlag = depthAttachment ? clearDepthFlag : 0;
  clearColor = {};
  clearDepth = {};
  clearColorFlag = clearDepthFlag = 0;

  const int32_t queued = int32_t(indices.size());
  // Counts what was queued since the last close. If the first batch has 6 indices, nextFirst
  // becomes 7; at a size of 13 the second has 13 - 7 = 6. With nothing new after the first, 6 - 7
  // = -1 marks a batch without a draw.
  const int32_t t = queued - int32_t(w.nextFirst);
  if (t <= 0) {
    b.indexCount = 0;
    b.runCount = 0;
  } else {
    const PixelStage stage = slotsPixelStage();   // before the sets take the slots
    // A batch of several textures is split only if its run list is complete. After too many runs
    // the count stands at kMaxSlotRuns + 1, and the batch is drawn whole with the four-texture
    // stage.
    const bool asRuns = stage == kFourTextures && openRunCount <= uint32_t(kMaxSlotRuns);
    bool flatRuns = false;
    for (uint32_t r = 0; asRuns && r < openRunCount; ++r) flatRuns = flatRuns || openRuns[r].slot < 0;
    const bool sets = asRuns ? getSlotDescriptorSets(b) : getDescriptorSet(b) != nullptr;
    if (!zuASSERT(sets)) {
      dropOpenBatch("<zvk::DrawQueue> the batch is dropped");
      return;
    }
    // Split runs each bind a single texture, so they take the one-texture pipeline whatever slot
    // they came from.
    zvkPipelineData* pipeline = getPipeline(asRuns ? kOneTexture : stage);
    zvkPipelineData* flatPipeline = flatRuns ? getPipeline(kNoTexture) : nullptr;
    if (!zuASSERT(pipeline && (flatPipeline || !flatRuns))) {
      dropOpenBatch("<zvk::DrawQueue> the batch is dropped");
      return;
    }
    b.runCount = asRuns ? openRunCount : 0;
    std::copy(openRuns, openRuns + b.runCount, b.runs);
    b.flatPipeline = flatPipeline;
    w.lastCount = uint32_t(t);
    b.firstIndex = w.nextFirst;
    // Skips one index between batches, the place of the divider, so that it belongs to neither
    // draw.
    w.nextFirst = uint32_t(queued) + 1;
    adjustedViewProjection(b.constants.viewProjection);
    std::memcpy(b.constants.colorCorrect, colorCorrect, sizeof(b.constants.colorCorrect));
    BlendRow row = blendRow(blendFunc);
    b.constants.params[0] = row.alphaReference;
    b.constants.params[1] = row.alphaBias;
    b.constants.params[2] = alphaScale;
    b.constants.params[3] = 0.0f;
    b.pipeline = pipeline;
    b.indexCount = uint32_t(t);
    b.viewport = viewport;
    b.scissor = scissor;
  }
  // From here on the closed data is out of reach of dropOpenBatch, which cuts back only to these
  // marks.
  openFirstVertex = uint32_t(vertices.size());
  openFirstIndex = uint32_t(indices.size());
  openRunCount = 0;
  // With neither a draw nor a clear the record is not counted, and the next close fills the same
  // one again.
  if (b.indexCount == 0 && !b.clearColorFlag && !b.clearDepthFlag) return;
  if (++w.batchCount == uint32_t(kBatchesPerWorkSet)) submitWorkSet();
}

// Intersects the two rectangles. Viewport {10, 0, 100, 50} and scissor {50, 20, 200, 100} give
// left 50, top 20, right 110, bottom 50, so {50, 20, 60, 30}. The sums are made in 64 bits so that
// an offset plus a large extent cannot overflow, and a negative size is raised to 0 before it
// becomes unsigned.
zvkRect2D appliedScissor(const zvkViewport& viewport, const zvkRect2D& scissor) {
  const int64_t left = std::max<int64_t>(viewport.x, scissor.x);
  const int64_t top = std::max<int64_t>(viewport.y, scissor.y);
  const int64_t right = std::min<int64_t>(int64_t(viewport.x) + viewport.width, int64_t(scissor.x) + scissor.width);
  const int64_t bottom =
      std::min<int64_t>(int64_t(viewport.y) + viewport.height, int64_t(scissor.y) + scissor.height);
  return {int32_t(left), int32_t(top), uint32_t(std::max<int64_t>(0, right - left)),
          uint32_t(std::max<int64_t>(0, bottom - top))};
}

namespace {

// A batch of several textures, one draw a run in the batch's order: the runs' pixels are those the
// batch would give, the same texel times the same colour, blended in the same order. A pipeline's
// constants are its own, so each of the two takes the batch's block before its first draw.
void recordRuns(zvkCommandBufferData* cb, const Batch& b) {
  zvkPipelineData* bound = nullptr;
  zvkDescriptorSetData* boundSet = nullptr;
  bool pushed[2] = {false, false};
  for (uint32_t r = 0; r < b.runCount; ++r) {
    const SlotRun& run = b.runs[r];
    const bool textured = run.slot >= 0;
    zvkPipelineData* pipeline = textured ? b.pipeline : b.flatPipeline;
    if (pipeline != bound) {
      zvkCmdBindPipeline(cb, pipeline);
      bound = pipeline;
    }
    // Texture bindings outlast a change of pipeline: an untextured run leaves them as they are.
    if (textured && b.slotSets[run.slot] != boundSet) {
      boundSet = b.slotSets[run.slot];
      zvkCmdBindDescriptorSets(cb, 0, 1, &boundSet, 0, nullptr);
    }
    if (!pushed[textured]) {
      zvkCmdPushConstantsArgs push{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline, 0x11, 0, sizeof(ConstantBlock),
                                   &b.constants};
      zvkCmdPushConstants(cb, &push);
      pushed[textured] = true;
    }
    // The run's first index is passed on unchanged, so it counts from the start of the work set's
    // index buffer and not from the batch's first index.
    zvkCmdDrawIndexedArgs draw{zvkCMD_DRAW_INDEXED_ARGS_CODE, run.indexCount, 1, run.firstIndex, 0, 0};
    zvkCmdDrawIndexed(cb, &draw);
  }
}

}  // namespace

// Replays the closed records of the current set in order, then makes the next set current. Data
// still open is not drawn by it, so a batch has to be closed first to be part of the submission.
void DrawQueueImpl::submitWorkSet() {
  WorkSet& w = workSets[currentWorkSet];
  if (w.batchCount == 0) return;
  zvkCommandBufferData* cb = w.commandBuffer;
  zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
  zvkBeginCommandBuffer(cb, &begin);
  zvkCmdDebugMarkerArgs marker{zvkCMD_DEBUG_MARKER_ARGS_CODE, "drawqueue", {1, 1, 1, 1}};
  zvkCmdDebugMarkerBegin(cb, &marker);
  // The uploads go with the submission, under its one hold of the device: each hold of its own
  // would make the driver take up and hand over its context (and flush it) again. The replay reads
  // them from the set's upload areas, which are written again only after it (advanceWorkSet).
  auto upload = [cb](zvkBufferData* buffer, uint32_t size, const void* data) {
    zvkCmdUpdateBufferArgs args{zvkCMD_UPDATE_BUFFER_ARGS_CODE, buffer, 0, size, data};
    // Falls back to updating the buffer directly when the command buffer cannot take the data in
    // place.
    if (cmdUpdateBufferInPlace(cb, &args) != zvkSUCCESS) zvkUpdateBuffer(buffer, 0, size, data);
  };
  if (!vertices.empty()) upload(w.vertexBuffer, uint32_t(vertices.size() * sizeof(GpuVertex)), vertices.data());
  if (!indices.empty()) upload(w.indexBuffer, uint32_t(indices.size() * sizeof(uint16_t)), indices.data());
  openFirstVertex = openFirstIndex = 0;
  zvkCmdBindVertexBuffer(cb, 0, w.vertexBuffer, 0);
  zvkCmdBindIndexBuffer(cb, w.indexBuffer, 0, 0);
  zvkRenderPassData* previous = nullptr;
  for (uint32_t i = 0; i < w.batchCount; ++i) {
    Batch& b = w.batches[i];
    // Consecutive batches with the same render pass share one begin and end.
    if (b.renderPass != previous || i == 0) {
      if (previous) zvkCmdEndRenderPass(cb);
      zvkCmdBeginRenderPassArgs args{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 65535, 65535}, 0, nullptr, 0};
      zvkCmdBeginRenderPass(cb, b.renderPass, &args);
      previous = b.renderPass;
    }
    zvkClearAttachment items[2];
    uint32_t itemCount = 0;
    // Clears are recorded ahead of the batch's own draw, so they wipe what earlier batches left
    // and not what this one adds. Item 0 is the colour target, item 1 the depth target.
    if (b.clearColorFlag) items[itemCount++] = {0, b.clearColor};
    if (b.clearDepthFlag) items[itemCount++] = {1, b.clearDepth};
    if (itemCount) {
      zvkCmdClearAttachmentsArgs clear{zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE, itemCount, items};
      zvkCmdClearAttachments(cb, &clear);
    }
    if (b.indexCount == 0) continue;
    zvkCmdSetViewport(cb, &b.viewport);
    zvkRect2D rect = appliedScissor(b.viewport, b.scissor);
    zvkCmdSetScissor(cb, &rect);
    if (b.runCount) {
      recordRuns(cb, b);
      continue;
    }
    zvkCmdBindPipeline(cb, b.pipeline);
    zvkCmdBindDescriptorSets(cb, 0, 1, &b.descriptorSet, 0, nullptr);
    zvkCmdPushConstantsArgs push{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, b.pipeline, 0x11, 0, sizeof(ConstantBlock),
                                 &b.constants};
    zvkCmdPushConstants(cb, &push);
    zvkCmdDrawIndexedArgs draw{zvkCMD_DRAW_INDEXED_ARGS_CODE, b.indexCount, 1, b.firstIndex, 0, 0};
    zvkCmdDrawIndexed(cb, &draw);
  }
  zvkCmdEndRenderPass(cb);
  zvkCmdDebugMarkerEnd(cb);
  zvkEndCommandBuffer(cb);
  zvkSubmitCommandBufferArgs submit{zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE, 0, 0, nullptr, 0};
  zvkSubmitCommandBuffer(cb, &submit);
  w.batchCount = 0;
  // Set before advancing, because advanceWorkSet changes which set is current; the flag is lowered
  // when the ring comes back to this set and waits for it.
  w.inFlight = 1;
  advanceWorkSet();
}

// The wait must come before the attach: queuing writes straight into the upload areas, which the
// set's previous replay may still be reading. When all eight sets are in flight, this is where the
// caller is held up.
void DrawQueueImpl::advanceWorkSet() {
  currentWorkSet = (currentWorkSet + 1) % kWorkSetCount;
  waitCurrent();
  vertices.attach(workSets[currentWorkSet].uploadVertices);
  indices.attach(workSets[currentWorkSet].uploadIndices);
  openRunCount = 0;
}

// Waits without a time limit, then resets the index bookkeeping so that the next batch starts at
// index 0. A set whose command buffer was not made is only reset, which lets a partly created
// queue be destroyed.
void DrawQueueImpl::waitCurrent() {
  WorkSet& w = workSets[currentWorkSet];
  if (w.commandBuffer) {
    zvkWaitCommandBuffersArgs wait{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~0ull};
    zvkWaitCommandBuffers(1, &w.commandBuffer, &wait);
  }
  w.lastCount = 0;
  w.nextFirst = 0;
  w.inFlight = 0;
}

// ---- destruction ----

void DrawQueueImpl::destroyObjects() {
  // One full turn of the ring waits for each set once, whichever is current at the start, and ends
  // on the same set. Nothing may be destroyed before it, as replays could still be using it.
  for (int32_t i = 0; i < kWorkSetCount; ++i) {
    waitCurrent();
    currentWorkSet = (currentWorkSet + 1) % kWorkSetCount;
  }
  for (WorkSet& w : workSets) {
    if (w.commandBuffer) zvkDestroyCommandBuffer(w.commandBuffer);
    w.commandBuffer = nullptr;
    for (Batch& b : w.batches) {
      if (b.descriptorSet) zvkDestroyDescriptorSet(b.descriptorSet);
      b.descriptorSet = nullptr;
      for (zvkDescriptorSetData*& set : b.slotSets) {
        if (set) zvkDestroyDescriptorSet(set);
        set = nullptr;
      }
    }
  }
  for (auto& [key, sampler] : samplerCache) zvkDestroySampler(sampler);
  samplerCache.clear();
  destroyRenderPasses(*this);
  for (auto& [key, pipeline] : pipelineCache) zvkDestroyPipeline(pipeline);
  pipelineCache.clear();
  lastPresentIndex = ~0u;
  for (WorkSet& w : workSets) {
    if (w.indexBuffer) zvkDestroyBuffer(w.indexBuffer);
    if (w.vertexBuffer) zvkDestroyBuffer(w.vertexBuffer);
    w.indexBuffer = w.vertexBuffer = nullptr;
  }
  if (fontTexture) zvkDestroyTexture(fontTexture);
  if (dummyTexture) zvkDestroyTexture(dummyTexture);
  for (zvkShaderData*& shader : fragmentShaders) {
    if (shader) zvkDestroyShader(shader);
    shader = nullptr;
  }
  if (vertexShader) zvkDestroyShader(vertexShader);
  // The destructor frees the upload blocks and cache tables that the members own, so it has to run
  // before the raw memory is released.
  this->~DrawQueueImpl();
  zuMemoryRelease(this);
}

}  // namespace zvk
