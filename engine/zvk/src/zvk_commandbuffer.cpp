// Command-buffer entries: their checks, and what each successful call records into the stream or
// changes in the pending draw setup. Replay is in dx11/zvk_dx11_commandstream.cpp.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/texture.h"
#include "zu/foundation/thread.h"
#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"

namespace {

constexpr const char* kNotRecording = "[%s] コマンドバッファの記録が開始されていない";
constexpr const char* kRecording = "[%s] コマンドバッファ記録中は呼び出せない";
constexpr const char* kThread = "[%s] [dx11] <zvkCommandBuffer> beginしたスレッドからしかコマンドは詰めません";

// The format must hold exactly one %s, which receives the status name. The short forms below fix
// the status, so a check can report and return in one statement.
zvkStatus fail(zvkStatus status, const char* format = "[%s]") { return zvkFail(status, format, zvkGetStatusName(status)); }

zvkStatus invalidArgs(const char* format = "[%s]") { return fail(zvkERROR_INVALID_ARGS, format); }
zvkStatus invalidOp(const char* format = "[%s]") { return fail(zvkERROR_INVALID_OP, format); }
zvkStatus versionMismatch() { return fail(zvkERROR_VERSION_MISMATCH); }
zvkStatus outOfMemory() { return fail(zvkERROR_OUTOFMEMORY); }

bool valid(const zvkCommandBufferData* cb) { return zvk::hasTag(cb, zvk::kTagCommandBuffer); }

// The checks every recording operation starts with once the handle is known good.
zvkStatus checkRecording(const zvkCommandBufferData* cb) {
  // The state is tested before the thread, so a buffer that is not being recorded is reported as
  // such and not as used from the wrong thread. Callers write `if (zvkStatus s = ...)`, which
  // works because success is zero.
  if (!cb->dx11.isRecording()) return invalidOp(kNotRecording);
  // The entries below change the stream and the draw setup without taking a lock, so they are tied
  // to the thread that began the recording.
  if (cb->dx11.recordingThread != zuThread::currentThreadNumber()) return invalidOp(kThread);
  return zvkSUCCESS;
}

// Appends one command; a stream that cannot grow leaves the buffer as it was.
zvkStatus record(zvk::CommandStream& stream, const zvk::Command& command) {
  return stream.append(command) ? zvkSUCCESS : outOfMemory();
}

// Records a draw or dispatch with a copy of the pending bindings, which it then takes with it.
template <class Command>
zvkStatus recordDrawLike(zvkCommandBufferData* cb, Command command) {
  zvk::CommandBufferDX11& b = cb->dx11;
  // The mark is taken before the bindings are copied, so a failure in either of the next two steps
  // takes back whatever they had written.
  zvk::CommandStream::Mark mark = b.stream.mark();
  // copyDrawSetup() fills command.setup and so has to run before the command is appended; the
  // order of the || operands guarantees it.
  if (!b.stream.copyDrawSetup(b.drawSetup, command.setup) || !b.stream.append(command)) {
    b.stream.rollback(mark);
    return outOfMemory();
  }
  // Reached only on success. A draw that could not be recorded keeps its pending bindings, and the
  // caller can try it again.
  b.drawSetup.clearBindings();
  return zvkSUCCESS;
}

// One matching bit of `usage` is enough. The tag is tested first, so the description of something
// that is not a buffer is never read.
bool isBufferWith(const zvkBufferData* buffer, uint32_t usage) {
  return zvk::hasTag(buffer, zvk::kTagBuffer) && (buffer->dx11.desc().usage & usage) != 0;
}

// Returns once every queued replay of the buffer has run.
void waitReplayed(zvkCommandBufferData* commandBuffer) {
  // The ticket is read once, so a submission made by another thread after this load is not waited
  // for.
  commandBuffer->instance->dx11.submits().waitFor(commandBuffer->dx11.ticket.load(std::memory_order_acquire));
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------------------

zvkStatus zvkCreateCommandBuffer(zvkInstanceData* instance, const zvkCreateCommandBufferArgs* args,
                                 zvkCommandBufferData** commandBuffer) {
  // As with buffers, the result pointer must be null on entry and is written only on success.
  if (!zvk::hasTag(instance, zvk::kTagInstance) || !commandBuffer || !args) return invalidArgs();
  if (*commandBuffer) return invalidArgs("[%s] 結果代入先のポインタ(*commandBuffer)がクリアされていません");
  if (args->code != zvkCREATE_COMMAND_BUFFER_ARGS_CODE) return versionMismatch();
  zvkCommandBufferData* object = zvk::allocateObject<zvkCommandBufferData>(zvk::kTagCommandBuffer);
  if (!object) return outOfMemory();
  object->instance = instance;
  // Fixed for the object's lifetime. Begin, end, submit, wait and execute all decide by it which
  // calls are allowed.
  object->dx11.secondary = args->secondary != 0;
  *commandBuffer = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroyCommandBuffer(zvkCommandBufferData* commandBuffer) {
  if (!valid(commandBuffer)) return invalidArgs();
  // zvkSubmitCommandBuffer() hands the queue a reference to this object's dx11 part, so the memory
  // must outlive the last queued replay.
  waitReplayed(commandBuffer);
  zvk::freeObject(commandBuffer);
  return zvkSUCCESS;
}

zvkStatus zvkBeginCommandBuffer(zvkCommandBufferData* commandBuffer, const zvkBeginCommandBufferArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (b.isRecording()) return invalidOp("[%s] すでにコマンドバッファ記録が開始されている");
  // A secondary has to name its pass here because it cannot begin one itself: with renderPass set,
  // zvkCmdBeginRenderPass() turns it away.
  if (b.secondary && !zvk::hasTag(args->renderPass, zvk::kTagRenderPass))
    return invalidArgs("[%s] セカンダリコマンドバッファなのにレンダーパスが指定されていない");
  // For a primary a pass is only worth a warning; it is dropped, and renderPass starts out null
  // below.
  if (!b.secondary && args->renderPass) zuLogWarn("プライマリコマンドバッファでのレンダーパス指定は無視されます");
  // A queued replay still reads the stream this would empty.
  waitReplayed(commandBuffer);
  // Taken after the wait above, so the mutex is not held while this thread blocks on a replay.
  std::lock_guard<std::mutex> lock(b.mutex);
  b.recordingThread = zuThread::currentThreadNumber();
  // A secondary counts as inside its pass for the whole recording, which lets it clear attachments
  // but keeps out the commands that are refused within a pass.
  b.renderPass = b.secondary ? &args->renderPass->dx11 : nullptr;
  b.useSecondary = false;
  b.stream.clear();
  b.boundSets.clear();
  b.executed.clear();
  // The whole pending setup, dynamic offsets and index offset included: a buffer begun again (a
  // frame's buffer kept for the next frame) records from the state a new one starts with.
  b.drawSetup = zvk::DrawSetup{};
  // lastPipeline lives outside drawSetup and needs its own reset; otherwise the first vertex
  // buffer bound would carry a pipeline from the previous recording.
  b.lastPipeline = nullptr;
  return zvkSUCCESS;
}

zvkStatus zvkEndCommandBuffer(zvkCommandBufferData* commandBuffer) {
  if (!valid(commandBuffer)) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (!b.isRecording()) return invalidOp(kNotRecording);
  // Only a primary can have left a pass open. A secondary keeps renderPass set until it is begun
  // again, so it is exempt.
  if (!b.secondary && b.renderPass) return invalidOp("[%s] プライマリなのにレンダーパスが終了されていない");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Set only after all checks have passed, so a refused end leaves the buffer recording and the
  // caller can still close the pass.
  b.recordingThread = -1;
  // Bindings that no draw has taken are dropped here.
  b.drawSetup.clearBindings();
  b.lastPipeline = nullptr;
  return zvkSUCCESS;
}

// Returns once the buffer is queued, not once it has been replayed. Objects that the recorded
// commands point at have to live until then; the command buffer itself is covered, as beginning or
// destroying it waits for the replay.
zvkStatus zvkSubmitCommandBuffer(zvkCommandBufferData* commandBuffer, const zvkSubmitCommandBufferArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (b.isRecording()) return invalidOp(kRecording);
  if (b.secondary) return invalidOp("[%s] セカンダリバッファはsubmitできない");
  if (args->code != zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE) return versionMismatch();
  // Replayed by the instance's submission queue, in submission order.
  commandBuffer->instance->dx11.submits().push(b);
  return zvkSUCCESS;
}

zvkStatus zvkWaitCommandBuffers(uint32_t count, zvkCommandBufferData* const* commandBuffers,
                                const zvkWaitCommandBuffersArgs* args) {
  if (!commandBuffers || !args) return invalidArgs();
  if (args->code != zvkWAIT_COMMAND_BUFFERS_ARGS_CODE) return versionMismatch();
  // Two timeouts exist: 0 polls and ~0 blocks without limit. A timeout of 1, for example, is
  // refused, not rounded.
  if (args->timeout != 0 && args->timeout != ~uint64_t(0))
    return invalidArgs("[%s] タイムアウト時間は uint64_t(-1) もしくは 0 しか対応しておりません");
  if (count == 0) return invalidArgs();
  // The whole list is checked before any waiting, so a bad handle at the end is reported without
  // having blocked on the ones before it.
  for (uint32_t i = 0; i < count; ++i) {
    zvkCommandBufferData* cb = commandBuffers[i];
    if (!valid(cb)) return invalidArgs();
    if (cb->dx11.isRecording()) return invalidOp(kRecording);
    if (cb->dx11.secondary) return invalidOp("[%s] セカンダリは同期できない");
  }
  uint32_t waited = args->waitAll ? count : 1;
  for (uint32_t i = 0; i < waited; ++i) {
    zvkCommandBufferData* cb = commandBuffers[i];
    // The queue is looked up for each buffer through its own instance, so one call may mix buffers
    // of several instances.
    zvk::SubmitQueue& queue = cb->instance->dx11.submits();
    const uint64_t ticket = cb->dx11.ticket.load(std::memory_order_acquire);
    // A zero timeout asks whether the buffers are done; it must not block behind a queued replay.
    if (args->timeout == 0) {
      // The first unfinished buffer settles the answer. The status is returned directly and not
      // through fail(), as a poll that finds work pending is an ordinary result.
      if (!queue.done(ticket)) return zvkTIMEOUT;
    } else {
      queue.waitFor(ticket);
    }
  }
  return zvkSUCCESS;
}

// No Vulkan object stands behind these command buffers, so the answer is null for any handle.
void* zvkGetNativeCommandBufferVK(zvkCommandBufferData*) { return nullptr; }

// ---- Render passes and bindings ----------------------------------------------------------------

zvkStatus zvkCmdBeginRenderPass(zvkCommandBufferData* commandBuffer, zvkRenderPassData* renderPass,
                                const zvkCmdBeginRenderPassArgs* args) {
  if (!valid(commandBuffer) || !zvk::hasTag(renderPass, zvk::kTagRenderPass) || !args) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (b.renderPass) return invalidOp("[%s] すでにレンダーパスが開始されている");
  zvk::RenderPassDX11& pass = renderPass->dx11;
  // More clear values than the pass needs are accepted, fewer are not. With a pass that needs
  // none, the count may be 0 and the array null.
  if (args->clearValueCount < pass.clearCount() || (args->clearValueCount && !args->clearValues))
    return invalidArgs("[%s] クリア値配列の要素数とアタッチメント数が一致していない");
  zvk::ScratchRef values;
  // The values are copied into the stream, so the caller's array need not outlive the call.
  if (!b.stream.copy(args->clearValues, uint64_t(args->clearValueCount) * sizeof(zvkClearValue), 1, values)) return outOfMemory();
  if (zvkStatus s = record(b.stream, zvk::CmdBeginRenderPass{&pass, args->clearValueCount, values})) return s;
  // The pass counts as open only after its command is in the stream; if recording failed above,
  // the caller is still outside it.
  b.renderPass = &pass;
  b.useSecondary = args->useSecondary != 0;
  return zvkSUCCESS;
}

zvkStatus zvkCmdEndRenderPass(zvkCommandBufferData* commandBuffer) {
  if (!valid(commandBuffer)) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  // A secondary's pass belongs to the primary that executes it.
  if (!b.renderPass || b.secondary) return invalidOp("[%s] レンダーパスが開始されていない");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (zvkStatus s = record(b.stream, zvk::CmdEndRenderPass{})) return s;
  // Changed only after the end command is recorded, so after a failure the pass is still open and
  // can be ended again.
  b.renderPass = nullptr;
  b.useSecondary = false;
  return zvkSUCCESS;
}

zvkStatus zvkCmdBindPipeline(zvkCommandBufferData* commandBuffer, zvkPipelineData* pipeline) {
  if (!valid(commandBuffer) || !zvk::hasTag(pipeline, zvk::kTagPipeline)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Nothing goes into the stream here. The next draw copies the setup, so of two pipelines bound
  // in a row only the second is seen. lastPipeline keeps the same pointer for
  // zvkCmdBindVertexBuffer().
  commandBuffer->dx11.drawSetup.pipeline = &pipeline->dx11;
  commandBuffer->dx11.lastPipeline = &pipeline->dx11;
  return zvkSUCCESS;
}

zvkStatus zvkCmdBindDescriptorSets(zvkCommandBufferData* commandBuffer, uint32_t firstSet, uint32_t setCount,
                                   zvkDescriptorSetData* const* sets, uint32_t offsetCount,
                                   const uint32_t* dynamicOffsets) {
  if (!valid(commandBuffer) || !sets) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (setCount >= zvk::kMaxDrawSetupBindings) return invalidArgs("[%s] ディスクリプターセットの数が多すぎる");
  // More offsets than the setup holds would be cut silently; the caller must hear of it.
  if (offsetCount > zvk::kMaxDrawSetupBindings || (offsetCount && !dynamicOffsets))
    return invalidArgs("[%s] dynamicOffsets は16個以下");
  // All handles are checked before the setup is touched, so an invalid set in the middle of the
  // list does not leave the earlier ones bound.
  for (uint32_t i = 0; i < setCount; ++i)
    if (!zvk::hasTag(sets[i], zvk::kTagDescriptorSet)) return invalidArgs();
  zvk::DrawSetup& setup = commandBuffer->dx11.drawSetup;
  for (uint32_t i = 0; i < setCount; ++i) {
    if (setup.setCount >= zvk::kMaxDrawSetupBindings) return zvkERROR_INVALID_OP;
    // Sets are added behind those of earlier calls, each with its own number: firstSet 2 with two
    // sets stores the numbers 2 and 3.
    setup.sets[setup.setCount++] = {&sets[i]->dx11, firstSet + i};
    // boundSets gathers the sets bound since the recording began, while setup.sets holds those
    // waiting for the next draw.
    commandBuffer->dx11.boundSets.push_back(&sets[i]->dx11);
  }
  // The guard is needed because dynamicOffsets may be null when the count is 0, and memcpy must
  // not be given a null pointer even for zero bytes.
  if (offsetCount) std::memcpy(setup.dynamicOffsets, dynamicOffsets, offsetCount * sizeof(uint32_t));
  setup.dynamicOffsetCount = std::max(setup.dynamicOffsetCount, offsetCount);
  return zvkSUCCESS;
}

zvkStatus zvkCmdBindVertexBuffer(zvkCommandBufferData* commandBuffer, uint32_t binding, zvkBufferData* buffer,
                                 uint32_t offset) {
  if (!valid(commandBuffer)) return invalidArgs();
  if (!isBufferWith(buffer, zvkBufferUsage::VERTEX_BIT)) return invalidArgs("[%s] バッファが頂点バッファじゃない");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (b.drawSetup.vertexBufferCount >= zvk::kMaxDrawSetupBindings) return zvkERROR_INVALID_OP;
  // The binding remembers the pipeline bound last, so the pipeline has to be bound before its
  // vertex buffers. Without one since the recording began, the stored pointer is null.
  b.drawSetup.vertexBuffers[b.drawSetup.vertexBufferCount++] = {b.lastPipeline, &buffer->dx11, binding, offset};
  return zvkSUCCESS;
}

zvkStatus zvkCmdBindIndexBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t offset,
                                uint32_t indexType) {
  if (!valid(commandBuffer) || !buffer) return invalidArgs();
  if (!isBufferWith(buffer, zvkBufferUsage::INDEX_BIT)) return invalidArgs("[%s] バッファがインデクスバッファじゃない");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (indexType > 1) return invalidArgs("[%s] indexType は 0 か 1");
  zvk::DrawSetup& setup = commandBuffer->dx11.drawSetup;
  // There is a single index buffer slot, so a later call replaces the earlier one, whereas vertex
  // buffers add up.
  setup.indexBuffer = &buffer->dx11;
  setup.indexOffset = offset;
  setup.indexType = indexType;
  return zvkSUCCESS;
}

// ---- Draws and dispatches ----------------------------------------------------------------------

zvkStatus zvkCmdDraw(zvkCommandBufferData* commandBuffer, const zvkCmdDrawArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  // The code tells whether the caller's struct is the one expected here, so it is tested before
  // any other field is read. The other entries with an args code do the same.
  if (args->code != zvkCMD_DRAW_ARGS_CODE) return versionMismatch();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // The trailing {} is the empty setup that recordDrawLike() fills from the pending bindings
  // before it appends the command.
  return recordDrawLike(commandBuffer,
                        zvk::CmdDraw{args->vertexCount, args->instanceCount, args->firstVertex, args->firstInstance, {}});
}

zvkStatus zvkCmdDrawIndexed(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndexedArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_DRAW_INDEXED_ARGS_CODE) return versionMismatch();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return recordDrawLike(commandBuffer, zvk::CmdDrawIndexed{args->indexCount, args->instanceCount, args->firstIndex,
                                                          args->vertexOffset, args->firstInstance, {}});
}

zvkStatus zvkCmdDispatch(zvkCommandBufferData* commandBuffer, uint32_t x, uint32_t y, uint32_t z) {
  if (!valid(commandBuffer)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // A dispatch takes the pending bindings with it just as a draw does, so sets meant for both have
  // to be bound again in between.
  return recordDrawLike(commandBuffer, zvk::CmdDispatch{x, y, z, {}});
}

// ---- Fixed-function state and small commands ---------------------------------------------------

zvkStatus zvkCmdSetViewport(zvkCommandBufferData* commandBuffer, const zvkViewport* viewport) {
  if (!valid(commandBuffer) || !viewport) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  platform::gpu::Viewport v{float(viewport->x), float(viewport->y), float(viewport->width), float(viewport->height),
                            viewport->minDepth, viewport->maxDepth};
  // Goes straight into the stream, unlike bindings: it keeps its place among the commands and is
  // not held back for the next draw.
  return record(commandBuffer->dx11.stream, zvk::CmdSetViewport{v});
}

zvkStatus zvkCmdSetScissor(zvkCommandBufferData* commandBuffer, const zvkRect2D* rect) {
  if (!valid(commandBuffer) || !rect) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Position and size become edges: x 10, y 20, width 100, height 50 give left 10, top 20, right
  // 110, bottom 70.
  platform::gpu::Rect r{rect->x, rect->y, rect->x + int32_t(rect->width), rect->y + int32_t(rect->height)};
  return record(commandBuffer->dx11.stream, zvk::CmdSetScissor{r});
}

zvkStatus zvkCmdSetStencilReference(zvkCommandBufferData* commandBuffer, uint32_t reference) {
  if (!valid(commandBuffer)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return record(commandBuffer->dx11.stream, zvk::CmdSetStencilReference{reference});
}

// The range is judged by its end: offset 96 with size 32 reaches 128 and passes, offset 112 with
// size 32 reaches 144 and is refused.
zvkStatus zvkCmdPushConstants(zvkCommandBufferData* commandBuffer, const zvkCmdPushConstantsArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_PUSH_CONSTANTS_ARGS_CODE) return versionMismatch();
  if (!zvk::hasTag(args->pipeline, zvk::kTagPipeline) || args->stageFlags == 0 || args->size == 0 || !args->data)
    return invalidArgs();
  // The emulated constants are 128 bytes; a range past them would write beyond the block.
  if (uint64_t(args->offset) + args->size > zvkMAX_PUSHCONSTANTS_SIZE)
    return invalidArgs("[%s] offset + size は zvkMAX_PUSHCONSTANTS_SIZE 以下");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  zvk::ScratchRef data;
  // The bytes are copied at once, so the caller can reuse its memory for the next push right after
  // the call.
  if (!commandBuffer->dx11.stream.copy(args->data, args->size, 16, data)) return outOfMemory();
  return record(commandBuffer->dx11.stream,
                zvk::CmdPushConstants{&args->pipeline->dx11, args->stageFlags, args->offset, args->size, data});
}

// Only the function and user pointers are stored. Whatever `user` points at has to stay alive
// until the buffer has been replayed, and through every further replay if it is submitted again.
zvkStatus zvkCmdPushFunction(zvkCommandBufferData* commandBuffer, void (*function)(uint32_t value, void* user),
                             uint32_t value, void* user) {
  if (!valid(commandBuffer) || !function) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return record(commandBuffer->dx11.stream, zvk::CmdPushFunction{function, value, user});
}

// ---- Transfers ---------------------------------------------------------------------------------

namespace {

// `inPlace`: the bytes stay where the caller has them and are read by the replay.
zvkStatus recordBufferUpdate(zvkCommandBufferData* commandBuffer, const zvkCmdUpdateBufferArgs* args, bool inPlace) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_UPDATE_BUFFER_ARGS_CODE) return versionMismatch();
  zvkBufferData* buffer = args->buffer;
  if (!zvk::hasTag(buffer, zvk::kTagBuffer) || args->dataSize == 0 || !args->data) return invalidArgs();
  const zvkBufferDesc& desc = buffer->dx11.desc();
  if (desc.memory == zvkBufferMemory::IMMUTABLE) return invalidOp("[%s] immutableバッファへは転送不可");
  // The limit is inclusive, so 0x10000 bytes pass. Constant buffers must be updated whole, and
  // since their size is capped at 65536 on creation, the two rules never conflict.
  if (args->dataSize > 0x10000) return invalidArgs("[%s] dataSize は 0x10000 以下");
  if (uint64_t(args->dstOffset) + args->dataSize > buffer->dx11.size())
    return invalidArgs("[%s] dstOffset + dataSize がバッファの大きさを超えています");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Whole means offset 0 and the full size. It decides both whether a constant buffer may be
  // updated and which command is recorded below.
  bool whole = args->dstOffset == 0 && args->dataSize == buffer->dx11.size();
  if ((desc.usage & zvkBufferUsage::CONSTANT_BIT) && !whole)
    return invalidOp("[%s] <CommandBufferDX11::updateBuffer()> CONSTANTバッファは部分更新不可");
  zvk::CommandStream& stream = commandBuffer->dx11.stream;
  zvk::UpdateBytes bytes;
  // In place, only the size and the caller's pointer are kept, so that memory must stay unchanged
  // until the replay has read it. Otherwise the bytes are copied into the stream and the caller is
  // free at once.
  if (inPlace) {
    bytes.data.size = args->dataSize;
    bytes.host = static_cast<const uint8_t*>(args->data);
  } else if (!stream.copy(args->data, args->dataSize, 16, bytes.data)) {
    return outOfMemory();
  }
  platform::gpu::Buffer* native = buffer->dx11.buffer();
  // Buffers that the CPU can write are updated through a mapping. `!whole` goes along so that the
  // command knows when it covers only a part of the buffer.
  if ((desc.usage & zvkBufferUsage::STAGING_BIT) || desc.memory == zvkBufferMemory::HOST_WRITABLE)
    return record(stream, zvk::CmdUpdateBufferMapped{native, args->dstOffset, !whole, bytes});
  // A constant buffer that reaches this point takes the whole-buffer command, since a partial
  // update of one was refused above.
  if (whole) return record(stream, zvk::CmdUpdateBufferWhole{native, bytes});
  return record(stream, zvk::CmdUpdateBufferRange{native, args->dstOffset, bytes});
}

}  // namespace

zvkStatus zvkCmdUpdateBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdUpdateBufferArgs* args) {
  return recordBufferUpdate(commandBuffer, args, false);
}

