/*
 * Records GPU commands into a ring of work slots, each with its own command buffer, timestamp pool
 * and list of objects to keep alive. beginCommand() moves to the next slot, the recording methods
 * write to that slot, endCommand() closes it and submit() sends it off. Objects retained and
 * render passes deferred along the way stay with the slot until the ring returns to it or
 * reclaim() runs. The last bound pipeline and descriptor sets are remembered so that dispatch()
 * can bind them again.
 */
#include "zu/gfx/context.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"

// ---- Lifecycle -------------------------------------------------------------------------------

zuContext::~zuContext() {
  // The handles are tested because releaseNative() may already have destroyed them and set them to
  // null.
  for (Work& work : work_) {
    work.retainedObjects.clear();
    for (zvkRenderPassData* pass : work.deferredRenderPasses) zvkDestroyRenderPass(pass);
    work.deferredRenderPasses.clear();
    if (work.timestampQueryPool) zvkDestroyQueryPool(work.timestampQueryPool);
    if (work.commandBuffer) zvkDestroyCommandBuffer(work.commandBuffer);
  }
}

// Destroys the native objects while the context itself stays. Handles become null and the pass
// lists empty, so a second call or the destructor does not destroy them twice. Retained objects
// are left to the destructor or the next resetWork().
void zuContext::releaseNative() {
  for (Work& work : work_) {
    if (work.commandBuffer) zvkDestroyCommandBuffer(work.commandBuffer);
    work.commandBuffer = nullptr;
    if (work.timestampQueryPool) zvkDestroyQueryPool(work.timestampQueryPool);
    work.timestampQueryPool = nullptr;
    for (zvkRenderPassData* pass : work.deferredRenderPasses) zvkDestroyRenderPass(pass);
    work.deferredRenderPasses.clear();
  }
}

void zuContext::initialise(zuDevice* device, int32_t level) {
  // Level 1 makes a secondary context, whose commands run through executeCommands(); any other
  // level makes a primary one.
  isSecondary_ = level == 1;
  for (Work& work : work_) {
    const zvkCreateCommandBufferArgs bufferArgs{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, uint8_t(isSecondary_), 0};
    zvkCommandBufferData* commandBuffer = nullptr;
    zvkCreateCommandBuffer(device->getZvkInstance(), &bufferArgs, &commandBuffer);
    // The old buffer goes only after the new one has been requested, so initialise() can be called
    // again on a live context. If creation fails, the slot ends up with null and the assertion
    // reports it.
    if (work.commandBuffer) zvkDestroyCommandBuffer(work.commandBuffer);
    work.commandBuffer = commandBuffer;
    if (!work.commandBuffer) zuAssertionFailure("work.commandBuffer", __FILE__, __LINE__);

    zvkCreateQueryPoolArgs poolArgs{};
    poolArgs.code = zvkCREATE_QUERY_POOL_ARGS_CODE;
    poolArgs.queryType = zvkQueryType::TIMESTAMP;
    poolArgs.queryCount = MAX_TIMESTAMP_COUNT;
    zvkQueryPoolData* pool = nullptr;
    zvkCreateQueryPool(device->getZvkInstance(), &poolArgs, &pool);
    if (work.timestampQueryPool) zvkDestroyQueryPool(work.timestampQueryPool);
    work.timestampQueryPool = pool;
    if (!work.timestampQueryPool) zuAssertionFailure("work.timestampQueryPool", __FILE__, __LINE__);
  }
}

// ---- Recording -------------------------------------------------------------------------------

void zuContext::resetWork(Work& work) {
  // Frees what the slot's earlier commands may still have used. Callers must first know that the
  // slot is done: beginCommand() calls this once the buffer has been begun again, reclaim() after
  // its wait.
  for (zvkRenderPassData* pass : work.deferredRenderPasses) zvkDestroyRenderPass(pass);
  work.deferredRenderPasses.clear();
  work.retainedObjects.clear();
}

