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
class Query;
}  // namespace platform::gpu

namespace zvk {

class InstanceDX11;
class BufferDX11;
class DescriptorSetDX11;
class PipelineDX11;
class QueryPoolDX11;
class RenderPassDX11;

constexpr uint32_t kMaxDrawSetupBindings = 16;

// A byte range of the scratch heap, resolved only at replay.
struct ScratchRef {
  uint32_t offset = 0;
  uint32_t size = 0;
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

  // What a draw clears after taking its copy; dynamic offsets stay.
  void clearBindings() {
    pipeline = nullptr;
    setCount = 0;
    vertexBufferCount = 0;
    indexBuffer = nullptr;
  }
};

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
  ScratchRef data;
};
struct CmdUpdateBufferRange {
  platform::gpu::Buffer* buffer;
  uint32_t offset;
  ScratchRef data;
};
struct CmdUpdateBufferMapped {
  platform::gpu::Buffer* buffer;
  uint32_t offset;
  bool partial;
  ScratchRef data;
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

class CommandStream;
struct CmdExecuteCommands {
  ScratchRef streams;   // const CommandStream* elements
};

// The variant index is the command kind.
using Command = std::variant<CmdBeginRenderPass, CmdEndRenderPass, CmdDraw, CmdDrawIndexed, CmdDispatch, CmdSetViewport,
                             CmdSetScissor, CmdSetStencilReference, CmdPushConstants, CmdPushFunction,
                             CmdUpdateBufferWhole, CmdUpdateBufferRange, CmdUpdateBufferMapped, CmdCopyBuffer,
                             CmdBeginQuery, CmdEndQuery, CmdCopyQueryPoolResults, CmdDrawIndirect,
                             CmdDrawIndexedIndirect, CmdDispatchIndirect, CmdClearAttachments, CmdExecuteCommands>;

enum class CommandKind : uint8_t {
  BeginRenderPass, EndRenderPass, Draw, DrawIndexed, Dispatch, SetViewport, SetScissor, SetStencilReference,
  PushConstants, PushFunction, UpdateBufferWhole, UpdateBufferRange, UpdateBufferMapped, CopyBuffer, BeginQuery,
  EndQuery, CopyQueryPoolResults, DrawIndirect, DrawIndexedIndirect, DispatchIndirect, ClearAttachments,
  ExecuteCommands,
};

inline CommandKind kindOf(const Command& command) { return static_cast<CommandKind>(command.index()); }

// The commands of one recording and the scratch bytes they refer to; begin empties both without
// giving their memory back.
class CommandStream {
 public:
  CommandStream();

  void clear();
  void append(const Command& command) { commands_.push_back(command); }
  // Room for `size` bytes at an `align` boundary (zero-filled); false when the heap cannot grow.
  bool allocate(uint32_t size, uint32_t align, ScratchRef& out);
  bool copy(const void* data, uint32_t size, uint32_t align, ScratchRef& out);
  const uint8_t* resolve(const ScratchRef& ref) const { return scratch_.buffer() + ref.offset; }
  // Valid until the next allocation, which may move the heap.
  uint8_t* resolve(const ScratchRef& ref) { return scratch_.buffer() + ref.offset; }

  const std::vector<Command>& commands() const { return commands_; }

  // Replays every command in order on the instance's context; the caller holds the instance lock.
  void replay(InstanceDX11& instance) const;

 private:
  std::vector<Command> commands_;
  zuPoorHeap scratch_;
};

}  // namespace zvk
