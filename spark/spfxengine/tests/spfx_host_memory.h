#pragma once

// Host memory for the kit's allocator in the rows: plain aligned blocks of the process heap, through
// the allocator's two host functions (rows that count the host's calls wrap these).

#include <cstddef>
#include <cstdlib>

inline void* spfxHostAllocate(size_t size, size_t alignment) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

inline void spfxHostRelease(void* block) { std::free(block); }
