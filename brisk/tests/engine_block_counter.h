#pragma once

// A test's count of the engine allocator's blocks.

#include <map>
#include <mutex>

#include "zu/foundation/memory.h"

namespace brisk::fw::testing {

// Counts the engine allocator's live blocks while it lives: every allocation and release, of every
// thread, whatever heap (or the C runtime) serves it.
class EngineBlockCounter {
public:
  EngineBlockCounter() {
    zuMemoryProvider::setAllocationHook([this](zuMemoryHeap* heap, void* block, int32_t delta) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (delta > 0) {
        ++allocations_;
        live_[block] = heap != nullptr;
      } else {
        ++releases_;
        live_.erase(block);
      }
    });
  }
  ~EngineBlockCounter() { zuMemoryProvider::setAllocationHook(nullptr); }
  EngineBlockCounter(const EngineBlockCounter&) = delete;
  EngineBlockCounter& operator=(const EngineBlockCounter&) = delete;

  int allocations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocations_;
  }
  int releases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
  }
  // Blocks allocated while counting and not yet released.
  size_t liveCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }
  // Of them, those a heap counts: the C runtime's uncounted blocks, which other libraries ask for and
  // keep as they see fit, left out.
  size_t liveHeapCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t counted = 0;
    for (const auto& [block, ofAHeap] : live_) counted += ofAHeap;
    return counted;
  }
  bool isLive(const void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(const_cast<void*>(block)) != 0;
  }

private:
  std::mutex mutex_;
  int allocations_ = 0;
  int releases_ = 0;
  std::map<void*, bool> live_;  // whether a heap counts the block
};

}  // namespace brisk::fw::testing
