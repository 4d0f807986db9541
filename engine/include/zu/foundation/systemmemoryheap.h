#pragma once

#include <cstddef>

#include "zu/foundation/memory.h"

// The process-wide heap over the C runtime's aligned allocation, with live counters and the leak and
// peak report printed when the memory provider finalises.
class zuSystemMemoryHeap : public zuMemoryHeap {
public:
  // The singleton, or null before create().
  static zuSystemMemoryHeap* instance();
  static zuSystemMemoryHeap* create();

  void* allocate(size_t size, size_t alignment) override;
  void release(void* raw) override;
  void reportLeaks();

  ~zuSystemMemoryHeap() override;

private:
  zuSystemMemoryHeap() = default;
};
