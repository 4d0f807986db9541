#pragma once

// The engine's command context: a ring of four zvk command buffers, each with a timestamp query
// pool, into which rendering code records. Objects a recording still needs stay with its ring entry
// until that entry comes round again.

#include <cstdint>

#include "zu/foundation/array.h"
#include "zu/gfx/deviceobject.h"
#include "zu/zvk/zvk.h"

class zuDevice;
class zuRenderPass;
class zuRenderTargetGroup;
class zuTexture;
class zuBuffer;
class zuPipeline;
class zuQueryPool;

class zuContext : public zuDeviceObject {
public:
  static constexpr uint32_t kRingSize = 4;
  // Room for the GPU profiler's scopes of one recording: the viewer's sky frame writes about 130
  // timestamps into the back buffer's recording (64 would wrap inside it and leave most scopes with
  // the later scope's time). The GPU layer makes a query at its first write.
  static constexpr uint32_t MAX_TIMESTAMP_COUNT = 256;

  struct Work {
    zvkCommandBufferData* commandBuffer = nullptr;
    bool recording = false;
    bool pendingSubmit = false;
    zvkQueryPoolData* timestampQueryPool = nullptr;
    zuArray<zvkRenderPassData*, -1> deferredRenderPasses;
    zuArray<zuGrab<zuDeviceResource>, -1> retainedObjects;
  };

  zuContext() = default;
  ~zuContext() override;
  void releaseNative() override;

  // Level 1 makes a secondary context (its recordings run inside another context's render pass).
  void initialise(zuDevice* device, int32_t level);

  void beginCommand(zuRenderPass* renderPass, uint8_t flag);
  void endCommand();
  // Submits the recording ended last and returns the GPU layer's status; nothing pending returns
  // zvkSUCCESS.
  zvkStatus submit();
  zvkStatus submitWithSemaphores(uint32_t count, uint64_t first, uint64_t last);
  // Waits for and resets every ring entry that still holds deferred objects.
  void reclaim();

  zvkCommandBufferData* getCurrentCommandBuffer() const { return work_[current_].commandBuffer; }
  zvkQueryPoolData* getCurrentTimestampQueryPool() const { return work_[current_].timestampQueryPool; }
  uint32_t currentIndex() const { return current_; }
  const Work& work(uint32_t index) const { return work_[index]; }
  bool isSecondary() const { return isSecondary_; }

  void executeCommands(zuContext* secondary);
  void beginRenderPass(zuRenderPass* renderPass, uint32_t clearValueCount, const zvkClearValue* clearValues,
                       bool useSecondary);
  void endRenderPass();
  void deferRenderPassDestroy(zvkRenderPassData* renderPass);
  // Keeps a reference to `resource` until the current entry is reset.
  void retain(zuDeviceResource* resource);

  // Binds the pipeline's zvk pipeline (when it changed) and descriptor sets, the dynamic offsets going
  // with the first set bound, and keeps what the draw uses until this ring entry is reset.
  void bindPipeline(zuPipeline* pipeline);
  void beginQuery(zuQueryPool* pool);
  void endQuery(zuQueryPool* pool);
  // Reads the pool's results at once; true on success.
  bool getQueryResults(zuQueryPool* pool, void* data, uint32_t dataSize);
  // Reads them only when they are there; false (nothing written) while they are not, or on failure.
  bool pollQueryResults(zuQueryPool* pool, void* data, uint32_t dataSize);
  void pushConstants(const zvkCmdPushConstantsArgs& args);
  void bindVertexBuffer(uint32_t binding, zuBuffer* buffer, uint32_t offset);
  void bindIndexBuffer(zuBuffer* buffer, zvkFormat format, uint32_t offset);
  void setViewport(const zvkViewport& viewport);
  void setScissors(uint32_t count, const zvkRect2D* rects);
  void setStencilReference(uint32_t value);
  void draw(uint32_t vertexCount, uint32_t firstVertex);
  void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
  void drawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset);
  void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                            uint32_t firstInstance);
  void drawIndexedIndirect(zuBuffer* buffer, uint32_t offset);
  void dispatch(uint32_t x, uint32_t y, uint32_t z);
  void clearRenderTarget(zuRenderTargetGroup* group, uint32_t index, const zvkClearValue& value,
                         const zvkTextureSubresourceRange& range);
  void clearTexture(zuTexture* texture, const zvkClearValue& value, const zvkTextureSubresourceRange& range);
  void copyTexture(zuTexture* destination, zuTexture* source);
  void updateBuffer(zuBuffer* buffer, uint32_t dstOffset, uint32_t dataSize, const void* data);
  // `region`: null, or left, top, front, right, bottom, back.
  void updateTexture(zuTexture* texture, const int32_t* region, const void* data);
  bool beginDebugMarker(const char* name);
  bool endDebugMarker();
  // Records a timestamp into the current entry's pool; returns the query index used.
  uint32_t writeTimestamp();

private:
  Work& currentWork() { return work_[current_]; }
  Work* getCurrCommand_() { return &work_[current_]; }
  void resetWork(Work& work);

  bool isSecondary_ = false;
  Work work_[kRingSize];
  uint32_t current_ = 0;
  zvkPipelineData* boundPipeline_ = nullptr;
  // The sets (and dynamic offsets) of the pipeline bound last. The device takes the bindings pending
  // in a buffer with each draw or dispatch and unbinds a dispatch's views after it, so every dispatch
  // whose bindings a draw or dispatch before it took records them again.
  struct BoundSets {
    zvkDescriptorSetData* sets[3] = {};
    uint32_t offsets[16] = {};
    uint32_t offsetCount = 0;
  };
  BoundSets boundSets_;
  bool bindingsPending_ = false;   // the buffer's pending bindings hold boundPipeline_ and boundSets_
  void recordBoundSets_();
  uint32_t timestampIndex_ = 0;
  // The zero-padded copy of a constant block whose size is not a multiple of 16; the command stream
  // copies it as it records, so one buffer serves every update and keeps its room between frames.
  zuArray<uint8_t, -1> paddedBlock_;
};
