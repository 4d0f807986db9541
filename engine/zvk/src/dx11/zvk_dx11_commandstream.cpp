/*
 * Keeps recorded commands in order, with their variable-length data in a scratch heap, and later
 * plays them back on the instance's context. Commands refer to scratch by offset instead of by
 * pointer, so the heap may move while it grows. replay() visits the commands in recorded order and
 * picks the run() overload for each type, which resolves its offsets against the same stream. A
 * step that fails half-way is undone with a mark and rollback(). The GPU objects that commands
 * point to are not owned here and have to live until the last replay.
 */
#include "engine/zvk/src/dx11/zvk_dx11_commandstream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "engine/zvk/src/zvk_format.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/render_target_view.h"
#include "zu/foundation/log.h"
#include "engine/zvk/src/dx11/zvk_dx11_bufferdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_descriptorsetdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_instancedx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_pipelinedx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_querypooldx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_renderpassdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_texturedx11.h"

namespace zvk {

namespace {

constexpr uint32_t kInitialScratch = 4096;

// Everything one command needs at replay.
struct Replay {
  InstanceDX11& instance;
  gpu::DeviceContext& context;
  const CommandStream& stream;

  template <class T>
  const T* data(const ScratchRef& ref) const {
    // The reference does not carry a type, so T has to be what the recording copied in, at an
    // alignment that suits it.
    return reinterpret_cast<const T*>(stream.resolve(ref));
  }
};

// Brings the context to the state a draw or dispatch was recorded with. A null pipeline, a zero
// count or a null index buffer makes no bind call, so whatever is bound already stays in use.
void applyDrawSetup(const Replay& r, const ScratchRef& ref) {
  const DrawSetupRecord& setup = r.stream.drawSetup(ref);
  if (setup.pipeline) setup.pipeline->bind(r.context, r.instance.stencilReference());
  if (setup.setCount) {
    // The offsets never given are zero, as in the setup the draw took them from.
    uint32_t offsets[kMaxDrawSetupBindings] = {};
    std::copy_n(setup.dynamicOffsets(), std::min(setup.dynamicOffsetCount, kMaxDrawSetupBindings), offsets);
    // Each set consumes its dynamic offsets from where the previous one stopped.
    uint32_t used = 0;
    const DrawSetup::SetBinding* sets = setup.sets();
    for (uint32_t i = 0; i < setup.setCount; ++i) {
      const DescriptorSetDX11* set = sets[i].set;
      uint32_t n = set->dynamicOffsetCount();
      // Sets that take 2, 0 and 3 offsets start at 0, 2 and 2. If the counts run past the array,
      // the start is clamped to its end and the set gets the offsets that are left, possibly none,
      // so nothing outside the array is read.
      uint32_t at = std::min(used, kMaxDrawSetupBindings);
      set->bind(r.instance, r.context, std::min(n, kMaxDrawSetupBindings - at), offsets + at);
      used += n;
    }
  }
  const DrawSetup::VertexBinding* vertexBuffers = setup.vertexBuffers();
  for (uint32_t i = 0; i < setup.vertexBufferCount; ++i) {
    const DrawSetup::VertexBinding& b = vertexBuffers[i];
    // The stride comes from the pipeline's vertex layout, so a setup without a pipeline falls back
    // to the one noted with the binding. A binding that the pipeline does not declare is skipped.
    const PipelineDX11* pipeline = setup.pipeline ? setup.pipeline : b.pipeline;
    const zvkVertexBinding* vb = pipeline && pipeline->isGraphics() ? pipeline->findVertexBinding(b.binding) : nullptr;
    if (vb) b.buffer->bindVertexBuffer(r.context, b.binding, vb->stride, b.offset);
  }
  if (setup.indexBuffer) setup.indexBuffer->bindIndexBuffer(r.context, setup.indexOffset, setup.indexType);
}

// D3D11 does not let a resource be bound for reading and for unordered access at once. Emptying
// the compute slots after a dispatch lets the next command bind the same resource the other way.
void unbindComputeViews(const Replay& r) {
  gpu::ShaderResourceView* nullViews[gpu::kShaderResourceSlots] = {};
  r.context.setShaderResources(gpu::ShaderStage::COMPUTE, 0, gpu::kShaderResourceSlots, nullViews);
  gpu::UnorderedAccessView* nullUavs[8] = {};
  const uint32_t counts[8] = {};
  r.context.csSetUnorderedAccessViews(0, 8, nullUavs, counts);
}

void run(const Replay& r, const CmdBeginRenderPass& c) {
  c.renderPass->begin(r.context, c.clearValueCount, r.data<zvkClearValue>(c.clearValues));
}

void run(const Replay& r, const CmdEndRenderPass&) {
  // Emptying the shader resources of all six stages and then the targets lets an attachment of
  // this pass be sampled next, or a texture sampled here become a target, without the two binds
  // overlapping.
  gpu::ShaderResourceView* nullViews[gpu::kShaderResourceSlots] = {};
  for (gpu::ShaderStage stage : {gpu::ShaderStage::PIXEL, gpu::ShaderStage::VERTEX, gpu::ShaderStage::COMPUTE,
                                 gpu::ShaderStage::GEOMETRY, gpu::ShaderStage::HULL, gpu::ShaderStage::DOMAIN})
    r.context.setShaderResources(stage, 0, gpu::kShaderResourceSlots, nullViews);
  r.context.omSetRenderTargets(0, nullptr, nullptr);
}

void run(const Replay& r, const CmdDraw& c) {
  applyDrawSetup(r, c.setup);
  if (c.instanceCount <= 1)
    r.context.draw(c.vertexCount, c.firstVertex);
  else
    r.context.drawInstanced(c.vertexCount, c.instanceCount, c.firstVertex, c.firstInstance);
}

void run(const Replay& r, const CmdDrawIndexed& c) {
  applyDrawSetup(r, c.setup);
  if (c.instanceCount <= 1)
    r.context.drawIndexed(c.indexCount, c.firstIndex, c.vertexOffset);
  else
    r.context.drawIndexedInstanced(c.indexCount, c.instanceCount, c.firstIndex, c.vertexOffset, c.firstInstance);
}

void run(const Replay& r, const CmdDispatch& c) {
  applyDrawSetup(r, c.setup);
  r.context.dispatch(c.x, c.y, c.z);
  unbindComputeViews(r);
}

void run(const Replay& r, const CmdSetViewport& c) { r.context.rsSetViewports(1, &c.viewport); }
void run(const Replay& r, const CmdSetScissor& c) { r.context.rsSetScissorRects(1, &c.rect); }
// applyDrawSetup() reads the reference back from the instance when it binds a pipeline, so this
// command has to come before the draw it is meant for.
void run(const Replay& r, const CmdSetStencilReference& c) { r.instance.setStencilReference(c.reference); }

void run(const Replay& r, const CmdPushConstants& c) {
  c.pipeline->writePushConstants(r.context, c.stageFlags, c.offset, c.size, r.stream.resolve(c.data));
}

// Runs on the replaying thread when the replay gets here, not when the GPU does, and again on each
// further replay, so `user` has to be valid each time.
void run(const Replay&, const CmdPushFunction& c) { c.function(c.value, c.user); }

// A host pointer is read only now, so its memory has to stay valid and unchanged since recording;
// scratch bytes were copied back then.
const uint8_t* bytesOf(const Replay& r, const UpdateBytes& bytes) {
  return bytes.host ? bytes.host : r.stream.resolve(bytes.data);
}

void run(const Replay& r, const CmdUpdateBufferWhole& c) {
  r.instance.updateSubresource(c.buffer, 0, nullptr, bytesOf(r, c.bytes), 0, 0);
}

void run(const Replay& r, const CmdUpdateBufferRange& c) {
  gpu::Box box{c.offset, 0, 0, c.offset + c.bytes.size(), 1, 1};
  r.instance.updateSubresource(c.buffer, 0, &box, bytesOf(r, c.bytes), 0, 0);
}

void run(const Replay& r, const CmdUpdateBufferMapped& c) {
  gpu::MappedSubresource mapped{};
  gpu::Map type = c.partial ? gpu::Map::WRITE_NO_OVERWRITE : gpu::Map::WRITE_DISCARD;
  // run() has no result to give, so a failed map drops this update and the replay goes on.
  if (gpu::failed(r.instance.map(c.buffer, 0, type, &mapped)) || !mapped.data) return;
  std::memcpy(static_cast<uint8_t*>(mapped.data) + c.offset, bytesOf(r, c.bytes), c.bytes.size());
  r.instance.unmap(c.buffer, 0);
}

void run(const Replay& r, const CmdCopyBuffer& c) {
  // The count is worked out from the byte size of the regions. Zero stands for a copy of the whole
  // resource, not for an empty copy.
  uint32_t count = c.regions.size / sizeof(zvkBufferCopyRegion);
  if (count == 0) {
    r.context.copyResource(c.dst, c.src);
    return;
  }
  const zvkBufferCopyRegion* regions = r.data<zvkBufferCopyRegion>(c.regions);
  for (uint32_t i = 0; i < count; ++i) {
    gpu::Box box{regions[i].srcOffset, 0, 0, regions[i].srcOffset + regions[i].size, 1, 1};
    r.context.copySubresourceRegion(c.dst, 0, regions[i].dstOffset, 0, 0, c.src, 0, &box);
  }
}

void run(const Replay& r, const CmdBeginQuery& c) { r.context.begin(c.query); }
void run(const Replay& r, const CmdEndQuery& c) { r.context.end(c.query); }

void run(const Replay& r, const CmdCopyQueryPoolResults& c) {
  uint32_t size = c.queryCount * c.stride;   // bounded by the destination's size at recording
  // Starts zeroed, so bytes that getResults() leaves unwritten between results reach the
  // destination as zeros. 4 queries with a stride of 16 make a 64-byte block.
  std::vector<uint8_t> block(size);
  zvkGetQueryPoolResultsArgs args{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, c.firstQuery, c.queryCount, size,
                                  block.data(), c.stride};
  if (c.pool->getResults(r.instance, args) != zvkSUCCESS) return;
  // The results land at the destination offset the caller asked for.
  gpu::Box box{c.dstOffset, 0, 0, c.dstOffset + size, 1, 1};
  r.context.updateSubresource(c.dst, 0, &box, block.data(), size, 0);
}

void run(const Replay& r, const CmdDrawIndirect& c) {
  applyDrawSetup(r, c.setup);
  // D3D11 has no call for several indirect draws, so each gets its own: offset 64, stride 20 and 3
  // draws read their arguments at 64, 84 and 104.
  for (uint32_t i = 0, offset = c.offset; i < c.drawCount; ++i, offset += c.stride)
    r.context.drawInstancedIndirect(c.buffer, offset);
}

void run(const Replay& r, const CmdDrawIndexedIndirect& c) {
  applyDrawSetup(r, c.setup);
  for (uint32_t i = 0, offset = c.offset; i < c.drawCount; ++i, offset += c.stride)
    r.context.drawIndexedInstancedIndirect(c.buffer, offset);
}

void run(const Replay& r, const CmdDispatchIndirect& c) {
  applyDrawSetup(r, c.setup);
  r.context.dispatchIndirect(c.buffer, c.offset);
  unbindComputeViews(r);
}

void run(const Replay& r, const CmdClearAttachments& c) {
  c.renderPass->clearAttachments(r.context, c.items.size / sizeof(ClearAttachmentItem),
                                 r.data<ClearAttachmentItem>(c.items));
}

void run(const Replay& r, const CmdExecuteCommands& c) {
  const CommandStream* const* streams = r.data<const CommandStream*>(c.streams);
  // The nested replay resolves offsets in the secondary's own scratch, not in this stream's. Both
  // use the instance's context, so state that a secondary sets carries over to the commands after
  // it.
  for (uint32_t i = 0; i < c.streams.size / sizeof(const CommandStream*); ++i) streams[i]->replay(r.instance);
}

void run(const Replay& r, const CmdCopyTexture& c) {
  uint32_t count = c.regions.size / sizeof(zvkTextureCopyRegion);
  if (count == 0) {
    r.context.copyResource(c.dst, c.src);
    return;
  }
  const zvkTextureCopyRegion* regions = r.data<zvkTextureCopyRegion>(c.regions);
  for (uint32_t i = 0; i < count; ++i) {
    const zvkTextureCopyRegion& g = regions[i];
    // Subresources are numbered level by level within a layer: layer 2, level 1 of a texture with
    // 5 levels is 2 * 5 + 1 = 11. Each side needs its own level count.
    uint32_t srcIndex = g.srcSubresource.baseArrayLayer * c.srcMipLevels + g.srcSubresource.mipLevel;
    uint32_t dstIndex = g.dstSubresource.baseArrayLayer * c.dstMipLevels + g.dstSubresource.mipLevel;
    gpu::Box box{g.srcOffset.x, g.srcOffset.y, g.srcOffset.z, g.srcOffset.x + g.extent.width,
                 g.srcOffset.y + g.extent.height, g.srcOffset.z + g.extent.depth};
    r.context.copySubresourceRegion(c.dst, dstIndex, g.dstOffset.x, g.dstOffset.y, g.dstOffset.z, c.src, srcIndex,
                                    &box);
  }
}

// Walks the regions of a staged copy with each one's packed size and place in the staging area;
// stops at the first step that fails.
template <class Region, class Step>
bool forEachStagedRegion(zvkFormat format, uint32_t count, const Region* regions, uint8_t* staging, Step step) {
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The narrowing loses nothing, because recording reserved the sum of these sizes and claim()
    // refuses more than 0xFFFFFFF0 bytes.
    uint32_t bytes = uint32_t(stagedRegionBytes(format, regions[i].extent, regions[i].subresource.layerCount));
    if (!step(regions[i], bytes, staging + at)) return false;
    // Regions are packed without gaps: sizes 1024, 256 and 512 start at 0, 1024 and 1280. Both
    // passes of a copy walk the same sizes, so the second finds what the first one stored.
    at += bytes;
  }
  return true;
}

// Reads all regions into staging before the first texture write, so a failed read leaves the
// texture untouched, while a failed write leaves the earlier regions written. The staging area
// belongs to the stream, so two replays of one stream must not overlap.
void run(const Replay& r, const CmdCopyBufferToTexture& c) {
  uint32_t count = c.regions.size / sizeof(zvkBufferTextureCopyRegion);
  const zvkBufferTextureCopyRegion* regions = r.data<zvkBufferTextureCopyRegion>(c.regions);
  uint8_t* staging = r.stream.staging(c.staging);
  zvkFormat format = c.dst->desc().format;
  bool read = forEachStagedRegion(format, count, regions, staging,
                                  [&](const zvkBufferTextureCopyRegion& g, uint32_t bytes, uint8_t* at) {
                                    return c.src->readBuffer(r.instance, g.bufferOffset, bytes, at) == zvkSUCCESS;
                                  });
  if (!read) {
    zuLogError("<CommandBufferDX11::copyBufferToTexture()> バッファ読み取りエラー");
    return;
  }
  bool written = forEachStagedRegion(format, count, regions, staging,
                                     [&](const zvkBufferTextureCopyRegion& g, uint32_t, uint8_t* at) {
                                       return c.dst->update(r.instance, g.subresource, g.offset, g.extent, at) ==
                                              zvkSUCCESS;
                                     });
  if (!written) zuLogError("<CommandBufferDX11::copyBufferToTexture()> テクスチャ書き込みエラー");
}

// The same two passes the other way round. The writes go through updateBuffer(), so its refusal of
// immutable buffers and of partial constant updates shows up here as a logged error.
void run(const Replay& r, const CmdCopyTextureToBuffer& c) {
  uint32_t count = c.regions.size / sizeof(zvkTextureBufferCopyRegion);
  const zvkTextureBufferCopyRegion* regions = r.data<zvkTextureBufferCopyRegion>(c.regions);
  uint8_t* staging = r.stream.staging(c.staging);
  zvkFormat format = c.src->desc().format;
  bool read = forEachStagedRegion(format, count, regions, staging,
                                  [&](const zvkTextureBufferCopyRegion& g, uint32_t, uint8_t* at) {
                                    return c.src->read(r.instance, g.subresource, g.offset, g.extent, at) ==
                                           zvkSUCCESS;
                                  });
  if (!read) {
    zuLogError("<CommandBufferDX11::copyTextureToBuffer()> テクスチャ読み取りエラー");
    return;
  }
  bool written = forEachStagedRegion(format, count, regions, staging,
                                     [&](const zvkTextureBufferCopyRegion& g, uint32_t bytes, uint8_t* at) {
                                       return c.dst->updateBuffer(r.instance, g.bufferOffset, bytes, at) == zvkSUCCESS;
                                     });
  if (!written) zuLogError("<CommandBufferDX11::copyTextureToBuffer()> バッファ書き込みエラー");
}

void run(const Replay& r, const CmdClearColorView& c) { r.context.clearRenderTargetView(c.view, c.color); }

void run(const Replay& r, const CmdClearColorLayers& c) {
  gpu::RenderTargetViewDesc desc;
  desc.format = c.format;
  // An array view limits the clear to the chosen layers of one level: first layer 2 and count 3
  // clear layers 2, 3 and 4.
  desc.viewDimension = gpu::RtvDimension::TEXTURE2DARRAY;
  desc.mipSlice = c.level;
  desc.firstArraySlice = c.firstLayer;
  desc.arraySize = c.layerCount;
  // A format the device cannot render to gives no view (the instance logs why): nothing is cleared.
  gpu::RenderTargetView* view = r.instance.createRenderTargetView(c.resource, desc);
  if (!view) return;
  r.context.clearRenderTargetView(view, c.color);
  view->release();
}

void run(const Replay& r, const CmdClearDepthView& c) {
  r.context.clearDepthStencilView(c.view, c.flags, c.depth, c.stencil);
}

void run(const Replay& r, const CmdClearDepthLayers& c) {
  gpu::DepthStencilViewDesc desc;
  desc.format = c.format;
  desc.viewDimension = gpu::DsvDimension::TEXTURE2DARRAY;
  desc.mipSlice = c.level;
  desc.firstArraySlice = c.firstLayer;
  desc.arraySize = c.layerCount;
  gpu::DepthStencilView* view = r.instance.createDepthStencilView(c.resource, desc);
  if (!view) return;
  r.context.clearDepthStencilView(view, c.flags, c.depth, c.stencil);
  view->release();
}

void run(const Replay& r, const CmdClearStorageView& c) { r.context.clearUnorderedAccessViewFloat(c.view, c.values); }

void run(const Replay& r, const CmdDebugMarkerBegin& c) {
  // No length is passed, so the recorded wide string has to include its terminator.
  if (gpu::DeviceContext* annotation = r.instance.getAnnotation()) annotation->beginEvent(r.data<wchar_t>(c.name));
  else r.context.beginEvent(r.data<wchar_t>(c.name));  // TRACE-HACK
}

void run(const Replay& r, const CmdDebugMarkerEnd&) {
  // The same test as at the begin, so both halves of a marker reach the same object as long as
  // getAnnotation() answers alike.
  if (gpu::DeviceContext* annotation = r.instance.getAnnotation()) annotation->endEvent();
  else r.context.endEvent();  // TRACE-HACK
}

}  // namespace