void zuContext::beginCommand(zuRenderPass* renderPass, uint8_t flag) {
  // The mask wraps the index, which needs a power of two for kRingSize: in a ring of 4, slot 3 is
  // followed by (3 + 1) & 3 = 0.
  current_ = (current_ + 1) & (kRingSize - 1);
  Work& work = currentWork();
  zuDEBUG_ASSERT(!getCurrCommand_()->recording);
  // Nothing is bound in a newly begun command buffer. If the old pipeline were still remembered,
  // bindPipeline() would skip binding it and the first draw would have none.
  boundPipeline_ = nullptr;
  boundSets_ = {};
  bindingsPending_ = false;
  work.recording = true;
  work.pendingSubmit = false;
  zvkBeginCommandBufferArgs args{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE,
                                 renderPass ? renderPass->getZvkRenderPass() : nullptr, flag};
  zvkBeginCommandBuffer(work.commandBuffer, &args);
  // These are the objects from the slot's last round, one full turn of the ring ago. The new
  // recording adds its own after this point, so the reset has to come before any retain().
  resetWork(work);
}

void zuContext::endCommand() {
  Work& work = currentWork();
  zuDEBUG_ASSERT(getCurrCommand_()->recording);
  work.recording = false;
  zvkEndCommandBuffer(work.commandBuffer);
  // Marks the slot for one submit; until this is set, submit() does nothing.
  work.pendingSubmit = true;
}

// The plain form, with no semaphores.
zvkStatus zuContext::submit() { return submitWithSemaphores(0, 0, 0); }

zvkStatus zuContext::submitWithSemaphores(uint32_t count, uint64_t first, uint64_t last) {
  Work& work = currentWork();
  // Nothing closed since the last submit counts as success, so submitting twice sends the commands
  // once.
  if (!work.pendingSubmit) return zvkSUCCESS;
  zvkSubmitCommandBufferArgs args{zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE, first, count, nullptr, last};
  const zvkStatus status = zvkSubmitCommandBuffer(work.commandBuffer, &args);
  // Cleared whatever the status was: a failure is returned to this caller only, and the next call
  // returns zvkSUCCESS without sending anything.
  work.pendingSubmit = false;
  return status;
}

// Frees retained objects and deferred passes of all slots now, instead of waiting for the ring to
// come round.
void zuContext::reclaim() {
  for (Work& work : work_) {
    // A slot that holds nothing is skipped, which also spares the wait for its commands.
    if (work.deferredRenderPasses.empty() && work.retainedObjects.empty()) continue;
    // A secondary's commands run as part of the primary that executed them, so there is no wait of
    // its own here. Its owner must see to it that the primary has finished before calling this.
    if (!isSecondary_) {
      const zvkWaitCommandBuffersArgs args{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~0ull};
      zvkWaitCommandBuffers(1, &work.commandBuffer, &args);
    }
    resetWork(work);
  }
}

void zuContext::executeCommands(zuContext* secondary) {
  // This is the slot the secondary began last. It must have been ended, and a further
  // beginCommand() on it before this call would hand over a different buffer.
  zvkCommandBufferData* buffer = secondary->getCurrentCommandBuffer();
  zvkCmdExecuteCommands(getCurrentCommandBuffer(), 1, &buffer);
}

void zuContext::beginRenderPass(zuRenderPass* renderPass, uint32_t clearValueCount, const zvkClearValue* clearValues,
                                bool useSecondary) {
  zvkCmdBeginRenderPassArgs args{};
  args.code = zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE;
  // Without a target group the render area stays all zero.
  if (zuRenderTargetGroup* group = renderPass->renderTargetGroup())
    args.renderArea = {0, 0, group->getViewportWidth(), group->getViewportHeight()};
  args.clearValueCount = clearValueCount;
  args.clearValues = clearValues;
  args.useSecondary = useSecondary;
  zvkCmdBeginRenderPass(getCurrentCommandBuffer(), renderPass->getZvkRenderPass(), &args);
}

