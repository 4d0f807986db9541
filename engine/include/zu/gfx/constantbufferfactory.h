#pragma once

// Per-draw constant data appended to 64 KiB blocks: each block is a host copy backed by one
// 65536-byte GPU constant buffer, and each allocation is a small constant-buffer view of its range
// of the block. Once a frame the used blocks are uploaded whole and the factory starts again at the
// first block, whose GPU buffer is reused; the list only grows to the most blocks a frame has needed.
// Allocations start at the device's constant-buffer offset alignment. One mutex guards the factory,
// so draws may allocate from any thread while the render thread flushes between frames.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"

class zuContext;
class zuDevice;

class zuConstantBufferFactory {
public:
  static constexpr uint32_t NUM_64K = 65536;

  zuConstantBufferFactory() = default;
  ~zuConstantBufferFactory();
  zuConstantBufferFactory(const zuConstantBufferFactory&) = delete;
  zuConstantBufferFactory& operator=(const zuConstantBufferFactory&) = delete;

  // A view of `bufferSize` bytes at the returned offset of the current block, with `dataSize` bytes
  // of `data` (when given) copied to the block's host copy there; the next allocation starts at the
  // aligned end of the data. A view that does not fit behind the current offset starts the next
  // block. Sizes beyond a block, or data larger than the view, are refused (assertion, null).
  zuGrab<zuConstantBuffer> allocate(zuDevice* device, uint32_t bufferSize, uint32_t dataSize, const void* data,
                                    uint32_t* offset);
  // Records an update of every block used since the last flush (whole, on the context) and starts
  // again at block 0, offset 0. Returns the number of blocks uploaded.
  uint32_t flush(zuContext* context);

  size_t blockCount() const;
  uint32_t currentBlock() const;
  uint32_t currentOffset() const;
  // The host copy and GPU buffer of block `index` (null outside the list).
  const uint8_t* blockData(uint32_t index) const;
  zuConstantBuffer* blockBuffer(uint32_t index) const;

private:
  struct Block {
    zuGrab<zuConstantBuffer> buffer;
    std::unique_ptr<uint8_t[]> data;
  };

  std::vector<Block> sets_;
  uint32_t offset_ = 0;
  uint32_t arrayIndex_ = 0;
  mutable std::mutex mutex_;
};
