#pragma once

// The GPU-layer half of a zvk descriptor set: a copy of its items, turned into per-stage slot calls
// each time a replay binds it.

#include <atomic>
#include <cstdint>
#include <vector>

#include "zu/zvk/zvk.h"

namespace zvk {

class InstanceDX11;

class DescriptorSetDX11 {
 public:
  // Copies the items and every array they point at; the handles are not retained.
  void build(const zvkDescriptorItem* items, uint32_t count);
  // Number of dynamic offsets a bind consumes: one per dynamic constant-buffer element, whether or
  // not its item gave ranges (such an element binds the whole buffer from its offset).
  uint32_t dynamicOffsetCount() const { return dynamicOffsetCount_; }
  // The caller holds the instance lock.
  void bind(InstanceDX11& instance, platform::gpu::DeviceContext& context, uint32_t numOffsets,
            const uint32_t* offsets) const;
  const std::vector<zvkDescriptorItem>& items() const { return items_; }
  // The last submission that binds this set (0: none): an update or a destroy waits for it.
  mutable std::atomic<uint64_t> ticket{0};

 private:
  std::vector<zvkDescriptorItem> items_;
  std::vector<zvkBufferData*> buffers_;
  std::vector<zvkTextureData*> textures_;
  std::vector<zvkSamplerData*> samplers_;
  std::vector<zvkDescriptorDynamicRange> ranges_;
  uint32_t dynamicOffsetCount_ = 0;
};

// Checks items as creation does: one line per fault found, the number of faults returned.
int zvkValidateDescriptorItems(const zvkDescriptorItem* items, uint32_t count);

}  // namespace zvk
