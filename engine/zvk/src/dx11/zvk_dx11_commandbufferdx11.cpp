/*
 * Records staged copies and texture clears into a command buffer's stream, and marks what a
 * submission uses. The recording steps take a mark of the stream before they write to it and roll
 * back to that mark when scratch or command space runs out, so a caller gets the full recording or
 * none of it. The commands hold raw pointers to buffers, textures and views, which have to live
 * until the last replay.
 */
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"

#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/dx11/zvk_dx11_descriptorsetdx11.h"
#include "platform/gpu/texture.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

namespace zvk {

namespace {

constexpr const char* kLayerRange = "[%s] [dx11] <CommandBufferDX11::clearTexture()> レイヤー指定がおかしい";

// Going back to the mark also drops the commands and scratch bytes that earlier parts of the same
// step had already added.
zvkStatus outOfMemory(CommandStream& stream, const CommandStream::Mark& mark) {
  stream.rollback(mark);
  return zvkFail(zvkERROR_OUTOFMEMORY);
}

// Copies the regions and reserves the staging area their bytes pass through at replay.
template <class Region>
bool stage(CommandStream& stream, zvkFormat format, uint32_t regionCount, const Region* regions, ScratchRef& copied,
           ScratchRef& staging) {
  // Summed in 64 bits so that many large regions do not wrap round; allocate() then refuses a
  // total that scratch offsets cannot express.
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < regionCount; ++i)
    bytes += stagedRegionBytes(format, regions[i].extent, regions[i].subresource.layerCount);
  // If the staging area does not fit, the copied regions are left behind in scratch until the
  // caller's rollback removes them.
  return stream.copy(regions, uint64_t(regionCount) * sizeof(Region), 16, copied) &&
         stream.allocate(bytes, 16, staging);
}

}  // namespace

void CommandBufferDX11::stamp(uint64_t submission) {
  // Release order lets a thread that reads the ticket with acquire also see what this thread wrote
  // before the store.
  ticket.store(submission, std::memory_order_release);
  for (const DescriptorSetDX11* set : boundSets) set->ticket.store(submission, std::memory_order_release);
  // Only a primary executes secondaries, and a secondary executes none.
  for (CommandBufferDX11* secondary : executed) secondary->stamp(submission);
}

zvkStatus CommandBufferDX11::copyBufferToTexture(BufferDX11& src, TextureDX11& dst, uint32_t regionCount,
                                                 const zvkBufferTextureCopyRegion* regions) {
  if (!zuASSERT(0 < regionCount)) return zvkERROR_INVALID_ARGS;
  CommandStream::Mark mark = stream.mark();
  ScratchRef copied, staging;
  // The append runs only after stage() has filled both references, since || stops at the first
  // true operand.
  if (!stage(stream, dst.desc().format, regionCount, regions, copied, staging) ||
      !stream.append(CmdCopyBufferToTexture{&src, &dst, copied, staging}))
    return outOfMemory(stream, mark);
  return zvkSUCCESS;
}

zvkStatus CommandBufferDX11::copyTextureToBuffer(TextureDX11& src, BufferDX11& dst, uint32_t regionCount,
                                                 const zvkTextureBufferCopyRegion* regions) {
  if (!zuASSERT(0 < regionCount)) return zvkERROR_INVALID_ARGS;
  CommandStream::Mark mark = stream.mark();
  ScratchRef copied, staging;
  if (!stage(stream, src.desc().format, regionCount, regions, copied, staging) ||
      !stream.append(CmdCopyTextureToBuffer{&src, &dst, copied, staging}))
    return outOfMemory(stream, mark);
  return zvkSUCCESS;
}

