#pragma once

// The recording state of a zvk command buffer and the handle that holds it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandstream.h"

namespace zvk {

inline constexpr char kTagCommandBuffer[] = "ZVKCOMBF";

struct CommandBufferDX11 {
  std::mutex mutex;   // held by begin and for the whole replay of a submit; taken once by a wait
  bool secondary = false;
  int32_t recordingThread = -1;   // the beginning thread's number while recording
  RenderPassDX11* renderPass = nullptr;   // a secondary's inherited pass stays set after end
  bool useSecondary = false;   // the open pass takes its contents from secondaries
  PipelineDX11* lastPipeline = nullptr;
  DrawSetup drawSetup;
  CommandStream stream;
  // The ticket of the last submission that replays this buffer (0: none); see SubmitQueue.
  std::atomic<uint64_t> ticket{0};
  // What the recording refers to that a submission must mark as in use: the descriptor sets it
  // binds and the secondaries it executes. Emptied by begin, storage kept.
  std::vector<const DescriptorSetDX11*> boundSets;
  std::vector<CommandBufferDX11*> executed;

  // Marks this buffer, its sets and its secondaries as used by submission `ticket`.
  void stamp(uint64_t ticket);

  bool isRecording() const { return recordingThread != -1; }

  // Recording steps behind the entries, run after their checks. Each either records everything
  // or, failing, nothing; zvkERROR_OUTOFMEMORY (logged) when the stream or scratch heap cannot grow.
  // The staged copies reserve their staging area now, so that a replay allocates nothing.
  zvkStatus copyBufferToTexture(BufferDX11& src, TextureDX11& dst, uint32_t regionCount,
                                const zvkBufferTextureCopyRegion* regions);
  zvkStatus copyTextureToBuffer(TextureDX11& src, BufferDX11& dst, uint32_t regionCount,
                                const zvkTextureBufferCopyRegion* regions);
  // `range` is already clamped to the texture; one clear per level, levels without a view skipped.
  zvkStatus clearTexture(TextureDX11& texture, const zvkClearValue& value, const zvkTextureSubresourceRange& range);
};

}  // namespace zvk

struct zvkCommandBufferData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvk::CommandBufferDX11 dx11;
};