void zuContext::endRenderPass() { zvkCmdEndRenderPass(getCurrentCommandBuffer()); }

void zuContext::deferRenderPassDestroy(zvkRenderPassData* renderPass) {
  // The pass may still be named by commands in this slot, so it is destroyed when the slot is
  // reset. Between endCommand() and the next beginCommand(), the current slot is still the one
  // just recorded.
  currentWork().deferredRenderPasses.push_back(renderPass);
}

void zuContext::retain(zuDeviceResource* resource) {
  // Null is ignored, so callers can pass optional resources unchecked.
  if (resource) currentWork().retainedObjects.emplace_back(resource);
}

void zuContext::bindPipeline(zuPipeline* pipeline) {
  if (!pipeline) return;
  zvkCommandBufferData* commands = getCurrentCommandBuffer();
  // Binding the same native pipeline again is skipped, but its descriptor sets and offsets are
  // recorded below each time, as they can change while the pipeline stays the same.
  if (pipeline->getZvkPipeline() != boundPipeline_) {
    zvkCmdBindPipeline(commands, pipeline->getZvkPipeline());
    boundPipeline_ = pipeline->getZvkPipeline();
  }
  int32_t offsetCount = 0;
  const uint32_t* offsets = nullptr;
  pipeline->getDynamicOffsets(&offsetCount, &offsets);
  boundSets_ = {};
  // The count is held to the 16 entries of the array: 20 becomes 16, a negative count becomes 0,
  // and a null offset pointer gives 0 whatever the count says.
  boundSets_.offsetCount = offsets ? uint32_t(std::clamp<int32_t>(offsetCount, 0, 16)) : 0;
  if (boundSets_.offsetCount) std::memcpy(boundSets_.offsets, offsets, boundSets_.offsetCount * sizeof(uint32_t));
  for (uint32_t set = 0; set < 3; ++set) boundSets_.sets[set] = pipeline->getDescriptorSetHandle(set);
  recordBoundSets_();
  // The bindings are now recorded but not yet used. The first draw or dispatch clears this flag.
  bindingsPending_ = true;
  // The slot keeps the pipeline's resources until it is reset, so the caller may release them once
  // the commands are recorded.
  pipeline->retainResources(currentWork().retainedObjects);
}

// Binds the remembered sets, skipping null ones. All dynamic offsets go with the first set that is
// bound: if set 0 is null and sets 1 and 2 are not, set 1 gets every offset and set 2 gets none.
void zuContext::recordBoundSets_() {
  zvkCommandBufferData* commands = getCurrentCommandBuffer();
  uint32_t offsetCount = boundSets_.offsetCount;
  const uint32_t* offsets = offsetCount ? boundSets_.offsets : nullptr;
  for (uint32_t set = 0; set < 3; ++set) {
    zvkDescriptorSetData* handle = boundSets_.sets[set];
    if (!handle) continue;
    zvkCmdBindDescriptorSets(commands, set, 1, &handle, offsetCount, offsets);
    offsetCount = 0;
    offsets = nullptr;
  }
}

// Uses query 0 of the pool, as endQuery() does, so the two must be given the same pool.
void zuContext::beginQuery(zuQueryPool* pool) {
  zvkCmdBeginQuery(getCurrentCommandBuffer(), pool ? pool->getZvkQueryPool() : nullptr, 0);
}

void zuContext::endQuery(zuQueryPool* pool) {
  zvkCmdEndQuery(getCurrentCommandBuffer(), pool ? pool->getZvkQueryPool() : nullptr, 0);
}

namespace {

// Asks for all queries of the pool, spaced evenly over the caller's block: 64 bytes for 4 queries
// gives a stride of 16. The pool must hold at least one query, as the count is a divisor.
zvkGetQueryPoolResultsArgs resultsArgs(zuQueryPool* pool, void* data, uint32_t dataSize) {
  zvkGetQueryPoolResultsArgs args{};
  args.code = zvkGET_QUERY_POOL_RESULTS_ARGS_CODE;
  args.firstQuery = 0;
  args.queryCount = pool->queryCount();
  args.dataSize = dataSize;
  args.data = data;
  args.stride = dataSize / pool->queryCount();
  return args;
}

}  // namespace

