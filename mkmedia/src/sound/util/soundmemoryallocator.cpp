/*
 * Forwards each call to the process's one SoundMemoryPools, which soundMemoryPools() builds on
 * first use, so allocation works even before createInstance: with no pool set up, requests go to
 * the C heap.
 */
#include "mkmedia/soundmemoryallocator.h"

#include "mkmedia/src/sound/util/soundmemory.h"
#include "mkmedia/src/sound/util/soundmemorypools.h"

namespace mk::sound {

void SoundMemoryAllocator::createInstance(void* block, int size) { soundMemoryPools().create(block, size); }

void SoundMemoryAllocator::releaseInstance() { soundMemoryPools().release(); }

void SoundMemoryAllocator::onStartManage() { soundMemoryPools().enableReport(); }

// The two unnamed parameters are ignored and play no part in choosing the pool.
void* SoundMemoryAllocator::allocMem(int size, const char*, int) { return soundMemoryPools().allocate(size); }

void* SoundMemoryAllocator::callocMem(int count, int size, const char*, int) {
  return soundMemoryPools().allocateZeroed(count, size);
}

void* SoundMemoryAllocator::reallocMem(void* p, int size, const char*, int) {
  return soundMemoryPools().reallocate(p, size);
}

void SoundMemoryAllocator::freeMem(void* p) { soundMemoryPools().free(p); }

void SoundMemoryAllocator::getInfo(char* buffer, int size) { soundMemoryPools().info(buffer, size); }

}  // namespace mk::sound