namespace zvk {
// Skips the copy into the stream, at the price that args->data has to stay alive and unchanged
// until the replay.
zvkStatus cmdUpdateBufferInPlace(zvkCommandBufferData* commandBuffer, const zvkCmdUpdateBufferArgs* args) {
  return recordBufferUpdate(commandBuffer, args, true);
}
}  // namespace zvk

zvkStatus zvkCmdCopyBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdCopyBufferArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_COPY_BUFFER_ARGS_CODE) return versionMismatch();
  zvkBufferData *src = args->srcBuffer, *dst = args->dstBuffer;
  if (!zvk::hasTag(src, zvk::kTagBuffer) || !zvk::hasTag(dst, zvk::kTagBuffer)) return invalidArgs();
  if (dst->dx11.desc().memory == zvkBufferMemory::IMMUTABLE) return invalidOp("[%s] immutableバッファへはコピーできません");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (args->regionCount && !args->regions) return invalidArgs();
  // No regions means a copy of the whole buffer, which needs both buffers to have the same size.
  // Buffers of 256 and 512 bytes can still be copied by naming a region.
  if (args->regionCount == 0 && src->dx11.size() != dst->dx11.size())
    return invalidArgs("[%s] 全体コピーはバッファの大きさが同一である必要があります");
  // All regions are checked before anything is recorded, so one bad region refuses the whole call.
  // The sums are taken in 64 bits and cannot wrap.
  for (uint32_t i = 0; i < args->regionCount; ++i) {
    const zvkBufferCopyRegion& r = args->regions[i];
    if (uint64_t(r.srcOffset) + r.size > src->dx11.size() || uint64_t(r.dstOffset) + r.size > dst->dx11.size())
      return invalidArgs("[%s] コピー範囲がバッファの大きさを超えています");
  }
  zvk::CommandStream& stream = commandBuffer->dx11.stream;
  zvk::ScratchRef regions;
  if (!stream.copy(args->regions, uint64_t(args->regionCount) * sizeof(zvkBufferCopyRegion), 16, regions)) return outOfMemory();
  return record(stream, zvk::CmdCopyBuffer{dst->dx11.buffer(), src->dx11.buffer(), regions});
}