zvkStatus CommandBufferDX11::clearTexture(TextureDX11& texture, const zvkClearValue& value,
                                          const zvkTextureSubresourceRange& range) {
  const zvkTextureDesc& desc = texture.desc();
  // In a texture of 6 layers, base 0 and count 6 cover everything and use the texture's own view
  // of each level. Base 2 and count 3 record a layered clear of layers 2 to 4, whose view is made
  // at replay.
  bool allLayers = range.baseArrayLayer == 0 && range.layerCount == desc.arrayLayers;
  // An empty layer range (a base layer past the texture) clears nothing a caller could mean.
  if (!allLayers && (desc.arrayLayers < 2 || range.layerCount == 0))
    return zvkFail(zvkERROR_INVALID_ARGS, kLayerRange, zvkGetStatusName(zvkERROR_INVALID_ARGS));
  // Exclusive end: base level 1 and count 3 clear levels 1, 2 and 3.
  uint32_t endLevel = range.baseMipLevel + range.levelCount;
  CommandStream::Mark mark = stream.mark();
  auto record = [&](const Command& command) { return stream.append(command); };

  // The views at level 0 decide the kind of clear: colour is tried first, then depth-stencil, then
  // storage.
  if (texture.renderTargetView(0)) {
    gpu::Format format = zvkToDxgiFormat(desc.format);
    for (uint32_t level = range.baseMipLevel; level < endLevel; ++level) {
      bool ok = true;
      if (allLayers) {
        if (gpu::RenderTargetView* view = texture.renderTargetView(level))
          ok = record(CmdClearColorView{view, {value.color[0], value.color[1], value.color[2], value.color[3]}});
      } else {
        ok = record(CmdClearColorLayers{texture.resource(), format, level, range.baseArrayLayer, range.layerCount,
                                        {value.color[0], value.color[1], value.color[2], value.color[3]}});
      }
      if (!ok) return outOfMemory(stream, mark);
    }
    return zvkSUCCESS;
  }

  if (texture.depthStencilView(0)) {
    uint32_t flags = (zvkFormatHasDepth(desc.format) ? gpu::CLEAR_DEPTH : 0u) |
                     (zvkFormatHasStencil(desc.format) ? gpu::CLEAR_STENCIL : 0u);
    float depth = value.depthStencil.depth;
    // Only the low 8 bits are kept, so 0x1FF clears to 0xFF.
    uint8_t stencil = uint8_t(value.depthStencil.stencil & 0xFF);
    gpu::Format format = zvkToDxgiDepthStencilFormat(desc.format);
    for (uint32_t level = range.baseMipLevel; level < endLevel; ++level) {
      bool ok = true;
      if (allLayers) {
        if (gpu::DepthStencilView* view = texture.depthStencilView(level))
          ok = record(CmdClearDepthView{view, flags, depth, stencil});
      } else {
        ok = record(CmdClearDepthLayers{texture.resource(), format, level, range.baseArrayLayer, range.layerCount,
                                        flags, depth, stencil});
      }
      if (!ok) return outOfMemory(stream, mark);
    }
    return zvkSUCCESS;
  }

  if (!texture.unorderedAccessView(0)) {
    zuLogWarn("zvkCmdClearTexture() is not supported to clear TEXTURE.");
    return zvkERROR_INVALID_OP;
  }
  // The storage clear works on the texture's existing view of a level; unlike colour and depth, it
  // has no command that carries a layer range.
  if (!allLayers)
    return zvkFail(zvkERROR_INVALID_OP,
                   "[%s] [dx11] <CommandBufferDX11::clearTexture()> "
                   "dx11実装でのUAVテクスチャのクリアはすべてのレイヤーを含む必要があります",
                   zvkGetStatusName(zvkERROR_INVALID_OP));
  for (uint32_t level = range.baseMipLevel; level < endLevel; ++level) {
    gpu::UnorderedAccessView* view = texture.unorderedAccessView(level);
    if (view && !record(CmdClearStorageView{view, {value.color[0], value.color[1], value.color[2], value.color[3]}}))
      return outOfMemory(stream, mark);
  }
  return zvkSUCCESS;
}

}  // namespace zvk