// Recording and replay both size regions with this function, so their results have to agree. The
// cast makes the whole product 64-bit: a slice of 8192 bytes, depth 1 and 6 layers give 49152.
uint64_t stagedRegionBytes(zvkFormat format, const zvkExtent3D& extent, uint32_t layerCount) {
  return uint64_t(layerCount) * extent.depth * zvkGetFormatSliceSize(format, extent.width, extent.height);
}

CommandStream::CommandStream() {
  commands_.reserve(kInitialCommands);
  scratch_.reserve(kInitialScratch);
}

bool CommandStream::append(const Command& command) {
  try {
    if (commands_.size() == commands_.capacity()) {
      // Grows by half, rounded up: 64 commands become room for 96. If that throws, the recorded
      // commands are unchanged and the caller gets false.
      size_t capacity = commands_.capacity();
      commands_.reserve(capacity + (capacity + 1) / 2);
    }
    commands_.push_back(command);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Both parts only move backwards, so a mark past the present end changes nothing. References
// handed out after the mark are dead from here on, since later claims reuse their bytes.
void CommandStream::rollback(const Mark& mark) {
  if (mark.commands < commands_.size()) commands_.erase(commands_.begin() + std::ptrdiff_t(mark.commands), commands_.end());
  if (mark.scratch < scratch_.fillMark()) scratch_.setFillMark(mark.scratch);
}

void CommandStream::clear() {
  commands_.clear();
  scratch_.setFillMark(0);
}

bool CommandStream::allocate(uint64_t size, uint32_t align, ScratchRef& out) {
  if (!claim(size, align, out)) return false;
  std::memset(scratch_.buffer() + out.offset, 0, size);
  return true;
}

bool CommandStream::claim(uint64_t size, uint32_t align, ScratchRef& out) {
  // Checked before the addition below, so that a huge size cannot wrap the 64-bit end.
  if (size > 0xFFFFFFF0u) return false;
  // Rounds the offset up: fill mark 100, align 16 and size 40 give start 112 and end 152. `align`
  // must not be zero.
  uint64_t start = (uint64_t(scratch_.fillMark()) + align - 1) / align * align;
  uint64_t end = start + size;
  if (end > 0xFFFFFFF0u) return false;
  if (end > scratch_.capacity()) {
    // Half as much again, cut to a multiple of 16: an end of 152 reserves 240 bytes. Growing may
    // move the heap, so pointers into it must not be kept across a claim.
    uint64_t grown = (end + end / 2 + 15) & ~uint64_t(15);
    if (grown > 0xFFFFFFF0u || !scratch_.reserve(static_cast<uint32_t>(grown))) return false;
  }
  if (!scratch_.setFillMark(static_cast<uint32_t>(end))) return false;
  out = {static_cast<uint32_t>(start), static_cast<uint32_t>(size)};
  return true;
}

bool CommandStream::copy(const void* data, uint64_t size, uint32_t align, ScratchRef& out) {
  // Every byte is written by the copy: no zero fill first.
  if (!claim(size, align, out)) return false;
  // A zero size still succeeds with an empty reference, and `data` may then be null.
  if (size) std::memcpy(scratch_.buffer() + out.offset, data, size);
  return true;
}

// Has to match what write() lays down byte for byte, as copyDrawSetup() claims exactly this much.
uint64_t DrawSetupRecord::bytesFor(const DrawSetup& setup) {
  return sizeof(DrawSetupRecord) + uint64_t(setup.setCount) * sizeof(DrawSetup::SetBinding) +
         uint64_t(setup.vertexBufferCount) * sizeof(DrawSetup::VertexBinding) +
         uint64_t(setup.dynamicOffsetCount) * sizeof(uint32_t);
}

void DrawSetupRecord::write(const DrawSetup& setup, uint8_t* out) {
  // `out` has to be aligned for the record. The arrays follow it without padding, with the offsets
  // last because they need the least alignment.
  new (out) DrawSetupRecord{setup.pipeline, setup.indexBuffer,       setup.indexOffset,       setup.indexType,
                            setup.setCount, setup.vertexBufferCount, setup.dynamicOffsetCount};
  uint8_t* at = out + sizeof(DrawSetupRecord);
  // The entries go in the order the accessors find them: sets, vertex bindings, offsets.
  auto append = [&at](const auto* entries, uint32_t count) {
    const size_t bytes = size_t(count) * sizeof(*entries);
    if (bytes) std::memcpy(at, entries, bytes);
    at += bytes;
  };
  append(setup.sets, setup.setCount);
  append(setup.vertexBuffers, setup.vertexBufferCount);
  append(setup.dynamicOffsets, setup.dynamicOffsetCount);
}

// Undoes write(). Array entries past the counts are not set here, as the record does not hold
// them.
DrawSetup DrawSetupRecord::expand() const {
  DrawSetup setup;
  setup.pipeline = pipeline;
  setup.indexBuffer = indexBuffer;
  setup.indexOffset = indexOffset;
  setup.indexType = indexType;
  setup.setCount = setCount;
  setup.vertexBufferCount = vertexBufferCount;
  setup.dynamicOffsetCount = dynamicOffsetCount;
  std::copy_n(sets(), setCount, setup.sets);
  std::copy_n(vertexBuffers(), vertexBufferCount, setup.vertexBuffers);
  std::copy_n(dynamicOffsets(), dynamicOffsetCount, setup.dynamicOffsets);
  return setup;
}

bool CommandStream::copyDrawSetup(const DrawSetup& setup, ScratchRef& out) {
  // Every byte is written by the record: no zero fill first.
  if (!claim(DrawSetupRecord::bytesFor(setup), 16, out)) return false;
  DrawSetupRecord::write(setup, scratch_.buffer() + out.offset);
  return true;
}

void CommandStream::replay(InstanceDX11& instance) const {
  Replay r{instance, *instance.context(), *this};
  // std::visit needs a run() overload for each alternative of Command, so a new command type does
  // not compile without one. A run() that gives up reports nothing here, and the next command
  // follows. Commands stay in place, so the stream can be replayed again.
  for (const Command& command : commands_) std::visit([&r](const auto& c) { run(r, c); }, command);
}

}  // namespace zvk