// ---- Queries -----------------------------------------------------------------------------------

namespace {

zvkStatus recordQuery(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query, bool begin) {
  if (!commandBuffer || !queryPool) return invalidArgs();
  if (!commandBuffer->dx11.isRecording()) return invalidOp();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // A number outside the pool gives null here; it is turned into an error now, so that no null
  // query gets into the stream.
  platform::gpu::Query* native = queryPool->dx11.query(query);
  if (!native) return invalidArgs("[%s] クエリ番号が範囲外です");
  if (begin) return record(commandBuffer->dx11.stream, zvk::CmdBeginQuery{native});
  return record(commandBuffer->dx11.stream, zvk::CmdEndQuery{native});
}

}  // namespace

zvkStatus zvkCmdBeginQuery(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query) {
  return recordQuery(commandBuffer, queryPool, query, true);
}

zvkStatus zvkCmdEndQuery(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query) {
  return recordQuery(commandBuffer, queryPool, query, false);
}

// A timestamp marks one point in time, so it is recorded as the end of a query that has no begin.
zvkStatus zvkCmdWriteTimestamp(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query) {
  return recordQuery(commandBuffer, queryPool, query, false);
}

zvkStatus zvkCmdCopyQueryPoolResults(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool,
                                     const zvkCmdCopyQueryPoolResultsArgs* args) {
  if (!args) return invalidArgs();
  if (args->code != zvkCMD_COPY_QUERY_POOL_RESULTS_ARGS_CODE) return versionMismatch();
  if (!commandBuffer || !queryPool || !zvk::hasTag(args->dstBuffer, zvk::kTagBuffer)) return invalidArgs();
  // Refused inside a render pass. A secondary has its pass set for the whole recording, so this
  // command can only be recorded into a primary.
  if (!commandBuffer->dx11.isRecording() || commandBuffer->dx11.renderPass) return invalidOp();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  uint32_t resultSize = zvk::QueryPoolDX11::resultSize(queryPool->dx11.type());
  // The stride must equal the result size exactly, so the results lie back to back in the buffer
  // with no gaps.
  if (args->queryCount == 0 || uint64_t(args->firstQuery) + args->queryCount > queryPool->dx11.count() ||
      args->stride != resultSize)
    return invalidArgs("[%s] クエリ範囲またはストライドが不正です");
  // With a stride of 8, four results written at offset 16 need a buffer of at least 16 + 4 * 8 =
  // 48 bytes.
  if (uint64_t(args->dstOffset) + uint64_t(args->queryCount) * args->stride > args->dstBuffer->dx11.size())
    return invalidArgs("[%s] dstOffset からの書き込みがバッファの大きさを超えています");
  // The command keeps a pointer to the pool and the native buffer, not the results, so both
  // objects must live until the replay.
  return record(commandBuffer->dx11.stream,
                zvk::CmdCopyQueryPoolResults{&queryPool->dx11, args->dstBuffer->dx11.buffer(), args->firstQuery,
                                             args->queryCount, args->dstOffset, args->stride});
}

