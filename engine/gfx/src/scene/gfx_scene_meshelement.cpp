/*
 * Keeps one mesh's geometry data as read from a model: draw batches, blend shape headers, bounds,
 * vertex buffer and flags. setHeader has to come first, because it sizes the batch and blend shape
 * lists that the indexed setters then fill, and calling it again resets them. Those setters log
 * and ignore a number past the end, while the getters answer it with a fallback value. The object
 * is reference counted and deletes itself on the last release.
 */
#include "zu/gfx/meshelement.h"

#include <cstring>

#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/buffer.h"

// fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
// acquire and release ordering makes the other holders' writes visible before the delete. The
// object must have been made with new.
void zuMeshElement::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  clear();
  delete this;
}

void zuMeshElement::setHeader(const zuMeshHeader& header, zuModelResource* resource, const zuDrawBlock* blocks,
                              const char* directory) {
  resource_ = resource;
  nodeIndex_ = header.nodeIndex;
  skeletonIndex_ = int16_t(header.skeletonIndex);
  drawBatches_.assign(header.drawBlockCount, DrawBatch{});
  // With no blocks given, the batches still exist and keep their default block.
  for (uint32_t i = 0; blocks && i < header.drawBlockCount; ++i) drawBatches_[i].block = blocks[i];
  blendShapeHeaders_.assign(header.blendShapeCount, nullptr);
  // A negative index means no skeleton; a header value of 0xFFFF becomes -1 through the int16_t
  // cast.
  skinned_ = skeletonIndex_ >= 0;
  boundingRadius_ = header.boundingRadius;
  std::memcpy(localMatrix_, header.boundingOffset, sizeof localMatrix_);
  std::memcpy(aabbMin_, header.aabbMin, 12);
  std::memcpy(aabbMax_, header.aabbMax, 12);
  // The header supplies only three floats per corner, so the fourth component is set here.
  aabbMin_[3] = aabbMax_[3] = 1.0f;
  std::memcpy(instanceID_, header.instanceID, 16);
  sortOffset_ = header.sortOffset;
  // Bits 0 to 2 are the billboard type, bit 3 the render timing and bit 4 the node attachment,
  // which is read only when a cache file is named. Flags 0x1A give type 2, timing 1 and attachment
  // 1.
  billboardType_ = header.flags & 7;
  renderTiming_ = (header.flags >> 3) & 1;
  // The file's name need not be terminated inside its 256 bytes.
  char file[256];
  std::memcpy(file, header.geometryCacheFile, 255);
  file[255] = 0;
  if (file[0]) {
    // Relative to the model's folder (named without its closing separator).
    if (directory && *directory) {
      zuPath::combine(geometryCachePath_, directory, file, sizeof geometryCachePath_);
    } else {
      zuPath::concat(geometryCachePath_, "", file, sizeof geometryCachePath_);
    }
    nodeAttach_ = (header.flags >> 4) & 1;
  }
  lod_ = header.lod <= 127 ? header.lod : 0;
}

void zuMeshElement::setVertexBuffer(zuBuffer* buffer, int format, uint32_t count) {
  vertexBuffer_ = buffer;
  vertexStride_ = zuScene::vertexStride(format);
  // An unknown format is logged and given a non-zero stride, so later code never sees 0 here.
  if (!vertexStride_) {
    zuLogError("<DEBUG_ASSERT> !\"unknown vertex format.\"");
    vertexStride_ = 255;
  }
  vertexCount_ = count;
  halfPrecision_ = format == 2 || format == 3;
}

void zuMeshElement::setDrawBatchMaterialIndex(uint32_t n, uint32_t position) {
  if (n >= drawBatches_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(drawBatches_.size())");
    return;
  }
  drawBatches_[n].materialPosition = position;
}

void zuMeshElement::setDrawBatchIndexBuffer(uint32_t n, zuIndexBuffer* buffer) {
  if (n >= drawBatches_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(drawBatches_.size())");
    return;
  }
  drawBatches_[n].indexBuffer = buffer;
}

void zuMeshElement::setBlendShapeHeader(uint32_t slot, const zuBlendShapeHeader* header) {
  if (slot >= blendShapeHeaders_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(blendShapeHeaders_.size())");
    return;
  }
  blendShapeHeaders_[slot] = header;
}

void zuMeshElement::clear() {
  // Swapping with an empty vector gives the memory back, which clear() alone would not do.
  std::vector<DrawBatch>().swap(drawBatches_);
  std::vector<const zuBlendShapeHeader*>().swap(blendShapeHeaders_);
}

const zuDrawBlock& zuMeshElement::getDrawBlock(uint32_t n) const {
  // Static because the function returns a reference, which must outlive the call.
  static const zuDrawBlock kNone{};
  if (n >= drawBatches_.size()) {
    zuLogError("<DEBUG_ASSERT> index < getMaterialCount()");
    return kNone;
  }
  return drawBatches_[n].block;
}

int32_t zuMeshElement::getMaterialIndex(uint32_t n) const {
  return n < drawBatches_.size() ? int32_t(drawBatches_[n].materialPosition) : -1;
}

zuIndexBuffer* zuMeshElement::getIndexBuffer(uint32_t n) const {
  return n < drawBatches_.size() ? drawBatches_[n].indexBuffer : nullptr;
}

int32_t zuMeshElement::getIndexFormat(uint32_t n) const {
  if (n >= drawBatches_.size()) return -1;
  const zuIndexBuffer* b = drawBatches_[n].indexBuffer;
  // A batch whose buffer is not set yet answers 40, like any stride other than 2; only a number
  // out of range gives -1.
  return b && b->stride() == 2 ? 27 : 40;
}

bool zuMeshElement::hasInstanceID() const {
  for (uint8_t b : instanceID_)
    if (b) return true;
  return false;
}

bool zuMeshElement::sameInstanceID(const zuMeshElement& other) const {
  // Sixteen zero bytes mean no ID, so two elements without one do not match each other.
  return hasInstanceID() && std::memcmp(instanceID_, other.instanceID_, 16) == 0;
}
