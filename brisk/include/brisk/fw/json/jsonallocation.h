#pragma once

#include <cstddef>

namespace brisk::fw::json {

// The JSON library's allocation hooks: every block comes from the content client's pool, and one
// process-wide mutex serialises them, so any thread may parse or build documents.
void* jsonAllocate(size_t size);
// A null pointer allocates; size 0 releases and gives null; a failed move leaves the block as it was.
void* jsonReallocate(void* block, size_t size);
void jsonFree(void* block);

}  // namespace brisk::fw::json