bool zuContext::getQueryResults(zuQueryPool* pool, void* data, uint32_t dataSize) {
  // Also keeps a count of 0 away from the division in resultsArgs().
  if (!pool || pool->queryCount() == 0) return false;
  const zvkGetQueryPoolResultsArgs args = resultsArgs(pool, data, dataSize);
  return zvkGetQueryPoolResults(pool->getZvkQueryPool(), &args) == zvkSUCCESS;
}

// Differs from getQueryResults() only in the native call, which polls. False can mean a missing or
// empty pool as well as any status other than zvkSUCCESS.
bool zuContext::pollQueryResults(zuQueryPool* pool, void* data, uint32_t dataSize) {
  if (!pool || pool->queryCount() == 0) return false;
  const zvkGetQueryPoolResultsArgs args = resultsArgs(pool, data, dataSize);
  return zvkPollQueryPoolResults(pool->getZvkQueryPool(), &args) == zvkSUCCESS;
}

void zuContext::pushConstants(const zvkCmdPushConstantsArgs& args) {
  zvkCmdPushConstants(getCurrentCommandBuffer(), &args);
}

void zuContext::bindVertexBuffer(uint32_t binding, zuBuffer* buffer, uint32_t offset) {
  zvkCmdBindVertexBuffer(getCurrentCommandBuffer(), binding, buffer ? buffer->getZvkBuffer() : nullptr, offset);
}

void zuContext::bindIndexBuffer(zuBuffer* buffer, zvkFormat format, uint32_t offset) {
  // Indices are 16 or 32 bits wide, passed on as type 0 or 1. With any other format nothing is
  // recorded, and the index buffer bound before stays in effect.
  if (format != zvkFormat::R16_UINT && format != zvkFormat::R32_UINT) {
    zuLogError("<DEBUG_ASSERT> false");
    return;
  }
  zvkCmdBindIndexBuffer(getCurrentCommandBuffer(), buffer ? buffer->getZvkBuffer() : nullptr, offset,
                        format == zvkFormat::R16_UINT ? 0 : 1);
}

void zuContext::setViewport(const zvkViewport& viewport) { zvkCmdSetViewport(getCurrentCommandBuffer(), &viewport); }

void zuContext::setScissors(uint32_t count, const zvkRect2D* rects) {
  // Each rectangle is set by a call of its own, in order; a count of 0 leaves the scissor as it
  // was.
  for (uint32_t i = 0; i < count; ++i) zvkCmdSetScissor(getCurrentCommandBuffer(), &rects[i]);
}

void zuContext::setStencilReference(uint32_t value) { zvkCmdSetStencilReference(getCurrentCommandBuffer(), value); }

void zuContext::draw(uint32_t vertexCount, uint32_t firstVertex) { drawInstanced(vertexCount, 1, firstVertex, 0); }

void zuContext::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex,
                              uint32_t firstInstance) {
  const zvkCmdDrawArgs args{zvkCMD_DRAW_ARGS_CODE, vertexCount, instanceCount, firstVertex, firstInstance};
  zvkCmdDraw(getCurrentCommandBuffer(), &args);
  // Tells dispatch() that the recorded bindings have been used and must be made again.
  bindingsPending_ = false;
}

void zuContext::drawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset) {
  drawIndexedInstanced(indexCount, 1, firstIndex, vertexOffset, 0);
}

void zuContext::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
                                     int32_t vertexOffset, uint32_t firstInstance) {
  const zvkCmdDrawIndexedArgs args{zvkCMD_DRAW_INDEXED_ARGS_CODE, indexCount, instanceCount, firstIndex, vertexOffset,
                                   firstInstance};
  zvkCmdDrawIndexed(getCurrentCommandBuffer(), &args);
  bindingsPending_ = false;
}

