#pragma once

// The recorded commands of a zvk command buffer: plain records, one per command kind, that refer to
// variable-length data by offset into the buffer's scratch heap (the heap may move while recording
// goes on), and the replay that turns each record into immediate-context calls.

#include <cstdint>
#include <variant>
#include <vector>

#include "platform/gpu/types.h"
#include "zu/foundation/poorheap.h"
#include "zu/zvk/zvk.h"

namespace platform::gpu {
class Buffer;
class DeviceContext;
class DepthStencilView;
class Query;
class RenderTargetView;
class Resource;
class UnorderedAccessView;
}  // namespace platform::gpu

namespace zvk {

class InstanceDX11;
class BufferDX11;
class DescriptorSetDX11;
class PipelineDX11;
class QueryPoolDX11;
class RenderPassDX11;
class TextureDX11;

constexpr uint32_t kMaxDrawSetupBindings = 16;

// A byte range of the scratch heap, resolved only at replay.
struct ScratchRef {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The bytes of a buffer update: `size` bytes in the scratch heap at `data`, or, when `host` is set,
// at `host` in the recorder's own memory (which it keeps unchanged until the replay is done).
struct UpdateBytes {
  ScratchRef data;
  const uint8_t* host = nullptr;
  uint32_t size() const { return data.size; }
};

// The pending bindings that every draw and dispatch takes a copy of.
struct DrawSetup {
  struct SetBinding {
    const DescriptorSetDX11* set;
    uint32_t setIndex;
  };
  struct VertexBinding {
    const PipelineDX11* pipeline;   // the one bound when the buffer was
    BufferDX11* buffer;
    uint32_t binding;
    uint32_t offset;
  };
  const PipelineDX11* pipeline = nullptr;
  SetBinding sets[kMaxDrawSetupBindings] = {};
  uint32_t setCount = 0;
  VertexBinding vertexBuffers[kMaxDrawSetupBindings] = {};
  uint32_t vertexBufferCount = 0;
  BufferDX11* indexBuffer = nullptr;
  uint32_t indexOffset = 0;
  uint32_t indexType = 0;
  uint32_t dynamicOffsets[kMaxDrawSetupBindings] = {};
  // How many of the dynamic offsets were ever given (the most one bind gave); the rest are zero.
  uint32_t dynamicOffsetCount = 0;

  // What a draw clears after taking its copy; dynamic offsets stay.
  void clearBindings() {
    pipeline = nullptr;
    setCount = 0;
    vertexBufferCount = 0;
    indexBuffer = nullptr;
  }
};

// A draw's copy of its setup in the scratch heap, one block: this header, then the setup's
// `setCount` sets, its `vertexBufferCount` vertex bindings and its `dynamicOffsetCount` offsets, no
// entry beyond those.
struct DrawSetupRecord {
  const PipelineDX11* pipeline;
  BufferDX11* indexBuffer;
  uint32_t indexOffset;
  uint32_t indexType;
  uint32_t setCount;
  uint32_t vertexBufferCount;
  uint32_t dynamicOffsetCount;

  static uint64_t bytesFor(const DrawSetup& setup);
  // Writes the record of `setup` into `bytesFor(setup)` bytes at `out` (aligned for pointers).
  static void write(const DrawSetup& setup, uint8_t* out);