// ---- Indirect draws and attachment clears ------------------------------------------------------

namespace {

// Checks an indirect draw record; `argsSize` is the byte size of one draw's arguments.
zvkStatus checkIndirect(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndirectArgs* args, uint32_t code,
                        uint32_t argsSize) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // The two indirect draw entries share this check and differ only in the code and argument size
  // that they pass in.
  if (args->code != code) return versionMismatch();
  if (!isBufferWith(args->buffer, zvkBufferUsage::INDIRECT_BIT)) return invalidArgs();
  // The GPU reads every draw's arguments; none of them may lie past the buffer's end.
  if (args->drawCount &&
      uint64_t(args->offset) + uint64_t(args->drawCount - 1) * args->stride + argsSize > args->buffer->dx11.size())
    return invalidArgs("[%s] 間接描画の引数がバッファの大きさを超えています");
  // For example, 3 draws at offset 32 with stride 16 and 16 bytes of arguments need 32 + 2 * 16 +
  // 16 = 80 bytes. A drawCount of 0 gets here without a range check, as it has no arguments to
  // read.
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCmdDrawIndirect(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndirectArgs* args) {
  // Sixteen bytes are the four 32-bit values of a plain indirect draw: vertex count, instance
  // count, first vertex and first instance.
  if (zvkStatus s = checkIndirect(commandBuffer, args, zvkCMD_DRAW_INDIRECT_ARGS_CODE, 16)) return s;
  return recordDrawLike(commandBuffer,
                        zvk::CmdDrawIndirect{args->buffer->dx11.buffer(), args->offset, args->drawCount, args->stride, {}});
}

zvkStatus zvkCmdDrawIndexedIndirect(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndexedIndirectArgs* args) {
  // Twenty bytes are five 32-bit values, one more than for a plain draw because of the added
  // vertex offset.
  if (zvkStatus s = checkIndirect(commandBuffer, args, zvkCMD_DRAW_INDEXED_INDIRECT_ARGS_CODE, 20)) return s;
  return recordDrawLike(commandBuffer, zvk::CmdDrawIndexedIndirect{args->buffer->dx11.buffer(), args->offset,
                                                                  args->drawCount, args->stride, {}});
}

zvkStatus zvkCmdDispatchIndirect(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t offset) {
  if (!valid(commandBuffer)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (!isBufferWith(buffer, zvkBufferUsage::INDIRECT_BIT)) return invalidArgs();
  // Twelve bytes are the three 32-bit group counts. In a buffer of 64 bytes, the last offset that
  // passes is 52.
  if (uint64_t(offset) + 12 > buffer->dx11.size())
    return invalidArgs("[%s] 間接描画の引数がバッファの大きさを超えています");
  return recordDrawLike(commandBuffer, zvk::CmdDispatchIndirect{buffer->dx11.buffer(), offset, {}});
}

// The items are stored below as the raw bytes of the public struct. Equal sizes keep item i at the
// same place when the list is read as ClearAttachmentItem, so the two types have to change
// together.
static_assert(sizeof(zvkClearAttachment) == sizeof(zvk::ClearAttachmentItem));

zvkStatus zvkCmdClearAttachments(zvkCommandBufferData* commandBuffer, const zvkCmdClearAttachmentsArgs* args) {
  if (!valid(commandBuffer)) return invalidArgs("[%s] 不正なコマンドバッファです");
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // A secondary passes this test with the pass it was given when its recording began.
  if (!b.renderPass) return invalidOp("[%s] レンダーパスの間でないと呼びだせない");
  if (!args) return invalidArgs();
  if (args->code != zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE) return versionMismatch();
  if (args->itemCount == 0 || !args->items) return invalidArgs();
  // Depth, if the pass has it, counts as one attachment more than the colours: 2 colours and depth
  // make 3, so the numbers 0 to 2 are accepted.
  uint32_t attachments = b.renderPass->colorCount() + (b.renderPass->depthAttachment().texture ? 1 : 0);
  for (uint32_t i = 0; i < args->itemCount; ++i) {
    if (args->items[i].attachment >= attachments)
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] items[%d] のアタッチメント指定が範囲外です",
                     zvkGetStatusName(zvkERROR_INVALID_ARGS), int(i));
  }
  zvk::ScratchRef items;
  // Copied only after every item has passed, so a bad one leaves nothing behind in the stream.
  if (!b.stream.copy(args->items, uint64_t(args->itemCount) * sizeof(zvkClearAttachment), 16, items)) return outOfMemory();
  return record(b.stream, zvk::CmdClearAttachments{b.renderPass, items});
}

