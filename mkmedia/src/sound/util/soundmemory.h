#pragma once

#include <cstddef>

namespace mk::sound {

class SoundMemoryPools;

// The process's pools behind SoundMemoryAllocator; the small pool lives in a built-in 2 MiB block.
SoundMemoryPools& soundMemoryPools();

// The library's malloc and free: SoundMemoryAllocator::allocMem and freeMem. Sizes beyond an int
// fail with null.
void* malloc_l(std::size_t size);
void free_l(void* p);

// A heap block whose address is a multiple of 128. The 8 bytes 128 bytes below the result hold the
// address of the underlying allocation and the next 4 bytes len. Null for a negative len.
void* os_memalloc_128(int len);
// Null does nothing.
void os_memfree_128(void* p);

}  // namespace mk::sound
