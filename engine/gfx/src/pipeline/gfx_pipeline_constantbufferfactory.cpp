/*
 * Hands out constant-buffer views cut from large shared blocks, each a GPU buffer paired with a
 * CPU copy. Allocating writes the data to the CPU copy only; flush uploads the blocks in use and
 * rewinds to the start, so the same blocks serve the next round. The flush must therefore reach
 * the GPU before the draws that read the views. One mutex guards the block list and the write
 * position, so several threads may allocate at once.
 */
#include "zu/gfx/constantbufferfactory.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"

namespace {

// Rounds up to a multiple: alignUp(300, 256) is 555 / 256 * 256 = 512. Zero stays zero, and the
// alignment need not be a power of two.
uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The device's constant-buffer offset alignment; 256 when it reports none.
uint32_t offsetAlignment(const zuDevice* device) {
  const uint32_t a = device ? device->caps().constantBufferOffsetAlignment : 0;
  return a ? a : 256;
}

}  // namespace

zuConstantBufferFactory::~zuConstantBufferFactory() = default;

zuGrab<zuConstantBuffer> zuConstantBufferFactory::allocate(zuDevice* device, uint32_t bufferSize, uint32_t dataSize,
                                                           const void* data, uint32_t* offset) {
  if (!zuASSERT(bufferSize <= NUM_64K && dataSize <= bufferSize) || !device) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t alignment = offsetAlignment(device);
  uint64_t end = alignUp(offset_ + dataSize, alignment);
  // The view covers bufferSize bytes, which may be more than the data, so both ends are tested.
  // With 65536-byte blocks, offset 65280, 16 bytes of data and a 512-byte view, the data ends at
  // 65536 and fits, but the view would end at 65792, so a new block is started.
  if (end > NUM_64K || uint64_t(offset_) + bufferSize > NUM_64K) {
    offset_ = 0;
    ++arrayIndex_;
    end = alignUp(dataSize, alignment);
  }
  // The index may be one past the last block, which is where the next one is created.
  if (!zuASSERT(arrayIndex_ <= (uint32_t)sets_.size())) return nullptr;
  if (arrayIndex_ == sets_.size()) {
    Block block;
    block.buffer = device->createConstantBuffer(NUM_64K, nullptr, "zuConstantBufferFactory.block");
    block.data.reset(new uint8_t[NUM_64K]());
    sets_.push_back(std::move(block));
  }
  Block& block = sets_[arrayIndex_];
  if (data && dataSize) std::memcpy(block.data.get() + offset_, data, dataSize);
  const uint32_t at = offset_;
  if (offset) *offset = at;
  offset_ = uint32_t(end);
  return device->createConstantBufferView(block.buffer.get(), at, bufferSize);
}

uint32_t zuConstantBufferFactory::flush(zuContext* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t uploaded = 0;
  if (!sets_.empty() && (arrayIndex_ || offset_)) {
    // Blocks upload whole, up to and including the current one; later blocks left from a busier
    // round are skipped.
    for (uint32_t i = 0; i <= arrayIndex_ && i < sets_.size(); ++i) {
      if (context) context->updateBuffer(sets_[i].buffer.get(), 0, NUM_64K, sets_[i].data.get());
      ++uploaded;
    }
  }
  offset_ = 0;
  arrayIndex_ = 0;
  return uploaded;
}

size_t zuConstantBufferFactory::blockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_.size();
}

uint32_t zuConstantBufferFactory::currentBlock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrayIndex_;
}

uint32_t zuConstantBufferFactory::currentOffset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offset_;
}

const uint8_t* zuConstantBufferFactory::blockData(uint32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < sets_.size() ? sets_[index].data.get() : nullptr;
}

zuConstantBuffer* zuConstantBufferFactory::blockBuffer(uint32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < sets_.size() ? sets_[index].buffer.get() : nullptr;
}