zvkStatus zvkCmdExecuteCommands(zvkCommandBufferData* commandBuffer, uint32_t count,
                                zvkCommandBufferData* const* secondaries) {
  if (!valid(commandBuffer) || (count && !secondaries)) return invalidArgs();
  zvk::CommandBufferDX11& b = commandBuffer->dx11;
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Nesting stops at one level: only a primary can execute others.
  if (b.secondary) return invalidOp("[%s] セカンダリからセカンダリ実行はできない");
  // The whole list is checked before stream space is taken. A null list is accepted only with a
  // count of 0.
  for (uint32_t i = 0; i < count; ++i) {
    if (!valid(secondaries[i])) return invalidArgs();
    if (!secondaries[i]->dx11.secondary) return invalidOp("[%s] プライマリをセカンダリ実行はできない");
  }
  if (!b.useSecondary || !b.renderPass)
    return invalidOp("[%s] useSecondary で開始したレンダーパスの間でないと呼びだせない");
  zvk::ScratchRef streams;
  if (!b.stream.allocate(uint64_t(count) * sizeof(const zvk::CommandStream*), 8, streams)) return outOfMemory();
  // The reference is turned into a pointer only once the space exists, and the list is filled
  // before anything else is added to the stream.
  auto* list = reinterpret_cast<const zvk::CommandStream**>(b.stream.resolve(streams));
  for (uint32_t i = 0; i < count; ++i) {
    // Only the address of the secondary's stream is stored, not its commands. Each secondary must
    // therefore keep its recording until the primary has been replayed.
    list[i] = &secondaries[i]->dx11.stream;
    b.executed.push_back(&secondaries[i]->dx11);
  }
  return record(b.stream, zvk::CmdExecuteCommands{streams});
}