  const DrawSetup::SetBinding* sets() const {
    return reinterpret_cast<const DrawSetup::SetBinding*>(reinterpret_cast<const uint8_t*>(this) + sizeof(*this));
  }
  const DrawSetup::VertexBinding* vertexBuffers() const {
    return reinterpret_cast<const DrawSetup::VertexBinding*>(sets() + setCount);
  }
  const uint32_t* dynamicOffsets() const {
    return reinterpret_cast<const uint32_t*>(vertexBuffers() + vertexBufferCount);
  }
  // The setup as it was when the draw took it.
  DrawSetup expand() const;
};
static_assert(sizeof(DrawSetupRecord) % alignof(DrawSetup::SetBinding) == 0 &&
              sizeof(DrawSetup::SetBinding) % alignof(DrawSetup::VertexBinding) == 0 &&
              sizeof(DrawSetup::VertexBinding) % alignof(uint32_t) == 0);

struct CmdBeginRenderPass {
  RenderPassDX11* renderPass;
  uint32_t clearValueCount;
  ScratchRef clearValues;
};
struct CmdEndRenderPass {};
struct CmdDraw {
  uint32_t vertexCount, instanceCount, firstVertex, firstInstance;
  ScratchRef setup;
};
struct CmdDrawIndexed {
  uint32_t indexCount, instanceCount, firstIndex;
  int32_t vertexOffset;
  uint32_t firstInstance;
  ScratchRef setup;
};
struct CmdDispatch {
  uint32_t x, y, z;
  ScratchRef setup;
};
struct CmdSetViewport {
  platform::gpu::Viewport viewport;
};
struct CmdSetScissor {
  platform::gpu::Rect rect;
};
struct CmdSetStencilReference {
  uint32_t reference;
};
struct CmdPushConstants {
  PipelineDX11* pipeline;
  uint32_t stageFlags, offset, size;
  ScratchRef data;
};
struct CmdPushFunction {
  void (*function)(uint32_t value, void* user);
  uint32_t value;
  void* user;
};
struct CmdUpdateBufferWhole {
  platform::gpu::Buffer* buffer;
  UpdateBytes bytes;
};
struct CmdUpdateBufferRange {
  platform::gpu::Buffer* buffer;
  uint32_t offset;
  UpdateBytes bytes;
};
struct CmdUpdateBufferMapped {
  platform::gpu::Buffer* buffer;
  uint32_t offset;
  bool partial;
  UpdateBytes bytes;
};
struct CmdCopyBuffer {
  platform::gpu::Buffer* dst;
  platform::gpu::Buffer* src;
  ScratchRef regions;   // zvkBufferCopyRegion elements; empty: the whole buffer
};
struct CmdBeginQuery {
  platform::gpu::Query* query;
};
struct CmdEndQuery {
  platform::gpu::Query* query;
};
struct CmdCopyQueryPoolResults {
  const QueryPoolDX11* pool;
  platform::gpu::Buffer* dst;
  uint32_t firstQuery, queryCount, dstOffset, stride;
};

struct CmdDrawIndirect {
  platform::gpu::Buffer* buffer;
  uint32_t offset, drawCount, stride;
  ScratchRef setup;
};
struct CmdDrawIndexedIndirect {
  platform::gpu::Buffer* buffer;
  uint32_t offset, drawCount, stride;
  ScratchRef setup;
};
struct CmdDispatchIndirect {
  platform::gpu::Buffer* buffer;
  uint32_t offset;
  ScratchRef setup;
};
struct CmdClearAttachments {
  RenderPassDX11* renderPass;
  ScratchRef items;   // ClearAttachmentItem elements
};

struct CmdCopyTexture {
  platform::gpu::Resource* dst;
  platform::gpu::Resource* src;
  uint32_t dstMipLevels, srcMipLevels;   // subresource = layer × mip levels + mip
  ScratchRef regions;   // zvkTextureCopyRegion elements; empty: the whole texture
};
// Staged copies go through `staging` in the scratch heap: one pass reads every region into it, the
// next writes every region out of it.
struct CmdCopyBufferToTexture {
  BufferDX11* src;
  TextureDX11* dst;
  ScratchRef regions;   // zvkBufferTextureCopyRegion elements
  ScratchRef staging;
};
struct CmdCopyTextureToBuffer {
  TextureDX11* src;
  BufferDX11* dst;
  ScratchRef regions;   // zvkTextureBufferCopyRegion elements
  ScratchRef staging;
};
struct CmdClearColorView {
  platform::gpu::RenderTargetView* view;
  float color[4];
};
// Some layers of one level, through a view made for the clear and released after it.
struct CmdClearColorLayers {
  platform::gpu::Resource* resource;
  platform::gpu::Format format;
  uint32_t level, firstLayer, layerCount;
  float color[4];
};
struct CmdClearDepthView {
  platform::gpu::DepthStencilView* view;
  uint32_t flags;
  float depth;
  uint8_t stencil;
};
struct CmdClearDepthLayers {
  platform::gpu::Resource* resource;
  platform::gpu::Format format;
  uint32_t level, firstLayer, layerCount, flags;
  float depth;
  uint8_t stencil;
};
struct CmdClearStorageView {
  platform::gpu::UnorderedAccessView* view;
  float values[4];
};
struct CmdDebugMarkerBegin {
  ScratchRef name;   // wchar_t elements, the terminating zero included
};
struct CmdDebugMarkerEnd {};

class CommandStream;
struct CmdExecuteCommands {
  ScratchRef streams;   // const CommandStream* elements
};

// The variant index is the command kind.
using Command = std::variant<CmdBeginRenderPass, CmdEndRenderPass, CmdDraw, CmdDrawIndexed, CmdDispatch, CmdSetViewport,
                             CmdSetScissor, CmdSetStencilReference, CmdPushConstants, CmdPushFunction,
                             CmdUpdateBufferWhole, CmdUpdateBufferRange, CmdUpdateBufferMapped, CmdCopyBuffer,
                             CmdBeginQuery, CmdEndQuery, CmdCopyQueryPoolResults, CmdDrawIndirect,
                             CmdDrawIndexedIndirect, CmdDispatchIndirect, CmdClearAttachments, CmdExecuteCommands,
                             CmdCopyTexture, CmdCopyBufferToTexture, CmdCopyTextureToBuffer, CmdClearColorView,
                             CmdClearColorLayers, CmdClearDepthView, CmdClearDepthLayers, CmdClearStorageView,
                             CmdDebugMarkerBegin, CmdDebugMarkerEnd>;

enum class CommandKind : uint8_t {
  BeginRenderPass, EndRenderPass, Draw, DrawIndexed, Dispatch, SetViewport, SetScissor, SetStencilReference,
  PushConstants, PushFunction, UpdateBufferWhole, UpdateBufferRange, UpdateBufferMapped, CopyBuffer, BeginQuery,
  EndQuery, CopyQueryPoolResults, DrawIndirect, DrawIndexedIndirect, DispatchIndirect, ClearAttachments,
  ExecuteCommands, CopyTexture, CopyBufferToTexture, CopyTextureToBuffer, ClearColorView, ClearColorLayers,
  ClearDepthView, ClearDepthLayers, ClearStorageView, DebugMarkerBegin, DebugMarkerEnd,
};
static_assert(std::variant_size_v<Command> == size_t(CommandKind::DebugMarkerEnd) + 1);

inline CommandKind kindOf(const Command& command) { return static_cast<CommandKind>(command.index()); }

// Bytes of a staged copy region in the scratch heap: its layers, each `extent.depth` packed slices.
uint64_t stagedRegionBytes(zvkFormat format, const zvkExtent3D& extent, uint32_t layerCount);

// The commands of one recording and the scratch bytes they refer to; begin empties both without
// giving their memory back.
class CommandStream {
 public:
  static constexpr uint32_t kInitialCommands = 2048;