void zuContext::drawIndexedIndirect(zuBuffer* buffer, uint32_t offset) {
  const zvkCmdDrawIndexedIndirectArgs args{zvkCMD_DRAW_INDEXED_INDIRECT_ARGS_CODE,
                                           buffer ? buffer->getZvkBuffer() : nullptr, offset, 1, 20};
  zvkCmdDrawIndexedIndirect(getCurrentCommandBuffer(), &args);
  bindingsPending_ = false;
}

void zuContext::dispatch(uint32_t x, uint32_t y, uint32_t z) {
  zvkCommandBufferData* commands = getCurrentCommandBuffer();
  // After bindPipeline(), a first dispatch uses the bindings as recorded. A second one finds the
  // flag cleared and binds the pipeline and sets again. With no pipeline bound since
  // beginCommand(), there is nothing to repeat.
  if (!bindingsPending_ && boundPipeline_) {
    // A draw or dispatch since the bind took its bindings, and a dispatch's views are unbound after it.
    zvkCmdBindPipeline(commands, boundPipeline_);
    recordBoundSets_();
  }
  zvkCmdDispatch(commands, x, y, z);
  bindingsPending_ = false;
}

void zuContext::clearRenderTarget(zuRenderTargetGroup* group, uint32_t index, const zvkClearValue& value,
                                  const zvkTextureSubresourceRange& range) {
  // The index is checked before the attachment is looked up; one out of range records nothing.
  if (!zuDEBUG_ASSERT(index < zuRenderTargetCountMax)) return;
  zuTexture* texture = group ? group->colorAttachment(index) : nullptr;
  const zvkCmdClearTextureArgs args{zvkCMD_CLEAR_TEXTURE_ARGS_CODE, texture ? texture->getZvkTexture() : nullptr,
                                    value, range};
  zvkCmdClearTexture(getCurrentCommandBuffer(), &args);
}

void zuContext::clearTexture(zuTexture* texture, const zvkClearValue& value, const zvkTextureSubresourceRange& range) {
  const zvkCmdClearTextureArgs args{zvkCMD_CLEAR_TEXTURE_ARGS_CODE, texture ? texture->getZvkTexture() : nullptr,
                                    value, range};
  zvkCmdClearTexture(getCurrentCommandBuffer(), &args);
}

void zuContext::copyTexture(zuTexture* destination, zuTexture* source) {
  // The native arguments take the source first, the reverse of this method's parameters.
  const zvkCmdCopyTextureArgs args{zvkCMD_COPY_TEXTURE_ARGS_CODE, source ? source->getZvkTexture() : nullptr,
                                   destination ? destination->getZvkTexture() : nullptr, 0, nullptr};
  zvkCmdCopyTexture(getCurrentCommandBuffer(), &args);
}