// ---- Commands this back end does not offer -----------------------------------------------------

namespace {

zvkStatus notSupported(std::atomic<bool>& logged, const char* format) {
  // exchange() returns the old value, so even with several threads only the first call per flag
  // reports. Every call still gets the error status.
  if (!logged.exchange(true)) zvkFail(zvkERROR_NOTSUPPORTED, format, zvkGetStatusName(zvkERROR_NOTSUPPORTED));
  return zvkERROR_NOTSUPPORTED;
}

// One flag per command, so a first blit does not silence the report of a first fill.
std::atomic<bool> blitLogged{false}, fillLogged{false}, resetLogged{false};

}  // namespace

zvkStatus zvkCmdBlitTexture(zvkCommandBufferData* commandBuffer, const zvkCmdBlitTextureArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_BLIT_TEXTURE_ARGS_CODE) return versionMismatch();
  if (!zvk::hasTag(args->srcTexture, zvk::kTagTexture) || !zvk::hasTag(args->dstTexture, zvk::kTagTexture))
    return invalidArgs();
  if (args->dstTexture->dx11.desc().immutable) return invalidOp("[%s] immutableテクスチャへは描画できません");
  // The usual checks run although the command cannot be recorded, so a wrong call gets its own
  // error and not the general one. Fill and query reset follow the same pattern.
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return notSupported(blitLogged, "[%s] [dx11] <zvkCmdBlitTexture()> is not implemented yet.");
}

zvkStatus zvkCmdFillBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdFillBufferArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_FILL_BUFFER_ARGS_CODE) return versionMismatch();
  if (!zvk::hasTag(args->buffer, zvk::kTagBuffer) || args->size == 0) return invalidArgs();
  if (args->buffer->dx11.desc().memory == zvkBufferMemory::IMMUTABLE)
    return invalidOp("[%s] immutableバッファはフィルできません");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return notSupported(fillLogged, "[%s] [dx11] <zvkCmdFillBuffer()> is not implemented yet.");
}

zvkStatus zvkCmdResetQueryPool(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t, uint32_t) {
  if (!commandBuffer || !queryPool) return invalidArgs();
  if (!commandBuffer->dx11.isRecording()) return invalidOp();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  return notSupported(resetLogged, "[%s] [dx11] <zvkCmdResetQueryPool()> is not implemented yet.");
}

// ---- Debug markers -----------------------------------------------------------------------------

namespace {

// The name in wide characters by the current locale's multibyte conversion; a byte that does not
// convert becomes U+FFFD instead of losing the rest of the name. Returns the count without the
// terminator; writes only when `out` is given.
size_t widen(const char* text, wchar_t* out) {
  // Each call starts from a fresh conversion state, so a counting pass and a writing pass over the
  // same text agree on the count.
  std::mbstate_t state{};
  size_t left = std::strlen(text), count = 0;
  while (left) {
    wchar_t c = 0;
    size_t used = std::mbrtowc(&c, text, left, &state);
    if (used == 0) break;
    // size_t(-1) is an invalid sequence and size_t(-2) one cut off by the end of the text. Either
    // way one byte is replaced and the state reset, as it cannot be relied on after an error. In a
    // UTF-8 locale the bytes 'A', 0xFF, 'B' give 'A', U+FFFD, 'B' and a count of 3.
    if (used == size_t(-1) || used == size_t(-2)) {
      c = wchar_t(0xFFFD);
      used = 1;
      state = std::mbstate_t{};
    }
    if (out) out[count] = c;
    ++count;
    text += used;
    left -= used;
  }
  // The terminator lies one past the returned count, so `out` needs room for count + 1 characters.
  if (out) out[count] = 0;
  return count;
}

}  // namespace

zvkStatus zvkCmdDebugMarkerBegin(zvkCommandBufferData* commandBuffer, const zvkCmdDebugMarkerArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // Without diagnostics the marker succeeds and records nothing, and the name is not even looked
  // at. zvkCmdDebugMarkerEnd() makes the same test, so begin and end stay paired.
  if (!commandBuffer->instance->diagnostic) return zvkSUCCESS;
  if (!args->name) return invalidArgs();
  // The first pass only measures, with 1 added for the terminator; the second writes straight into
  // the stream, which saves a temporary string.
  size_t count = widen(args->name, nullptr) + 1;
  zvk::CommandStream& stream = commandBuffer->dx11.stream;
  zvk::CommandStream::Mark mark = stream.mark();
  zvk::ScratchRef name;
  if (!stream.allocate(uint64_t(count) * sizeof(wchar_t), alignof(wchar_t), name)) return outOfMemory();
  widen(args->name, reinterpret_cast<wchar_t*>(stream.resolve(name)));
  if (!stream.append(zvk::CmdDebugMarkerBegin{name})) {
    // Gives back the space of the name, which would otherwise stay in the stream with no command
    // that refers to it.
    stream.rollback(mark);
    return outOfMemory();
  }
  return zvkSUCCESS;
}

