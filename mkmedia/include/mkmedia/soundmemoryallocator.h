#pragma once

#include "mkmedia/api.h"

namespace mk::sound {

// Every allocation of the sound and movie library comes from here. Without pools, requests go to the
// C heap. With pools (createInstance), requests below 1024 bytes come from a built-in 2 MiB block and
// the rest from the host's block, each pool behind its own lock; a full pool answers null rather than
// spilling to the heap, so the host's bounds hold. Blocks are 16-byte aligned. File and line name the
// caller for diagnostics and may be null and 0.
class MK_API SoundMemoryAllocator {
public:
  SoundMemoryAllocator() = delete;

  // Sets up the large pool over block/size (none when block is null) and the small pool over the
  // built-in block. A pool that still holds blocks is kept as it is.
  static void createInstance(void* block, int size);
  // Gives up the pools that hold no block, so the host may free its block afterwards; later
  // requests go to the heap. A pool that still holds blocks stays until the next release.
  static void releaseInstance();
  // Switches the usage report of getInfo on.
  static void onStartManage();

  static void* allocMem(int size, const char* file = nullptr, int line = 0);
  // count x size zeroed bytes; null when the product does not fit an int.
  static void* callocMem(int count, int size, const char* file = nullptr, int line = 0);
  // Resizes within the pool that holds p (or on the heap); null leaves p untouched.
  static void* reallocMem(void* p, int size, const char* file = nullptr, int line = 0);
  static void freeMem(void* p);

  // Writes at most size bytes of "SOUNDMEM:L<used>/<size>(<percent>%) S<used>/<size>(<percent>%)"
  // in KiB for the large and the small pool; an empty string until the report is on and while there
  // is no large pool.
  static void getInfo(char* buffer, int size);
};

}  // namespace mk::sound
