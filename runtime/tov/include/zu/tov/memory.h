#pragma once

// Reference-counted memory blocks that carry bulk data across the flat interface: packs, file
// contents and host data. A block either owns its payload (writable, 16-byte aligned) or shows the
// caller's bytes (read-only). Locking marks the one user writing the payload; it is not a mutex.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/tov/tov.h"

namespace tov {
class Memory;   // the engine's memory buffer
}

// A new writable block of `size` bytes (0 to 2^30 - 1) with one reference; -100 for a null out
// pointer or a size out of range.
ZU_API tovStatus tovMemoryAllocate(int32_t size, tov::Memory** out);
// A new read-only block over the caller's bytes (not copied, not freed); -100 for null data, a null
// out pointer or a size from 2^30.
ZU_API tovStatus tovMemoryReference(const void* data, uint32_t size, tov::Memory** out);
ZU_API tovStatus tovMemoryGrab(tov::Memory* block);
// The last release frees the block (a block still locked is reported and kept).
ZU_API tovStatus tovMemoryRelease(tov::Memory* block);
ZU_API tovStatus tovGetMemoryPointer(tov::Memory* block, void** out);
ZU_API uint32_t tovGetMemorySize(tov::Memory* block);
// The payload for writing; a read-only or already locked block is refused with its log line, null
// stored and -97.
ZU_API tovStatus tovMemoryLock(tov::Memory* block, void** out);
ZU_API tovStatus tovMemoryUnlock(tov::Memory* block);