void zuContext::updateBuffer(zuBuffer* buffer, uint32_t dstOffset, uint32_t dataSize, const void* data) {
  zvkBufferData* handle = buffer ? buffer->getZvkBuffer() : nullptr;
  const zvkBufferDesc* desc = handle ? zvkGetBufferDesc(handle) : nullptr;
  // Constant buffers are updated whole, in 16-byte blocks. The upper limit keeps the rounding from
  // wrapping: 0xFFFFFFF0 + 15 still fits in 32 bits, while 0xFFFFFFF1 + 15 would become 0.
  if (desc && (desc->usage & zvkBufferUsage::CONSTANT_BIT) && dataSize <= 0xFFFFFFF0u) {
    const uint32_t rounded = (dataSize + 15) & ~15u;
    // A mismatch is only logged; the update is still recorded with the rounded size.
    if (dstOffset != 0 || (rounded != 0 && desc->elementSize != rounded))
      zuLogError("<DEBUG_ASSERT> 0 == dstOffset && (0 == dataSize || desc->stride == dataSize) && "
                 "\"CONSTANTバッファは部分更新不可\"");
    if (rounded != dataSize && data) {
      // The caller's block is `dataSize` bytes long: the padding comes from a zeroed copy.
      if (paddedBlock_.size() < rounded && !paddedBlock_.resize(rounded)) {
        zuLogError("<zuContext::updateBuffer> no room for the padded constant block.");
        return;
      }
      // For 20 bytes rounded to 32, 20 are copied and the last 12 set to zero. The block is kept
      // between calls and grows only when a larger one is needed.
      std::memcpy(paddedBlock_.data(), data, dataSize);
      std::memset(paddedBlock_.data() + dataSize, 0, rounded - dataSize);
      data = paddedBlock_.data();
    }
    dataSize = rounded;
  }
  // A dataSize of 0 means the whole buffer, so `data` must then hold getDataSize() bytes.
  const zvkCmdUpdateBufferArgs args{zvkCMD_UPDATE_BUFFER_ARGS_CODE, handle, dstOffset,
                                    dataSize ? dataSize : (buffer ? buffer->getDataSize() : 0), data};
  zvkCmdUpdateBuffer(getCurrentCommandBuffer(), &args);
}

// Takes no command buffer, so the write is not ordered with the commands recorded in the slot.
// Without a region, the whole of level 0 is replaced.
void zuContext::updateTexture(zuTexture* texture, const int32_t* region, const void* data) {
  if (!texture) return;
  // Level 0 is written with its own extent and size.
  const zvkTextureSubresource subresource{0, 0, texture->getArrayLayers()};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{texture->getWidth(), texture->getHeight(), texture->getDepth()};
  if (region) {
    // The region holds three start coordinates and then three ends, which are exclusive: {16, 8,
    // 0, 48, 24, 1} gives offset (16, 8, 0) and extent (32, 16, 1). An end must not be less than
    // its start, since the difference is turned into an unsigned number.
    offset = {uint32_t(region[0]), uint32_t(region[1]), uint32_t(region[2])};
    extent = {uint32_t(region[3] - region[0]), uint32_t(region[4] - region[1]), uint32_t(region[5] - region[2])};
  }
  // One call writes the same area in every array layer, so `data` must hold all the layers, not
  // just one.
  const uint32_t size = zvkGetFormatDataSize(texture->getFormat(), &extent, 1) * texture->getArrayLayers();
  zvkUpdateTexture(texture->getZvkTexture(), &subresource, &offset, &extent, size, data);
}

// Pairs with endDebugMarker() on the same command buffer; each returns whether its native call
// succeeded.
bool zuContext::beginDebugMarker(const char* name) {
  const zvkCmdDebugMarkerArgs args{zvkCMD_DEBUG_MARKER_ARGS_CODE, name, {1.0f, 1.0f, 1.0f, 1.0f}};
  return zvkCmdDebugMarkerBegin(getCurrentCommandBuffer(), &args) == zvkSUCCESS;
}

bool zuContext::endDebugMarker() { return zvkCmdDebugMarkerEnd(getCurrentCommandBuffer()) == zvkSUCCESS; }

uint32_t zuContext::writeTimestamp() {
  // Returns the index that was written, so the caller can find the result later. The index carries
  // on from one beginCommand() to the next, while each slot has its own pool, so a result must be
  // read from the pool of the slot it was written in.
  const uint32_t index = timestampIndex_;
  if (index >= MAX_TIMESTAMP_COUNT) {
    zuAssertionFailure("id < MAX_TIMESTAMP_COUNT", __FILE__, __LINE__);
    return 0;
  }
  zvkCmdWriteTimestamp(getCurrentCommandBuffer(), getCurrentTimestampQueryPool(), index);
  // Wraps to 0 after the last query, which needs a power of two for MAX_TIMESTAMP_COUNT; older
  // entries in the pool are then used again.
  timestampIndex_ = (index + 1) & (MAX_TIMESTAMP_COUNT - 1);
  return index;
}