zvkStatus zvkCmdDebugMarkerEnd(zvkCommandBufferData* commandBuffer) {
  if (!valid(commandBuffer)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (!commandBuffer->instance->diagnostic) return zvkSUCCESS;
  return record(commandBuffer->dx11.stream, zvk::CmdDebugMarkerEnd{});
}

// ---- Texture copies and clears -----------------------------------------------------------------

namespace {

constexpr const char* kImmutableTexture = "[%s] immutableテクスチャへはコピーできません";
constexpr const char* kNoRegion = "[%s] コピー範囲がひとつも指定されていません";
constexpr const char* kRegionSubresource = "[%s] regions[%d] のミップレベルまたはレイヤーがテクスチャの範囲外です";
constexpr const char* kRegionShape = "[%s] regions[%d] のコピー範囲が空か、ブロック境界に揃っていません";
constexpr const char* kRegionTexture = "[%s] regions[%d] のコピー範囲がテクスチャの大きさを超えています";
constexpr const char* kRegionBuffer = "[%s] regions[%d] のコピー範囲がバッファの大きさを超えています";

// Only for formats with a %s followed by a %d, which take the status name and the region's index.
// The two messages above without a %d go through the short forms instead.
zvkStatus badRegion(const char* format, uint32_t index) {
  return zvkFail(zvkERROR_INVALID_ARGS, format, zvkGetStatusName(zvkERROR_INVALID_ARGS), int(index));
}

// A region of `layerCount` layers at a mip level of the texture: the level and layers exist, the
// extent is not empty, and the box lies inside the level. Compressed formats copy whole blocks;
// `edgeBlocks` also lets a box end at the level's edge inside a block.
zvkStatus checkTextureRegion(const zvkTextureDesc& desc, uint32_t index, uint32_t mipLevel, uint32_t baseLayer,
                             uint32_t layerCount, const zvkOffset3D& offset, const zvkExtent3D& extent,
                             bool edgeBlocks) {
  // The layer sum is taken in 64 bits, so a huge base layer cannot wrap round to a small number
  // and pass.
  if (mipLevel >= desc.mipLevels || layerCount == 0 || uint64_t(baseLayer) + layerCount > desc.arrayLayers)
    return badRegion(kRegionSubresource, index);
  // The limits are those of the mip level, not of the texture: a texture 256 wide leaves 64 at
  // level 2.
  uint32_t width = zvkGetMipLevelSize(desc.extent.width, mipLevel);
  uint32_t height = zvkGetMipLevelSize(desc.extent.height, mipLevel);
  uint32_t depth = zvkGetMipLevelSize(desc.extent.depth, mipLevel);
  uint64_t right = uint64_t(offset.x) + extent.width, bottom = uint64_t(offset.y) + extent.height;
  if (extent.width == 0 || extent.height == 0 || extent.depth == 0) return badRegion(kRegionShape, index);
  uint32_t bw = zvkGetFormatBlockWidth(desc.format), bh = zvkGetFormatBlockHeight(desc.format);
  // The zero test has to come before the remainders, which would divide by zero for a format
  // without a block size.
  if (bw == 0 || bh == 0 || offset.x % bw || offset.y % bh) return badRegion(kRegionShape, index);
  // With blocks 4 wide and a level 10 wide, offset 8 and width 2 end exactly at the edge and pass
  // with edgeBlocks, but not without it. Width 2 at offset 4 ends inside the level and is refused
  // either way.
  if ((extent.width % bw && !(edgeBlocks && right == width)) || (extent.height % bh && !(edgeBlocks && bottom == height)))
    return badRegion(kRegionShape, index);
  if (right > width || bottom > height || uint64_t(offset.z) + extent.depth > depth)
    return badRegion(kRegionTexture, index);
  return zvkSUCCESS;
}

// The formats may differ as long as their blocks match in bytes and shape. A 4 x 4 block of 8
// bytes and a single texel of 8 bytes do not match, although the byte counts agree.
bool sameBlocks(zvkFormat a, zvkFormat b) {
  return zvkGetFormatBlockBytes(a) == zvkGetFormatBlockBytes(b) &&
         zvkGetFormatBlockWidth(a) == zvkGetFormatBlockWidth(b) &&
         zvkGetFormatBlockHeight(a) == zvkGetFormatBlockHeight(b);
}

// The regions of a staged copy against the texture and, for their packed bytes, the buffer.
template <class Region>
zvkStatus checkStagedRegions(const zvkTextureDesc& desc, uint32_t bufferSize, uint32_t count, const Region* regions) {
  for (uint32_t i = 0; i < count; ++i) {
    const Region& r = regions[i];
    // edgeBlocks is false, so a staged copy has to consist of whole blocks even at the edge of a
    // level.
    if (zvkStatus s = checkTextureRegion(desc, i, r.subresource.mipLevel, r.subresource.baseArrayLayer,
                                         r.subresource.layerCount, r.offset, r.extent, false))
      return s;
    // Each region counts its packed bytes, over all its layers, from its own bufferOffset, and
    // they must end within the buffer.
    if (r.bufferOffset + zvk::stagedRegionBytes(desc.format, r.extent, r.subresource.layerCount) > bufferSize)
      return badRegion(kRegionBuffer, i);
  }
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCmdCopyTexture(zvkCommandBufferData* commandBuffer, const zvkCmdCopyTextureArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_COPY_TEXTURE_ARGS_CODE) return versionMismatch();
  zvkTextureData *src = args->srcTexture, *dst = args->dstTexture;
  if (!zvk::hasTag(src, zvk::kTagTexture) || !zvk::hasTag(dst, zvk::kTagTexture)) return invalidArgs();
  const zvkTextureDesc &s = src->dx11.desc(), &d = dst->dx11.desc();
  if (d.immutable) return invalidOp(kImmutableTexture);
  if (zvkStatus status = checkRecording(commandBuffer)) return status;
  // No regions means a copy of the whole texture, which pairs the subresources one to one and so
  // needs the same shape on both sides. The formats are compared further down.
  if (args->regionCount == 0 &&
      (s.extent.width != d.extent.width || s.extent.height != d.extent.height || s.extent.depth != d.extent.depth ||
       s.arrayLayers != d.arrayLayers || s.mipLevels != d.mipLevels))
    return invalidOp("[%s] 全体コピーは解像度・レイヤー数・ミップレベルが同一である必要があります");
  // A texture whose re-creation failed has nothing to copy.
  if (!src->dx11.resource() || !dst->dx11.resource()) return invalidOp();
  // The GPU copies texel blocks as they are; blocks of different sizes cannot be matched up.
  if (!sameBlocks(s.format, d.format))
    return invalidArgs("[%s] コピー元とコピー先のフォーマットのブロックサイズが異なります");
  if (args->regionCount && !args->regions) return invalidArgs();
  for (uint32_t i = 0; i < args->regionCount; ++i) {
    const zvkTextureCopyRegion& r = args->regions[i];
    // Each region is checked as a single layer on both sides. The source and destination levels
    // may have different sizes, so the same extent has to fit into each of them.
    if (zvkStatus status = checkTextureRegion(s, i, r.srcSubresource.mipLevel, r.srcSubresource.baseArrayLayer, 1,
                                              r.srcOffset, r.extent, true))
      return status;
    if (zvkStatus status = checkTextureRegion(d, i, r.dstSubresource.mipLevel, r.dstSubresource.baseArrayLayer, 1,
                                              r.dstOffset, r.extent, true))
      return status;
  }
  zvk::CommandStream& stream = commandBuffer->dx11.stream;
  zvk::CommandStream::Mark mark = stream.mark();
  zvk::ScratchRef regions;
  if (!stream.copy(args->regions, uint64_t(args->regionCount) * sizeof(zvkTextureCopyRegion), 16, regions))
    return outOfMemory();
  // Both level counts go along because the subresource number, layer * mipLevels + level, can
  // differ between the two textures. The native pointers are taken now, so the textures must not
  // be rebuilt before the replay.
  if (!stream.append(zvk::CmdCopyTexture{dst->dx11.resource(), src->dx11.resource(), d.mipLevels, s.mipLevels, regions})) {
    stream.rollback(mark);
    return outOfMemory();
  }
  return zvkSUCCESS;
}

zvkStatus zvkCmdCopyBufferToTexture(zvkCommandBufferData* commandBuffer, const zvkCmdCopyBufferToTextureArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_COPY_BUFFER_TO_TEXTURE_ARGS_CODE) return versionMismatch();
  zvkBufferData* src = args->srcBuffer;
  zvkTextureData* dst = args->dstTexture;
  if (!zvk::hasTag(src, zvk::kTagBuffer) || !zvk::hasTag(dst, zvk::kTagTexture))
    return invalidArgs("[%s] srcBuffer/dstTextureが指定されていません");
  // Unlike copies between two textures or two buffers, a staged copy has no whole-resource form,
  // so an empty region list is an error.
  if (args->regionCount == 0) return invalidArgs(kNoRegion);
  if (dst->dx11.desc().immutable) return invalidOp(kImmutableTexture);
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // After a failed re-creation desc() still describes the earlier texture, so the regions could
  // pass the check below although there is no resource to copy into.
  if (!dst->dx11.resource()) return invalidOp();
  if (!args->regions) return invalidArgs();
  if (zvkStatus s = checkStagedRegions(dst->dx11.desc(), src->dx11.size(), args->regionCount, args->regions))
    return s;
  return commandBuffer->dx11.copyBufferToTexture(src->dx11, dst->dx11, args->regionCount, args->regions);
}

zvkStatus zvkCmdCopyTextureToBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdCopyTextureToBufferArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_COPY_TEXTURE_TO_BUFFER_ARGS_CODE) return versionMismatch();
  zvkTextureData* src = args->srcTexture;
  zvkBufferData* dst = args->dstBuffer;
  if (!zvk::hasTag(src, zvk::kTagTexture) || !zvk::hasTag(dst, zvk::kTagBuffer))
    return invalidArgs("[%s] srcTexture/dstBufferが指定されていません");
  if (args->regionCount == 0) return invalidArgs(kNoRegion);
  // Here the buffer is the side written to, so its memory kind is what matters; an immutable
  // texture can still be the source.
  if (dst->dx11.desc().memory == zvkBufferMemory::IMMUTABLE) return invalidOp("[%s] immutableバッファへはコピーできません");
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  if (!src->dx11.resource()) return invalidOp();
  if (!args->regions) return invalidArgs();
  // The same region check as for uploads, with the buffer size now limiting what is written and
  // not what is read.
  if (zvkStatus s = checkStagedRegions(src->dx11.desc(), dst->dx11.size(), args->regionCount, args->regions))
    return s;
  return commandBuffer->dx11.copyTextureToBuffer(src->dx11, dst->dx11, args->regionCount, args->regions);
}

