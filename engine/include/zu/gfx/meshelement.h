#pragma once

// One mesh of a model resource: its vertex stream, its draw batches (an index range and a material
// each), skeleton and blend-shape slots, bounds and geometry-cache file. Made by the scene loader,
// shared read-only by every model of the resource.

#include <atomic>
#include <cstdint>
#include <vector>

#include "zu/gfx/scenefile.h"

class zuBuffer;
class zuIndexBuffer;
class zuModelResource;
struct zuBlendShapeHeader;

class zuMeshElement {
public:
  struct DrawBatch {
    zuIndexBuffer* indexBuffer = nullptr;   // the resource's; null when none
    zuDrawBlock block{};
    uint32_t materialPosition = 0xFFFFFFFF;
  };

  zuMeshElement() = default;
  zuMeshElement(const zuMeshElement&) = delete;
  zuMeshElement& operator=(const zuMeshElement&) = delete;

  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the element with its last reference.
  void release();
  int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }

  // Fills the element from a mesh header; `blocks` holds the header's draw blocks (null when none);
  // `directory` is the model's folder, which a geometry-cache file is joined to.
  void setHeader(const zuMeshHeader& header, zuModelResource* resource, const zuDrawBlock* blocks, const char* directory);
  void setVertexBuffer(zuBuffer* buffer, int format, uint32_t count);
  // Out-of-range batches are logged and left alone.
  void setDrawBatchMaterialIndex(uint32_t n, uint32_t position);
  void setDrawBatchIndexBuffer(uint32_t n, zuIndexBuffer* buffer);
  void setBlendShapeHeader(uint32_t slot, const zuBlendShapeHeader* header);
  void clear();

  uint32_t getMaterialCount() const { return uint32_t(drawBatches_.size()); }
  // Batch n's draw block; an out-of-range n is logged and gives an all-zero block.
  const zuDrawBlock& getDrawBlock(uint32_t n) const;
  int32_t getMaterialIndex(uint32_t n) const;
  zuIndexBuffer* getIndexBuffer(uint32_t n) const;
  // zvk format number of batch n's indices (27: 16-bit, 40: 32-bit), -1 when n is out of range.
  int32_t getIndexFormat(uint32_t n) const;
  const zuBlendShapeHeader* getBlendShapeHeader(uint32_t slot) const {
    return slot < blendShapeHeaders_.size() ? blendShapeHeaders_[slot] : nullptr;
  }
  uint32_t blendShapeSlotCount() const { return uint32_t(blendShapeHeaders_.size()); }
  bool hasInstanceID() const;
  bool sameInstanceID(const zuMeshElement& other) const;

  const uint8_t* instanceID() const { return instanceID_; }
  const float* aabbMin() const { return aabbMin_; }
  const float* aabbMax() const { return aabbMax_; }
  const float* localMatrix() const { return localMatrix_; }
  zuModelResource* resource() const { return resource_; }
  uint32_t nodeIndex() const { return nodeIndex_; }
  int32_t skeletonIndex() const { return skeletonIndex_; }
  zuBuffer* vertexBuffer() const { return vertexBuffer_; }
  uint32_t vertexStride() const { return vertexStride_; }
  uint32_t vertexCount() const { return vertexCount_; }
  bool halfPrecision() const { return halfPrecision_; }
  const char* geometryCachePath() const { return geometryCachePath_; }
  uint32_t instanceCount() const { return instanceCount_; }
  void setInstanceCount(uint32_t n) { instanceCount_ = n; }
  bool skinned() const { return skinned_; }
  bool nodeAttach() const { return nodeAttach_; }
  float boundingRadius() const { return boundingRadius_; }
  float sortOffset() const { return sortOffset_; }
  uint8_t billboardType() const { return billboardType_; }
  uint8_t renderTiming() const { return renderTiming_; }
  int32_t lod() const { return lod_; }

private:
  ~zuMeshElement() = default;

  std::atomic<int32_t> count_{0};
  uint8_t instanceID_[16] = {};
  float aabbMin_[4] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f};
  float aabbMax_[4] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f};
  float localMatrix_[16] = {};
  zuModelResource* resource_ = nullptr;
  uint32_t nodeIndex_ = 0xFFFFFFFF;
  int32_t skeletonIndex_ = -1;
  zuBuffer* vertexBuffer_ = nullptr;
  uint32_t vertexStride_ = 0;
  uint32_t vertexCount_ = 0;
  bool halfPrecision_ = false;
  std::vector<DrawBatch> drawBatches_;
  std::vector<const zuBlendShapeHeader*> blendShapeHeaders_;
  char geometryCachePath_[256] = {};
  uint32_t instanceCount_ = 0;
  bool skinned_ = false;
  bool nodeAttach_ = false;
  float boundingRadius_ = 0;
  float sortOffset_ = 0;
  uint8_t billboardType_ = 0;
  uint8_t renderTiming_ = 0;
  int32_t lod_ = -1;
};