  CommandStream();

  // Empties the stream and the scratch heap; both keep their storage for the next recording.
  void clear();
  // How far the stream and the scratch heap are filled, so that a recording that fails half-way
  // can be taken back whole.
  struct Mark {
    size_t commands;
    uint32_t scratch;
  };
  Mark mark() const { return {commands_.size(), scratch_.fillMark()}; }
  void rollback(const Mark& mark);
  // False (nothing appended) when the stream cannot grow. It holds kInitialCommands entries without
  // allocating and grows by half its capacity: 2048, 3072, 4608, 6912 ...
  bool append(const Command& command);
  size_t capacity() const { return commands_.capacity(); }
  // Room for `size` bytes at an `align` boundary (zero-filled); false when the heap cannot grow
  // (sizes are 64-bit so that a count times an element size cannot wrap on its way here).
  bool allocate(uint64_t size, uint32_t align, ScratchRef& out);
  bool copy(const void* data, uint64_t size, uint32_t align, ScratchRef& out);
  // The record of a draw's setup (DrawSetupRecord), and the record a reference gives.
  bool copyDrawSetup(const DrawSetup& setup, ScratchRef& out);
  const DrawSetupRecord& drawSetup(const ScratchRef& ref) const {
    return *reinterpret_cast<const DrawSetupRecord*>(resolve(ref));
  }
  const uint8_t* resolve(const ScratchRef& ref) const { return scratch_.buffer() + ref.offset; }
  // Valid until the next allocation, which may move the heap.
  uint8_t* resolve(const ScratchRef& ref) { return scratch_.buffer() + ref.offset; }
  // The staging areas of staged copies are written during replay, which otherwise only reads.
  uint8_t* staging(const ScratchRef& ref) const { return scratch_.buffer() + ref.offset; }
  // For tests that make the heap refuse to grow.
  zuPoorHeap& scratch() { return scratch_; }

  const std::vector<Command>& commands() const { return commands_; }

  // Replays every command in order on the instance's context; the caller holds the instance lock.
  void replay(InstanceDX11& instance) const;

 private:
  // allocate() without the zero fill, for callers that write every byte.
  bool claim(uint64_t size, uint32_t align, ScratchRef& out);
  std::vector<Command> commands_;
  zuPoorHeap scratch_;
};

}  // namespace zvk
