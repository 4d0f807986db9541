/*
 * Holds the process's one pool set and two ways to get memory: malloc_l goes through
 * SoundMemoryAllocator, while os_memalloc_128 takes its block straight from the C heap and must be
 * paired with os_memfree_128.
 */
#include "mkmedia/src/sound/util/soundmemory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/src/sound/util/soundmemorypools.h"

namespace mk::sound {

namespace {

constexpr int kSmallPoolSize = 2 * 1024 * 1024;

alignas(64) unsigned char smallPoolBlock_s[kSmallPoolSize];

}  // namespace

SoundMemoryPools& soundMemoryPools() {
  // Never destroyed: objects that outlive main may still free their blocks here.
  alignas(SoundMemoryPools) static unsigned char storage[sizeof(SoundMemoryPools)];
  static SoundMemoryPools* pools = new (storage) SoundMemoryPools(smallPoolBlock_s, kSmallPoolSize);
  return *pools;
}

void* malloc_l(std::size_t size) {
  // Checked before the cast, since a larger size would not survive the narrowing to int.
  if (size > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return SoundMemoryAllocator::allocMem(static_cast<int>(size));
}

void free_l(void* p) { SoundMemoryAllocator::freeMem(p); }

void* os_memalloc_128(int len) {
  if (len < 0) return nullptr;
  void* block = std::malloc(static_cast<std::size_t>(len) + 256);
  if (block == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  // Adding 255 and rounding down leaves 128 to 255 bytes below the result, room for the header,
  // and more than len bytes from it on: a block at 4112 gives 4352, 240 bytes in.
  const std::uintptr_t result = (start + 128 + 127) & ~static_cast<std::uintptr_t>(127);
  unsigned char* p = reinterpret_cast<unsigned char*>(result);
  std::memcpy(p - 128, &block, sizeof block);
  std::memcpy(p - 120, &len, sizeof len);
  return p;
}

void os_memfree_128(void* p) {
  if (p == nullptr) return;
  void* block = nullptr;
  std::memcpy(&block, static_cast<unsigned char*>(p) - 128, sizeof block);
  std::free(block);
}

}  // namespace mk::sound