zvkStatus zvkCmdClearTexture(zvkCommandBufferData* commandBuffer, const zvkCmdClearTextureArgs* args) {
  if (!valid(commandBuffer) || !args) return invalidArgs();
  if (args->code != zvkCMD_CLEAR_TEXTURE_ARGS_CODE) return versionMismatch();
  zvkTextureData* texture = args->texture;
  if (!zvk::hasTag(texture, zvk::kTagTexture)) return invalidArgs();
  if (zvkStatus s = checkRecording(commandBuffer)) return s;
  // As a secondary always has a pass while it records, this command is left to primaries, outside
  // their passes.
  if (commandBuffer->dx11.renderPass) return invalidOp("[%s] レンダーパスの間は呼びだせない");
  const zvkTextureDesc& desc = texture->dx11.desc();
  // A base level past the texture would make the clamp below wrap around.
  if (args->range.baseMipLevel >= desc.mipLevels)
    return invalidArgs("[%s] [dx11] <CommandBufferDX11::clearTexture()> ミップレベル指定がおかしい");
  zvkTextureSubresourceRange range = args->range;
  range.levelCount = std::min(range.levelCount, desc.mipLevels - range.baseMipLevel);
  // With 6 layers, base 4 and count 5 become 2 layers. A base layer past the end gives a count of
  // 0 and no error, unlike a base level past the end.
  range.layerCount =
      range.baseArrayLayer < desc.arrayLayers ? std::min(range.layerCount, desc.arrayLayers - range.baseArrayLayer) : 0;
  return commandBuffer->dx11.clearTexture(texture->dx11, args->value, range);
}

namespace zvk {

// The status is not passed on. When creation fails the pointer is still null, so the caller has to
// test the returned object for being empty.
UniqueCommandBuffer createUniqueCommandBuffer(zvkInstanceData* instance, const zvkCreateCommandBufferArgs* args) {
  zvkCommandBufferData* commandBuffer = nullptr;
  zvkCreateCommandBuffer(instance, args, &commandBuffer);
  return UniqueCommandBuffer(commandBuffer);
}

}  // namespace zvk
