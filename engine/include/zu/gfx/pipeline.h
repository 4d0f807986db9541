#pragma once

// The engine's pipeline: one graphics or compute configuration over a shared zvk pipeline, with its
// resources bound through three descriptor sets. Up to two binding configurations (variants) keep
// their sets, so a renderer alternating between two builds each once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/zvk/zvk.h"

class zuDevice;

// Owns one zvk descriptor set; its count is its only owner count.
class zuDescriptorSet : public zuDeviceResource {
public:
  static zuGrab<zuDescriptorSet> create(zvkDescriptorSetData* set);
  ~zuDescriptorSet() override;
  void releaseNative() override {}
  uint32_t getDataSize() const override { return 0; }
  uint32_t getResourceKind() const override { return 2; }
  void* getNativeHandle() const override { return set_; }
  zvkDescriptorSetData* getZvkDescriptorSet() const { return set_; }

private:
  zvkDescriptorSetData* set_ = nullptr;
};

struct zuPipelineVariant {
  zuGrab<zuDescriptorSet> sets[3];
  zuPipelineCreateInfo* snapshot = nullptr;   // owned by the pipeline's variants array

  zuGrab<zuDescriptorSet> getDescriptorSet(uint32_t index) const { return index < 3 ? sets[index] : nullptr; }
};

// One zvk pipeline shared by every pipeline whose argument record is equal.
struct zuSharedGraphicsPipeline : zuMemoryAllocatable<zuSharedGraphicsPipeline> {
  std::atomic<int32_t> useCount{0};
  zvkPipelineData* pipeline = nullptr;
  zvkCreateGraphicsPipelineArgs args;
  uint64_t shaderSerials[5] = {};
  std::vector<zvkVertexAttribute> attributes;
  std::vector<zvkVertexBinding> bindings;
};

struct zuSharedComputePipeline : zuMemoryAllocatable<zuSharedComputePipeline> {
  std::atomic<int32_t> useCount{0};
  zvkPipelineData* pipeline = nullptr;
  zvkCreateComputePipelineArgs args;
  uint64_t shaderSerial = 0;
};

using zuGraphicsPipelineEntries = zuArray<zuSharedGraphicsPipeline*, -1>;
using zuComputePipelineEntries = zuArray<zuSharedComputePipeline*, -1>;

// The argument records of a create info. False, with an error line, for a graphics create info
// without a render pass or with a vertex format without elements. `attributes` and `binding` receive
// the vertex input the record points at.
bool zuTranslateGraphicsPipeline(const zuPipelineCreateInfo& info, zvkCreateGraphicsPipelineArgs& args,
                                 std::vector<zvkVertexAttribute>& attributes, zvkVertexBinding& binding);
void zuTranslateComputePipeline(const zuPipelineCreateInfo& info, zvkCreateComputePipelineArgs& args);
// Record equality as shared entries compare them: shaders by handle and creation serial, floats bit
// for bit.
bool zuEqualPipelineArgs(const zvkCreateGraphicsPipelineArgs& a, const uint64_t* serialsA,
                         const zvkCreateGraphicsPipelineArgs& b, const uint64_t* serialsB);

class zuPipeline : public zuDeviceObject {
public:
  zuPipeline() : zuDeviceObject(KIND_PIPELINE) {}
  ~zuPipeline() override;
  void releaseNative() override;

  bool createGraphics(zuDevice* device, const zuPipelineCreateInfo& info, zuGraphicsPipelineEntries& entries);
  bool createCompute(zuDevice* device, const zuPipelineCreateInfo& info, zuComputePipelineEntries& entries);

  bool setVertexConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
    return note(createInfo_->setVertexConstantBuffer(slot, buffer, isDynamic, offset));
  }
  bool setPixelConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
    return note(createInfo_->setPixelConstantBuffer(slot, buffer, isDynamic, offset));
  }
  bool setVertexTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
    return note(createInfo_->setVertexTexture(slot, resource, tag));
  }
  bool setPixelTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
    return note(createInfo_->setPixelTexture(slot, resource, tag));
  }
  bool setComputeTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
    return note(createInfo_->setComputeTexture(slot, resource, tag));
  }
  bool setComputeUnorderedAccess(uint32_t slot, zuDeviceResource* resource) {
    return note(createInfo_->setComputeUnorderedAccess(slot, resource));
  }

  // Makes the current variant match the current bindings, building sets only for a new configuration.
  void update(zuDevice* device);
  // Rebuilds the current variant's sets (render targets were re-made) and drops the others.
  void refreshBindings(zuDevice* device);

  void getDynamicOffsets(int32_t* count, const uint32_t** offsets);
  zvkDescriptorSetData* getDescriptorSetHandle(uint32_t index) const;
  void retainResources(zuResourceReferences& references) const;

  zvkPipelineData* getZvkPipeline() const { return zvkPipeline_; }
  zuPipelineCreateInfo* createInfo() const { return createInfo_.get(); }
  bool isDirty() const { return dirty_; }
  bool isCompute() const { return isCompute_; }
  size_t variantCount() const { return variants_.size(); }
  const zuPipelineVariant& variant(size_t index) const { return variants_[index]; }
  const zuPipelineVariant& current() const { return current_; }

  static void buildGraphicsDescriptorSets(zuDevice* device, zuPipelineVariant& variant, const zuPipelineCreateInfo& info);
  static void buildComputeDescriptorSets(zuDevice* device, zuPipelineVariant& variant, const zuPipelineCreateInfo& info);

private:
  bool note(bool changed) {
    dirty_ = dirty_ || changed;
    return changed;
  }
  void build(zuDevice* device, zuPipelineVariant& variant, const zuPipelineCreateInfo& info) const;
  void addFirstVariant(zuDevice* device, const zuPipelineCreateInfo& info);

  std::unique_ptr<zuPipelineCreateInfo> createInfo_;
  bool dirty_ = false;
  zvkPipelineData* zvkPipeline_ = nullptr;
  zuArray<zuPipelineVariant, 4> variants_;
  zuPipelineVariant current_;
  bool isCompute_ = false;
};

// Gives a shared entry's use back: at zero the zvk pipeline is destroyed and the entry removed.
void zuReleaseGraphicsPipelineEntry(zuGraphicsPipelineEntries& entries, zvkPipelineData* pipeline);
void zuReleaseComputePipelineEntry(zuComputePipelineEntries& entries, zvkPipelineData* pipeline);

// A query pool of one query.
class zuQueryPool : public zuDeviceObject {
public:
  struct Desc {
    int32_t type;   // 1 occlusion, 2 timestamp
  };
  void releaseNative() override;
  void create(zuDevice* device, const Desc& desc);
  zvkQueryPoolData* getZvkQueryPool() const { return pool_; }
  uint32_t queryCount() const { return count_; }

private:
  zvkQueryPoolData* pool_ = nullptr;
  uint32_t count_ = 0;
};
